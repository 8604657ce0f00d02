// lumo's escape-sequence interpreter: turns the child's byte stream into
// changes of the screen model. Nothing in the stream can stop the program.
#include "interp.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "seam.h"
#include "selection.h"

// Splits the child's bytes into code points and runs each through a state machine kept in
// term.parser, which prints characters or carries out controls and sequences. feedbytes takes
// plain ASCII, line ends and CSI parameters on short paths and passes the rest to putcode. A CSI
// sequence collects in csi, is split by csiparse and then run by csihandle; an ESC clears csi
// first, so absent arguments read as 0. Parser state, csi and term.lastchar outlive a call, so a
// sequence may be split between two reads.
CsiArgs csi;

namespace {

constexpr uint32_t BEL = 0x07, CAN = 0x18, SUB = 0x1A, ESC = 0x1B;

// Widths of the code points below this bound are looked up once and kept.
constexpr uint32_t WIDTH_TABLE_SIZE = 0x20000;
// Each entry holds the width plus one; 0 means not looked up yet.
uint8_t widthtable[WIDTH_TABLE_SIZE];

// wcwidth answers by the current locale, and results below WIDTH_TABLE_SIZE are kept for good, so
// the locale has to be set before the first lookup. A code point it calls unprintable (-1) still
// takes one cell.
int librarywidth(uint32_t u)
{
  int w = wcwidth(static_cast<wchar_t>(u));
  return w < 0 ? 1 : w > 2 ? 2 : w;
}

bool iscontrol(uint32_t u)
{
  return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

int clampint(long long value, int low, int high)
{
  return value < low ? low : value > high ? high : static_cast<int>(value);
}

// A 64-bit value brought into int range; the callee clamps it further to the screen.
int saturate(long long value)
{
  return clampint(value, INT_MIN, INT_MAX);
}

// Clears just the string bits, so a control met inside an ESC or CSI sequence leaves that sequence
// pending.
void clearstring()
{
  term.parser &= ~(PF_STRING | PF_STRING_END);
}

// Everything but the collection bytes, which are dead once len is 0.
void resetcsi()
{
  csi.len = 0;
  csi.buf[0] = '\0';
  csi.privmark = 0;
  memset(csi.args, 0, sizeof csi.args);
  csi.narg = 0;
  csi.final = 0;
  csi.next = 0;
}

void report(const std::string &text)
{
  if (seam.report)
    seam.report(text.c_str());
  else
    fputs(text.c_str(), stderr);
}

void unknowncsi()
{
  report("erresc: unknown csi ");
  csidump();
}

// Printing one character of width w at the cursor.
void printchar(uint32_t u, int w)
{
  CursorState &cursor = term.cursor;
  if (sel.origin.col != -1 && spanhas(cursor.col, cursor.row + term.history.offset))
    spandrop();
  // A character in the last column leaves the cursor there with CURSOR_WRAPNEXT, and the wrap
  // comes only with the next one. In 80 columns the 80th character stays on its line; the 81st
  // moves down first.
  if ((term.flags & TF_WRAP) && (cursor.state & CURSOR_WRAPNEXT)) {
    // The mark tells printline that the text goes on below, so trailing spaces are kept.
    term.screen[cursor.row][cursor.col].attrs |= ATTR_WRAP;
    linetouched(cursor.row, cursor.col + 1);
    linefeed(1);
  }
  if ((term.flags & TF_INSERT) && cursor.col + w < term.cols) {
    Cell *line = term.screen[cursor.row];
    linetouched(cursor.row, term.cols);
    memmove(line + cursor.col + w, line + cursor.col, (term.cols - cursor.col - w) * sizeof(Cell));
  }
  // A wide character is not split over two lines: with 80 columns and the cursor in column 79, 79
  // + 2 > 80 moves it to the next line.
  if (cursor.col + w > term.cols)
    linefeed(1);
  // Read after both possible line feeds, which move the cursor.
  int col = cursor.col, row = cursor.row;
  putcell(u, &cursor.pen, col, row);
  term.lastchar = u;
  if (w == 2) {
    Cell *line = term.screen[row];
    linetouched(row, col + 2);
    line[col].attrs |= ATTR_WIDE;
    if (col + 1 < term.cols) {
      line[col + 1].codepoint = 0;
      line[col + 1].attrs = ATTR_WIDETAIL;
    }
  }
  if (col + w < term.cols)
    cursorto(col + w, row);
  else
    cursor.state |= CURSOR_WRAPNEXT;
}

// The ground-state run of printable ASCII: the common case of plain text,
// with the checks that cannot change inside the run done once.
size_t printascii(const char *bytes, size_t len)
{
  size_t n = 0;
  CursorState &cursor = term.cursor;
  while (n < len) {
    uint8_t b = bytes[n];
    if (b < 0x20 || b > 0x7E)
      break;
    // These cases need printchar's work for each character. The test sits inside the loop because
    // printchar may drop the selection, after which the rest of the run can take the short path.
    if (sel.origin.col != -1 || (term.flags & TF_INSERT) || term.charsets[term.activecharset] != CHARSET_USA) {
      printchar(b, 1);
      n++;
      continue;
    }
    if ((cursor.state & CURSOR_WRAPNEXT) && (term.flags & TF_WRAP)) {
      term.screen[cursor.row][cursor.col].attrs |= ATTR_WRAP;
      linetouched(cursor.row, cursor.col + 1);
      linefeed(1);
    }
    // Fetched after the line feed, which can change the cursor's row.
    Cell *line = term.screen[cursor.row];
    term.dirty[cursor.row] = 1;
    // Fill the rest of this line with the cursor and pen in locals: stores
    // into the line could otherwise alias them and force reloads.
    const Cell pen = cursor.pen;
    // The pen as two words with the code point in the low half of the first.
    uint64_t words[2];
    memcpy(words, &pen, sizeof pen);
    // Drops the pen's own code point and keeps its attributes in the high half; OR-ing in b then
    // completes the first word. This relies on a 16-byte Cell and little-endian order.
    words[0] = static_cast<uint64_t>(pen.attrs) << 32;
    const int last = term.cols - 1;
    int col = cursor.col;
    bool wrapnext = false;
    uint8_t printed = 0;
    while (n < len) {
      b = bytes[n];
      if (b < 0x20 || b > 0x7E)
        break;
      Cell *cell = line + col;
      // Halves of a wide character go through putcell; the direct store below writes this one cell
      // and would leave the other half as it was.
      if (cell->attrs & (ATTR_WIDE | ATTR_WIDETAIL)) {
        putcell(b, &pen, col, cursor.row);
      } else {
        uint64_t cellwords[2] = {words[0] | b, words[1]};
        memcpy(cell, cellwords, sizeof cellwords);
      }
      n++;
      printed = b;
      // The cursor may not pass the last column, so a full line ends the inner run with the wrap
      // pending. From column 78 of 80, "abc" puts a and b in 78 and 79; the outer loop then wraps
      // and puts c in column 0, or without TF_WRAP overwrites column 79.
      if (col == last) {
        wrapnext = true;
        break;
      }
      col++;
    }
    linetouched(cursor.row, col + 1);
    cursor.col = col;
    if (wrapnext)
      cursor.state |= CURSOR_WRAPNEXT;
    else
      cursor.state &= ~CURSOR_WRAPNEXT;
    if (printed)
      term.lastchar = printed;
  }
  return n;
}

// How many of n repetitions of the last character can still change the
// grid: past a screenful plus the whole history the state only cycles with
// the number of characters a line holds.
long long repeatcount(long long n, int width)
{
  long long enough = (static_cast<long long>(term.rows) + HISTORY_LINES + 2) * term.cols;
  if (n <= enough)
    return n;
  // A line of 80 columns holds 80 narrow or 40 wide characters. Of 165 copies beyond enough, 165 %
  // 80 = 5 or 165 % 40 = 5 are kept, so the cursor ends in the same column as after the full
  // count.
  long long period = width == 1 ? term.cols : width == 2 && term.cols >= 2 ? term.cols / 2 : 1;
  return enough + (n - enough) % period;
}

// Has to choose the width as putcode does, since csihandle sizes a repetition with it before the
// characters go through putcode.
int widthof(uint32_t u)
{
  if (u > 0x7E && (term.flags & TF_UTF8) && !iscontrol(u))
    return charwidth(u);
  return 1;
}

void csiparse()
{
  // Back to the ground state before csihandle runs: the repeats of CSI b go through putcode, which
  // would otherwise collect them as bytes of this sequence.
  term.parser = 0;
  csi.narg = 0;
  csi.privmark = 0;
  const char *p = csi.buf;
  const char *end = csi.buf + csi.len;
  // len is at most CSI_BUF_SIZE - 1 here, so the NUL fits.
  csi.buf[csi.len] = '\0';
  if (*p == '?') {
    csi.privmark = 1;
    p++;
  }
  while (p < end) {
    // A decimal number as strtol reads it: no digits give 0 and leave the position,
    // an out-of-range value gives -1.
    const char *s = p;
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
      s++;
    bool negative = false;
    if (*s == '+' || *s == '-')
      negative = *s++ == '-';
    long long value = 0;
    if (*s >= '0' && *s <= '9') {
      unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
      unsigned long long acc = 0;
      bool overflow = false;
      for (; *s >= '0' && *s <= '9'; s++) {
        if (!overflow) {
          acc = acc * 10 + (*s - '0');
          if (acc >= limit)
            overflow = true; // strtol's own extremes count as out of range too
        }
      }
      value = overflow ? -1 : negative ? -static_cast<long long>(acc) : static_cast<long long>(acc);
      // Moves on only when digits were read. In "2 q" the argument is 2 and the blank becomes the
      // final byte with q in next; in " q" the skipped blank is still the final byte, with
      // argument 0.
      p = s;
    }
    csi.args[csi.narg++] = static_cast<int32_t>(value);
    // Anything but a semicolon ends the list and becomes the final byte: ";5H" gives 0 and 5 with
    // H final. Given a 17th argument, the semicolon after the 16th is taken as final and csihandle
    // reports the sequence as unknown, as it does for the colon in "4:3m".
    if (*p != ';' || csi.narg == CSI_ARG_MAX)
      break;
    p++;
    if (p == end)
      break;
  }
  csi.final = static_cast<uint8_t>(*p);
  csi.next = p + 1 < end ? static_cast<uint8_t>(p[1]) : 0;
}

void csihandle()
{
  CursorState &cursor = term.cursor;
  int32_t *args = csi.args;
  // Kept before count() can turn a 0 into 1, for the sequences where 0 has its own meaning.
  int32_t raw = args[0];
  // The count of most sequences: 0 reads as 1.
  auto count = [&]() -> long long {
    if (args[0] == 0)
      args[0] = 1;
    return args[0];
  };
  // Widened so that adding a count near the int limits cannot overflow before saturate narrows the
  // sum.
  long long col = cursor.col, row = cursor.row;
  switch (csi.final) {
  case '@': {
    // The clamp keeps the memmove length from going negative. With 80 columns, the cursor in
    // column 10 and a count of 3, the 67 cells from column 10 move to 13 and columns 10 to 12 are
    // blanked.
    int n = clampint(count(), 0, term.cols - cursor.col);
    Cell *line = term.screen[cursor.row];
    linetouched(cursor.row, term.cols);
    memmove(line + cursor.col + n, line + cursor.col, (term.cols - cursor.col - n) * sizeof(Cell));
    blankregion(cursor.col, cursor.row, cursor.col + n - 1, cursor.row);
    break;
  }
  case 'A':
    cursorto(cursor.col, saturate(row - count()));
    break;
  case 'B':
  case 'e':
    cursorto(cursor.col, saturate(row + count()));
    break;
  case 'C':
  case 'a':
    cursorto(saturate(col + count()), cursor.row);
    break;
  case 'D':
    cursorto(saturate(col - count()), cursor.row);
    break;
  case 'E':
    cursorto(0, saturate(row + count()));
    break;
  case 'F':
    cursorto(0, saturate(row - count()));
    break;
  case 'G':
  case '`':
    cursorto(saturate(count() - 1), cursor.row);
    break;
  case 'H':
  case 'f': {
    // Row first, then column, both counted from 1: "5;10H" means row 4, column 9.
    long long n = count();
    if (args[1] == 0)
      args[1] = 1;
    cursororigin(saturate(args[1] - 1LL), saturate(n - 1));
    break;
  }
  case 'I':
    tabmove(clampint(count(), -term.cols, term.cols));
    break;
  case 'J':
    switch (raw) {
    case 0:
      blankregion(cursor.col, cursor.row, term.cols - 1, cursor.row);
      // On the last row the region below would start past the screen.
      if (cursor.row < term.rows - 1)
        blankregion(0, cursor.row + 1, term.cols - 1, term.rows - 1);
      break;
    case 1:
      if (cursor.row > 0)
        blankregion(0, 0, term.cols - 1, cursor.row - 1);
      blankregion(0, cursor.row, cursor.col, cursor.row);
      break;
    case 2:
      blankregion(0, 0, term.cols - 1, term.rows - 1);
      break;
    default:
      unknowncsi();
    }
    break;
  case 'K':
    if (raw == 0)
      blankregion(cursor.col, cursor.row, term.cols - 1, cursor.row);
    else if (raw == 1)
      blankregion(0, cursor.row, cursor.col, cursor.row);
    else if (raw == 2)
      blankregion(0, cursor.row, term.cols - 1, cursor.row);
    break;
  case 'L':
    if (cursor.row >= term.scrolltop && cursor.row <= term.scrollbottom)
      regiondown(cursor.row, static_cast<int>(count()), 0);
    break;
  case 'M':
    if (cursor.row >= term.scrolltop && cursor.row <= term.scrollbottom)
      regionup(cursor.row, static_cast<int>(count()), 0);
    break;
  case 'P': {
    // The reverse of '@': in the same example the cells from column 13 move to 10 and columns 77
    // to 79 are blanked.
    int n = clampint(count(), 0, term.cols - cursor.col);
    Cell *line = term.screen[cursor.row];
    linetouched(cursor.row, term.cols);
    memmove(line + cursor.col, line + cursor.col + n, (term.cols - cursor.col - n) * sizeof(Cell));
    blankregion(term.cols - n, cursor.row, term.cols - 1, cursor.row);
    break;
  }
  case 'S':
    regionup(term.scrolltop, static_cast<int>(count()), 0);
    break;
  case 'T':
    regiondown(term.scrolltop, static_cast<int>(count()), 0);
    break;
  case 'X':
    blankregion(cursor.col, cursor.row, saturate(col + count() - 1), cursor.row);
    break;
  case 'Z':
    tabmove(clampint(-count(), -term.cols, term.cols));
    break;
  case 'b': {
    // lastchar is 0 after a control in the ground state, so nothing repeats across a line end. The
    // ESC that opened this sequence left PF_ESC set and so did not clear it.
    long long n = count();
    if (term.lastchar == 0 || n <= 0)
      break;
    uint32_t u = term.lastchar;
    for (long long i = repeatcount(n, widthof(u)); i > 0; i--)
      putcode(u);
    break;
  }
  case 'c':
    // The answer itself carries argument 6, so an answer echoed back to the terminal brings no
    // further one.
    if (raw == 0)
      queueanswer(IDENT_ANSWER, sizeof IDENT_ANSWER - 1);
    break;
  case 'd':
    cursororigin(cursor.col, saturate(count() - 1));
    break;
  case 'g':
    if (raw == 0) {
      term.tabstops[cursor.col] = 0;
    } else if (raw == 3) {
      for (int c = 0; c < term.cols; c++)
        term.tabstops[c] = 0;
    } else {
      unknowncsi();
    }
    break;
  case 'h':
  case 'l':
    setmodes(csi.privmark, csi.final == 'h', csi.args, csi.narg);
    break;
  case 'i':
    switch (raw) {
    case 0:
      printall();
      break;
    case 1:
      printline(cursor.row);
      break;
    case 2:
      printspan();
      break;
    case 4:
      term.flags &= ~TF_PRINT;
      break;
    case 5:
      // From here on feedbytes skips its short paths, so putcode sees each character and copies it
      // to seam.outwrite.
      term.flags |= TF_PRINT;
      break;
    }
    break;
  case 'm':
    setrendition(csi.args, csi.narg);
    break;
  case 'n':
    if (raw == 6) {
      char answer[40];
      int n = snprintf(answer, sizeof answer, "\033[%i;%iR", cursor.row + 1, cursor.col + 1);
      queueanswer(answer, n);
    }
    break;
  case 'r': {
    if (csi.privmark) {
      unknowncsi();
      break;
    }
    long long n = count();
    // A missing bottom means the last row: with 24 rows, a bare "r" sets rows 0 to 23.
    long long m = args[1] == 0 ? term.rows : args[1];
    setregion(saturate(n - 1), saturate(m - 1));
    cursororigin(0, 0);
    break;
  }
  case 's':
    cursorsave(0);
    break;
  case 'u':
    cursorsave(1);
    break;
  case ' ': {
    // Refused are a byte other than q after the blank, a style the hook returns nonzero for, and,
    // without a hook, a style above 7.
    bool refused = true;
    if (csi.next == 'q')
      refused = seam.cursorstyle ? seam.cursorstyle(raw) != 0 : raw > 7;
    if (refused)
      unknowncsi();
    break;
  }
  default:
    unknowncsi();
  }
}

void controlcode(uint32_t u)
{
  switch (u) {
  case 0x00:
  case 0x05:
  case 0x11:
  case 0x13:
  case 0x7F:
    break;
  case BEL:
    // BEL ends a collected string; only without one does it ring.
    if (term.parser & PF_STRING_END)
      seqdispatch();
    else if (seam.ringbell)
      seam.ringbell();
    clearstring();
    break;
  case 0x08:
    cursorto(term.cursor.col - 1, term.cursor.row);
    break;
  case 0x09:
    tabmove(1);
    break;
  case 0x0A:
  case 0x0B:
  case 0x0C:
    linefeed(term.flags & TF_CRLF);
    break;
  case 0x0D:
    cursorto(0, term.cursor.row);
    break;
  case 0x0E:
    term.activecharset = 1;
    break;
  case 0x0F:
    term.activecharset = 0;
    break;
  case CAN:
    resetcsi();
    clearstring();
    break;
  case SUB:
    putcell('?', &term.cursor.pen, term.cursor.col, term.cursor.row);
    resetcsi();
    clearstring();
    break;
  case ESC:
    resetcsi();
    // PF_STRING_END is left set: this ESC may be the first half of ESC \, which dispatches the
    // string collected so far.
    term.parser &= ~(PF_CSI | PF_CHARSET | PF_TEST);
    term.parser |= PF_ESC;
    break;
  case 0x85:
    linefeed(1);
    clearstring();
    break;
  case 0x88:
    term.tabstops[term.cursor.col] = 1;
    clearstring();
    break;
  case 0x90:
  case 0x9D:
  case 0x9E:
  case 0x9F:
    seqbegin(u);
    break;
  case 0x9A:
    queueanswer(IDENT_ANSWER, sizeof IDENT_ANSWER - 1);
    clearstring();
    break;
  default:
    clearstring();
  }
}

// The byte after ESC when no other state bit is set.
void escfinal(uint32_t u)
{
  // False for bytes that open a longer sequence, whose state bits must outlive this call.
  bool done = true;
  switch (u) {
  case '#':
    term.parser |= PF_TEST;
    done = false;
    break;
  case '%':
    term.parser |= PF_UTF8SEL;
    done = false;
    break;
  case '(':
  case ')':
  case '*':
  case '+':
    // Chooses the slot the next byte fills; making a slot active is separate, by 0x0E, 0x0F, ESC n
    // or ESC o.
    term.designating = u == '(' ? 0 : u == ')' ? 1 : u == '*' ? 2 : 3;
    term.parser |= PF_CHARSET;
    done = false;
    break;
  case '7':
    cursorsave(0);
    break;
  case '8':
    cursorsave(1);
    break;
  case '=':
  case '>':
    if (seam.setwinflags)
      seam.setwinflags(u == '=', WF_APPKEYPAD);
    break;
  case 'D':
    if (term.cursor.row == term.scrollbottom)
      regionup(term.scrolltop, 1, 1);
    else
      cursorto(term.cursor.col, term.cursor.row + 1);
    break;
  case 'E':
    linefeed(1);
    break;
  case 'H':
    term.tabstops[term.cursor.col] = 1;
    break;
  case 'M':
    // Scrolling down at the top takes no line from the history, so none is lost there.
    if (term.cursor.row == term.scrolltop)
      regiondown(term.scrolltop, 1, 0);
    else
      cursorto(term.cursor.col, term.cursor.row - 1);
    break;
  case 'P':
  case ']':
  case '^':
  case '_':
  case 'k':
    seqbegin(u);
    done = false;
    break;
  case 'Z':
    queueanswer(IDENT_ANSWER, sizeof IDENT_ANSWER - 1);
    break;
  case '[':
    term.parser |= PF_CSI;
    done = false;
    break;
  case '\\':
    if (term.parser & PF_STRING_END)
      seqdispatch();
    break;
  case 'c':
    fullreset();
    if (seam.titlewindow)
      seam.titlewindow(nullptr);
    if (seam.paletteload)
      seam.paletteload();
    break;
  case 'n':
    term.activecharset = 2;
    break;
  case 'o':
    term.activecharset = 3;
    break;
  default:
    escreport("erresc: unknown sequence ESC 0x%02X '%c'\n", u, u >= 0x20 && u <= 0x7E ? static_cast<int>(u) : '.');
  }
  if (done)
    term.parser = 0;
}

// Keeps control bytes out of the report: BEL comes out as (07), ESC as (\e).
void appendescaped(std::string &out, uint8_t b)
{
  if (b >= 0x20 && b <= 0x7E) {
    out += static_cast<char>(b);
  } else if (b == '\n') {
    out += "(\\n)";
  } else if (b == '\r') {
    out += "(\\r)";
  } else if (b == ESC) {
    out += "(\\e)";
  } else {
    char hex[8];
    snprintf(hex, sizeof hex, "(%02x)", b);
    out += hex;
  }
}

} // namespace

// The top bits select the class and the mask keeps the payload: 0xC3 is a lead of length 2 with
// payload 0x03, 0xA9 a continuation with 0x29. Bytes from 0xF8 up match no pattern.
int utf8class(uint8_t byte, uint32_t *payload)
{
  if ((byte & 0xC0) == 0x80) {
    *payload = byte & 0x3F;
    return UTF8_CONT;
  }
  if ((byte & 0x80) == 0x00) {
    *payload = byte & 0x7F;
    return 1;
  }
  if ((byte & 0xE0) == 0xC0) {
    *payload = byte & 0x1F;
    return 2;
  }
  if ((byte & 0xF0) == 0xE0) {
    *payload = byte & 0x0F;
    return 3;
  }
  if ((byte & 0xF8) == 0xF0) {
    *payload = byte & 0x07;
    return 4;
  }
  *payload = 0;
  return UTF8_NONE;
}

size_t utf8get(const char *bytes, size_t avail, uint32_t *codepoint)
{
  if (avail == 0)
    return 0;
  uint32_t value;
  int length = utf8class(static_cast<uint8_t>(bytes[0]), &value);
  if (length == 1) {
    *codepoint = value;
    return 1;
  }
  if (length < 2) {
    *codepoint = 0xFFFD;
    return 1;
  }
  for (int i = 1; i < length; i++) {
    // Checked byte by byte, so a broken sequence is settled at once and only one that could still
    // be completed waits for more.
    if (static_cast<size_t>(i) >= avail)
      return 0;
    uint32_t part;
    if (utf8class(static_cast<uint8_t>(bytes[i]), &part) != UTF8_CONT) {
      *codepoint = 0xFFFD;
      // The offending byte is not consumed: in E2 82 41 two bytes become U+FFFD and 41 is then
      // read as A.
      return i;
    }
    // For C3 A9 this is 0x03 << 6 | 0x29 = 0xE9.
    value = value << 6 | part;
  }
  utf8fix(&value, length);
  *codepoint = value;
  return length;
}

size_t utf8fix(uint32_t *codepoint, size_t length)
{
  // Indexed by sequence length, so an overlong form falls below its bound: C0 80 decodes to 0,
  // under 0x80, and becomes U+FFFD. Entry 0 admits the full range for callers with no length to
  // check. Surrogates are replaced whatever the length.
  static constexpr uint32_t low[] = {0, 0, 0x80, 0x800, 0x10000};
  static constexpr uint32_t high[] = {0x10FFFF, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  uint32_t u = *codepoint;
  if (length > 4 || u < low[length] || u > high[length] || (u >= 0xD800 && u <= 0xDFFF))
    u = *codepoint = 0xFFFD;
  return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

// out needs room for 4 bytes and gets no terminator. 0x20AC becomes E2 82 AC.
size_t utf8put(uint32_t codepoint, char *out)
{
  size_t length = utf8fix(&codepoint, 0);
  switch (length) {
  case 1:
    out[0] = static_cast<char>(codepoint);
    break;
  case 2:
    out[0] = static_cast<char>(0xC0 | codepoint >> 6);
    out[1] = static_cast<char>(0x80 | (codepoint & 0x3F));
    break;
  case 3:
    out[0] = static_cast<char>(0xE0 | codepoint >> 12);
    out[1] = static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codepoint & 0x3F));
    break;
  default:
    out[0] = static_cast<char>(0xF0 | codepoint >> 18);
    out[1] = static_cast<char>(0x80 | (codepoint >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codepoint >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (codepoint & 0x3F));
  }
  return length;
}

int charwidth(uint32_t u)
{
  if (u >= WIDTH_TABLE_SIZE)
    return librarywidth(u);
  if (!widthtable[u])
    widthtable[u] = static_cast<uint8_t>(librarywidth(u) + 1);
  return widthtable[u] - 1;
}

void escreport(const char *format, ...)
{
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  report(text);
}

void csidump()
{
  std::string out = "ESC[";
  for (int i = 0; i < csi.len; i++)
    appendescaped(out, static_cast<uint8_t>(csi.buf[i]));
  out += '\n';
  report(out);
}

void strdump()
{
  std::string out = "erresc: unknown str ESC";
  out += strseq.type;
  for (size_t i = 0; i < strseq.len; i++) {
    // seqdispatch has turned the first semicolon into a NUL, so the report stops after the first
    // argument; a string without one is shown whole, with its terminator.
    if (strseq.buf[i] == '\0') {
      out += '\n';
      report(out);
      return;
    }
    appendescaped(out, static_cast<uint8_t>(strseq.buf[i]));
  }
  out += "ESC\\\n";
  report(out);
}

size_t feedbytes(const char *bytes, size_t len, int showctrl)
{
  size_t n = 0;
  while (n < len) {
    uint8_t b = static_cast<uint8_t>(bytes[n]);
    // printascii uses at least this byte, so the loop moves on. TF_PRINT rules out the short paths
    // because only putcode copies to seam.outwrite.
    if (b >= 0x20 && b <= 0x7E && term.parser == 0 && !(term.flags & TF_PRINT)) {
      n += printascii(bytes + n, len - n);
      continue;
    }
    // Line ends in the ground state, as putcode would take them.
    if ((b == '\n' || b == '\r') && term.parser == 0 && !(term.flags & TF_PRINT)) {
      if (b == '\n')
        linefeed(term.flags & TF_CRLF);
      else
        cursorto(0, term.cursor.row);
      term.lastchar = 0;
      n++;
      continue;
    }
    // Parameter and intermediate bytes of a CSI sequence are only collected.
    if (b >= 0x20 && b <= 0x3F && term.parser == (PF_ESC | PF_CSI) && csi.len < CSI_BUF_SIZE - 2 &&
        !(term.flags & TF_PRINT)) {
      while (n < len && csi.len < CSI_BUF_SIZE - 2) {
        b = static_cast<uint8_t>(bytes[n]);
        if (b < 0x20 || b > 0x3F)
          break;
        csi.buf[csi.len++] = static_cast<char>(b);
        n++;
      }
      continue;
    }
    uint32_t u = b;
    // Without TF_UTF8 a byte is its own code point, so 0x80 to 0x9F act as C1 controls.
    if ((term.flags & TF_UTF8) && b >= 0x80) {
      size_t used = utf8get(bytes + n, len - n, &u);
      if (used == 0)
        break; // an incomplete character: the caller keeps it
      n += used;
    } else {
      n++;
    }
    // Typed 0x03 is echoed as ^C, DEL as ^? and 0x85 as ^[E.
    if (showctrl && iscontrol(u) && u != '\t' && u != '\n' && u != '\r') {
      putcode('^');
      if (u >= 0x80) {
        putcode('[');
        putcode(u - 0x40);
      } else {
        putcode(u ^ 0x40);
      }
      continue;
    }
    putcode(u);
  }
  return n;
}

// The order of the tests matters: an open string takes everything but its terminators, controls
// then act even in the middle of an ESC or CSI sequence, and what is left goes to the open
// sequence or the screen.
void putcode(uint32_t u)
{
  bool control = iscontrol(u);
  char bytes[4];
  size_t nbytes = 1;
  int width = 1;
  if (u > 0x7E && (term.flags & TF_UTF8)) {
    nbytes = utf8put(u, bytes);
    if (!control)
      width = charwidth(u);
  } else {
    bytes[0] = static_cast<char>(u);
  }
  // Ahead of the parsing, so the copy holds escape sequences as well as text.
  if ((term.flags & TF_PRINT) && seam.outwrite)
    seam.outwrite(bytes, nbytes);

  if (term.parser & PF_STRING) {
    // The terminator is not stored but falls through to controlcode with PF_STRING_END set: BEL
    // dispatches the string there, ESC waits for the backslash.
    if (u == BEL || u == CAN || u == SUB || u == ESC || (u >= 0x80 && u <= 0x9F)) {
      term.parser &= ~(PF_ESC | PF_STRING);
      term.parser |= PF_STRING_END;
    } else {
      seqappend(bytes, nbytes);
      return;
    }
  }
  if (control) {
    controlcode(u);
    if (term.parser == 0)
      term.lastchar = 0;
    return;
  }
  if (term.parser & PF_ESC) {
    if (term.parser & PF_CSI) {
      csi.buf[csi.len++] = static_cast<char>(u);
      // A sequence that fills the buffer is parsed as it stands, which leaves the last slot for
      // csiparse's NUL.
      if ((u >= 0x40 && u <= 0x7E) || csi.len >= CSI_BUF_SIZE - 1) {
        csiparse();
        csihandle();
      }
    } else if (term.parser & PF_UTF8SEL) {
      if (u == 'G')
        term.flags |= TF_UTF8;
      else if (u == '@')
        term.flags &= ~TF_UTF8;
      term.parser = 0;
    } else if (term.parser & PF_CHARSET) {
      if (u == '0')
        term.charsets[term.designating] = CHARSET_GRAPHIC;
      else if (u == 'B')
        term.charsets[term.designating] = CHARSET_USA;
      else
        escreport("esc unhandled charset: ESC ( %c\n", static_cast<char>(u));
      term.parser = 0;
    } else if (term.parser & PF_TEST) {
      if (u == '8') {
        for (int row = 0; row < term.rows; row++)
          for (int col = 0; col < term.cols; col++)
            putcell('E', &term.cursor.pen, col, row);
      }
      term.parser = 0;
    } else {
      escfinal(u);
    }
    return;
  }
  printchar(u, width);
}
