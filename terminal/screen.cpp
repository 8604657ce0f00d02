// lumo's screen model: two grids of cells, the history ring, the cursor,
// the scroll region and tab stops. Scrolling exchanges line pointers only.
#include "screen.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fail.h"
#include "seam.h"
#include "selection.h"

ScreenState term;
int ALT_SCREEN_ALLOWED = 1;

static_assert(sizeof(Cell) == 16 && std::endian::native == std::endian::little,
              "a cell is stored as two 64-bit words, the code point in the low half of the first");

namespace {

// DEC special graphics for 'A' to '~'; 0 keeps the character.
constexpr uint32_t graphics[] = {
  0x2191, 0x2193, 0x2192, 0x2190, 0x2588, 0x259A, 0x2603, // A-G
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // H-^
  0x0020, // _
  0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, // `-g
  0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, // h-o
  0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C, // p-w
  0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,         // x-~
};
static_assert(sizeof graphics / sizeof graphics[0] == 0x7E - 0x41 + 1);

int clampint(int value, int low, int high)
{
  return value < low ? low : value > high ? high : value;
}

// The saved cursor that belongs to the grid shown now.
CursorState &savedcursor()
{
  return term.savedcursors[(term.flags & TF_ALTSCREEN) ? 1 : 0];
}

void freelines(Cell **lines, int from, int to)
{
  for (int i = from; i < to; i++) {
    free(lines[i]);
    lines[i] = nullptr;
  }
}

// What is known of the end of each line: from column `from` on it holds
// nothing but blanks of the colours noted, so clearing up to the end need
// not write those cells again. A line of history comes back to the screen
// for reuse at every scroll; with short lines on a wide screen that keeps
// most of a line out of the cache. UNKNOWN_TAIL when nothing is known.
// The notes go wherever their lines go: one per row of each grid and one
// per slot of the history ring.
struct BlankTail {
  int32_t from;
  ColorRef fg;
  ColorRef bg;
};
constexpr int32_t UNKNOWN_TAIL = INT32_MAX;
BlankTail *screentails; // rows of term.screen
BlankTail *alttails;    // rows of term.altscreen
BlankTail ringtails[HISTORY_LINES];

// Rotates the line pointers of rows top..bottom up by n (0 < n), so the
// first n lines end at the bottom; for one line a move of pointers.
void rotatelines(int top, int bottom, int n)
{
  Cell **lines = term.screen;
  BlankTail *tails = screentails;
  if (n == 1) {
    Cell *first = lines[top];
    BlankTail firsttail = tails[top];
    memmove(lines + top, lines + top + 1, (bottom - top) * sizeof(Cell *));
    memmove(tails + top, tails + top + 1, (bottom - top) * sizeof(BlankTail));
    lines[bottom] = first;
    tails[bottom] = firsttail;
    return;
  }
  for (int i = top; i <= bottom - n; i++) {
    std::swap(lines[i], lines[i + n]);
    std::swap(tails[i], tails[i + n]);
  }
}

// A blank cell as the two words it is stored in: code point U+0020 in the
// low half of the first, attributes and padding 0, then fg and bg.
struct BlankWords {
  uint64_t words[2];
};

BlankWords blankwords(ColorRef fg, ColorRef bg)
{
  const Cell blank{' ', 0, fg, bg};
  BlankWords b;
  memcpy(b.words, &blank, sizeof blank);
  b.words[0] = ' ';
  return b;
}

// A row of blanks of one pair of colours, kept as wide as the widest line
// cleared, so a long run is cleared by one block copy from memory at hand.
Cell *blankrow;
int blankrowcols;
ColorRef blankrowfg, blankrowbg;

void fillblank(Cell *cells, int n, const BlankWords &b, ColorRef fg, ColorRef bg)
{
  if (n <= 16) {
    for (int i = 0; i < n; i++)
      memcpy(cells + i, b.words, sizeof b.words);
    return;
  }
  if (n > blankrowcols || fg != blankrowfg || bg != blankrowbg) {
    if (n > blankrowcols) {
      blankrow = static_cast<Cell *>(mustrealloc(blankrow, n * sizeof(Cell)));
      blankrowcols = n;
    }
    for (int i = 0; i < blankrowcols; i++)
      memcpy(blankrow + i, b.words, sizeof b.words);
    blankrowfg = fg;
    blankrowbg = bg;
  }
  memcpy(cells, blankrow, n * sizeof(Cell));
}

// Drops the selection when it holds a cell of columns col1..col2 of a screen row.
void dropselected(int col1, int col2, int row)
{
  // The selection is kept in view rows: the screen row moves down by the view offset.
  for (int col = col1; sel.origin.col != -1 && col <= col2; col++)
    if (spanhas(col, row + term.history.offset))
      spandrop();
}

// blankregion; with reuse, cells of a line's blank tail are not written
// again. Only a line that comes back from the history ring is cleared so:
// its note has gone with it the whole time it was away.
void blankrows(int col1, int row1, int col2, int row2, bool reuse)
{
  if (col1 > col2)
    std::swap(col1, col2);
  if (row1 > row2)
    std::swap(row1, row2);
  col1 = clampint(col1, 0, term.cols - 1);
  col2 = clampint(col2, 0, term.cols - 1);
  row1 = clampint(row1, 0, term.rows - 1);
  row2 = clampint(row2, 0, term.rows - 1);
  ColorRef fg = term.cursor.pen.fg, bg = term.cursor.pen.bg;
  // Whole cells, padding included, so each is one wide store instead of one per member.
  const BlankWords b = blankwords(fg, bg);
  const bool toend = col2 == term.cols - 1;
  for (int row = row1; row <= row2; row++) {
    term.dirty[row] = 1;
    if (sel.origin.col != -1)
      dropselected(col1, col2, row);
    BlankTail &tail = screentails[row];
    bool same = tail.fg == fg && tail.bg == bg && tail.from <= term.cols;
    int upto = col2 + 1;
    if (toend) {
      // The cells of the blank tail are already what they would become.
      if (reuse && same && tail.from < upto)
        upto = tail.from > col1 ? tail.from : col1;
      if (!same || col1 < tail.from)
        tail = {col1, fg, bg};
    } else if (!same && tail.from <= col2) {
      tail.from = col2 + 1;
    }
    if (upto > col1)
      fillblank(term.screen[row] + col1, upto - col1, b, fg, bg);
  }
}

// Frees everything a previous terminit allocated, so the core can start again.
void freeterminal()
{
  if (term.screen)
    freelines(term.screen, 0, term.rows);
  if (term.altscreen)
    freelines(term.altscreen, 0, term.rows);
  free(term.screen);
  free(term.altscreen);
  for (Cell *&line : term.history.lines) {
    free(line);
    line = nullptr;
  }
  free(term.dirty);
  free(term.tabstops);
  free(screentails);
  free(alttails);
  screentails = alttails = nullptr;
}

} // namespace

