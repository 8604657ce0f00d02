// lumo: a terminal emulator for X11. The command line, the window with its
// hints and properties, and the one event loop over the terminal and X.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "input.h"
#include "options.h"
#include "tty.h"
#include "xfront.h"

// Reads the command line, opens the X display, builds the window and then runs one loop that
// serves the child's terminal and X together. The order of start-up matters: fonts and colours are
// loaded before the window that is measured and filled with them, and the terminal is opened only
// once the window is mapped and its real size is known. X events are dispatched through a table
// indexed by event type, child output goes through readfromchild, and both lead to a slightly
// delayed drawframe. The core calls back through seam, whose wrappers set xtouched so that the
// loop looks at the event queue again.
XWindow xw;
WindowFlags winflags;

namespace {

constexpr char VERSION[] = "0.1";

// Both %s take the program name, so showusage passes it twice.
const char *usage =
    "usage: %s [-aiv] [-c class] [-f font] [-g geometry] [-n name] [-o file]\n"
    "          [-T title] [-t title] [-w windowid] [[-e] command [args ...]]\n"
    "       %s [-aiv] [-c class] [-f font] [-g geometry] [-n name] [-o file]\n"
    "          [-T title] [-t title] [-w windowid] -l line [stty_args ...]\n";

// What the command line chose.
const char *optclass;
const char *optname;
const char *optline;
const char *optio;
const char *opttitle;
// Points into argv, not at a copy; stays null when no words follow the options.
char **optcmd;
bool optfixed;
Window optembed;
// Bits from XParseGeometry saying which parts of -g were given and which offsets were negative; 0
// without -g, and then no position hint is sent.
int geomask;
int geox, geoy;
// Where the window was created: the geometry's offsets with the negative
// forms worked out against the screen, for the size hints too.
int winx, winy;
// XParseGeometry writes only the parts it finds, so these defaults survive a -g such as +10+10.
unsigned geocols = DEFAULT_COLS, georows = DEFAULT_ROWS;

// The handler in place before onxerror; it gets the errors that onxerror does not tolerate.
XErrorHandler xdefaulterror;
// Set whenever lumo talked to the server since the event queue was last
// looked at: a reply may have brought events along that select cannot see.
bool xtouched = true;
// The urgency hint as lumo last set it: a burst of bells changes it once
// instead of costing a round trip to the server each.
bool urgent;

[[noreturn]] void showusage(const char *name)
{
    fprintf(stderr, usage, name, name);
    exit(1);
}

// The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s is 1000 - 800 = 200
// ms.
double millis(const timespec &from, const timespec &to)
{
    return (to.tv_sec - from.tv_sec) * 1000.0 + (to.tv_nsec - from.tv_nsec) / 1e6;
}

[[noreturn]] void windowgone();

// Another client's window can vanish under a request (a requestor gone, an
// embedder closed): that is reported and lumo goes on.
int onxerror(Display *display, XErrorEvent *error)
{
    // Lost its own window: nothing is left to show the terminal in.
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == xw.window)
        windowgone();
    if (error->error_code == BadWindow || error->error_code == BadAtom || error->error_code == BadMatch) {
        char text[128];
        XGetErrorText(display, error->error_code, text, sizeof text);
        fprintf(stderr, "X error ignored: %s (request %d, resource 0x%lx)\n", text, error->request_code,
                error->resourceid);
        return 0;
    }
    // Xlib's own default handler prints the error and ends the program, so only the three codes
    // above are survivable.
    return xdefaulterror(display, error);
}

void settitle(const char *text, bool icon)
{
    // Null text selects opttitle, which main fills in before createwindow first calls titlereset.
    char *list = const_cast<char *>(text != nullptr ? text : opttitle);
    XTextProperty property;
    if (Xutf8TextListToTextProperty(xw.display, &list, 1, XUTF8StringStyle, &property) != Success)
        return;
    // The same text goes into the classic property and its _NET_WM counterpart, since window
    // managers differ in which one they read.
    if (icon) {
        XSetWMIconName(xw.display, xw.window, &property);
        XSetTextProperty(xw.display, xw.window, &property, xw.netwmiconname);
    } else {
        XSetWMName(xw.display, xw.window, &property);
        XSetTextProperty(xw.display, xw.window, &property, xw.netwmname);
    }
    XFree(property.value);
}

