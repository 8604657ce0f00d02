// lumo's selection model: one span in view coordinates (history rows
// included), snapping, following scrolled text, and the selected text.
#include "selection.h"

#include <algorithm>

#include "fail.h"
#include "interp.h"
#include "screen.h"

// Keeps the one selected span in sel and turns it into text. spanbegin sets a fixed point and
// spanextend a moving one; spannorm derives the ordered, snapped begin and end from the two, and
// spanhas and spantext work from that result. A span exists while origin.col is not -1, whatever
// the mode says. Since rows count from the top of the view, scrolling code must call spanscroll to
// shift the span with its text or drop it.
SelectionSpan sel = {SEL_IDLE, SEL_REGULAR, 0, {0, 0}, {0, 0}, {-1, 0}, {0, 0}, false};

namespace {

// The code points that separate words.
constexpr uint32_t WORD_DELIMITERS[] = {' '};

bool isdelimiter(uint32_t codepoint)
{
  // The right half of a wide character holds 0 and counts as part of a word.
  if (codepoint == 0)
    return false;
  for (uint32_t d : WORD_DELIMITERS)
    if (d == codepoint)
      return true;
  return false;
}

bool present()
{
  return sel.origin.col != -1;
}

bool wrapsafter(int viewrow)
{
  return viewline(viewrow)[term.cols - 1].attrs & ATTR_WRAP;
}

SpanPoint clamped(int col, int row)
{
  // The pointer side may report a cell just outside the text area.
  col = col < 0 ? 0 : col >= term.cols ? term.cols - 1 : col;
  row = row < 0 ? 0 : row >= term.rows ? term.rows - 1 : row;
  return {col, row};
}

} // namespace

void spaninit()
{
  sel.mode = SEL_IDLE;
  sel.snap = 0;
  sel.origin.col = -1;
}

bool spanhas(int col, int row)
{
  // A span made on one grid stays recorded but matches no cell while the other grid is shown.
  if (sel.mode == SEL_EMPTY || !present() || sel.altscreen != ((term.flags & TF_ALTSCREEN) != 0))
    return false;
  if (row < sel.begin.row || row > sel.end.row)
    return false;
  if (sel.type == SEL_RECTANGULAR)
    return col >= sel.begin.col && col <= sel.end.col;
  return !(row == sel.begin.row && col < sel.begin.col) && !(row == sel.end.row && col > sel.end.col);
}

void spandrop()
{
  if (!present())
    return;
  sel.mode = SEL_IDLE;
  sel.origin.col = -1;
  // begin and end outlive the drop, so the rows to redraw are still known here.
  markdirty(sel.begin.row, sel.end.row);
}

void spanbegin(int col, int row, int snap)
{
  spandrop();
  sel.mode = SEL_EMPTY;
  sel.type = SEL_REGULAR;
  sel.altscreen = (term.flags & TF_ALTSCREEN) != 0;
  sel.snap = snap;
  sel.origin = sel.current = clamped(col, row);
  spannorm();
  // A snapped span shows at once; a plain one stays SEL_EMPTY until spanextend.
  if (sel.snap != 0)
    sel.mode = SEL_READY;
  markdirty(sel.begin.row, sel.end.row);
}

void spanextend(int col, int row, int type, int done)
{
  if (sel.mode == SEL_IDLE)
    return;
  // A plain click released without a drag selects nothing.
  if (done && sel.mode == SEL_EMPTY) {
    spandrop();
    return;
  }
  SpanPoint oldbegin = sel.begin, oldend = sel.end, oldcurrent = sel.current;
  int oldtype = sel.type;
  sel.current = clamped(col, row);
  spannorm();
  sel.type = type;
  // Old and new rows are both redrawn, so cells that left the span lose their highlight. SEL_EMPTY
  // counts as a change because the span first becomes visible here, even if the point has not
  // moved.
  if (oldcurrent.col != sel.current.col || oldcurrent.row != sel.current.row || oldtype != sel.type ||
      sel.mode == SEL_EMPTY)
    markdirty(std::min(oldbegin.row, sel.begin.row), std::max(oldend.row, sel.end.row));
  sel.mode = done ? SEL_IDLE : SEL_READY;
}

