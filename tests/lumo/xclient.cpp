// Sends lumo's window the client messages a window manager would, for the tests:
//   lumo-xclient delete WINDOW   WM_PROTOCOLS carrying WM_DELETE_WINDOW
//   lumo-xclient other WINDOW    another message type carrying the same atom
//   lumo-xclient xembed WINDOW D  an _XEMBED message with detail D (4 focus in, 5 out)
//   lumo-xclient parent          makes a window to embed into, prints its id and
//                                keeps it until standard input ends
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 2 || (strcmp(argv[1], "parent") != 0 && argc < 3)) {
        fputs("usage: lumo-xclient delete|other|xembed window [detail] | parent\n", stderr);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fputs("lumo-xclient: can't open display\n", stderr);
        return 1;
    }
    if (strcmp(argv[1], "parent") == 0) {
        Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 600, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        printf("%lu\n", parent);
        fflush(stdout);
        while (getchar() != EOF)
            ;
        XCloseDisplay(display);
        return 0;
    }
    Window window = strtoul(argv[2], nullptr, 0);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    if (strcmp(argv[1], "xembed") == 0) {
        event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = argc > 3 ? atol(argv[3]) : 0;
    } else {
        event.xclient.message_type =
            XInternAtom(display, strcmp(argv[1], "delete") == 0 ? "WM_PROTOCOLS" : "LUMO_TEST_MESSAGE", False);
        event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
    }
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