void imready(Display *, XPointer, XPointer);

// The input method is already gone when Xlib calls this, so its pointer is dropped, not closed.
// imready is registered to try again when a method appears, and the spot list is freed because
// inputopen builds a new one.
void imgone(XIM, XPointer, XPointer)
{
    xw.im = nullptr;
    XRegisterIMInstantiateCallback(xw.display, nullptr, nullptr, nullptr, imready, nullptr);
    XFree(xw.spotlist);
    xw.spotlist = nullptr;
}

// With the pointer null, onfocus and imspot skip the context, and the next inputopen creates
// another.
int icgone(XIC, XPointer, XPointer)
{
    xw.ic = nullptr;
    return 1;
}

// Returns 0 only when no input method could be opened, which tells the caller to have imready wait
// for one. A context that cannot be created is reported but still counts as success; keys then
// have to be read without it.
int inputopen()
{
    xw.im = XOpenIM(xw.display, nullptr, nullptr, nullptr);
    if (xw.im == nullptr)
        return 0;
    XIMCallback imdestroy = {nullptr, imgone};
    if (XSetIMValues(xw.im, XNDestroyCallback, &imdestroy, nullptr) != nullptr)
        fputs("XSetIMValues: Could not set XNDestroyCallback.\n", stderr);
    // The nested list holds the address of xw.spot, not its value, so imspot can change the struct
    // and send the same list again.
    xw.spotlist = XVaCreateNestedList(0, XNSpotLocation, &xw.spot, nullptr);
    if (xw.ic == nullptr) {
        XICCallback icdestroy = {nullptr, icgone};
        xw.ic = XCreateIC(xw.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xw.window,
                          XNDestroyCallback, &icdestroy, nullptr);
    }
    if (xw.ic == nullptr)
        fputs("XCreateIC: Could not create input context.\n", stderr);
    return 1;
}

// Unregisters itself only after success, and with the same arguments as at registration, because
// Xlib finds the entry by them.
void imready(Display *, XPointer, XPointer)
{
    if (inputopen())
        XUnregisterIMInstantiateCallback(xw.display, nullptr, nullptr, nullptr, imready, nullptr);
}

void onfocus(XEvent *event)
{
    // A keyboard grab that starts elsewhere also sends focus events, although the user has not
    // moved to another window; the flag and the child's focus reports ignore them.
    if (event->xfocus.mode == NotifyGrab)
        return;
    if (event->type == FocusIn) {
        if (xw.ic != nullptr)
            XSetICFocus(xw.ic);
        winflags |= WF_FOCUSED;
        seturgent(0);
        if (winflags & WF_FOCUSREPORT)
            sendtochild("\033[I", 3, 0);
    } else {
        if (xw.ic != nullptr)
            XUnsetICFocus(xw.ic);
        winflags &= ~WF_FOCUSED;
        if (winflags & WF_FOCUSREPORT)
            sendtochild("\033[O", 3, 0);
    }
}

void onexpose(XEvent *)
{
    drawall();
}

void onvisibility(XEvent *event)
{
    // A partly covered window still counts as visible; only full covering clears the flag that
    // paintready returns.
    if (event->xvisibility.state == VisibilityFullyObscured)
        winflags &= ~WF_VISIBLE;
    else
        winflags |= WF_VISIBLE;
}

// The server sends no VisibilityNotify for unmapping, so the flag is cleared here; the one that
// follows a new mapping sets it again.
void onunmap(XEvent *)
{
    winflags &= ~WF_VISIBLE;
}

void onconfigure(XEvent *event)
{
    // ConfigureNotify also comes for plain moves; the comparison spares those a new pixmap and a
    // size report to the child.
    if (event->xconfigure.width != xw.width || event->xconfigure.height != xw.height)
        pixresize(event->xconfigure.width, event->xconfigure.height);
}

