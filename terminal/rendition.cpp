// lumo's graphic rendition (CSI m), set and reset modes (CSI h and l) and
// string sequences (OSC, DCS, PM, APC and the title form ESC k).
#include <cstdlib>
#include <cstring>

#include "fail.h"
#include "interp.h"
#include "seam.h"
#include "selection.h"

// Applies what the interpreter has parsed: attributes and colours go to the cursor's pen, modes to
// flags in term or through seam to the window, and strings to titles and palette. A string is
// built over many calls: seqbegin empties strseq and sets PF_STRING, seqappend grows the buffer,
// and seqdispatch terminates it, splits it in place and acts on it. Argument pointers handed to
// the seam point into that buffer, which the next seqbegin reuses. Unset seam hooks are skipped.
StringSeq strseq;

namespace {

constexpr WindowFlags MOUSE_BITS = WF_MOUSEBUTTON | WF_MOUSEMOTION | WF_MOUSEX10 | WF_MOUSEMANY;

void winflags(int set, WindowFlags bits)
{
  if (seam.setwinflags)
    seam.setwinflags(set, bits);
}

// The mouse modes exclude each other, so one is entered by clearing the bits of all four first.
// Resetting any of them therefore switches off whichever was on.
void mouseoff()
{
  if (seam.pointermotion)
    seam.pointermotion(0);
  winflags(0, MOUSE_BITS);
}

void setflag(TerminalFlags flag, int set)
{
  if (set)
    term.flags |= flag;
  else
    term.flags &= ~flag;
}

void altscreen(int mode, int set)
{
  if (!ALT_SCREEN_ALLOWED)
    return;
  // The cursor is handled on both sides of the swap: saved before and after entering, restored
  // before and after leaving.
  if (mode == 1049)
    cursorsave(set ? 0 : 1);
  // Blanked while it is still the current screen, so leaving wipes it; setting the mode a second
  // time clears it without a swap.
  if (term.flags & TF_ALTSCREEN)
    blankregion(0, 0, term.cols - 1, term.rows - 1);
  if ((set != 0) != ((term.flags & TF_ALTSCREEN) != 0))
    swapscreens();
  if (mode == 1049)
    cursorsave(set ? 0 : 1);
}

void ansimode(int mode, int set)
{
  switch (mode) {
  case 0:
    break;
  case 2:
    winflags(set, WF_KBDLOCK);
    break;
  case 4:
    setflag(TF_INSERT, set);
    break;
  case 12:
    // Setting this mode means no local echo, so the flag is inverted.
    setflag(TF_ECHO, !set);
    break;
  case 20:
    setflag(TF_CRLF, set);
    break;
  default:
    escreport("erresc: unknown set/reset mode %d\n", mode);
  }
}

void privatemode(int mode, int set)
{
  switch (mode) {
  case 0:
  case 2:
  case 3:
  case 4:
  case 8:
  case 12:
  case 18:
  case 19:
  case 42:
  case 1001:
  case 1005:
  case 1015:
    break;
  case 1:
    winflags(set, WF_APPCURSOR);
    break;
  case 5:
    winflags(set, WF_REVERSE);
    break;
  case 6:
    if (set)
      term.cursor.state |= CURSOR_ORIGIN;
    else
      term.cursor.state &= ~CURSOR_ORIGIN;
    // Home depends on the origin state, so the cursor moves after the flag has changed.
    cursororigin(0, 0);
    break;
  case 7:
    setflag(TF_WRAP, set);
    break;
  case 9:
    mouseoff();
    winflags(set, WF_MOUSEX10);
    break;
  case 25:
    winflags(!set, WF_HIDECURSOR);
    break;
  case 47:
  case 1047:
  case 1049:
    altscreen(mode, set);
    break;
  case 1000:
    mouseoff();
    winflags(set, WF_MOUSEBUTTON);
    break;
  case 1002:
    mouseoff();
    winflags(set, WF_MOUSEMOTION);
    break;
  case 1003:
    if (seam.pointermotion)
      seam.pointermotion(set);
    // The bits are cleared directly, since mouseoff would also switch pointer motion off again.
    winflags(0, MOUSE_BITS);
    winflags(set, WF_MOUSEMANY);
    break;
  case 1004:
    winflags(set, WF_FOCUSREPORT);
    break;
  case 1006:
    winflags(set, WF_MOUSESGR);
    break;
  case 1034:
    winflags(set, WF_8BITMETA);
    break;
  case 1048:
    cursorsave(set ? 0 : 1);
    break;
  case 2004:
    winflags(set, WF_BRACKETPASTE);
    break;
  default:
    escreport("erresc: unknown private set/reset mode %d\n", mode);
  }
}

// atoi's reading of a number, without its undefined overflow.
int number(const char *text)
{
  // Text without digits reads as 0, so a string that starts with a semicolon counts as command 0.
  return static_cast<int>(strtol(text, nullptr, 10));
}

void palettechange(int index, const char *name)
{
  // A null name comes from OSC 104 and asks for a reset; without the hook the change counts as
  // done.
  int failed = seam.paletteset ? seam.paletteset(index, name) : 0;
  if (failed)
    escreport("erresc: invalid color j=%d, p=%s\n", index, name ? name : "(null)");
  else if (seam.drawall)
    seam.drawall();
}

} // namespace

