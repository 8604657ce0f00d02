// lumo's X selections: PRIMARY and CLIPBOARD served from the selected text,
// and pasting either into the child, incremental transfers included.
#include <X11/Xatom.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input.h"
#include "tty.h"
#include "xfront.h"

namespace {

// Both strings are heap blocks owned here and released with free(). They stay null until something
// is claimed, and answerrequest() refuses a request for a selection whose string is null.
char *primarytext;
char *clipboardtext;

Atom atom(const char *name)
{
    return XInternAtom(xw.display, name, False);
}

void eventmask(long bits, bool on)
{
    if (on)
        xw.eventmask |= bits;
    else
        xw.eventmask &= ~bits;
    XSetWindowAttributes attrs {};
    attrs.event_mask = xw.eventmask;
    XChangeWindowAttributes(xw.display, xw.window, CWEventMask, &attrs);
}

} // namespace

// Takes ownership of text, which must come from malloc because the next claim frees it. A null
// text leaves the earlier string and its ownership as they were.
void claimprimary(char *text, Time time)
{
    if (text == nullptr)
        return;
    free(primarytext);
    primarytext = text;
    XSetSelectionOwner(xw.display, XA_PRIMARY, xw.window, time);
    // XSetSelectionOwner reports no result, and the server ignores a claim whose time is older
    // than the last change of owner. Asking back is how a refused claim is noticed.
    if (XGetSelectionOwner(xw.display, XA_PRIMARY) != xw.window)
        spandrop();
}

void claimclipboard()
{
    free(clipboardtext);
    clipboardtext = nullptr;
    if (primarytext == nullptr)
        return;
    // The clipboard gets its own copy, so a later claimprimary() can free or replace its string
    // without changing what CLIPBOARD serves.
    clipboardtext = strdup(primarytext);
    if (clipboardtext == nullptr)
        return;
    XSetSelectionOwner(xw.display, atom("CLIPBOARD"), xw.window, CurrentTime);
}

void pasteprimary()
{
    // This only asks. The owner's answer arrives later as an event for readpaste(). The
    // selection's own atom also names the property that receives the text, which is what
    // onproperty() matches on.
    XConvertSelection(xw.display, XA_PRIMARY, xw.pastetarget, XA_PRIMARY, xw.window, CurrentTime);
}

void pasteclipboard()
{
    Atom clipboard = atom("CLIPBOARD");
    XConvertSelection(xw.display, clipboard, xw.pastetarget, clipboard, xw.window, CurrentTime);
}

void answerrequest(XEvent *event)
{
    const XSelectionRequestEvent &request = event->xselectionrequest;
    XSelectionEvent reply {};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor that the conversion was refused. It stands unless a branch below
    // has stored data, so an unsupported target or a null text still gets an answer.
    reply.property = None;
    // Older clients may leave the property as None. The convention is then to use the target atom
    // as the property name.
    Atom property = request.property == None ? request.target : request.property;

    Atom targets = atom("TARGETS");
    if (request.target == targets) {
        Atom offered = xw.pastetarget;
        // Xlib takes format 32 data as an array of longs, which is the size of an Atom, so one
        // Atom can be passed as one element.
        XChangeProperty(xw.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&offered), 1);
        reply.property = property;
    } else if (request.target == xw.pastetarget || request.target == XA_STRING) {
        const char *text;
        if (request.selection == XA_PRIMARY) {
            text = primarytext;
        } else if (request.selection == atom("CLIPBOARD")) {
            text = clipboardtext;
        } else {
            fprintf(stderr, "Unhandled clipboard selection 0x%lx\n", request.selection);
            return;
        }
        if (text != nullptr) {
            XChangeProperty(xw.display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(text), static_cast<int>(strlen(text)));
            reply.property = property;
        }
    }
    XEvent notify {};
    notify.xselection = reply;
    if (!XSendEvent(xw.display, request.requestor, True, 0, &notify))
        fputs("Error sending SelectionNotify event\n", stderr);
}

// Handles both the answer to a paste request and, as a PropertyNotify, each later piece of an
// incremental transfer. The two events keep the property in different fields.
void readpaste(XEvent *event)
{
    bool continuation = event->type == PropertyNotify;
    Atom property = continuation ? event->xproperty.atom : event->xselection.property;
    if (property == None)
        return;
    Atom incr = atom("INCR");
    long offset = 0;
    unsigned long remaining;
    do {
        Atom type;
        int format;
        unsigned long items;
        unsigned char *data = nullptr;
        // Offset and length count 32-bit units, so one pass reads at most 1024 bytes. A text of
        // 3000 bytes is read at offsets 0, 256 and 512, with 1976, 952 and 0 bytes remaining.
        if (XGetWindowProperty(xw.display, xw.window, property, offset, 256, False, AnyPropertyType, &type,
                               &format, &items, &remaining, &data) != Success) {
            fputs("Clipboard allocation failed\n", stderr);
            return;
        }
        // An empty piece of an incremental transfer is its end.
        if (continuation && items == 0 && remaining == 0)
            eventmask(PropertyChangeMask, false);
        if (type == incr) {
            // Deleting the announcement asks the owner for the first piece.
            eventmask(PropertyChangeMask, true);
            // Property events must be on before this delete, since the owner may write the first
            // piece at once and its event would be missed.
            XDeleteProperty(xw.display, xw.window, property);
            XFree(data);
            continue;
        }
        // The offset counts what the property held, not what is sent of it.
        size_t read = items * format / 8;
        size_t length = read;
        char *text = reinterpret_cast<char *>(data);
        // The child expects typed lines, which end in a carriage return.
        for (size_t i = 0; i < length; i++)
            if (text[i] == '\n')
                text[i] = '\r';
        // Another client's text must not end the bracket early and have the
        // rest run as typed: escapes inside a bracketed paste are dropped.
        if (winflags & WF_BRACKETPASTE)
            length = std::remove(text, text + length, '\033') - text;
        // The opening mark goes out at offset 0 and the closing one when nothing remains, so a
        // property read in several passes gets a single pair.
        if ((winflags & WF_BRACKETPASTE) && offset == 0)
            sendtochild("\033[200~", 6, 0);
        sendtochild(text, length, 1);
        if ((winflags & WF_BRACKETPASTE) && remaining == 0)
            sendtochild("\033[201~", 6, 0);
        XFree(data);
        offset += read / 4;
    } while (remaining > 0);
    // During an incremental transfer, this delete also tells the owner to write the next piece.
    XDeleteProperty(xw.display, xw.window, property);
}

void onproperty(XEvent *event)
{
    // Deleting a property raises an event too. Requiring a new value keeps the deletes in
    // readpaste() from starting another read.
    const XPropertyEvent &change = event->xproperty;
    if (change.state == PropertyNewValue && (change.atom == XA_PRIMARY || change.atom == atom("CLIPBOARD")))
        readpaste(event);
}
