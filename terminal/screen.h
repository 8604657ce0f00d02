// lumo's terminal core: the cell grid, the second grid, the history ring,
// the cursor, the scroll region, the tab stops and the mode bits. No X here.
#pragma once

#include <cstddef>
#include <cstdint>

// Graphic rendition in the low eight bits, layout in the upper three.
typedef uint16_t CellAttr;
constexpr CellAttr ATTR_BOLD = 0x1;
constexpr CellAttr ATTR_FAINT = 0x2;
constexpr CellAttr ATTR_ITALIC = 0x4;
constexpr CellAttr ATTR_UNDERLINE = 0x8;
constexpr CellAttr ATTR_BLINK = 0x10;
constexpr CellAttr ATTR_REVERSE = 0x20;
constexpr CellAttr ATTR_INVISIBLE = 0x40;
constexpr CellAttr ATTR_STRUCK = 0x80;
constexpr CellAttr ATTR_WRAP = 0x100;     // the line goes on in the next line
constexpr CellAttr ATTR_WIDE = 0x200;     // left half of a double-width character
constexpr CellAttr ATTR_WIDETAIL = 0x400; // right half of a double-width character
constexpr CellAttr ATTR_RENDITION = 0xFF;

// Below COLOR_DIRECT a palette index (0..257); COLOR_DIRECT + 0xRRGGBB a direct colour.
typedef uint32_t ColorRef;
constexpr ColorRef COLOR_DIRECT = 0x1000000;

struct Cell {
  uint32_t codepoint; // U+0020 is a blank; the right half of a wide character holds 0
  CellAttr attrs;
  ColorRef fg;
  ColorRef bg;
};

constexpr int HISTORY_LINES = 2000;

struct HistoryRing {
  Cell *lines[HISTORY_LINES]; // each always cols cells wide
  int head;                   // slot of the newest saved line
  int offset;                 // how many lines the view is scrolled back, 0..HISTORY_LINES
};

constexpr uint32_t CURSOR_WRAPNEXT = 0x1; // the next printed character wraps first
constexpr uint32_t CURSOR_ORIGIN = 0x2;   // rows count from the scroll region's top

struct CursorState {
  Cell pen; // template of every character written; its code point is unused
  int32_t col;
  int32_t row;
  uint32_t state;
};

typedef uint32_t TerminalFlags;
constexpr TerminalFlags TF_WRAP = 0x1;
constexpr TerminalFlags TF_INSERT = 0x2;
constexpr TerminalFlags TF_ALTSCREEN = 0x4;
constexpr TerminalFlags TF_CRLF = 0x8;
constexpr TerminalFlags TF_ECHO = 0x10;
constexpr TerminalFlags TF_PRINT = 0x20;
constexpr TerminalFlags TF_UTF8 = 0x40;
constexpr TerminalFlags TF_RESET = TF_WRAP | TF_UTF8;

// The interpreter's state word (see interp.h for its bits).
typedef uint32_t ParserFlags;

constexpr uint8_t CHARSET_GRAPHIC = 0; // DEC special graphics
constexpr uint8_t CHARSET_USA = 3;

struct ScreenState {
  int32_t rows;
  int32_t cols;
  Cell **screen;    // the grid shown and written
  Cell **altscreen; // the other grid
  HistoryRing history;
  uint32_t *dirty; // one flag per view row: redraw it on the next pass
  CursorState cursor;
  CursorState savedcursors[2]; // [0] primary grid, [1] alternate grid
  int32_t lastdrawncol;        // owned by the drawing side
  int32_t lastdrawnrow;
  int32_t scrolltop; // scroll region, rows inclusive
  int32_t scrollbottom;
  TerminalFlags flags;
  ParserFlags parser;
  uint8_t charsets[4]; // G0..G3
  int activecharset;
  int designating;
  uint32_t *tabstops; // one flag per column
  uint32_t lastchar;  // last printed code point, 0 when none
};

// The one terminal of the process.
extern ScreenState term;

constexpr ColorRef DEFAULT_FG = 7;
constexpr ColorRef DEFAULT_BG = 0;
constexpr int TAB_WIDTH = 8;
// Option -a clears it: the alternate-screen modes then do nothing.
extern int ALT_SCREEN_ALLOWED;

void terminit(int cols, int rows);
void tresize(int cols, int rows);
void fullreset();
void markdirty(int top, int bottom);
void markalldirty();
void swapscreens();
void cursorto(int col, int row);
void cursororigin(int col, int row);
void cursorsave(int mode); // 0 saves, 1 loads
void putcell(uint32_t codepoint, const Cell *pen, int col, int row);
// Every write into the cells of a screen row other than by putcell and
// blankregion says how far it may have reached (cells before upto), so that
// clearing the line later knows what it must write.
void linetouched(int row, int upto);
void setregion(int top, int bottom);
void tabmove(int n);
void blankregion(int col1, int row1, int col2, int row2);
void regionup(int top, int n, int history);
void regiondown(int top, int n, int history);
void linefeed(int firstcol);
int linelength(int viewrow);
void viewup(int n);
void viewdown(int n);
bool anyattr(CellAttr bits);
void dirtyattr(CellAttr bits);

// The line shown at view row viewrow (0..rows-1): a history line while scrolled back, else a screen line.
Cell *viewline(int viewrow);
