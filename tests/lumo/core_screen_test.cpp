// The screen model: history ring, view, resizing, tab stops and attribute scans.
#include <gtest/gtest.h>

#include "corefake.h"

namespace {

// Prints n numbered lines "L0", "L1", ... each followed by CR LF.
void numberedlines(int n)
{
  // The last line ends in CR LF too, so the cursor comes to rest on an empty line. Six lines on a
  // three row screen therefore scroll four times: two line feeds only move the cursor down.
  std::string text;
  for (int i = 0; i < n; i++) {
    text += 'L';
    text += std::to_string(i);
    text += "\r\n";
  }
  feed(text);
}

TEST(Screen, LineFeedSavesIntoHistory)
{
  startterminal(5, 3);
  // The first two line feeds move the cursor down; the third comes on the bottom row and scrolls
  // "a" out.
  feed("a\r\nb\r\nc\r\nd");
  EXPECT_EQ(historytext(0), "a");
  EXPECT_EQ(screentext(), "b\nc\nd");
  // Exchanged, never copied: the saved line is the old screen line itself.
  Cell *top = term.screen[0];
  feed("\r\ne");
  EXPECT_EQ(term.history.lines[term.history.head], top);
}

TEST(Screen, RegionTopIsSavedEvenOnTheAlternateScreen)
{
  startterminal(5, 4);
  // The region is rows 2 and 3 counted from one. A line feed on its bottom row shifts just these
  // two: r1 goes to the history, row 3 turns blank, and top and bot stay where they are.
  feed("\033[?1049htop\r\nr1\r\nr2\r\nbot\033[2;3r\033[3;1H\n");
  EXPECT_EQ(historytext(0), "r1");
  EXPECT_EQ(screentext(), "top\nr2\n\nbot");
}

TEST(Screen, ReverseIndexLeavesTheHistoryAlone)
{
  startterminal(5, 3);
  feed("a\r\nb\r\nc\r\nd");
  int head = term.history.head;
  // From the top row both reverse indexes push the text down, so "b" lands on the bottom row and
  // "c" and "d" fall off. The saved "a" must not come back in at the top.
  feed("\033[H\033M\033M");
  EXPECT_EQ(term.history.head, head);
  EXPECT_EQ(historytext(0), "a");
  EXPECT_EQ(screentext(), "\n\nb");
}

TEST(Screen, ViewUpLimits)
{
  startterminal(5, 3);
  viewup(1995);
  EXPECT_EQ(term.history.offset, 1995);
  // A step that would pass 2000 is refused whole, not shortened: 1995 + 10 leaves the offset
  // alone, while 1995 + 5 just fits.
  viewup(10);
  EXPECT_EQ(term.history.offset, 1995);
  viewup(5);
  EXPECT_EQ(term.history.offset, 2000);
  EXPECT_EQ(viewtext(), "");
  // A negative count means a screen less one line, here 2 of 3 rows. Going down stops at 0 instead
  // of refusing.
  viewdown(-1);
  EXPECT_EQ(term.history.offset, 1998);
  viewdown(5000);
  EXPECT_EQ(term.history.offset, 0);
}

TEST(Screen, ViewShowsHistory)
{
  startterminal(5, 3);
  numberedlines(6); // L0..L3 saved, screen L4, L5, empty
  viewup(2);
  EXPECT_EQ(viewtext(), "L2\nL3\nL4");
  viewup(-1); // a screen less one line
  EXPECT_EQ(term.history.offset, 4);
  EXPECT_EQ(viewtext(), "L0\nL1\nL2");
}

TEST(Screen, ScrolledBackViewStaysPut)
{
  startterminal(5, 3);
  numberedlines(6);
  viewup(2);
  std::string before = viewtext();
  numberedlines(3);
  // The offset counts back from the live screen, so it has to grow with each scrolled line, 2 + 3
  // = 5, or the text would slide away under the reader.
  EXPECT_EQ(term.history.offset, 5);
  EXPECT_EQ(viewtext(), before);
  // Without the history flag the offset follows too.
  feed("\033[2S");
  EXPECT_EQ(term.history.offset, 7);
  term.history.offset = 1998;
  numberedlines(5);
  // Scrolling carries the offset no further than 1999, one short of what viewup allows; an offset
  // already at 2000 is left there.
  EXPECT_EQ(term.history.offset, 1999);
  term.history.offset = 2000;
  numberedlines(2);
  EXPECT_EQ(term.history.offset, 2000);
}

TEST(Screen, ResizeContinuesTabStops)
{
  startterminal(80, 5);
  // The last stop within 80 columns is 72, so the new ones go on from there at 80, 88 and 96.
  tresize(100, 5);
  std::string stops;
  for (int c = 0; c < term.cols; c++)
    if (term.tabstops[c])
      stops += std::to_string(c) + " ";
  EXPECT_EQ(stops, "8 16 24 32 40 48 56 64 72 80 88 96 ");
  // Stops after a cleared last stop continue from the one before.
  startterminal(20, 5);
  // Column 17 counted from one is index 16. With that stop cleared the last one left is 8, and
  // counting on from it sets 16 again.
  feed("\033[17G\033[g");
  tresize(40, 5);
  stops.clear();
  for (int c = 0; c < term.cols; c++)
    if (term.tabstops[c])
      stops += std::to_string(c) + " ";
  EXPECT_EQ(stops, "8 16 24 32 ");
}

TEST(Screen, ResizeKeepsTheCursorLine)
{
  startterminal(10, 5);
  feed("a\r\nb\r\nc\r\nd\r\ne");
  // The cursor is on row 4 and only two rows remain, so the text slides up by three: "e" lands on
  // row 1 and the cursor goes with it.
  tresize(10, 2);
  EXPECT_EQ(screentext(), "d\ne");
  EXPECT_EQ(term.cursor.row, 1);
  EXPECT_EQ(term.cursor.col, 1);
  tresize(4, 4);
  EXPECT_EQ(screentext(), "d\ne");
  tresize(12, 4);
  EXPECT_EQ(screentext(), "d\ne");
  EXPECT_EQ(term.scrolltop, 0);
  EXPECT_EQ(term.scrollbottom, 3);
  // Rows and columns gained by growing must hold blanks over the full new width.
  for (int c = 0; c < 12; c++)
    EXPECT_EQ(term.screen[3][c].codepoint, ' ');
}

TEST(Screen, ResizeWidensTheHistory)
{
  startterminal(4, 2);
  feed("abcd\r\nx\r\ny");
  // Saved lines trade places with screen lines, so they need the new width as well; cells 4 to 7
  // of "abcd" are filled with blanks.
  tresize(8, 2);
  EXPECT_EQ(historytext(0), "abcd");
  EXPECT_EQ(term.history.lines[term.history.head][7].codepoint, ' ');
}

TEST(Screen, ResizeRefusesNothing)
{
  startterminal(4, 2);
  testing::internal::CaptureStderr();
  tresize(0, 5);
  tresize(3, -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tresize: error resizing to 0x5\ntresize: error resizing to 3x-1\n");
  // A refused size leaves the old grid untouched.
  EXPECT_EQ(term.cols, 4);
  EXPECT_EQ(term.rows, 2);
}

TEST(Screen, LineLength)
{
  startterminal(5, 3);
  feed("ab   \r\nabcdefg");
  EXPECT_EQ(linelength(0), 2);
  EXPECT_EQ(linelength(1), 5); // wrapped
  EXPECT_EQ(linelength(2), 2);
  // Only a blank counts as trailing. A zero codepoint at index 3 is content, so the length becomes
  // 4.
  term.screen[2][3].codepoint = 0;
  EXPECT_EQ(linelength(2), 4);
  feed("\033[3;1H\033[K");
  EXPECT_EQ(linelength(2), 0);
  // The wrap mark on the last cell gives the full width even when every cell is blank, because the
  // text goes on in the next row.
  term.screen[2][4].attrs |= ATTR_WRAP;
  EXPECT_EQ(linelength(2), 5);
}

TEST(Screen, BlinkScan)
{
  startterminal(5, 3);
  EXPECT_FALSE(anyattr(ATTR_BLINK));
  // The blinking cell is the bottom right corner, so a scan that stops one row or one column early
  // would miss it.
  feed("\033[3;5H\033[5mx");
  EXPECT_TRUE(anyattr(ATTR_BLINK));
  for (int r = 0; r < 3; r++)
    term.dirty[r] = 0;
  dirtyattr(ATTR_BLINK);
  EXPECT_EQ(term.dirty[0], 0u);
  EXPECT_EQ(term.dirty[2], 1u);
}

TEST(Screen, MarkDirtyClamps)
{
  startterminal(5, 3);
  for (int r = 0; r < 3; r++)
    term.dirty[r] = 0;
  // Rows -5 to 1 are cut to 0 and 1, which makes two dirty rows. A reversed range marks nothing,
  // and 7 to 9 is pulled onto the last row.
  markdirty(-5, 1);
  EXPECT_EQ(term.dirty[0] + term.dirty[1] + term.dirty[2], 2u);
  markdirty(2, 1);
  EXPECT_EQ(term.dirty[2], 0u);
  markdirty(7, 9);
  EXPECT_EQ(term.dirty[2], 1u);
}

TEST(Screen, FullResetKeepsTheGridShown)
{
  startterminal(5, 3);
  // Entering the alternate screen saves the cursor behind the "a", at column 1, so zeros in the
  // saved cursors show that the reset rewrote them.
  feed("a\033[?1049hb\033c");
  EXPECT_EQ(screentext(), "");
  EXPECT_EQ(term.flags, TF_RESET);
  EXPECT_EQ(term.savedcursors[0].col, 0);
  EXPECT_EQ(term.savedcursors[1].col, 0);
}

TEST(Screen, SelectionPastTheNewSizeIsDropped)
{
  startterminal(10, 5);
  feed("hello\r\nworld");
  spanbegin(1, 1, 0);
  spanextend(7, 3, SEL_REGULAR, 0);
  tresize(10, 5);
  EXPECT_NE(sel.origin.col, -1);
  // The selection reaches down to row 3, which a three row screen no longer has. An origin column
  // of -1 marks that there is no selection.
  tresize(10, 3);
  EXPECT_EQ(sel.origin.col, -1);
  // Widening clears the new cells, which a selection reaching a line's end would hold.
  spanbegin(1, 0, 0);
  spanextend(3, 0, SEL_REGULAR, 0);
  spanextend(3, 0, SEL_REGULAR, 1);
  tresize(12, 6);
  EXPECT_NE(sel.origin.col, -1);
  // The selection ends at column 3, and the last column is now 2.
  tresize(3, 6);
  EXPECT_EQ(sel.origin.col, -1);
}

} // namespace
