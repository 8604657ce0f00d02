// The escape-sequence interpreter, case by case: each input is fed whole and
// byte by byte and must give the same screen, cursor, cells, answers and calls.
#include <gtest/gtest.h>

#include <vector>

#include "corefake.h"

namespace {

// A cell checked for more than its character. The column comes first here, as in the cursor sums,
// while the screen itself is indexed by row first.
struct CellWant {
  int col, row;
  // The right half of a wide character holds code point 0. When one half is overwritten, the other
  // turns into a space with no attributes, so no half character is left behind.
  uint32_t codepoint;
  CellAttr attrs;
  // Small numbers are palette entries: 31 gives 1, 91 gives 9 and 107 gives 15. A direct colour
  // has one more bit above its three bytes: 255, 128, 0 is 0xFF8000 and is stored as 0x1FF8000.
  ColorRef fg, bg;
};

// One input with everything it must lead to. What a case does not expect is written as an empty
// string and still compared, so an unwanted answer, call or report makes the case fail.
struct Case {
  const char *name;
  // Small screens put the edges within reach: five letters fill a row, and a few more make the
  // screen scroll.
  int cols, rows;
  std::string input;
  // The rows joined by line feeds. Blanks at the end of a row and empty rows at the bottom are
  // left out, so a cleared screen is the empty string, while an empty top row shows as a leading
  // line feed.
  std::string screen;
  // Counted from 0, whereas the sequences count from 1: after CSI 3;4H the column is 3 and the row
  // 2. A filled last column keeps the cursor: "abcde" on five columns ends at 4, and the next
  // letter wraps and ends at column 1 of the row below.
  int col, row;
  std::vector<CellWant> cells;
  std::string answers;
  // The calls to the window side, in order, each as name(arguments);. The order matters: a mouse
  // mode first clears the bits 0xc018 and then sets its own, such as 0x8 for mode 1000, so a new
  // mouse mode replaces the one before it.
  std::string calls;
  // The diagnostics, word for word. A bad sequence may still have an effect: in 38;5 without a
  // colour number the 38 is reported, and the 5 is then read as an attribute of its own, so the X
  // blinks.
  const char *reports; // null: not checked
  // With 1, controls are shown and not obeyed, apart from such as the tab. "a^A^G^?^[E" takes ten
  // columns, the tab goes on to column 16, and after the b the cursor stands at 17.
  int showctrl;
};

// Short names for the colours of an untouched pen, to keep the rows below readable.
constexpr ColorRef FG = DEFAULT_FG, BG = DEFAULT_BG;

// Literals are split where a letter after a hexadecimal escape would be read as part of it; octal
// escapes end after three digits. Negative counts work backwards: CSI -2X at column 5 reaches to 5
// - 2 - 1 = 2 and blanks columns 2 to 5. A number too large reads as -1, so "up" moves down by
// one. In the overlong sequence 511 of the 600 digits are taken in; the other 89 and the x print
// as 90 characters, nine full rows of ten, of which the last two stay visible.
const std::vector<Case> cases = {
  // Printing, wrapping and line feeds.
  {"plain text", 10, 3, "hello", "hello", 5, 0, {{0, 0, 'h', 0, FG, BG}}, "", "", "", 0},
  {"cr lf", 10, 3, "ab\r\ncd", "ab\ncd", 2, 1, {}, "", "", "", 0},
  {"lf keeps the column", 10, 3, "ab\ncd", "ab\n  cd", 4, 1, {}, "", "", "", 0},
  {"last column waits", 5, 2, "abcde", "abcde", 4, 0, {{4, 0, 'e', 0, FG, BG}}, "", "", "", 0},
  {"wrap marks the cell", 5, 2, "abcdef", "abcde\nf", 1, 1, {{4, 0, 'e', ATTR_WRAP, FG, BG}}, "", "", "", 0},
  {"wrap at the bottom scrolls", 3, 2, "abcdefg", "def\ng", 1, 1, {}, "", "", "", 0},
  {"no auto-wrap overwrites", 5, 2, "\033[?7labcdefg", "abcdg", 4, 0, {}, "", "", "", 0},
  {"scrolling", 5, 3, "1\r\n2\r\n3\r\n4", "2\n3\n4", 1, 2, {}, "", "", "", 0},
  {"new-line mode", 10, 3, "\033[20ha\nb", "a\nb", 1, 1, {}, "", "", "", 0},
  {"backspace", 10, 3, "ab\bc", "ac", 2, 0, {}, "", "", "", 0},
  {"backspace at column 0", 10, 3, "\bx", "x", 1, 0, {}, "", "", "", 0},
  {"sub prints a question mark", 10, 3, "ab\x1a", "ab?", 2, 0, {}, "", "", "", 0},
  {"insert mode", 10, 3, "\033[4habc\033[1Gx", "xabc", 1, 0, {}, "", "", "", 0},
  {"insert mode drops the last cells", 4, 2, "abcd\033[4h\033[1Gx", "xabc", 1, 0, {}, "", "", "", 0},

  // UTF-8 and widths.
  {"utf-8 two bytes", 10, 2, "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 3, 0, {{0, 0, 0xE9, 0, FG, BG}}, "", "", "", 0},
  {"wide character", 10, 2, "\xe4\xb8\x80x", "\xe4\xb8\x80x", 3, 0,
   {{0, 0, 0x4E00, ATTR_WIDE, FG, BG}, {1, 0, 0, ATTR_WIDETAIL, FG, BG}}, "", "", "", 0},
  {"wide character in the last column wraps first", 5, 2, "abcd\xe4\xb8\x80", "abcd\n\xe4\xb8\x80", 2, 1,
   {{0, 1, 0x4E00, ATTR_WIDE, FG, BG}, {4, 0, ' ', 0, FG, BG}}, "", "", "", 0},
  {"combining mark overwrites the cursor cell", 10, 2, "a\xcc\x81", "a\xcc\x81", 1, 0, {}, "", "", "", 0},
  {"invalid lead byte", 10, 2, "\xff" "a", "\xef\xbf\xbd" "a", 2, 0, {}, "", "", "", 0},
  {"broken sequence keeps the next byte", 10, 2, "\xe4\x41", "\xef\xbf\xbd" "A", 2, 0, {}, "", "", "", 0},
  {"overlong form", 10, 2, "\xc0\xaf", "\xef\xbf\xbd", 1, 0, {}, "", "", "", 0},
  {"surrogate", 10, 2, "\xed\xa0\x80", "\xef\xbf\xbd", 1, 0, {}, "", "", "", 0},
  {"eight-bit mode prints bytes", 10, 2, "\033%@\xe9\033%G\xc3\xa9", "\xc3\xa9\xc3\xa9", 2, 0,
   {{0, 0, 0xE9, 0, FG, BG}}, "", "", "", 0},
  {"overwriting a left half blanks the right", 10, 2, "\xe4\xb8\x80\033[1Gx", "x", 1, 0,
   {{0, 0, 'x', 0, FG, BG}, {1, 0, ' ', 0, FG, BG}}, "", "", "", 0},
  {"overwriting a right half blanks the left", 10, 2, "\xe4\xb8\x80\033[2Gx", " x", 2, 0,
   {{0, 0, ' ', 0, FG, BG}, {1, 0, 'x', 0, FG, BG}}, "", "", "", 0},
  {"right half in column 0 touches nothing before it", 4, 2, "\xe4\xb8\x80\033[1G\033[Px", "x", 1, 0,
   {{0, 0, 'x', 0, FG, BG}}, "", "", "", 0},

  // Controls.
  {"c1 next line in eight-bit mode", 10, 3, "a\033%@\x85" "b", "a\nb", 1, 1, {}, "", "", "", 0},
  {"c1 next line as utf-8", 10, 3, "a\xc2\x85" "b", "a\nb", 1, 1, {}, "", "", "", 0},
  {"bell", 10, 2, "\a", "", 0, 0, {}, "", "ringbell();", "", 0},
  {"decid", 10, 2, "\xc2\x9a", "", 0, 0, {}, "\033[?6c", "", "", 0},
  {"echo shows controls", 20, 2, "a\x01\x07\x7f\xc2\x85\tb", "a^A^G^?^[E      b", 17, 0, {}, "", "", "", 1},

  // ESC sequences.
  {"identify", 10, 2, "\033Z", "", 0, 0, {}, "\033[?6c", "", "", 0},
  {"save and restore the cursor", 10, 3, "\033[1m\033[2;3H\0337\033[0m\033[H\0338x", "\n  x", 3, 1,
   {{2, 1, 'x', ATTR_BOLD, FG, BG}}, "", "", "", 0},
  {"index at the bottom", 5, 3, "a\r\nb\r\nc\033D", "b\nc", 1, 2, {}, "", "", "", 0},
  {"next line", 5, 3, "ab\033Ec", "ab\nc", 1, 1, {}, "", "", "", 0},
  {"reverse index at the top scrolls down", 5, 3, "a\r\nb\r\nc\033[H\033M", "\na\nb", 0, 0, {}, "", "", "", 0},
  {"reverse index moves up", 5, 3, "\r\n\r\nx\033Mx", "\n x\nx", 2, 1, {}, "", "", "", 0},
  {"keypad modes", 10, 2, "\033=\033>", "", 0, 0, {}, "", "setwinflags(1,0x4);setwinflags(0,0x4);", "", 0},
  {"full reset", 10, 2, "\033[31mab\033c", "", 0, 0, {}, "", "titlewindow(null);paletteload();", "", 0},
  {"alignment test", 3, 2, "\033[1m\033[2;2H\033#8", "EEE\nEEE", 1, 1, {{2, 1, 'E', ATTR_BOLD, FG, BG}}, "", "", "", 0},
  {"special graphics", 10, 2, "\033(0lqk_x\033(Bq", "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x94\x82q", 6, 0, {},
   "", "", "", 0},
  {"shift out to g1", 10, 2, "\033)0\x0eq\x0fq", "\xe2\x94\x80q", 2, 0, {}, "", "", "", 0},
  {"unknown escape", 10, 2, "\033y", "", 0, 0, {}, "", "", "erresc: unknown sequence ESC 0x79 'y'\n", 0},
  {"unknown charset", 10, 2, "\033)x", "", 0, 0, {}, "", "", "esc unhandled charset: ESC ( x\n", 0},
  {"tab stop set", 20, 2, "\033[3g\033[5G\033H\r\tx", "    x", 5, 0, {}, "", "", "", 0},

  // CSI cursor motion.
  {"cursor motion", 20, 10, "\033[5;5H\033[2A\033[3C", "", 7, 2, {}, "", "", "", 0},
  {"cursor down and back", 20, 10, "\033[B\033[3e\033[4a\033[2D", "", 2, 4, {}, "", "", "", 0},
  {"next and previous line", 20, 10, "\033[5;5H\033[2E", "", 0, 6, {}, "", "", "", 0},
  {"previous line", 20, 10, "\033[5;5H\033[F", "", 0, 3, {}, "", "", "", 0},
  {"column and row absolute", 20, 10, "\033[7G\033[3d", "", 6, 2, {}, "", "", "", 0},
  {"backquote and f", 20, 10, "\033[4`\033[2;9f", "", 8, 1, {}, "", "", "", 0},
  {"motion clamps to the screen", 20, 10, "\033[99;99H", "", 19, 9, {}, "", "", "", 0},
  {"huge counts clamp", 20, 10, "\033[5;5H\033[2147483647C\033[2147483647B", "", 19, 9, {}, "", "", "", 0},
  {"most negative count", 20, 10, "\033[5;5H\033[-2147483648D\033[-2147483648A", "", 19, 9, {}, "", "", "", 0},
  {"overflowing number reads as -1", 20, 10, "\033[5;5H\033[99999999999999999999A", "", 4, 5, {}, "", "", "", 0},
  {"origin mode", 20, 10, "\033[3;8r\033[?6h\033[5;10H\033[6n", "", 9, 6, {}, "\033[7;10R", "", "", 0},
  {"origin mode clamps to the region", 20, 10, "\033[3;8r\033[?6h\033[99;1H", "", 0, 7, {}, "", "", "", 0},
  {"region homes the cursor", 20, 10, "\033[5;5H\033[2;4r", "", 0, 0, {}, "", "", "", 0},
  {"private region is unknown", 20, 10, "\033[?5r", "", 0, 0, {}, "", "", "erresc: unknown csi ESC[?5r\n", 0},
  {"device status", 20, 10, "\033[3;4H\033[6n\033[5n", "", 3, 2, {}, "\033[3;4R", "", "", 0},
  {"device attributes", 20, 10, "\033[c\033[0c\033[1c", "", 0, 0, {}, "\033[?6c\033[?6c", "", "", 0},
  {"cursor save and load", 20, 10, "\033[3;4H\033[s\033[H\033[u", "", 3, 2, {}, "", "", "", 0},
  {"cursor style", 20, 10, "\033[3 q", "", 0, 0, {}, "", "cursorstyle(3);", "", 0},
  {"cursor style refused", 20, 10, "\033[9 q", "", 0, 0, {}, "", "cursorstyle(9);", "erresc: unknown csi ESC[9 q\n", 0},
  {"tabs forward and back", 30, 2, "\tx\033[2Iy\033[2Zz", "        x       z       y", 17, 0, {}, "", "", "", 0},
  {"tab stops cleared", 20, 2, "\033[3g\tx", "                   x", 19, 0, {}, "", "", "", 0},
  {"tab stop cleared at the cursor", 30, 2, "\033[9G\033[g\r\tx", "                x", 17, 0, {}, "", "", "", 0},
  {"huge tab counts end at the edge", 30, 2, "\033[2147483647I\033[-2147483648Ix", "x", 1, 0, {}, "", "", "", 0},

  // CSI editing.
  {"erase display whole", 10, 3, "abc\r\ndef\033[2J", "", 3, 1, {}, "", "", "", 0},
  {"erase below on the last row", 10, 2, "aaaa\r\nbbbb\033[2;3H\033[J", "aaaa\nbb", 2, 1, {}, "", "", "", 0},
  {"erase below", 10, 3, "aaaa\r\nbbbb\r\ncccc\033[1;3H\033[J", "aa", 2, 0, {}, "", "", "", 0},
  {"erase above", 10, 3, "aaaa\r\nbbbb\r\ncccc\033[2;2H\033[1J", "\n  bb\ncccc", 1, 1, {}, "", "", "", 0},
  {"erase display unknown", 10, 2, "\033[3J", "", 0, 0, {}, "", "", "erresc: unknown csi ESC[3J\n", 0},
  {"erase line right", 10, 2, "abcdef\033[3G\033[K", "ab", 2, 0, {}, "", "", "", 0},
  {"erase line left", 10, 2, "abcdef\033[3G\033[1K", "   def", 2, 0, {}, "", "", "", 0},
  {"erase line", 10, 2, "abcdef\033[3G\033[2K", "", 2, 0, {}, "", "", "", 0},
  {"erase uses the pen colours", 10, 2, "\033[44m\033[K", "", 0, 0, {{5, 0, ' ', 0, FG, 4}}, "", "", "", 0},
  {"insert cells", 10, 2, "abcdef\033[2G\033[2@", "a  bcdef", 1, 0, {}, "", "", "", 0},
  {"insert cells pushes off the end", 6, 2, "abcdef\033[2G\033[2@", "a  bcd", 1, 0, {}, "", "", "", 0},
  {"insert with a negative count", 10, 2, "abcdefgh\033[4G\033[-1@", "ab  efgh", 3, 0, {}, "", "", "", 0},
  {"delete cells", 10, 2, "abcdef\033[2G\033[2P", "adef", 1, 0, {}, "", "", "", 0},
  {"delete with a negative count", 8, 2, "abcdefgh\033[4G\033[-1P", "abcdefg", 3, 0, {}, "", "", "", 0},
  {"erase cells", 10, 2, "abcdefgh\033[2G\033[3X", "a   efgh", 1, 0, {}, "", "", "", 0},
  {"erase with a negative count", 10, 2, "abcdefgh\033[6G\033[-2X", "ab    gh", 5, 0, {}, "", "", "", 0},
  {"huge erase count", 10, 2, "abcdefgh\033[3G\033[2147483647X", "ab", 2, 0, {}, "", "", "", 0},
  {"insert lines", 5, 4, "a\r\nb\r\nc\r\nd\033[2;1H\033[2L", "a\n\n\nb", 0, 1, {}, "", "", "", 0},
  {"delete lines", 5, 4, "a\r\nb\r\nc\r\nd\033[2;1H\033[2M", "a\nd", 0, 1, {}, "", "", "", 0},
  {"lines outside the region stay", 5, 4, "a\r\nb\r\nc\r\nd\033[1;2r\033[4;1H\033[L", "a\nb\nc\nd", 0, 3, {}, "", "", "", 0},
  {"scroll up", 5, 4, "a\r\nb\r\nc\r\nd\033[2S", "c\nd", 1, 3, {}, "", "", "", 0},
  {"scroll down", 5, 4, "a\r\nb\r\nc\r\nd\033[T", "\na\nb\nc", 1, 3, {}, "", "", "", 0},
  {"huge scroll count", 5, 4, "a\r\nb\r\nc\r\nd\033[2147483647S", "", 1, 3, {}, "", "", "", 0},
  {"region scrolls alone", 5, 4, "top\r\nr1\r\nr2\r\nbot\033[2;3r\033[3;1H\n", "top\nr2\n\nbot", 0, 2, {}, "", "", "", 0},
  {"repeat", 10, 2, "x\033[3b", "xxxx", 4, 0, {}, "", "", "", 0},
  {"repeat after a control repeats nothing", 10, 2, "x\r\033[3b", "x", 0, 0, {}, "", "", "", 0},
  {"huge repeat ends", 4, 2, "x\033[2147483647b", "xxxx\nxxxx", 3, 1, {}, "", "", "", 0},
  {"huge repeat of a wide character", 5, 3, "\xe4\xb8\x80\033[2147483646b", "\xe4\xb8\x80\xe4\xb8\x80\n\xe4\xb8\x80\xe4\xb8\x80\n\xe4\xb8\x80", 2, 2, {}, "", "", nullptr, 0},
  {"sgr over a line feed", 10, 3, "\033[3\n1mX", "\nX", 1, 1, {{0, 1, 'X', 0, 1, BG}}, "", "", "", 0},
  {"cancel restarts the collection", 10, 3, "\033[1;4\03031mX", "X", 1, 0, {{0, 0, 'X', 0, 1, BG}}, "", "", "", 0},
  {"unknown final", 10, 2, "\033[5y", "", 0, 0, {}, "", "", "erresc: unknown csi ESC[5y\n", 0},
  {"dump escapes bytes", 10, 2, "\033[1\xc4\x80" "y", "", 0, 0, {}, "", "", "erresc: unknown csi ESC[1(00)y\n", 0},
  {"overlong csi ends at 511 bytes", 10, 2, "\033[" + std::string(600, '1') + "x", "1111111111\n111111111x", 9, 1, {}, "",
   "", nullptr, 0},

  // Rendition.
  {"sgr attributes", 10, 2, "\033[1;3;4;5;7;8;9mX", "X", 1, 0,
   {{0, 0, 'X', ATTR_BOLD | ATTR_ITALIC | ATTR_UNDERLINE | ATTR_BLINK | ATTR_REVERSE | ATTR_INVISIBLE | ATTR_STRUCK, FG, BG}},
   "", "", "", 0},
  {"sgr reset", 10, 2, "\033[1;31;42mX\033[mY\033[0mZ", "XYZ", 3, 0,
   {{0, 0, 'X', ATTR_BOLD, 1, 2}, {1, 0, 'Y', 0, FG, BG}, {2, 0, 'Z', 0, FG, BG}}, "", "", "", 0},
  {"sgr bold then normal", 10, 2, "\033[1;2;22mX", "X", 1, 0, {{0, 0, 'X', 0, FG, BG}}, "", "", "", 0},
  {"sgr clears", 10, 2, "\033[3;4;5;7;8;9m\033[23;24;25;27;28;29mX", "X", 1, 0, {{0, 0, 'X', 0, FG, BG}}, "", "", "", 0},
  {"sgr bright colours", 10, 2, "\033[91;107mX\033[39;49mY", "XY", 2, 0, {{0, 0, 'X', 0, 9, 15}, {1, 0, 'Y', 0, FG, BG}}, "",
   "", "", 0},
  {"sgr direct colour", 10, 2, "\033[38;2;255;128;0mX", "X", 1, 0, {{0, 0, 'X', 0, 0x1FF8000, BG}}, "", "", "", 0},
  {"sgr palette colour", 10, 2, "\033[48;5;200mX", "X", 1, 0, {{0, 0, 'X', 0, FG, 200}}, "", "", "", 0},
  {"sgr bad palette colour", 10, 2, "\033[38;5;300mX", "X", 1, 0, {{0, 0, 'X', 0, FG, BG}}, "", "",
   "erresc: bad fgcolor 300\n", 0},
  {"sgr short palette form", 10, 2, "\033[38;5mX", "X", 1, 0, {{0, 0, 'X', ATTR_BLINK, FG, BG}}, "", "",
   "erresc(38): Incorrect number of parameters (0)\n", 0},
  {"sgr bad rgb", 10, 2, "\033[38;2;1;256;3mX", "X", 1, 0, {{0, 0, 'X', 0, FG, BG}}, "", "",
   "erresc: bad rgb color (1,256,3)\n", 0},
  {"sgr unknown colour form", 10, 2, "\033[48;7mX", "X", 1, 0, {{0, 0, 'X', ATTR_REVERSE, FG, BG}}, "", "",
   "erresc(38): gfx attr 48 unknown\n", 0},
  {"sgr unknown attribute", 10, 2, "\033[1;60;4mX", "X", 1, 0, {{0, 0, 'X', ATTR_BOLD | ATTR_UNDERLINE, FG, BG}}, "", "",
   "erresc(default): gfx attr 60 unknown\nESC[1;60;4m\n", 0},

  // Modes.
  {"mouse modes", 10, 2, "\033[?1000h\033[?1002h", "", 0, 0, {}, "",
   "pointermotion(0);setwinflags(0,0xc018);setwinflags(1,0x8);pointermotion(0);setwinflags(0,0xc018);setwinflags(1,0x10);",
   "", 0},
  {"any-motion mouse", 10, 2, "\033[?1003h", "", 0, 0, {}, "", "pointermotion(1);setwinflags(0,0xc018);setwinflags(1,0x8000);",
   "", 0},
  {"window modes", 10, 2, "\033[?1;5;25;1004;1006;1034;2004h\033[2l", "", 0, 0, {}, "",
   "setwinflags(1,0x100);setwinflags(1,0x20);setwinflags(0,0x80);setwinflags(1,0x2000);setwinflags(1,0x200);"
   "setwinflags(1,0x400);setwinflags(1,0x10000);setwinflags(0,0x40);",
   "", 0},
  {"ignored modes", 10, 2, "\033[?0;2;3;4;8;12;18;19;42;1001;1005;1015h", "", 0, 0, {}, "", "", "", 0},
  {"unknown modes", 10, 2, "\033[?77h\033[77l", "", 0, 0, {}, "", "",
   "erresc: unknown private set/reset mode 77\nerresc: unknown set/reset mode 77\n", 0},
  {"alternate screen", 10, 3, "ab\033[?1049hxyz\033[?1049l", "ab", 2, 0, {}, "", "", "", 0},
  {"alternate screen shows its own grid", 10, 3, "ab\033[?1049hxyz", "  xyz", 5, 0, {}, "", "", "", 0},
  {"alternate screen 47 keeps the cursor", 10, 3, "ab\033[?47hxy", "  xy", 4, 0, {}, "", "", "", 0},
  {"alternate screen is cleared when left", 10, 3, "\033[?1047hxy\033[?1047l\033[?1047h", "", 2, 0, {}, "", "", "", 0},
  {"cursor save mode", 10, 3, "\033[2;3H\033[?1048h\033[H\033[?1048l", "", 2, 1, {}, "", "", "", 0},

  // String sequences.
  {"both titles", 10, 2, "\033]0;title\a", "", 0, 0, {}, "", "titlewindow(title);titleicon(title);", "", 0},
  {"window title takes one argument", 10, 2, "\033]2;a;b\a", "", 0, 0, {}, "", "titlewindow(a);", "", 0},
  {"icon title with the string terminator", 10, 2, "\033]1;icon\033\\", "", 0, 0, {}, "", "titleicon(icon);", "", 0},
  {"utf-8 title", 10, 2, "\033]2;\xc3\xa9t\xc3\xa9\a", "", 0, 0, {}, "", "titlewindow(\xc3\xa9t\xc3\xa9);", "", 0},
  {"title form", 10, 2, "\033knew\033\\\033k\033\\", "", 0, 0, {}, "", "titlewindow(new);titlewindow(null);", "", 0},
  {"palette entry", 10, 2, "\033]4;1;#ff0000\a", "", 0, 0, {}, "", "paletteset(1,#ff0000);drawall();", "", 0},
  {"palette reset", 10, 2, "\033]104;1\a\033]104\a", "", 0, 0, {}, "", "paletteset(1,null);drawall();", "", 0},
  {"palette short form", 10, 2, "\033]4;1\a", "", 0, 0, {}, "", "", "erresc: unknown str ESC]4\n", 0},
  {"clipboard is ignored", 10, 2, "\033]52;c;text\a", "", 0, 0, {}, "", "", "", 0},
  {"unknown osc", 10, 2, "\033]77;x\a", "", 0, 0, {}, "", "", "erresc: unknown str ESC]77\n", 0},
  {"empty osc", 10, 2, "\033]\a", "", 0, 0, {}, "", "", "", 0},
  {"c1 string terminator drops it", 10, 2, "\033]0;t\xc2\x9cx", "x", 1, 0, {}, "", "", "", 0},
  {"cancel drops the string", 10, 2, "\033]0;t\030x", "x", 1, 0, {}, "", "", "", 0},
  {"other escape drops the string", 10, 2, "\033]0;t\033[1mx", "x", 1, 0, {{0, 0, 'x', ATTR_BOLD, FG, BG}}, "", "", "", 0},
  {"controls inside the string are kept", 10, 2, "\033]2;a\nb\a", "", 0, 0, {}, "", "titlewindow(a\nb);", "", 0},
  {"dcs pm apc are ignored", 10, 2, "\033Pq#0\033\\\033^x\a\033_y\a\xc2\x90z\a", "", 0, 0, {}, "", "", "", 0},
  {"c1 osc", 10, 2, "\xc2\x9d" "2;c1\a", "", 0, 0, {}, "", "titlewindow(c1);", "", 0},

  // Print mode copies everything to the output file.
  {"media copy", 10, 2, "\033[5iab\033[4icd", "abcd", 4, 0, {}, "", "", "", 0},
};

// Runs one case on a newly started terminal and compares everything it left behind. With bytewise
// set, sequences and multi-byte characters are cut at each byte, so the result must not depend on
// how the input is divided into pieces.
void checkcase(const Case &c, bool bytewise)
{
  // Names the case and the way of feeding in each failure message, because the checks below share
  // their lines among all cases.
  SCOPED_TRACE(std::string(c.name) + (bytewise ? " (byte by byte)" : " (whole)"));
  // term and rec are global, so each run has to begin here and not on what the run before it left.
  startterminal(c.cols, c.rows);
  feed(c.input, bytewise, c.showctrl);
  EXPECT_EQ(screentext(), c.screen);
  EXPECT_EQ(term.cursor.col, c.col);
  EXPECT_EQ(term.cursor.row, c.row);
  for (const CellWant &w : c.cells) {
    // The row comes first in the index, the other way round from CellWant.
    const Cell &cell = term.screen[w.row][w.col];
    SCOPED_TRACE("cell " + std::to_string(w.col) + "," + std::to_string(w.row));
    EXPECT_EQ(cell.codepoint, w.codepoint);
    // The attributes are compared as a whole, so a stray bit fails too. The last cell of a full
    // row gets ATTR_WRAP when the next character wraps, and not before.
    EXPECT_EQ(cell.attrs, w.attrs);
    EXPECT_EQ(cell.fg, w.fg);
    EXPECT_EQ(cell.bg, w.bg);
  }
  // Nothing flushes the answers here, so feed has to have sent them; the test that wants to see
  // them held back calls feedbytes itself.
  EXPECT_EQ(rec.answers, c.answers);
  EXPECT_EQ(rec.calls, c.calls);
  // Null is for cases where reports may appear but their text is not pinned down, such as the
  // overlong sequence, whose dump would be very long.
  if (c.reports) {
    EXPECT_EQ(rec.reports, c.reports);
  }
}

TEST(Interpreter, Cases)
{
  for (const Case &c : cases) {
    // Both runs use the same expectations, so a difference between whole and divided input shows
    // as a failure in one of them.
    checkcase(c, false);
    checkcase(c, true);
  }
}

TEST(Interpreter, MediaCopyOutput)
{
  startterminal(10, 2);
  feed("\033[5iab\033[4icd");
  // CSI 5i starts the copying and is not copied itself. The sequence that ends it is still copied,
  // since its bytes pass before it takes effect; "cd" comes too late.
  EXPECT_EQ(rec.output, "ab\033[4i");
  // Leaves "xy " in the first row and a wide character with a z in the second. CSI 0i then writes
  // the whole screen, and CSI 1i the row of the cursor, which is the second.
  feed("\033[2J\033[Hxy \r\n\xe4\xb8\x80z\033[0i\033[1i");
  // The output goes on from the first check. The blank after "xy" is dropped, and the right half
  // of the wide character appears as a zero byte, its code point. That zero is added as a char,
  // because a literal would end there.
  EXPECT_EQ(rec.output, std::string("ab\033[4ixy\n\xe4\xb8\x80") + '\0' + "z\n\xe4\xb8\x80" + '\0' + "z\n");
}

// Past a screenful and the whole history a repetition only cycles; the
// shortened count must leave exactly what printing every character leaves.
TEST(Interpreter, HugeRepeatMatchesPlainPrinting)
{
  // On the 1 by 1 screen the wide character has no room for its right half. With five columns it
  // leaves an odd one over, so rows fill differently from those with a narrow character.
  struct {
    int cols, rows;
    const char *character;
  } sizes[] = {{4, 2, "x"}, {5, 3, "\xe4\xb8\x80"}, {1, 1, "\xe4\xb8\x80"}, {3, 2, "x"}, {4, 5, "x"}};
  // Insert mode, no auto-wrap, a scroll region, the cursor below the region.
  const char *setups[] = {"\033[2;2H", "\033[4h\033[2;2H", "\033[?7l\033[2;2H", "\033[2;3r\033[2;2H",
                          "\033[1;1r\033[2;2H"};
  for (const auto &size : sizes) {
    for (const char *setup : setups) {
      // As many cells as the screen, the history and two more rows hold. For 4 by 2 that is (2 +
      // HISTORY_LINES + 2) * 4. The sum is done in long long before it is multiplied.
      long long enough = (static_cast<long long>(size.rows) + HISTORY_LINES + 2) * size.cols;
      // The counts lie on both sides of that number, and the larger ones end at different columns,
      // so a shortened count that is off by a character or breaks the cycle of a row shows up.
      for (long long n : {enough - 1, enough, enough + 1, enough + 2, enough + 3, enough + 7}) {
        // setup + 1 leaves out the escape character, which keeps the trace readable.
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows) + " n=" + std::to_string(n) +
                     " after " + std::string(setup + 1));
        startterminal(size.cols, size.rows);
        // The character is printed once and then repeated n times, n + 1 in all; the loop below
        // therefore runs up to and including n.
        feed(std::string(setup) + size.character + "\033[" + std::to_string(n) + "b");
        // The results are copied before the terminal is started again for the second run, which
        // replaces what they were read from.
        std::string repeated = screentext();
        int col = term.cursor.col, row = term.cursor.row;
        // The position alone is not enough: a cursor waiting behind a filled last column stands in
        // the same place as one that was moved there, but the next character wraps only in the
        // first case.
        uint32_t state = term.cursor.state;
        // The two ends of the history stand for the rest: a cycle shifted by a line or a character
        // changes what they hold.
        std::string history = historytext(0) + "|" + historytext(HISTORY_LINES - 1);
        startterminal(size.cols, size.rows);
        std::string plain = setup;
        for (long long i = 0; i <= n; i++)
          plain += size.character;
        // Here each character arrives as input of its own, so no repetition is involved and
        // nothing can be shortened.
        feed(plain);
        EXPECT_EQ(repeated, screentext());
        EXPECT_EQ(col, term.cursor.col);
        EXPECT_EQ(row, term.cursor.row);
        EXPECT_EQ(state, term.cursor.state);
        EXPECT_EQ(history, historytext(0) + "|" + historytext(HISTORY_LINES - 1));
      }
    }
  }
}