void onclientmsg(XEvent *event)
{
    const XClientMessageEvent &message = event->xclient;
    // An embedder reports focus by message: data.l[1] of 4 sets the focused flag and 5 clears it.
    // Other values are ignored, and the return keeps these messages away from the close check
    // below.
    if (message.message_type == xw.xembed && message.format == 32) {
        if (message.data.l[1] == 4) {
            winflags |= WF_FOCUSED;
            seturgent(0);
        } else if (message.data.l[1] == 5) {
            winflags &= ~WF_FOCUSED;
        }
        return;
    }
    // Only the window manager's close request ends lumo.
    if (message.message_type == xw.wmprotocols && message.format == 32 &&
        static_cast<Atom>(message.data.l[0]) == xw.wmdeletewindow) {
        // The hangup goes out before the exit, while lumo still knows its child; on a serial line
        // there is none and ttyhup does nothing.
        ttyhup();
        exit(0);
    }
}

// lumo's own window destroyed by another client ends lumo as a close does.
[[noreturn]] void windowgone()
{
    ttyhup();
    exit(0);
}

// The same loss can show up first as an error on a drawing request, which onxerror also turns into
// windowgone.
void ondestroy(XEvent *event)
{
    if (event->xdestroywindow.window == xw.window)
        windowgone();
}

using Handler = void (*)(XEvent *);
// The static table starts out null, so event types without an entry are skipped by the loop. Its
// size covers the core events only; extension events are numbered from LASTEvent up, hence the
// loop's bound check before indexing.
const Handler *handlers()
{
    static Handler table[LASTEvent];
    table[KeyPress] = onkey;
    table[FocusIn] = onfocus;
    table[FocusOut] = onfocus;
    table[Expose] = onexpose;
    table[VisibilityNotify] = onvisibility;
    table[UnmapNotify] = onunmap;
    table[ConfigureNotify] = onconfigure;
    table[DestroyNotify] = ondestroy;
    table[ClientMessage] = onclientmsg;
    // Pointer and selections (input.cpp, xsel.cpp).
    table[ButtonPress] = onpress;
    table[ButtonRelease] = onrelease;
    table[MotionNotify] = onmotion;
    table[PropertyNotify] = onproperty;
    table[SelectionRequest] = answerrequest;
    table[SelectionNotify] = readpaste;
    return table;
}

