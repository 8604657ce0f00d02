// lumo's keyboard and mouse input: shortcuts, the key table with its
// keypad and cursor modes, the Alt key, mouse reports and mouse selection.
#include "input.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tty.h"
#include "xfront.h"

namespace {

// As a row's mask this means "whatever modifiers are held". modmatch tests for it by equality
// before it looks at the state, so it must not be combined with other bits.
constexpr unsigned ANY_MOD = 0xFFFFFFFF;
// Num lock and the keyboard group never change what a key means here.
constexpr unsigned IGNORED_MODS = Mod2Mask | 0x2000;

// Both limits are in milliseconds and inclusive. The double limit runs from the previous press,
// the triple limit from the press before that one.
constexpr long DOUBLE_CLICK_TIMEOUT = 300;
constexpr long TRIPLE_CLICK_TIMEOUT = 600;

// An action's argument: the row uses the member its action reads.
struct Arg {
    // Rows fill this by position, so {0, +1.0, nullptr} sets f for zoomstep and {-1, 0, nullptr}
    // sets i for viewup.
    int i;
    double f;
    const char *s;
};

// onkey runs the first row whose keysym and modifiers fit, then stops. The action is a plain
// function pointer, so a lambda used here can't capture anything; what it needs goes through arg.
struct KeyShortcut {
    unsigned mask;
    KeySym keysym;
    void (*action)(const Arg &);
    Arg arg;
};

// Maps a key, under given modifiers and terminal modes, to the bytes sent to the child. Rows for
// one keysym depend on each other: a row with an exact mask has to stand above an ANY_MOD row that
// its modes overlap with, or it would not be reached.
struct KeyBinding {
    KeySym keysym;
    unsigned mask;
    // Length is taken with strlen, so a sequence can't contain a zero byte.
    const char *bytes;
    int8_t keypad; // -1 keypad normal, 1 application, 2 application without num-lock mode, 0 always
    int8_t cursor; // -1 cursor keys normal, 1 application, 0 always
};

// Ties a pointer button to a local action, used when the event isn't reported to the child.
struct MouseBinding {
    unsigned mask;
    unsigned button;
    void (*action)(const Arg &);
    Arg arg;
    // 0 runs the action on the press, 1 on the release. It is compared for equality with the value
    // that onpress or onrelease passes.
    int onrelease;
};

// Order matters for XK_Print: the Control and Shift rows stand before the ANY_MOD row, which would
// otherwise take them both. Letters are listed as capitals because the lookup applies Shift, so
// Ctrl+Shift+C arrives as XK_C and not XK_c.
const KeyShortcut shortcuts[] = {
    {ANY_MOD, XK_Break, [](const Arg &) { breakkey(); }, {}},
    {ControlMask, XK_Print, [](const Arg &) { printmodekey(); }, {}},
    {ShiftMask, XK_Print, [](const Arg &) { printallkey(); }, {}},
    {ANY_MOD, XK_Print, [](const Arg &) { printspankey(); }, {}},
    {ControlMask | ShiftMask, XK_Prior, [](const Arg &a) { zoomstep(a.f); }, {0, +1.0, nullptr}},
    {ControlMask | ShiftMask, XK_Next, [](const Arg &a) { zoomstep(a.f); }, {0, -1.0, nullptr}},
    {ControlMask | ShiftMask, XK_Home, [](const Arg &) { zoomdefault(); }, {}},
    {ControlMask | ShiftMask, XK_C, [](const Arg &) { claimclipboard(); }, {}},
    {ControlMask | ShiftMask, XK_V, [](const Arg &) { pasteclipboard(); }, {}},
    {ControlMask | ShiftMask, XK_Y, [](const Arg &) { pasteprimary(); }, {}},
    {ShiftMask, XK_Insert, [](const Arg &) { pasteprimary(); }, {}},
    {ControlMask | ShiftMask, XK_Num_Lock, [](const Arg &) { numlockkey(); }, {}},
    {ShiftMask, XK_Prior, [](const Arg &a) { viewup(a.i); }, {-1, 0, nullptr}},
    {ShiftMask, XK_Next, [](const Arg &a) { viewdown(a.i); }, {-1, 0, nullptr}},
};

// The Shift rows for Button4 and Button5 scroll the view by one and must precede the ANY_MOD rows,
// which send the child a control byte instead. With those rows first, Shift and the wheel would no
// longer scroll.
const MouseBinding mousebindings[] = {
    {ShiftMask, Button4, [](const Arg &a) { viewup(a.i); }, {1, 0, nullptr}, 0},
    {ShiftMask, Button5, [](const Arg &a) { viewdown(a.i); }, {1, 0, nullptr}, 0},
    {ANY_MOD, Button2, [](const Arg &) { pasteprimary(); }, {}, 1},
    {ANY_MOD, Button4, [](const Arg &a) { sendstrkey(a.s); }, {0, 0, "\031"}, 0},
    {ANY_MOD, Button5, [](const Arg &a) { sendstrkey(a.s); }, {0, 0, "\005"}, 0},
};

// Searched in order; the first row whose modifiers and modes fit sends its bytes.
const KeyBinding keytable[] = {
    {XK_KP_Home, ShiftMask, "\033[2J", 0, -1},
    {XK_KP_Home, ShiftMask, "\033[1;2H", 0, 1},
    {XK_KP_Home, ANY_MOD, "\033[H", 0, -1},
    {XK_KP_Home, ANY_MOD, "\033[1~", 0, 1},
    {XK_KP_Up, ANY_MOD, "\033Ox", 1, 0},
    {XK_KP_Up, ANY_MOD, "\033[A", 0, -1},
    {XK_KP_Up, ANY_MOD, "\033OA", 0, 1},
    {XK_KP_Down, ANY_MOD, "\033Or", 1, 0},
    {XK_KP_Down, ANY_MOD, "\033[B", 0, -1},
    {XK_KP_Down, ANY_MOD, "\033OB", 0, 1},
    {XK_KP_Left, ANY_MOD, "\033Ot", 1, 0},
    {XK_KP_Left, ANY_MOD, "\033[D", 0, -1},
    {XK_KP_Left, ANY_MOD, "\033OD", 0, 1},
    {XK_KP_Right, ANY_MOD, "\033Ov", 1, 0},
    {XK_KP_Right, ANY_MOD, "\033[C", 0, -1},
    {XK_KP_Right, ANY_MOD, "\033OC", 0, 1},
    {XK_KP_Prior, ShiftMask, "\033[5;2~", 0, 0},
    {XK_KP_Prior, ANY_MOD, "\033[5~", 0, 0},
    {XK_KP_Begin, ANY_MOD, "\033[E", 0, 0},
    {XK_KP_End, ControlMask, "\033[J", -1, 0},
    {XK_KP_End, ControlMask, "\033[1;5F", 1, 0},
    {XK_KP_End, ShiftMask, "\033[K", -1, 0},
    {XK_KP_End, ShiftMask, "\033[1;2F", 1, 0},
    {XK_KP_End, ANY_MOD, "\033[4~", 0, 0},
    {XK_KP_Next, ShiftMask, "\033[6;2~", 0, 0},
    {XK_KP_Next, ANY_MOD, "\033[6~", 0, 0},
    {XK_KP_Insert, ShiftMask, "\033[2;2~", 1, 0},
    {XK_KP_Insert, ShiftMask, "\033[4l", -1, 0},
    {XK_KP_Insert, ControlMask, "\033[L", -1, 0},
    {XK_KP_Insert, ControlMask, "\033[2;5~", 1, 0},
    {XK_KP_Insert, ANY_MOD, "\033[4h", -1, 0},
    {XK_KP_Insert, ANY_MOD, "\033[2~", 1, 0},
    {XK_KP_Delete, ControlMask, "\033[M", -1, 0},
    {XK_KP_Delete, ControlMask, "\033[3;5~", 1, 0},
    {XK_KP_Delete, ShiftMask, "\033[2K", -1, 0},
    {XK_KP_Delete, ShiftMask, "\033[3;2~", 1, 0},
    {XK_KP_Delete, ANY_MOD, "\033[P", -1, 0},
    {XK_KP_Delete, ANY_MOD, "\033[3~", 1, 0},
    {XK_KP_Multiply, ANY_MOD, "\033Oj", 2, 0},
    {XK_KP_Add, ANY_MOD, "\033Ok", 2, 0},
    {XK_KP_Enter, ANY_MOD, "\033OM", 2, 0},
    {XK_KP_Enter, ANY_MOD, "\r", -1, 0},
    {XK_KP_Subtract, ANY_MOD, "\033Om", 2, 0},
    {XK_KP_Decimal, ANY_MOD, "\033On", 2, 0},
    {XK_KP_Divide, ANY_MOD, "\033Oo", 2, 0},
    {XK_KP_0, ANY_MOD, "\033Op", 2, 0},
    {XK_KP_1, ANY_MOD, "\033Oq", 2, 0},
    {XK_KP_2, ANY_MOD, "\033Or", 2, 0},
    {XK_KP_3, ANY_MOD, "\033Os", 2, 0},
    {XK_KP_4, ANY_MOD, "\033Ot", 2, 0},
    {XK_KP_5, ANY_MOD, "\033Ou", 2, 0},
    {XK_KP_6, ANY_MOD, "\033Ov", 2, 0},
    {XK_KP_7, ANY_MOD, "\033Ow", 2, 0},
    {XK_KP_8, ANY_MOD, "\033Ox", 2, 0},
    {XK_KP_9, ANY_MOD, "\033Oy", 2, 0},
    {XK_Up, ShiftMask, "\033[1;2A", 0, 0},
    {XK_Up, Mod1Mask, "\033[1;3A", 0, 0},
    {XK_Up, ShiftMask|Mod1Mask, "\033[1;4A", 0, 0},
    {XK_Up, ControlMask, "\033[1;5A", 0, 0},
    {XK_Up, ShiftMask|ControlMask, "\033[1;6A", 0, 0},
    {XK_Up, ControlMask|Mod1Mask, "\033[1;7A", 0, 0},
    {XK_Up, ShiftMask|ControlMask|Mod1Mask, "\033[1;8A", 0, 0},
    {XK_Up, ANY_MOD, "\033[A", 0, -1},
    {XK_Up, ANY_MOD, "\033OA", 0, 1},
    {XK_Down, ShiftMask, "\033[1;2B", 0, 0},
    {XK_Down, Mod1Mask, "\033[1;3B", 0, 0},
    {XK_Down, ShiftMask|Mod1Mask, "\033[1;4B", 0, 0},
    {XK_Down, ControlMask, "\033[1;5B", 0, 0},
    {XK_Down, ShiftMask|ControlMask, "\033[1;6B", 0, 0},
    {XK_Down, ControlMask|Mod1Mask, "\033[1;7B", 0, 0},
    {XK_Down, ShiftMask|ControlMask|Mod1Mask, "\033[1;8B", 0, 0},
    {XK_Down, ANY_MOD, "\033[B", 0, -1},
    {XK_Down, ANY_MOD, "\033OB", 0, 1},
    {XK_Left, ShiftMask, "\033[1;2D", 0, 0},
    {XK_Left, Mod1Mask, "\033[1;3D", 0, 0},
    {XK_Left, ShiftMask|Mod1Mask, "\033[1;4D", 0, 0},
    {XK_Left, ControlMask, "\033[1;5D", 0, 0},
    {XK_Left, ShiftMask|ControlMask, "\033[1;6D", 0, 0},
    {XK_Left, ControlMask|Mod1Mask, "\033[1;7D", 0, 0},
    {XK_Left, ShiftMask|ControlMask|Mod1Mask, "\033[1;8D", 0, 0},
    {XK_Left, ANY_MOD, "\033[D", 0, -1},
    {XK_Left, ANY_MOD, "\033OD", 0, 1},
    {XK_Right, ShiftMask, "\033[1;2C", 0, 0},
    {XK_Right, Mod1Mask, "\033[1;3C", 0, 0},
    {XK_Right, ShiftMask|Mod1Mask, "\033[1;4C", 0, 0},
    {XK_Right, ControlMask, "\033[1;5C", 0, 0},
    {XK_Right, ShiftMask|ControlMask, "\033[1;6C", 0, 0},
    {XK_Right, ControlMask|Mod1Mask, "\033[1;7C", 0, 0},
    {XK_Right, ShiftMask|ControlMask|Mod1Mask, "\033[1;8C", 0, 0},
    {XK_Right, ANY_MOD, "\033[C", 0, -1},
    {XK_Right, ANY_MOD, "\033OC", 0, 1},
    {XK_ISO_Left_Tab, ShiftMask, "\033[Z", 0, 0},
    {XK_Return, Mod1Mask, "\033\r", 0, 0},
    {XK_Return, ANY_MOD, "\r", 0, 0},
    {XK_Insert, ShiftMask, "\033[4l", -1, 0},
    {XK_Insert, ShiftMask, "\033[2;2~", 1, 0},
    {XK_Insert, ControlMask, "\033[L", -1, 0},
    {XK_Insert, ControlMask, "\033[2;5~", 1, 0},
    {XK_Insert, ANY_MOD, "\033[4h", -1, 0},
    {XK_Insert, ANY_MOD, "\033[2~", 1, 0},
    {XK_Delete, ControlMask, "\033[M", -1, 0},
    {XK_Delete, ControlMask, "\033[3;5~", 1, 0},
    {XK_Delete, ShiftMask, "\033[2K", -1, 0},
    {XK_Delete, ShiftMask, "\033[3;2~", 1, 0},
    {XK_Delete, ANY_MOD, "\033[P", -1, 0},
    {XK_Delete, ANY_MOD, "\033[3~", 1, 0},
    {XK_BackSpace, 0, "\177", 0, 0},
    {XK_BackSpace, Mod1Mask, "\033\177", 0, 0},
    {XK_Home, ShiftMask, "\033[2J", 0, -1},
    {XK_Home, ShiftMask, "\033[1;2H", 0, 1},
    {XK_Home, ANY_MOD, "\033[H", 0, -1},
    {XK_Home, ANY_MOD, "\033[1~", 0, 1},
    {XK_End, ControlMask, "\033[J", -1, 0},
    {XK_End, ControlMask, "\033[1;5F", 1, 0},
    {XK_End, ShiftMask, "\033[K", -1, 0},
    {XK_End, ShiftMask, "\033[1;2F", 1, 0},
    {XK_End, ANY_MOD, "\033[4~", 0, 0},
    {XK_Prior, ControlMask, "\033[5;5~", 0, 0},
    {XK_Prior, ShiftMask, "\033[5;2~", 0, 0},
    {XK_Prior, ANY_MOD, "\033[5~", 0, 0},
    {XK_Next, ControlMask, "\033[6;5~", 0, 0},
    {XK_Next, ShiftMask, "\033[6;2~", 0, 0},
    {XK_Next, ANY_MOD, "\033[6~", 0, 0},
    {XK_F1, 0, "\033OP", 0, 0},
    {XK_F1, ShiftMask, "\033[1;2P", 0, 0},
    {XK_F1, ControlMask, "\033[1;5P", 0, 0},
    {XK_F1, Mod4Mask, "\033[1;6P", 0, 0},
    {XK_F1, Mod1Mask, "\033[1;3P", 0, 0},
    {XK_F1, Mod3Mask, "\033[1;4P", 0, 0},
    {XK_F2, 0, "\033OQ", 0, 0},
    {XK_F2, ShiftMask, "\033[1;2Q", 0, 0},
    {XK_F2, ControlMask, "\033[1;5Q", 0, 0},
    {XK_F2, Mod4Mask, "\033[1;6Q", 0, 0},
    {XK_F2, Mod1Mask, "\033[1;3Q", 0, 0},
    {XK_F2, Mod3Mask, "\033[1;4Q", 0, 0},
    {XK_F3, 0, "\033OR", 0, 0},
    {XK_F3, ShiftMask, "\033[1;2R", 0, 0},
    {XK_F3, ControlMask, "\033[1;5R", 0, 0},
    {XK_F3, Mod4Mask, "\033[1;6R", 0, 0},
    {XK_F3, Mod1Mask, "\033[1;3R", 0, 0},
    {XK_F3, Mod3Mask, "\033[1;4R", 0, 0},
    {XK_F4, 0, "\033OS", 0, 0},
    {XK_F4, ShiftMask, "\033[1;2S", 0, 0},
    {XK_F4, ControlMask, "\033[1;5S", 0, 0},
    {XK_F4, Mod4Mask, "\033[1;6S", 0, 0},
    {XK_F4, Mod1Mask, "\033[1;3S", 0, 0},
    {XK_F5, 0, "\033[15~", 0, 0},
    {XK_F5, ShiftMask, "\033[15;2~", 0, 0},
    {XK_F5, ControlMask, "\033[15;5~", 0, 0},
    {XK_F5, Mod4Mask, "\033[15;6~", 0, 0},
    {XK_F5, Mod1Mask, "\033[15;3~", 0, 0},
    {XK_F6, 0, "\033[17~", 0, 0},
    {XK_F6, ShiftMask, "\033[17;2~", 0, 0},
    {XK_F6, ControlMask, "\033[17;5~", 0, 0},
    {XK_F6, Mod4Mask, "\033[17;6~", 0, 0},
    {XK_F6, Mod1Mask, "\033[17;3~", 0, 0},
    {XK_F7, 0, "\033[18~", 0, 0},
    {XK_F7, ShiftMask, "\033[18;2~", 0, 0},
    {XK_F7, ControlMask, "\033[18;5~", 0, 0},
    {XK_F7, Mod4Mask, "\033[18;6~", 0, 0},
    {XK_F7, Mod1Mask, "\033[18;3~", 0, 0},
    {XK_F8, 0, "\033[19~", 0, 0},
    {XK_F8, ShiftMask, "\033[19;2~", 0, 0},
    {XK_F8, ControlMask, "\033[19;5~", 0, 0},
    {XK_F8, Mod4Mask, "\033[19;6~", 0, 0},
    {XK_F8, Mod1Mask, "\033[19;3~", 0, 0},
    {XK_F9, 0, "\033[20~", 0, 0},
    {XK_F9, ShiftMask, "\033[20;2~", 0, 0},
    {XK_F9, ControlMask, "\033[20;5~", 0, 0},
    {XK_F9, Mod4Mask, "\033[20;6~", 0, 0},
    {XK_F9, Mod1Mask, "\033[20;3~", 0, 0},
    {XK_F10, 0, "\033[21~", 0, 0},
    {XK_F10, ShiftMask, "\033[21;2~", 0, 0},
    {XK_F10, ControlMask, "\033[21;5~", 0, 0},
    {XK_F10, Mod4Mask, "\033[21;6~", 0, 0},
    {XK_F10, Mod1Mask, "\033[21;3~", 0, 0},
    {XK_F11, 0, "\033[23~", 0, 0},
    {XK_F11, ShiftMask, "\033[23;2~", 0, 0},
    {XK_F11, ControlMask, "\033[23;5~", 0, 0},
    {XK_F11, Mod4Mask, "\033[23;6~", 0, 0},
    {XK_F11, Mod1Mask, "\033[23;3~", 0, 0},
    {XK_F12, 0, "\033[24~", 0, 0},
    {XK_F12, ShiftMask, "\033[24;2~", 0, 0},
    {XK_F12, ControlMask, "\033[24;5~", 0, 0},
    {XK_F12, Mod4Mask, "\033[24;6~", 0, 0},
    {XK_F12, Mod1Mask, "\033[24;3~", 0, 0},
    {XK_F13, 0, "\033[1;2P", 0, 0},
    {XK_F14, 0, "\033[1;2Q", 0, 0},
    {XK_F15, 0, "\033[1;2R", 0, 0},
    {XK_F16, 0, "\033[1;2S", 0, 0},
    {XK_F17, 0, "\033[15;2~", 0, 0},
    {XK_F18, 0, "\033[17;2~", 0, 0},
    {XK_F19, 0, "\033[18;2~", 0, 0},
    {XK_F20, 0, "\033[19;2~", 0, 0},
    {XK_F21, 0, "\033[20;2~", 0, 0},
    {XK_F22, 0, "\033[21;2~", 0, 0},
    {XK_F23, 0, "\033[23;2~", 0, 0},
    {XK_F24, 0, "\033[24;2~", 0, 0},
    {XK_F25, 0, "\033[1;5P", 0, 0},
    {XK_F26, 0, "\033[1;5Q", 0, 0},
    {XK_F27, 0, "\033[1;5R", 0, 0},
    {XK_F28, 0, "\033[1;5S", 0, 0},
    {XK_F29, 0, "\033[15;5~", 0, 0},
    {XK_F30, 0, "\033[17;5~", 0, 0},
    {XK_F31, 0, "\033[18;5~", 0, 0},
    {XK_F32, 0, "\033[19;5~", 0, 0},
    {XK_F33, 0, "\033[20;5~", 0, 0},
    {XK_F34, 0, "\033[21;5~", 0, 0},
    {XK_F35, 0, "\033[23;5~", 0, 0},
};
// The build stops when the row count changes, so adding or dropping a key row means changing this
// number too.
static_assert(sizeof keytable / sizeof keytable[0] == 209);

// Any one of these makes pointer events go to the child. WF_MOUSESGR is left out because it only
// picks the encoding of a report and doesn't turn reporting on.
constexpr WindowFlags MOUSE_MODES = WF_MOUSEBUTTON | WF_MOUSEMOTION | WF_MOUSEX10 | WF_MOUSEMANY;

// Click gaps are measured on this clock because setting the system time doesn't move it, so such a
// change can't make or break a double click.
timespec monotonic()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

// The last two Button1 presses, both at the start time until clicked.
timespec clickprevious = monotonic();
// The older of the two presses. It copies clickprevious, so it has to stay defined after it:
// initialisation within a file follows the order of definition.
timespec clickbefore = clickprevious;

// The last reported button code (3: none) and cell.
int mousecode = 3;
// Zero-based cell, set by reported presses and motions. encodemouse compares against it to drop
// motion that stays inside one cell; a release leaves it unchanged.
int mousecol, mouserow;

// The nanosecond part may be negative, and the seconds make up for it: from 1.9 s to 2.1 s gives 1
// * 1000 + (-800) = 200.
long millisbetween(const timespec &from, const timespec &to)
{
    return (to.tv_sec - from.tv_sec) * 1000 + (to.tv_nsec - from.tv_nsec) / 1000000;
}

// Apart from ANY_MOD the match is exact, not "at least these". Shift with Num Lock on is 0x11;
// dropping the ignored bits leaves 0x01, which equals ShiftMask. Shift with Control leaves 0x05
// and doesn't fit a ShiftMask row. A mask of 0 fits only when no other bit is left.
bool modmatch(unsigned mask, unsigned state)
{
    return mask == ANY_MOD || mask == (state & ~IGNORED_MODS);
}

// Checks a row's mode columns against the current winflags, so the same key can send different
// bytes as soon as a mode changes. Both columns have to agree; a 0 in either one asks for nothing.
bool keyallowed(const KeyBinding &row)
{
    switch (row.keypad) {
    case -1:
        if (winflags & WF_APPKEYPAD)
            return false;
        break;
    case 1:
        if (!(winflags & WF_APPKEYPAD))
            return false;
        break;
    // With WF_NUMLOCK set these rows are refused, even in application mode. XK_KP_7 then finds no
    // row, and onkey sends the text of the key, "7", instead of "\033Ow".
    case 2:
        if (!(winflags & WF_APPKEYPAD) || (winflags & WF_NUMLOCK))
            return false;
        break;
    }
    if (row.cursor < 0 && (winflags & WF_APPCURSOR))
        return false;
    if (row.cursor > 0 && !(winflags & WF_APPCURSOR))
        return false;
    return true;
}

// Returns the bytes of the first fitting row, or null when no row fits. Control+Up stops at its
// exact row and gives "\033[1;5A"; plain Up passes the exact rows and gives "\033[A", or "\033OA"
// under WF_APPCURSOR. F1 with Control and Shift has no row, so the result is null.
const char *keybytes(KeySym keysym, unsigned state)
{
    for (const KeyBinding &row : keytable)
        if (row.keysym == keysym && modmatch(row.mask, state) && keyallowed(row))
            return row.bytes;
    return nullptr;
}

// Turns a window x into a zero-based column. Clamping comes before the division, so a pointer in
// the border or dragged outside the window counts as the nearest edge column. With cells 8 wide
// and a text width of 640, anything past the right edge becomes 639 / 8 = 79.
int xtocol(int x)
{
    x -= BORDER;
    x = x < 0 ? 0 : x > xw.textwidth - 1 ? xw.textwidth - 1 : x;
    return x / xw.cellwidth;
}

// The vertical twin of xtocol, with the same clamping: a y above the text gives row 0, one below
// it gives the last row.
int ytorow(int y)
{
    y -= BORDER;
    y = y < 0 ? 0 : y > xw.textheight - 1 ? xw.textheight - 1 : y;
    return y / xw.cellheight;
}

// Decides in onpress, onrelease and onmotion whether the child or the local bindings and selection
// get an event. Holding Shift overrides it there.
bool mousemodes()
{
    return winflags & MOUSE_MODES;
}

// Builds one mouse report and sends it, or returns early when the active mode doesn't want the
// event. It serves motion events through xbutton as well, which works because X lays out both
// event structs alike up to and including state. The button field has no such counterpart, so the
// motion branch uses the remembered mousecode.
void encodemouse(XEvent *event)
{
    int col = xtocol(event->xbutton.x), row = ytorow(event->xbutton.y);
    unsigned state = event->xbutton.state;
    int code;
    if (event->type == MotionNotify) {
        if (col == mousecol && row == mouserow)
            return;
        if (!(winflags & (WF_MOUSEMOTION | WF_MOUSEMANY)))
            return;
        // WF_MOUSEMOTION reports only drags, and code 3 means that no button is held. Under
        // WF_MOUSEMANY alone such a motion goes on and is sent as 3 + 32 = 35; a drag with Button1
        // is 0 + 32 = 32.
        if ((winflags & WF_MOUSEMOTION) && mousecode == 3)
            return;
        code = mousecode + 32;
        mousecol = col;
        mouserow = row;
    } else if (event->type == ButtonRelease && !(winflags & WF_MOUSESGR)) {
        // The old encoding can't say which button was released, so each release is code 3. The
        // state is reset before the X10 return, since that mode sends no releases but the button
        // is up all the same.
        mousecode = 3;
        code = 3;
        if (winflags & WF_MOUSEX10)
            return;
    } else {
        unsigned button = event->xbutton.button;
        // Buttons 1-3 become 0-2, 4-7 become 64-67, and 8 upwards become 128 upwards (8 + 120).
        code = button <= 3 ? button - 1 : button <= 7 ? button - 4 + 64 : button + 120;
        if (event->type == ButtonPress) {
            mousecode = code;
            mousecol = col;
            mouserow = row;
        } else {
            mousecode = 3;
            // Wheel "buttons" have no release worth telling.
            if ((winflags & WF_MOUSEX10) || code == 64 || code == 65)
                return;
        }
    }
    // Modifiers are added to the button code, except in X10 mode, which reports the bare button.
    // Control with Button1 gives 0 + 16 = 16, and Control with Button4 gives 64 + 16 = 80.
    if (!(winflags & WF_MOUSEX10)) {
        if (state & ShiftMask)
            code += 4;
        if (state & Mod4Mask)
            code += 8;
        if (state & ControlMask)
            code += 16;
    }
    char bytes[40];
    int length;
    if (winflags & WF_MOUSESGR) {
        // Coordinates are sent counting from 1, and the last letter tells press from release.
        // Control+Button1 pressed in column 4, row 2 gives "\033[<16;5;3M"; its release ends in
        // "m".
        length = snprintf(bytes, sizeof bytes, "\033[<%d;%d;%d%c", code, col + 1, row + 1,
                          event->type == ButtonRelease ? 'm' : 'M');
    } else {
        // The old encoding has one byte per coordinate.
        if (col > 222 || row > 222)
            return;
        // The offset 33 is 32 plus 1 for counting from 1, so 222 is the largest cell that still
        // fits a byte: 33 + 222 = 255. Code 16 at column 4, row 2 becomes the bytes 48, 37 and 35.
        // Cells further out send nothing.
        length = snprintf(bytes, sizeof bytes, "\033[M%c%c%c", 32 + code, 33 + col, 33 + row);
    }
    sendtochild(bytes, length, 0);
}

// Runs at most one action. True means that the event is used up, and the callers then leave the
// selection alone.
bool runmousebinding(XEvent *event, int onrelease)
{
    unsigned button = event->xbutton.button;
    unsigned state = event->xbutton.state;
    // X gives the state from just before the event, so on a release the button's own bit is still
    // set and would spoil an exact mask match. The shift turns Button1Mask into the bit for this
    // button; buttons above 5 have no such bit.
    if (button >= Button1 && button <= Button5)
        state &= ~(Button1Mask << (button - Button1));
    for (const MouseBinding &row : mousebindings) {
        if (row.onrelease != onrelease || row.button != button)
            continue;
        // The second test ignores Shift, because Shift may be held just to keep the event from the
        // child. A row with mask 0 would therefore also fit a Shift press.
        if (modmatch(row.mask, state) || modmatch(row.mask, state & ~ShiftMask)) {
            row.action(row.arg);
            return true;
        }
    }
    return false;
}

// Moves the end of the selection to the pointer. done is 0 while dragging and 1 on the Button1
// release, which also publishes the text.
void mousespan(XEvent *event, int done)
{
    // Button1 is down during a drag, and Shift may be held to bypass mouse reporting, so both are
    // removed before the match. What remains must be exactly Mod1 for a rectangle: Mod1 with
    // Control selects normally.
    unsigned state = event->xbutton.state & ~(Button1Mask | ShiftMask);
    int type = modmatch(Mod1Mask, state) ? SEL_RECTANGULAR : SEL_REGULAR;
    spanextend(xtocol(event->xbutton.x), ytorow(event->xbutton.y), type, done);
    // The primary selection is claimed once, at the end of the drag, with the time of the release
    // event, since X orders competing claims by their timestamps.
    if (done)
        claimprimary(spantext(), event->xbutton.time);
}

} // namespace