void terminit(int cols, int rows)
{
  freeterminal();
  term = ScreenState{};
  term.cursor.pen.fg = DEFAULT_FG;
  term.cursor.pen.bg = DEFAULT_BG;
  tresize(cols < 1 ? 1 : cols, rows < 1 ? 1 : rows);
  fullreset();
}

void tresize(int cols, int rows)
{
  if (cols < 1 || rows < 1) {
    fprintf(stderr, "tresize: error resizing to %dx%d\n", cols, rows);
    return;
  }
  int oldcols = term.cols;
  int oldrows = term.rows;
  int mincols = oldcols < cols ? oldcols : cols;

  // A selection that would reach past the new size cannot stay.
  if (sel.origin.col != -1 &&
      (sel.origin.col >= cols || sel.current.col >= cols || sel.begin.col >= cols || sel.end.col >= cols ||
       sel.origin.row >= rows || sel.current.row >= rows || sel.begin.row >= rows || sel.end.row >= rows))
    spandrop();

  // Keep the cursor line on the screen by dropping lines from the top of both grids.
  int kept = oldrows;
  if (term.cursor.row >= rows && oldrows > 0) {
    int shift = term.cursor.row - rows + 1;
    freelines(term.screen, 0, shift);
    freelines(term.altscreen, 0, shift);
    memmove(term.screen, term.screen + shift, (oldrows - shift) * sizeof(Cell *));
    memmove(term.altscreen, term.altscreen + shift, (oldrows - shift) * sizeof(Cell *));
    kept = oldrows - shift;
  }
  if (kept > rows) {
    freelines(term.screen, rows, kept);
    freelines(term.altscreen, rows, kept);
    kept = rows;
  }

  term.screen = static_cast<Cell **>(mustrealloc(term.screen, rows * sizeof(Cell *)));
  term.altscreen = static_cast<Cell **>(mustrealloc(term.altscreen, rows * sizeof(Cell *)));
  term.dirty = static_cast<uint32_t *>(mustrealloc(term.dirty, rows * sizeof(uint32_t)));
  term.tabstops = static_cast<uint32_t *>(mustrealloc(term.tabstops, cols * sizeof(uint32_t)));
  screentails = static_cast<BlankTail *>(mustrealloc(screentails, rows * sizeof(BlankTail)));
  alttails = static_cast<BlankTail *>(mustrealloc(alttails, rows * sizeof(BlankTail)));
  for (int i = 0; i < rows; i++)
    screentails[i] = alttails[i] = {UNKNOWN_TAIL, 0, 0};
  for (BlankTail &tail : ringtails)
    tail = {UNKNOWN_TAIL, 0, 0};

  Cell blank = term.cursor.pen;
  blank.codepoint = ' ';
  for (Cell *&line : term.history.lines) {
    line = static_cast<Cell *>(mustrealloc(line, cols * sizeof(Cell)));
    for (int c = oldcols; c < cols; c++)
      line[c] = blank;
  }
  for (int i = 0; i < kept; i++) {
    term.screen[i] = static_cast<Cell *>(mustrealloc(term.screen[i], cols * sizeof(Cell)));
    term.altscreen[i] = static_cast<Cell *>(mustrealloc(term.altscreen[i], cols * sizeof(Cell)));
  }
  for (int i = kept; i < rows; i++) {
    term.screen[i] = static_cast<Cell *>(mustalloc(cols * sizeof(Cell)));
    term.altscreen[i] = static_cast<Cell *>(mustalloc(cols * sizeof(Cell)));
  }
  for (int i = 0; i < rows; i++)
    term.dirty[i] = 1;

  if (cols > oldcols) {
    for (int c = oldcols; c < cols; c++)
      term.tabstops[c] = 0;
    // Continue the stops from the last one at or before the old width.
    int last = oldcols;
    while (last > 0 && !term.tabstops[last])
      last--;
    for (int c = last + TAB_WIDTH; c < cols; c += TAB_WIDTH)
      term.tabstops[c] = 1;
  }

  term.cols = cols;
  term.rows = rows;
  setregion(0, rows - 1);
  cursorto(term.cursor.col, term.cursor.row);

  // Clear what is new on both grids, each with the pen of its own saved cursor.
  CursorState aside = term.cursor;
  for (int grid = 0; grid < 2; grid++) {
    if (mincols < cols && kept > 0)
      blankregion(mincols, 0, cols - 1, kept - 1);
    if (kept < rows)
      blankregion(0, kept, cols - 1, rows - 1);
    swapscreens();
    cursorsave(1);
  }
  term.cursor = aside;
}