// Never returns: lumo ends through childcheck, a close or destroy event, or failexit. Until
// MapNotify, events are only searched for the window's final size and no handler runs.
[[noreturn]] void eventloop()
{
    const Handler *table = handlers();
    XEvent event;
    // The size as created stands if no ConfigureNotify arrives before the mapping; otherwise the
    // last one wins.
    int width = xw.width, height = xw.height;
    do {
        XNextEvent(xw.display, &event);
        if (XFilterEvent(&event, None))
            continue;
        if (event.type == ConfigureNotify) {
            width = event.xconfigure.width;
            height = event.xconfigure.height;
        }
    } while (event.type != MapNotify);

    // The size comes first, so that the pseudo-terminal is opened with the
    // very size the first resize would tell it: the first SIGWINCH a child
    // sees is a real change.
    pixresize(width, height);
    ttyopen(optline, "/bin/sh", optio, optcmd);
    // The call inside pixresize came before the terminal was open and only stored the pixels. A
    // serial line is told its size here for the first time; a pseudo-terminal already has the same
    // values from openpty.
    ttysize(xw.textwidth, xw.textheight);

    int xfd = XConnectionNumber(xw.display);
    // Milliseconds for the next wait: negative waits without limit, 0 only polls.
    double timeout = -1;
    // True from the first activity of a burst until its frame is drawn; trigger holds the burst's
    // start, from which MAX_LATENCY counts.
    bool drawing = false;
    timespec trigger {}, lastblink {}, now;
    for (;;) {
        // Comes first in each round because a signal that interrupts pselect leads back here by
        // continue.
        childcheck();
        // Once the other side has closed this is -1: a closed terminal stays readable and would
        // make pselect return at once every time.
        int ttyfd = ttywatch();
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(xfd, &readable);
        if (ttyfd >= 0)
            FD_SET(ttyfd, &readable);
        // Input the child has not taken yet waits here, while X is served.
        bool pending = ttyfd >= 0 && ttypending();
        // Asked for only while input is queued; a terminal is writable nearly all the time and
        // would otherwise keep the loop spinning.
        if (pending)
            FD_SET(ttyfd, &writable);
        // Events already queued leave nothing for select to see.
        if (xtouched || XQLength(xw.display) > 0) {
            xtouched = false;
            // XPending sends lumo's buffered requests and moves arrived events into Xlib's queue;
            // if there are any, pselect must not sleep on them.
            if (XPending(xw.display))
                timeout = 0;
        }
        timespec wait, *waitp = nullptr;
        if (timeout >= 0) {
            // Splits milliseconds into whole seconds and the rest: 1500 becomes 1 s and 500000000
            // ns.
            wait.tv_sec = static_cast<time_t>(timeout / 1000);
            wait.tv_nsec = static_cast<long>((timeout - wait.tv_sec * 1000.0) * 1e6);
            waitp = &wait;
        }
        if (pselect((ttyfd > xfd ? ttyfd : xfd) + 1, &readable, pending ? &writable : nullptr, nullptr, waitp,
                    waitmask()) < 0) {
            // SIGCHLD and the grace timer get through only during this wait, and pselect is not
            // restarted after a handler even with SA_RESTART, so childcheck sees their flags
            // promptly.
            if (errno == EINTR)
                continue;
            failexit("select failed: %s\n", strerror(errno));
        }
        clock_gettime(CLOCK_MONOTONIC, &now);

        bool activity = false;
        if (pending && FD_ISSET(ttyfd, &writable))
            ttyflush();
        if (ttyfd >= 0 && FD_ISSET(ttyfd, &readable)) {
            // One read per round, at most one buffer full, so a child that floods the terminal
            // cannot shut out X events.
            readfromchild();
            activity = true;
        }
        // Only a readable connection or events already queued can bring new ones.
        while ((FD_ISSET(xfd, &readable) || XQLength(xw.display) > 0) && XPending(xw.display)) {
            XNextEvent(xw.display, &event);
            // The input method sees each event first; those it consumes reach no handler and do
            // not count as activity.
            if (XFilterEvent(&event, None))
                continue;
            if (event.type < LASTEvent && table[event.type] != nullptr)
                table[event.type](&event);
            activity = true;
            xtouched = true;
        }
        // Answers wait in their own bounded queue while the child reads
        // nothing, so a flood of requests cannot grow lumo.
        if (!ttypending())
            flushanswers();

        // Output is drawn at most MAX_LATENCY after it began to arrive, and
        // MIN_LATENCY after the stream pauses.
        if (activity) {
            // The first activity starts the clock and waits MIN_LATENCY, so that output close
            // behind it joins the same frame. A round without activity falls through to the
            // drawing below.
            if (!drawing) {
                trigger = now;
                drawing = true;
                timeout = MIN_LATENCY;
                continue;
            }
            // The wait shrinks as the burst goes on: a quarter of the way to MAX_LATENCY, three
            // quarters of MIN_LATENCY are left. At MAX_LATENCY nothing is left and the frame is
            // drawn although output still arrives.
            timeout = (MAX_LATENCY - millis(trigger, now)) / MAX_LATENCY * MIN_LATENCY;
            if (timeout > 0)
                continue;
        }

        timeout = -1;
        if (anyattr(ATTR_BLINK)) {
            // What is left of the current blink phase becomes the next wait, so the loop wakes for
            // the toggle even when nothing arrives.
            timeout = BLINK_TIMEOUT - millis(lastblink, now);
            if (timeout <= 0) {
                // After a long pause the toggle starts with the cells shown.
                if (-timeout > BLINK_TIMEOUT)
                    winflags |= WF_BLINKPHASE;
                // After the set above, the toggle leaves the bit clear whatever it was before the
                // pause.
                winflags ^= WF_BLINKPHASE;
                dirtyattr(ATTR_BLINK);
                lastblink = now;
                timeout = BLINK_TIMEOUT;
            }
        }
        drawframe();
        XFlush(xw.display);
        // Drawing may have read replies, and events with them, into Xlib's queue; the next round
        // checks before it sleeps.
        xtouched = true;
        drawing = false;
    }
}

