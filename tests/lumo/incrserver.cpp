// Owns PRIMARY and hands its text (standard input) to the first requestor in
// incremental pieces of a given size, as a client with a large selection
// would; prints "owned" once it holds the selection and ends after the
// closing empty piece.
//   lumo-incrserver PIECE < text
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: lumo-incrserver piece < text\n", stderr);
        return 2;
    }
    size_t piece = strtoul(argv[1], nullptr, 10);
    std::string text;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, stdin)) > 0;)
        text.append(buf, n);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr || piece == 0)
        return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom incr = XInternAtom(display, "INCR", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSetSelectionOwner(display, XA_PRIMARY, window, CurrentTime);
    if (XGetSelectionOwner(display, XA_PRIMARY) != window)
        return 1;
    puts("owned");
    fflush(stdout);

    Window requestor = None;
    Atom property = None, type = utf8;
    size_t sent = 0;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest && requestor == None) {
            const XSelectionRequestEvent &request = event.xselectionrequest;
            requestor = request.requestor;
            property = request.property;
            type = request.target;
            // The announcement: the property's type INCR, its value a lower bound of the size.
            long size = static_cast<long>(text.size());
            XSelectInput(display, requestor, PropertyChangeMask);
            XChangeProperty(display, requestor, property, incr, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&size), 1);
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = property;
            reply.xselection.time = request.time;
            XSendEvent(display, requestor, False, 0, &reply);
            XFlush(display);
        } else if (event.type == PropertyNotify && event.xproperty.window == requestor &&
                   event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
            // Each deletion asks for the next piece; an empty one ends the transfer.
            size_t n = std::min(piece, text.size() - sent);
            XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(text.data() + sent), static_cast<int>(n));
            XFlush(display);
            if (n == 0)
                break;
            sent += n;
        }
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