void setrendition(const int32_t *args, int narg)
{
  static const int32_t zero = 0;
  if (narg == 0) {
    args = &zero;
    narg = 1;
  }
  Cell &pen = term.cursor.pen;
  for (int i = 0; i < narg; i++) {
    int32_t a = args[i];
    switch (a) {
    case 0:
      pen.attrs &= ~ATTR_RENDITION;
      pen.fg = DEFAULT_FG;
      pen.bg = DEFAULT_BG;
      break;
    case 1:
      pen.attrs |= ATTR_BOLD;
      break;
    case 2:
      pen.attrs |= ATTR_FAINT;
      break;
    case 3:
      pen.attrs |= ATTR_ITALIC;
      break;
    case 4:
      pen.attrs |= ATTR_UNDERLINE;
      break;
    case 5:
    case 6:
      pen.attrs |= ATTR_BLINK;
      break;
    case 7:
      pen.attrs |= ATTR_REVERSE;
      break;
    case 8:
      pen.attrs |= ATTR_INVISIBLE;
      break;
    case 9:
      pen.attrs |= ATTR_STRUCK;
      break;
    case 22:
      pen.attrs &= ~(ATTR_BOLD | ATTR_FAINT);
      break;
    case 23:
      pen.attrs &= ~ATTR_ITALIC;
      break;
    case 24:
      pen.attrs &= ~ATTR_UNDERLINE;
      break;
    case 25:
      pen.attrs &= ~ATTR_BLINK;
      break;
    case 27:
      pen.attrs &= ~ATTR_REVERSE;
      break;
    case 28:
      pen.attrs &= ~ATTR_INVISIBLE;
      break;
    case 29:
      pen.attrs &= ~ATTR_STRUCK;
      break;
    case 38:
    case 48: {
      // i moves past the colour's arguments: in 38;5;196;1 it goes from 0 to 2, so the loop
      // continues with the 1, bold.
      int64_t color = parseextcolor(args, &i, narg);
      if (color != -1)
        (a == 38 ? pen.fg : pen.bg) = static_cast<ColorRef>(color);
      break;
    }
    case 39:
      pen.fg = DEFAULT_FG;
      break;
    case 49:
      pen.bg = DEFAULT_BG;
      break;
    default:
      if (a >= 30 && a <= 37) {
        pen.fg = a - 30;
      } else if (a >= 40 && a <= 47) {
        pen.bg = a - 40;
      } else if (a >= 90 && a <= 97) {
        // The bright colours follow the first eight: 90 gives 8 and 97 gives 15.
        pen.fg = a - 82;
      } else if (a >= 100 && a <= 107) {
        pen.bg = a - 92;
      } else {
        escreport("erresc(default): gfx attr %d unknown\n", a);
        csidump();
      }
    }
  }
}