// What the core calls outward; the calls that reach the server mark it.
void fillseam()
{
    seam.setwinflags = [](int set, WindowFlags bits) {
        xtouched = true;
        setwinflags(set, bits);
    };
    // Needs no wrapper: cursorstyle only stores a number and sends nothing to the server.
    seam.cursorstyle = cursorstyle;
    seam.pointermotion = [](int on) {
        xtouched = true;
        pointermotion(on);
    };
    seam.titlewindow = [](const char *text) {
        xtouched = true;
        titlewindow(text);
    };
    seam.titleicon = [](const char *text) {
        xtouched = true;
        titleicon(text);
    };
    seam.ringbell = [] {
        xtouched = true;
        ringbell();
    };
    seam.paletteload = [] {
        xtouched = true;
        paletteload();
    };
    seam.paletteset = [](int index, const char *name) {
        xtouched = true;
        return paletteset(index, name);
    };
    seam.drawall = [] {
        xtouched = true;
        drawall();
    };
    seam.sendtochild = sendtochild;
    seam.outwrite = outwrite;
}

// Needs the display, colormap, palette, cell size and term's dimensions to be set. Title and hints
// are set before XMapWindow because a window manager reads them when the window is mapped.
void createwindow()
{
    int cols = term.cols, rows = term.rows;
    xw.width = cols * xw.cellwidth + 2 * BORDER;
    xw.height = rows * xw.cellheight + 2 * BORDER;
    // The mask bits, not the sign, decide the edge, since an offset of -0 is also negative. With
    // 720 pixels of text on a screen 1920 wide, -10 gives -10 + 1920 - 720 - 4 = 1186.
    winx = geox;
    winy = geoy;
    if (geomask & XNegative)
        winx += DisplayWidth(xw.display, xw.screen) - cols * xw.cellwidth - 4;
    if (geomask & YNegative)
        winy += DisplayHeight(xw.display, xw.screen) - rows * xw.cellheight - 4;

    XSetWindowAttributes attrs {};
    attrs.background_pixel = palette[DEFAULT_BG].pixel;
    attrs.border_pixel = palette[DEFAULT_BG].pixel;
    // Keeps the old picture at the top left during a resize; by default the server may discard it.
    attrs.bit_gravity = NorthWestGravity;
    attrs.colormap = xw.colormap;
    // Kept in xw because changing a window's event mask replaces it whole; pointermotion edits
    // this copy and sends it again.
    xw.eventmask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                   ExposureMask | VisibilityChangeMask | StructureNotifyMask | FocusChangeMask;
    attrs.event_mask = xw.eventmask;
    Window root = XRootWindow(xw.display, xw.screen);
    Window parent = optembed != 0 ? optembed : root;
    int depth = XDefaultDepth(xw.display, xw.screen);
    xw.window = XCreateWindow(xw.display, parent, winx, winy, xw.width, xw.height, 0, depth, InputOutput, xw.visual,
                              CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask | CWColormap, &attrs);

    XGCValues gcvalues {};
    // Copies made with this context would otherwise each bring back a GraphicsExpose or NoExpose
    // event.
    gcvalues.graphics_exposures = False;
    xw.gc = XCreateGC(xw.display, root, GCGraphicsExposures, &gcvalues);
    xw.buffer = XCreatePixmap(xw.display, xw.window, xw.width, xw.height, depth);
    // A new pixmap has undefined contents, so it is filled with the background before anything is
    // copied from it.
    XSetForeground(xw.display, xw.gc, palette[DEFAULT_BG].pixel);
    XFillRectangle(xw.display, xw.buffer, xw.gc, 0, 0, xw.width, xw.height);
    xw.specs.resize(cols);
    xw.draw = XftDrawCreate(xw.display, xw.buffer, xw.visual, xw.colormap);

    if (!inputopen())
        XRegisterIMInstantiateCallback(xw.display, nullptr, nullptr, nullptr, imready, nullptr);

    Cursor pointer = XCreateFontCursor(xw.display, XC_xterm);
    XDefineCursor(xw.display, xw.window, pointer);
    XColor fore, back;
    if (!XParseColor(xw.display, xw.colormap, "gray90", &fore))
        fore = {0, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0};
    if (!XParseColor(xw.display, xw.colormap, "black", &back))
        back = {0, 0, 0, 0, 0, 0};
    XRecolorCursor(xw.display, pointer, &fore, &back);

    xw.xembed = XInternAtom(xw.display, "_XEMBED", False);
    xw.wmprotocols = XInternAtom(xw.display, "WM_PROTOCOLS", False);
    xw.wmdeletewindow = XInternAtom(xw.display, "WM_DELETE_WINDOW", False);
    xw.netwmname = XInternAtom(xw.display, "_NET_WM_NAME", False);
    xw.netwmiconname = XInternAtom(xw.display, "_NET_WM_ICON_NAME", False);
    // With this protocol announced, a close arrives as a message for onclientmsg instead of the
    // window manager cutting the connection.
    XSetWMProtocols(xw.display, xw.window, &xw.wmdeletewindow, 1);
    xw.netwmpid = XInternAtom(xw.display, "_NET_WM_PID", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so a pid_t would
    // not do.
    long pid = getpid();
    XChangeProperty(xw.display, xw.window, xw.netwmpid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);

    winflags = WF_NUMLOCK;
    titlereset();
    sethints();
    XMapWindow(xw.display, xw.window);
    // The round trip brings errors from the requests above in now, while the default handler still
    // ends lumo; main installs onxerror only after this function returns.
    XSync(xw.display, False);

    xw.pastetarget = XInternAtom(xw.display, "UTF8_STRING", False);
    if (xw.pastetarget == None)
        xw.pastetarget = XA_STRING;
}

} // namespace