// Flips WF_NUMLOCK by passing the opposite of its present state. keyallowed reads the flag on the
// next key, where it switches the keypad rows marked 2 off or on again.
void numlockkey()
{
    setwinflags(!(winflags & WF_NUMLOCK), WF_NUMLOCK);
}

// Sends a fixed string just as onkey sends a key's bytes. The text has to end in a zero byte and
// can't contain one.
void sendstrkey(const char *text)
{
    sendtochild(text, strlen(text), 1);
}

// A key is tried as a shortcut first, then in the key table, and last as plain text; the first
// that fits ends the handling. A shortcut thus hides a table row for the same key: Shift+Insert
// pastes and never gets to its rows in keytable. The keyboard lock is checked before everything,
// so it stops shortcuts too.
void onkey(XEvent *event)
{
    if (winflags & WF_KBDLOCK)
        return;
    char text[64];
    // The lookup below may produce text without a keysym and leave this untouched, so it needs a
    // value that no row matches.
    KeySym keysym = NoSymbol;
    int length;
    if (xw.ic != nullptr) {
        Status status;
        length = XmbLookupString(xw.ic, &event->xkey, text, sizeof text, &keysym, &status);
        // On overflow the returned length is the size that would be needed, not what was written,
        // so using it would send bytes that text doesn't hold.
        if (status == XBufferOverflow)
            length = 0;
    } else {
        length = XLookupString(&event->xkey, text, sizeof text, &keysym, nullptr);
    }
    unsigned state = event->xkey.state;
    for (const KeyShortcut &row : shortcuts) {
        if (row.keysym == keysym && modmatch(row.mask, state)) {
            row.action(row.arg);
            return;
        }
    }
    // Function, cursor and keypad keysyms lie in this range, so letters and digits skip the table
    // search: XK_a is 0x61, XK_Up is 0xFF52. A keytable row for a keysym below 0xFD00 would never
    // be found. A key in the range without a row, such as Tab, goes on and sends its text.
    if ((keysym & 0xFFFF) >= 0xFD00) {
        if (const char *bytes = keybytes(keysym, state)) {
            sendtochild(bytes, strlen(bytes), 1);
            return;
        }
    }
    if (length <= 0)
        return;
    char out[sizeof text + 1];
    const char *send = text;
    // Alt alters only a single byte; longer text, such as a multibyte character, is sent as it is.
    // With WF_8BITMETA, Alt+a turns 0x61 into U+00E1, sent as the two bytes C3 A1. 0x7F stays a
    // plain 0x7F there.
    if (length == 1 && (state & Mod1Mask)) {
        unsigned char byte = text[0];
        if (winflags & WF_8BITMETA) {
            if (byte != 0x7F) {
                // The byte read as signed with the top bit set: 0x00-0x7E become
                // U+0080-U+00FE; bytes above stay negative and are no character.
                int32_t value = static_cast<int8_t>(byte) | 0x80;
                uint32_t codepoint = value >= 0 ? static_cast<uint32_t>(value) : 0xFFFD;
                length = static_cast<int>(utf8put(codepoint, out));
                send = out;
            }
        } else {
            // Without WF_8BITMETA, Alt puts an escape in front: Alt+a sends "\033a".
            out[0] = '\033';
            out[1] = text[0];
            length = 2;
            send = out;
        }
    }
    sendtochild(send, length, 1);
}