TEST(Interpreter, IncompleteCharacterIsLeft)
{
  startterminal(10, 2);
  // Of 4 bytes 2 are used. The unfinished e4 b8 is not kept inside, so the caller has to hand
  // those bytes in again together with what follows.
  EXPECT_EQ(feedbytes("ab\xe4\xb8", 4, 0), 2u);
  // The same character from its first byte, now complete. If the earlier two bytes had been
  // remembered, the screen would show something in front of it.
  EXPECT_EQ(feedbytes("\xe4\xb8\x80", 3, 0), 3u);
  EXPECT_EQ(screentext(), "ab\xe4\xb8\x80");
}

TEST(Interpreter, AnswersWaitForTheEventLoop)
{
  startterminal(10, 2);
  feedbytes("\033[6n\033[c", 8, 0);
  EXPECT_TRUE(answerspending());
  // The requests have been carried out and their answers are waiting, but nothing has been sent
  // yet.
  EXPECT_EQ(rec.answers, "");
  flushanswers();
  // The answers leave in the order of the requests: first the position, then the identification.
  EXPECT_EQ(rec.answers, "\033[1;1R\033[?6c");
  EXPECT_FALSE(answerspending());
}

TEST(Interpreter, UnreadAnswersAreBounded)
{
  startterminal(10, 2);
  // Each request is answered with a position report of the same length; a
  // flood that is never flushed keeps only the newest whole answers.
  std::string flood;
  // One round is answered with 6 + 5 = 11 bytes, so 20000 rounds make 220000, more than may be
  // kept.
  for (int i = 0; i < 20000; i++)
    flood += "\033[6n\033[c";
  feedbytes(flood.data(), flood.size(), 0);
  flushanswers();
  EXPECT_LE(rec.answers.size(), ANSWER_MAX);
  // The kept answers fill the limit nearly to the top. Dropping whole answers, the longest of
  // which has 6 bytes here, leaves a gap smaller than 16.
  EXPECT_GT(rec.answers.size(), ANSWER_MAX - 16);
  // The kept part starts with an escape character, so the cut did not go through the middle of an
  // answer.
  EXPECT_EQ(rec.answers.substr(0, 1), "\033");
  // The last 11 bytes are the answers to the newest round; it is the old ones that were given up.
  EXPECT_EQ(rec.answers.substr(rec.answers.size() - 11), "\033[1;1R\033[?6c");
}