void setwinflags(int set, WindowFlags bits)
{
    WindowFlags old = winflags;
    if (set)
        winflags |= bits;
    else
        winflags &= ~bits;
    // The exclusive or leaves only the bits that changed, so setting reverse video when it is
    // already on draws nothing.
    if ((old ^ winflags) & WF_REVERSE)
        drawall();
}

// Accepts 0 to 7 and returns 0; for other values it returns 1 and the current style stays.
int cursorstyle(int style)
{
    if (style < 0 || style > 7)
        return 1;
    xw.cursorstyle = style;
    return 0;
}

void pointermotion(int on)
{
    if (on)
        xw.eventmask |= PointerMotionMask;
    else
        xw.eventmask &= ~PointerMotionMask;
    XSetWindowAttributes attrs {};
    attrs.event_mask = xw.eventmask;
    XChangeWindowAttributes(xw.display, xw.window, CWEventMask, &attrs);
}

void titlewindow(const char *text)
{
    settitle(text, false);
}

void titleicon(const char *text)
{
    settitle(text, true);
}

void titlereset()
{
    titlewindow(nullptr);
}

void seturgent(int on)
{
    if ((on != 0) == urgent)
        return;
    urgent = on != 0;
    // Reads the hints back and changes one bit, so the input hint from sethints is kept.
    XWMHints *hints = XGetWMHints(xw.display, xw.window);
    if (hints == nullptr)
        return;
    if (on)
        hints->flags |= XUrgencyHint;
    else
        hints->flags &= ~XUrgencyHint;
    XSetWMHints(xw.display, xw.window, hints);
    XFree(hints);
}

// Makes no sound: it raises the urgency hint, and only while the window lacks focus, since gaining
// focus is what lowers it.
void ringbell()
{
    if (!(winflags & WF_FOCUSED))
        seturgent(1);
}

