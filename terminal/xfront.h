// lumo's X front end: the window state shared by the drawing side and the
// event loop, and the operations each offers the other.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <cstdint>
#include <vector>

#include "core.h"

constexpr int BORDER = 1;
constexpr int DEFAULT_COLS = 80;
constexpr int DEFAULT_ROWS = 24;
constexpr char DEFAULT_TITLE[] = "lumo";
constexpr char TERM_NAME[] = "lumo-256color";
constexpr int MIN_LATENCY = 8;
constexpr int MAX_LATENCY = 33;
constexpr int BLINK_TIMEOUT = 800;
// A machine without the first family still gets a monospace face.
constexpr char DEFAULT_FONT[] = "Ubuntu Mono,monospace:pixelsize=13:antialias=true:autohint=true";

constexpr int CURSOR_COLOR = 256;
constexpr int CURSOR_REVERSE_COLOR = 257;
constexpr int FALLBACK_DEFAULT_FG = 11;
constexpr int CURSOR_THICKNESS = 2;
constexpr int PALETTE_SIZE = 258;

struct XWindow {
    Display *display;
    int screen;
    Visual *visual;
    Colormap colormap;
    Window window;
    Pixmap buffer;  // the back buffer, window-sized
    XftDraw *draw;  // drawing object on the back buffer
    GC gc;
    int width, height;          // the window, border included
    int textwidth, textheight;  // columns and rows of cells
    int cellwidth, cellheight;
    long eventmask;
    int cursorstyle;
    Atom xembed, wmprotocols, wmdeletewindow, netwmname, netwmiconname, netwmpid;
    Atom pastetarget;
    XIM im;
    XIC ic;
    XPoint spot;
    XVaNestedList spotlist;
    // One glyph per column, laid out by the drawing side.
    std::vector<XftGlyphFontSpec> specs;
};

extern XWindow xw;
extern WindowFlags winflags;
extern XftColor palette[PALETTE_SIZE];

// Fonts, palette and drawing.
void fontsload(const char *text, double size);
void zoomto(double size);
void zoomdefault();
void zoomstep(double delta);
void paletteload();
int paletteset(int index, const char *name);
void paintrect(int x1, int y1, int x2, int y2);
void drawframe();
void drawall();
// The font pattern text in use, kept for reloading on zoom.
extern const char *fontpattern;

// Window services.
void setwinflags(int set, WindowFlags bits);
int cursorstyle(int style);
void pointermotion(int on);
void titlewindow(const char *text);
void titleicon(const char *text);
void titlereset();
void seturgent(int on);
void ringbell();
void imspot(int col, int row);
void pixresize(int width, int height);
bool paintready();
void sethints();

// Input handlers (keys and pointer).
void onkey(XEvent *event);