TEST(Interpreter, AlternateScreenRefused)
{
  startterminal(10, 3);
  ALT_SCREEN_ALLOWED = 0;
  // Both switches are ignored, so "xy" follows "ab" on the same screen and stays there. With the
  // alternate screen allowed, the same input leaves just "ab", as in the table of cases.
  feed("ab\033[?1049hxy\033[?1049l");
  EXPECT_EQ(screentext(), "abxy");
  EXPECT_FALSE(term.flags & TF_ALTSCREEN);
}

TEST(Interpreter, PaletteFailure)
{
  startterminal(10, 2);
  // Makes the recorded paletteset report a failure. It is set after the start of the terminal, so
  // that the start cannot undo it.
  rec.paletteresult = 1;
  feed("\033]4;300;bogus\a\033]104;300\a");
  // No drawall follows, unlike after a successful change: a colour that was not set gives nothing
  // to draw again.
  EXPECT_EQ(rec.calls, "paletteset(300,bogus);paletteset(300,null);");
  // A reset hands over no colour, and the report then shows (null) in its place.
  EXPECT_EQ(rec.reports, "erresc: invalid color j=300, p=bogus\nerresc: invalid color j=300, p=(null)\n");
}

TEST(Interpreter, EndlessStringIsCapped)
{
  startterminal(10, 2);
  // 3 << 20 is 3145728 bytes, more than the limit checked below.
  std::string title(3 << 20, 'a');
  feed("\033]2;" + title + "\a");
  // A match at position 0 means that the title is the first call; the sum below relies on that,
  // and ASSERT stops the test if it does not hold.
  ASSERT_EQ(rec.calls.rfind("titlewindow(", 0), 0u);
  // Takes away the text the record puts around the title, 12 characters before it and 2 behind, to
  // get the length that was kept.
  size_t kept = rec.calls.size() - strlen("titlewindow(") - strlen(");");
  // Strictly less, since the collected string also holds the "2;" in front of the title.
  EXPECT_LT(kept, STRING_MAX);
  EXPECT_GT(kept, STRING_MAX - 16);
  // The buffer itself must stay within the limit too, not just the part of it that reaches the
  // title.
  EXPECT_LE(strseq.size, STRING_MAX);
  feed("x");
  // The string has ended and its surplus was swallowed: the x prints as ordinary text in the first
  // cell, with no a before it.
  EXPECT_EQ(screentext(), "x");
}