void fullreset()
{
  term.cursor.pen.codepoint = 0;
  term.cursor.pen.attrs = 0;
  term.cursor.pen.fg = DEFAULT_FG;
  term.cursor.pen.bg = DEFAULT_BG;
  term.cursor.col = 0;
  term.cursor.row = 0;
  term.cursor.state = 0;
  for (int c = 0; c < term.cols; c++)
    term.tabstops[c] = 0;
  for (int c = TAB_WIDTH; c < term.cols; c += TAB_WIDTH)
    term.tabstops[c] = 1;
  setregion(0, term.rows - 1);
  term.flags = TF_RESET;
  for (uint8_t &set : term.charsets)
    set = CHARSET_USA;
  term.activecharset = 0;
  for (int grid = 0; grid < 2; grid++) {
    cursorto(0, 0);
    cursorsave(0);
    blankregion(0, 0, term.cols - 1, term.rows - 1);
    swapscreens();
  }
}

void markdirty(int top, int bottom)
{
  top = clampint(top, 0, term.rows - 1);
  bottom = clampint(bottom, 0, term.rows - 1);
  for (int i = top; i <= bottom; i++)
    term.dirty[i] = 1;
}

void markalldirty()
{
  markdirty(0, term.rows - 1);
}

void swapscreens()
{
  std::swap(term.screen, term.altscreen);
  std::swap(screentails, alttails);
  term.flags ^= TF_ALTSCREEN;
  markalldirty();
}