void spannorm()
{
  // Across rows each column stays with its own row: origin column 2, row 5 and current column 8,
  // row 3 give begin column 8, end column 2.
  if (sel.type == SEL_REGULAR && sel.origin.row != sel.current.row) {
    bool originfirst = sel.origin.row < sel.current.row;
    sel.begin.col = originfirst ? sel.origin.col : sel.current.col;
    sel.end.col = originfirst ? sel.current.col : sel.origin.col;
  } else {
    sel.begin.col = std::min(sel.origin.col, sel.current.col);
    sel.end.col = std::max(sel.origin.col, sel.current.col);
  }
  sel.begin.row = std::min(sel.origin.row, sel.current.row);
  sel.end.row = std::max(sel.origin.row, sel.current.row);
  spansnap(&sel.begin.col, &sel.begin.row, -1);
  spansnap(&sel.end.col, &sel.end.row, +1);
  if (sel.type == SEL_REGULAR) {
    // With 5 characters on an 80-column row, a begin at 20 moves back to 5 and an end at 5 or
    // beyond becomes 79; an end at 4 stays.
    sel.begin.col = std::min(sel.begin.col, linelength(sel.begin.row));
    if (linelength(sel.end.row) <= sel.end.col)
      sel.end.col = term.cols - 1;
  }
}

void spansnap(int *col, int *row, int direction)
{
  if (sel.snap == SNAP_WORD) {
    Cell previous = viewline(*row)[*col];
    bool delimiter = isdelimiter(previous.codepoint);
    for (;;) {
      int newcol = *col + direction;
      int newrow = *row;
      if (newcol < 0 || newcol >= term.cols) {
        // Only a soft line break lets a word go on in the next row.
        newrow += direction;
        // In 80 columns, -1 becomes 79 and 80 becomes 0.
        newcol = (newcol + term.cols) % term.cols;
        if (newrow < 0 || newrow > term.rows - 1)
          break;
        // The wrap mark sits on the upper of the two rows, which is newrow when moving backwards.
        if (!wrapsafter(direction > 0 ? *row : newrow))
          break;
      }
      if (newcol >= linelength(newrow))
        break;
      Cell cell = viewline(newrow)[newcol];
      bool newdelimiter = isdelimiter(cell.codepoint);
      // A run of the same delimiter is taken as one word, and a right half never ends one.
      if (!(cell.attrs & ATTR_WIDETAIL) &&
          (newdelimiter != delimiter || (newdelimiter && cell.codepoint != previous.codepoint)))
        break;
      *col = newcol;
      *row = newrow;
      previous = cell;
      delimiter = newdelimiter;
    }
  } else if (sel.snap == SNAP_LINE) {
    *col = direction < 0 ? 0 : term.cols - 1;
    if (direction < 0) {
      while (*row > 0 && wrapsafter(*row - 1))
        --*row;
    } else {
      while (*row < term.rows - 1 && wrapsafter(*row))
        ++*row;
    }
  }
}

void spanscroll(int top, int n)
{
  if (!present())
    return;
  int bottom = term.scrollbottom;
  bool beginin = sel.begin.row >= top && sel.begin.row <= bottom;
  bool endin = sel.end.row >= top && sel.end.row <= bottom;
  if (beginin != endin) {
    spandrop();
    return;
  }
  if (!beginin)
    return;
  // Only the two source points move; spannorm then reads line lengths, so the lines must already
  // be in their new places.
  sel.origin.row += n;
  sel.current.row += n;
  if (sel.origin.row < term.scrolltop || sel.origin.row > bottom || sel.current.row < term.scrolltop ||
      sel.current.row > bottom)
    spandrop();
  else
    spannorm();
}

char *spantext()
{
  if (!present())
    return nullptr;
  // Four bytes hold the longest UTF-8 sequence; the extra column per row leaves room for the
  // newline and the final null.
  size_t size = static_cast<size_t>(term.cols + 1) * (sel.end.row - sel.begin.row + 1) * 4;
  char *text = static_cast<char *>(mustalloc(size));
  char *out = text;
  bool rectangular = sel.type == SEL_RECTANGULAR;
  for (int row = sel.begin.row; row <= sel.end.row; row++) {
    int length = linelength(row);
    if (length == 0) {
      *out++ = '\n';
      continue;
    }
    const Cell *line = viewline(row);
    int first = (rectangular || row == sel.begin.row) ? sel.begin.col : 0;
    int candidate = (rectangular || row == sel.end.row) ? sel.end.col : term.cols - 1;
    int last = candidate < length - 1 ? candidate : length - 1;
    // A soft break is marked on the row's last column, which may be a blank:
    // a row that goes on in the next selected row keeps its blanks and its join.
    bool wrapped = !rectangular && (line[term.cols - 1].attrs & ATTR_WRAP);
    bool continues = wrapped && row < sel.end.row;
    // If the row is blank from first on, last falls below first and no character is written.
    while (!continues && last >= first && line[last].codepoint == ' ')
      last--;
    for (int col = first; col <= last; col++) {
      if (line[col].attrs & ATTR_WIDETAIL)
        continue;
      out += utf8put(line[col].codepoint, out);
    }
    // The last row gets a newline only when the span reaches past its text.
    if ((row < sel.end.row || candidate >= length) && !wrapped)
      *out++ = '\n';
  }
  *out = '\0';
  return text;
}