// The child comes first if it asked for mouse events, then the bindings, then the selection. Shift
// skips the first step, so text can still be selected while a program uses the mouse.
void onpress(XEvent *event)
{
    if (mousemodes() && !(event->xbutton.state & ShiftMask)) {
        encodemouse(event);
        return;
    }
    if (runmousebinding(event, 0))
        return;
    if (event->xbutton.button == Button1) {
        timespec now = monotonic();
        int snap = 0;
        // The triple test has to come first, since a quick third press also passes the double
        // test. Presses at 1000, 1250 and 1590 ms select a line on the third: 590 is within 600,
        // although the last gap of 340 is over the double limit.
        if (millisbetween(clickbefore, now) <= TRIPLE_CLICK_TIMEOUT)
            snap = SNAP_LINE;
        else if (millisbetween(clickprevious, now) <= DOUBLE_CLICK_TIMEOUT)
            snap = SNAP_WORD;
        // The older time must be saved before clickprevious is overwritten, or both would hold
        // this press. A quick fourth press is measured from the second and snaps to a line again.
        clickbefore = clickprevious;
        clickprevious = now;
        spanbegin(xtocol(event->xbutton.x), ytorow(event->xbutton.y), snap);
    }
}

// Follows the same order as onpress. Button2 pastes here and not on the press, as its binding is
// marked for release; a Button1 release finishes the selection that onpress began.
void onrelease(XEvent *event)
{
    if (mousemodes() && !(event->xbutton.state & ShiftMask)) {
        encodemouse(event);
        return;
    }
    if (runmousebinding(event, 1))
        return;
    if (event->xbutton.button == Button1)
        mousespan(event, 1);
}

// Motion has no bindings: it is either offered to the child, where encodemouse may still drop it,
// or it extends the selection without claiming it yet.
void onmotion(XEvent *event)
{
    if (mousemodes() && !(event->xbutton.state & ShiftMask)) {
        encodemouse(event);
        return;
    }
    mousespan(event, 0);
}