void cursorto(int col, int row)
{
  int top = 0, bottom = term.rows - 1;
  if (term.cursor.state & CURSOR_ORIGIN) {
    top = term.scrolltop;
    bottom = term.scrollbottom;
  }
  term.cursor.state &= ~CURSOR_WRAPNEXT;
  term.cursor.col = clampint(col, 0, term.cols - 1);
  term.cursor.row = clampint(row, top, bottom);
}

void cursororigin(int col, int row)
{
  if (!(term.cursor.state & CURSOR_ORIGIN)) {
    cursorto(col, row);
    return;
  }
  // Sum in 64 bits: row may be any value a sequence gave.
  long long target = static_cast<long long>(row) + term.scrolltop;
  cursorto(col, target > INT_MAX ? INT_MAX : static_cast<int>(target));
}

void cursorsave(int mode)
{
  if (mode == 0) {
    savedcursor() = term.cursor;
  } else if (mode == 1) {
    term.cursor = savedcursor();
    cursorto(term.cursor.col, term.cursor.row);
  }
}

void putcell(uint32_t codepoint, const Cell *pen, int col, int row)
{
  if (term.charsets[term.activecharset] == CHARSET_GRAPHIC && codepoint >= 0x41 && codepoint <= 0x7E &&
      graphics[codepoint - 0x41])
    codepoint = graphics[codepoint - 0x41];
  Cell *line = term.screen[row];
  if ((line[col].attrs & ATTR_WIDE) && col + 1 < term.cols) {
    line[col + 1].codepoint = ' ';
    line[col + 1].attrs &= ~ATTR_WIDETAIL;
  }
  if ((line[col].attrs & ATTR_WIDETAIL) && col > 0) {
    // A right half in column 0 has no left half to blank.
    line[col - 1].codepoint = ' ';
    line[col - 1].attrs &= ~ATTR_WIDE;
  }
  term.dirty[row] = 1;
  linetouched(row, col + 2);
  line[col] = *pen;
  line[col].codepoint = codepoint;
}

void linetouched(int row, int upto)
{
  BlankTail &tail = screentails[row];
  if (tail.from < upto)
    tail.from = upto;
}

void setregion(int top, int bottom)
{
  top = clampint(top, 0, term.rows - 1);
  bottom = clampint(bottom, 0, term.rows - 1);
  if (top > bottom)
    std::swap(top, bottom);
  term.scrolltop = top;
  term.scrollbottom = bottom;
}

void tabmove(int n)
{
  int col = term.cursor.col;
  int last = term.cols - 1;
  // Each loop ends at the edge, so a huge count costs no more than the line is wide.
  for (; n > 0 && col < last; n--) {
    do
      col++;
    while (col < last && !term.tabstops[col]);
  }
  for (; n < 0 && col > 0; n++) {
    do
      col--;
    while (col > 0 && !term.tabstops[col]);
  }
  term.cursor.col = col > last ? last : col;
}

void blankregion(int col1, int row1, int col2, int row2)
{
  blankrows(col1, row1, col2, row2, false);
}

