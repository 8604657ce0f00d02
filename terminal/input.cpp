// lumo's keyboard input: what a typed key sends to the child.
#include <X11/Xutil.h>

#include "tty.h"
#include "xfront.h"

void onkey(XEvent *event)
{
    if (winflags & WF_KBDLOCK)
        return;
    char text[64];
    KeySym keysym = NoSymbol;
    int length;
    if (xw.ic != nullptr) {
        Status status;
        length = XmbLookupString(xw.ic, &event->xkey, text, sizeof text, &keysym, &status);
    } else {
        length = XLookupString(&event->xkey, text, sizeof text, &keysym, nullptr);
    }
    if (length <= 0)
        return;
    sendtochild(text, length, 1);
}