void imspot(int col, int row)
{
    if (xw.ic == nullptr)
        return;
    // The spot is the cell's left edge and the row's lower edge: with cells of 9 by 18 and a
    // BORDER of 2, column 3 of row 0 gives 29, 20. xw.spotlist refers to this struct, so it
    // carries the new values.
    xw.spot.x = BORDER + col * xw.cellwidth;
    xw.spot.y = BORDER + (row + 1) * xw.cellheight;
    XSetICValues(xw.ic, XNPreeditAttributes, xw.spotlist, nullptr);
}

void pixresize(int width, int height)
{
    // A zero keeps the stored dimension.
    if (width != 0)
        xw.width = width;
    if (height != 0)
        xw.height = height;
    // Whole cells only; the rest stays as margin. With a BORDER of 2 and cells 9 wide, 735 pixels
    // give 731 / 9 = 81 columns and a textwidth of 729. A window smaller than one cell still gets
    // one row and column.
    int cols = (xw.width - 2 * BORDER) / xw.cellwidth;
    int rows = (xw.height - 2 * BORDER) / xw.cellheight;
    cols = cols < 1 ? 1 : cols;
    rows = rows < 1 ? 1 : rows;
    // Must come before ttysize below, which takes the rows and columns it reports from term.
    tresize(cols, rows);
    xw.textwidth = cols * xw.cellwidth;
    xw.textheight = rows * xw.cellheight;
    // A pixmap cannot be resized, so it is replaced; XftDrawChange moves the existing draw object
    // to the new one, and the whole area is painted because its contents start undefined.
    XFreePixmap(xw.display, xw.buffer);
    xw.buffer = XCreatePixmap(xw.display, xw.window, xw.width, xw.height, XDefaultDepth(xw.display, xw.screen));
    XftDrawChange(xw.draw, xw.buffer);
    paintrect(0, 0, xw.width, xw.height);
    xw.specs.resize(cols);
    ttysize(xw.textwidth, xw.textheight);
}

bool paintready()
{
    return winflags & WF_VISIBLE;
}

void sethints()
{
    XClassHint classhint = {const_cast<char *>(optname != nullptr ? optname : TERM_NAME),
                            const_cast<char *>(optclass != nullptr ? optclass : TERM_NAME)};
    XWMHints wmhints {};
    wmhints.flags = InputHint;
    wmhints.input = True;
    // The hints are built anew without the urgency bit, so the remembered state is reset to match;
    // otherwise seturgent could skip a needed change.
    urgent = false;
    XSizeHints *size = XAllocSizeHints();
    size->flags = PSize | PResizeInc | PBaseSize | PMinSize;
    size->width = xw.width;
    size->height = xw.height;
    // A window manager counts sizes from the base in these steps, so resizing by hand lands on
    // whole cells and the borders are left out of the count.
    size->width_inc = xw.cellwidth;
    size->height_inc = xw.cellheight;
    size->base_width = 2 * BORDER;
    size->base_height = 2 * BORDER;
    size->min_width = xw.cellwidth + 2 * BORDER;
    size->min_height = xw.cellheight + 2 * BORDER;
    if (optfixed) {
        // Equal minimum and maximum sizes ask the window manager not to let the user resize the
        // window.
        size->flags |= PMaxSize;
        size->min_width = size->max_width = xw.width;
        size->min_height = size->max_height = xw.height;
    }
    if (geomask & (XValue | YValue)) {
        // Marks the position as the user's own choice, which window managers honour over their own
        // placement.
        size->flags |= USPosition | PWinGravity;
        size->x = winx;
        size->y = winy;
        bool left = geomask & XNegative, up = geomask & YNegative;
        // Names the corner that stays put when a frame is added: -0+0 has only the x offset
        // negative and gives NorthEastGravity, the top right.
        size->win_gravity = left && up ? SouthEastGravity
                            : up       ? SouthWestGravity
                            : left     ? NorthEastGravity
                                       : NorthWestGravity;
    }
    XSetWMProperties(xw.display, xw.window, nullptr, nullptr, nullptr, 0, size, &wmhints, &classhint);
    XFree(size);
}