void regionup(int top, int n, int history)
{
  int bottom = term.scrollbottom;
  int span = bottom - top + 1;
  n = n < 0 ? 0 : n > span ? span : n;
  if (span <= 0)
    return;
  HistoryRing &ring = term.history;
  if (history) {
    ring.head = (ring.head + 1) % HISTORY_LINES;
    std::swap(ring.lines[ring.head], term.screen[top]);
    std::swap(ringtails[ring.head], screentails[top]);
  }
  if (ring.offset >= 1 && ring.offset <= HISTORY_LINES - 1) {
    ring.offset += n;
    if (ring.offset > HISTORY_LINES - 1)
      ring.offset = HISTORY_LINES - 1;
  }
  if (n > 0 && history) {
    blankrows(0, top, term.cols - 1, top, true);
    if (n > 1)
      blankregion(0, top + 1, term.cols - 1, top + n - 1);
  } else if (n > 0) {
    blankregion(0, top, term.cols - 1, top + n - 1);
  }
  markdirty(top + n, bottom);
  rotatelines(top, bottom, n);
  if (ring.offset == 0)
    spanscroll(top, -n);
}

void regiondown(int top, int n, int history)
{
  int bottom = term.scrollbottom;
  int span = bottom - top + 1;
  n = n < 0 ? 0 : n > span ? span : n;
  if (span <= 0)
    return;
  HistoryRing &ring = term.history;
  if (history) {
    ring.head = (ring.head + HISTORY_LINES - 1) % HISTORY_LINES;
    std::swap(ring.lines[ring.head], term.screen[bottom]);
    std::swap(ringtails[ring.head], screentails[bottom]);
  }
  markdirty(top, bottom - n);
  if (n > 0)
    blankregion(0, bottom - n + 1, term.cols - 1, bottom);
  for (int i = bottom; i >= top + n; i--) {
    std::swap(term.screen[i], term.screen[i - n]);
    std::swap(screentails[i], screentails[i - n]);
  }
  if (ring.offset == 0)
    spanscroll(top, n);
}

void linefeed(int firstcol)
{
  int row = term.cursor.row;
  if (row == term.scrollbottom)
    regionup(term.scrolltop, 1, 1);
  else
    row++;
  cursorto(firstcol ? 0 : term.cursor.col, row);
}

Cell *viewline(int viewrow)
{
  const HistoryRing &ring = term.history;
  if (viewrow < ring.offset)
    return ring.lines[(viewrow + ring.head - ring.offset + HISTORY_LINES + 1) % HISTORY_LINES];
  return term.screen[viewrow - ring.offset];
}

int linelength(int viewrow)
{
  const Cell *line = viewline(viewrow);
  int length = term.cols;
  if (line[length - 1].attrs & ATTR_WRAP)
    return length;
  while (length > 0 && line[length - 1].codepoint == ' ')
    length--;
  return length;
}

void viewup(int n)
{
  if (n < 0)
    n += term.rows;
  if (n < 0 || static_cast<long long>(term.history.offset) + n > HISTORY_LINES)
    return;
  term.history.offset += n;
  spanscroll(0, n);
  markalldirty();
}

void viewdown(int n)
{
  if (n < 0)
    n += term.rows;
  if (term.history.offset == 0 || n < 0)
    return;
  int d = n < term.history.offset ? n : term.history.offset;
  term.history.offset -= d;
  spanscroll(0, -d);
  markalldirty();
}

bool anyattr(CellAttr bits)
{
  for (int row = 0; row < term.rows; row++) {
    const Cell *line = term.screen[row];
    for (int col = 0; col < term.cols; col++)
      if (line[col].attrs & bits)
        return true;
  }
  return false;
}

void dirtyattr(CellAttr bits)
{
  for (int row = 0; row < term.rows; row++) {
    const Cell *line = term.screen[row];
    for (int col = 0; col < term.cols; col++) {
      if (line[col].attrs & bits) {
        term.dirty[row] = 1;
        break;
      }
    }
  }
}