TEST(Interpreter, SixteenStringArguments)
{
  startterminal(10, 2);
  std::string text = "\033]2";
  // Together with the leading 2 this gives 20 arguments, four more than are kept.
  for (int i = 1; i < 20; i++) {
    text += ';';
    text += std::to_string(i);
  }
  feed(text + "\a");
  EXPECT_EQ(strseq.narg, 16);
  // Argument 0 is the "2", so each later number stands at its own index and the last one kept is
  // 15.
  EXPECT_STREQ(strseq.args[15], "15");
}

TEST(Interpreter, ResetKeepsWindowAndHistory)
{
  startterminal(5, 2);
  // Three lines on two rows push "a" into the history. The modes set after that change the flags,
  // so the comparison below would fail if the reset left one of them behind.
  feed("a\r\nb\r\nc\033[?1h\033[4h\033[?7l\033c");
  // The flags are compared as a whole and not bit by bit.
  EXPECT_EQ(term.flags, TF_RESET);
  // The reset clears the screen but leaves the history alone.
  EXPECT_EQ(historytext(0), "a");
  EXPECT_EQ(term.cursor.pen.fg, DEFAULT_FG);
  EXPECT_EQ(screentext(), "");
}

TEST(Interpreter, Utf8Routines)
{
  // used is what utf8get must return: 0 asks for more bytes, and otherwise it is how far to move
  // on. A byte that breaks a sequence is not consumed, so e2 followed by '(' uses 1 and leaves the
  // bracket. f8 starts no sequence here and uses 1 of its 5 bytes.
  struct {
    const char *bytes;
    size_t avail;
    size_t used;
    uint32_t codepoint;
  } rows[] = {
    {"A", 1, 1, 'A'},
    {"\xc3\xa9", 2, 2, 0xE9},
    {"\xc3", 1, 0, 0},
    {"\xe2\x82\xac", 3, 3, 0x20AC},
    {"\xe2\x82", 2, 0, 0},
    {"\xf0\x9f\x98\x80", 4, 4, 0x1F600},
    {"\xf4\x90\x80\x80", 4, 4, 0xFFFD},
    {"\x80", 1, 1, 0xFFFD},
    {"\xf8\x88\x80\x80\x80", 5, 1, 0xFFFD},
    {"\xe2(", 2, 1, 0xFFFD},
    {"\xf0\x9f\x98(", 4, 3, 0xFFFD},
  };
  for (const auto &r : rows) {
    uint32_t u = 0;
    EXPECT_EQ(utf8get(r.bytes, r.avail, &u), r.used) << r.bytes;
    // With a result of 0 no character was decoded, so there is no code point to compare.
    if (r.used) {
      EXPECT_EQ(u, r.codepoint) << r.bytes;
    }
  }
  char out[4];
  // The highest code point is encoded although it is a noncharacter; the limit is the range, not
  // the meaning.
  EXPECT_EQ(utf8put(0x10FFFF, out), 4u);
  // What cannot be encoded is replaced by U+FFFD and not refused, so the result is the 3 bytes of
  // that character and never 0 for a surrogate.
  EXPECT_EQ(utf8put(0xD800, out), 3u);
  EXPECT_EQ(std::string(out, 3), "\xef\xbf\xbd");
  // One past the highest code point takes the same way as the surrogate.
  EXPECT_EQ(utf8put(0x110000, out), 3u);
}

} // namespace