// A standard descriptor left closed would be taken by the X connection or
// the terminal, and reports meant for standard error would reach the server
// or the child: each closed one is held by /dev/null before anything opens.
void holdstdfds()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // open returns the lowest free descriptor, and going upwards all lower ones are already
        // held, so this is normally fd itself. Read and write access suits all three.
        int null = open("/dev/null", O_RDWR);
        if (null < 0)
            failexit("open /dev/null: %s\n", strerror(errno));
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

int main(int argc, char **argv)
{
    holdstdfds();
    failonnew();
    xw.cursorstyle = 2;
    OptionScan scan {argc, argv};
    for (int letter; (letter = nextoption(scan, "ac:ef:g:il:n:o:T:t:vw:")) != -1;) {
        // What follows -e is the command, so its own dashes are not taken for lumo's options.
        if (letter == 'e')
            break;
        switch (letter) {
        case 'a':
            ALT_SCREEN_ALLOWED = 0;
            break;
        case 'c':
            optclass = scan.value;
            break;
        case 'f':
            fontpattern = scan.value;
            break;
        case 'g':
            geomask = XParseGeometry(scan.value, &geox, &geoy, &geocols, &georows);
            break;
        case 'i':
            optfixed = true;
            break;
        case 'l':
            optline = scan.value;
            break;
        case 'n':
            optname = scan.value;
            break;
        case 'o':
            optio = scan.value;
            break;
        case 'T':
        case 't':
            opttitle = scan.value;
            break;
        case 'v':
            fprintf(stderr, "%s %s\n", argv[0], VERSION);
            exit(1);
        case 'w':
            // Base 0 accepts a window id in decimal or as 0x hexadecimal.
            optembed = strtol(scan.value, nullptr, 0);
            break;
        default:
            showusage(argv[0]);
        }
    }
    // With -l these words are not run: ttyopen hands them to stty as extra settings.
    if (scan.index < argc)
        optcmd = argv + scan.index;
    // Without -T or -t the command's name is the title, so -e vi notes shows vi. On a serial line
    // the words are stty settings, so the default title is used.
    if (opttitle == nullptr)
        opttitle = optline == nullptr && optcmd != nullptr ? optcmd[0] : DEFAULT_TITLE;

    // lumo's own writes to a closed pipe or socket are errors, not deaths.
    signal(SIGPIPE, SIG_IGN);
    // Must precede the opening of the input method, which works in the current locale; the empty
    // modifiers string lets XMODIFIERS choose the method.
    setlocale(LC_CTYPE, "");
    XSetLocaleModifiers("");
    fillseam();
    // A -g of 0x0 is raised to one cell by one.
    terminit(geocols > 0 ? geocols : 1, georows > 0 ? georows : 1);

    xw.display = XOpenDisplay(nullptr);
    if (xw.display == nullptr)
        failexit("can't open display\n");
    // Keeps the X connection from being inherited by the programs lumo starts.
    fcntl(XConnectionNumber(xw.display), F_SETFD, FD_CLOEXEC);
    xw.screen = XDefaultScreen(xw.display);
    xw.visual = XDefaultVisual(xw.display, xw.screen);
    if (!FcInit())
        failexit("could not init fontconfig.\n");
    fontsload(fontpattern, 0);
    xw.colormap = XDefaultColormap(xw.display, xw.screen);
    // createwindow takes the background pixel from the palette, so the colours are loaded first.
    paletteload();

    createwindow();
    // From here on an error on another client's window is no reason to end;
    // at start-up (a bad -w window) it still is.
    xdefaulterror = XSetErrorHandler(onxerror);

    char windowid[32];
    snprintf(windowid, sizeof windowid, "%lu", xw.window);
    // Set before eventloop starts the child, which inherits it through the environment.
    setenv("WINDOWID", windowid, 1);

    spaninit();
    eventloop();
}
