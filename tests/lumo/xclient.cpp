// Sends lumo's window the client messages a window manager would, for the tests:
//   lumo-xclient delete WINDOW   WM_PROTOCOLS carrying WM_DELETE_WINDOW
//   lumo-xclient other WINDOW    another message type carrying the same atom
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: lumo-xclient delete|other window\n", stderr);
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fputs("lumo-xclient: can't open display\n", stderr);
        return 1;
    }
    Window window = strtoul(argv[2], nullptr, 0);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    event.xclient.message_type =
        XInternAtom(display, strcmp(argv[1], "delete") == 0 ? "WM_PROTOCOLS" : "LUMO_TEST_MESSAGE", False);
    event.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