int64_t parseextcolor(const int32_t *args, int *index, int narg)
{
  int i = *index;
  int32_t form = i + 1 < narg ? args[i + 1] : 0;
  if (form == 2) {
    // *index stays put here, so the arguments after 38 or 48 are then read as ordinary attributes.
    if (i + 4 >= narg) {
      escreport("erresc(38): Incorrect number of parameters (%d)\n", i);
      return -1;
    }
    // Unsigned, so a negative component fails the > 255 test as well.
    uint32_t r = args[i + 2], g = args[i + 3], b = args[i + 4];
    *index = i + 4;
    if (r > 255 || g > 255 || b > 255) {
      escreport("erresc: bad rgb color (%u,%u,%u)\n", r, g, b);
      return -1;
    }
    // For 38;2;255;128;0 this is COLOR_DIRECT + 0xFF8000.
    return COLOR_DIRECT + (r << 16) + (g << 8) + b;
  }
  if (form == 5) {
    if (i + 2 >= narg) {
      escreport("erresc(38): Incorrect number of parameters (%d)\n", i);
      return -1;
    }
    *index = i + 2;
    int32_t n = args[i + 2];
    if (n < 0 || n > 255) {
      escreport("erresc: bad fgcolor %d\n", n);
      return -1;
    }
    return n;
  }
  escreport("erresc(38): gfx attr %d unknown\n", args[i]);
  return -1;
}

void setmodes(int priv, int set, const int32_t *args, int narg)
{
  // csiparse yields at least one argument: a bare "h" carries a single 0, which both mode switches
  // ignore.
  for (int i = 0; i < narg; i++) {
    if (priv)
      privatemode(args[i], set);
    else
      ansimode(args[i], set);
  }
}

void seqbegin(uint32_t code)
{
  strseq.buf = static_cast<char *>(mustrealloc(strseq.buf, 512));
  strseq.size = 512;
  strseq.len = 0;
  strseq.narg = 0;
  strseq.type = code == 0x90 ? 'P' : code == 0x9D ? ']' : code == 0x9E ? '^' : code == 0x9F ? '_' : static_cast<char>(code);
  term.parser |= PF_STRING;
}

void seqappend(const char *bytes, size_t n)
{
  // A string that never ends must not grow lumo without bound: past the cap
  // the bytes are dropped while the terminator is awaited.
  if (strseq.len + n >= STRING_MAX)
    return;
  // The >= keeps a byte free for the NUL that seqdispatch writes: with 511 bytes held, one more
  // doubles 512 to 1024.
  if (strseq.len + n >= strseq.size) {
    while (strseq.len + n >= strseq.size)
      strseq.size *= 2;
    strseq.buf = static_cast<char *>(mustrealloc(strseq.buf, strseq.size));
  }
  memcpy(strseq.buf + strseq.len, bytes, n);
  strseq.len += n;
}

void seqdispatch()
{
  term.parser &= ~(PF_STRING | PF_STRING_END);
  strseq.narg = 0;
  if (!strseq.buf) {
    strseq.buf = static_cast<char *>(mustalloc(512));
    strseq.size = 512;
    strseq.len = 0;
  }
  strseq.buf[strseq.len] = '\0';
  if (strseq.len > 0) {
    char *p = strseq.buf;
    char *end = strseq.buf + strseq.len;
    for (;;) {
      // "4;1;red" becomes "4", "1" and "red", three pointers into buf.
      strseq.args[strseq.narg++] = p;
      char *semicolon = static_cast<char *>(memchr(p, ';', end - p));
      if (!semicolon)
        break;
      *semicolon = '\0';
      // The 16th argument ends at its semicolon and the text after it is ignored, which keeps args
      // within bounds.
      if (strseq.narg == 16)
        break;
      p = semicolon + 1;
    }
  }
  int narg = strseq.narg;
  char **args = strseq.args;
  // A return means handled or silently ignored; breaking out of the switch reaches strdump and its
  // report.
  switch (strseq.type) {
  case ']': {
    if (narg == 0)
      return;
    switch (number(args[0])) {
    case 0:
      if (narg >= 2) {
        if (seam.titlewindow)
          seam.titlewindow(args[1]);
        if (seam.titleicon)
          seam.titleicon(args[1]);
      }
      return;
    case 1:
      if (narg >= 2 && seam.titleicon)
        seam.titleicon(args[1]);
      return;
    case 2:
      if (narg >= 2 && seam.titlewindow)
        seam.titlewindow(args[1]);
      return;
    case 4:
      if (narg < 3)
        break;
      palettechange(number(args[1]), args[2]);
      return;
    case 52:
      return;
    case 104:
      if (narg >= 2)
        palettechange(number(args[1]), nullptr);
      return;
    }
    break;
  }
  case 'k':
    // With no text the hook gets null, the same call a full reset makes.
    if (seam.titlewindow)
      seam.titlewindow(narg ? args[0] : nullptr);
    return;
  case 'P':
  case '^':
  case '_':
    return;
  }
  strdump();
}
