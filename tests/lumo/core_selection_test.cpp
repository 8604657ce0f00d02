// The selection model: snapping, text through history and across wide
// characters, following scrolled text, and when it is dropped.
#include <gtest/gtest.h>

#include <cstdlib>

#include "corefake.h"

namespace {

std::string selected()
{
  // The returned string belongs to the caller and is null when nothing is selected. "(none)" keeps
  // that apart from a selection whose text is empty, such as a run of blanks.
  char *text = spantext();
  if (!text)
    return "(none)";
  std::string copy = text;
  free(text);
  return copy;
}

void drag(int col1, int row1, int col2, int row2, int type = SEL_REGULAR)
{
  spanbegin(col1, row1, 0);
  // This is the move before the release. It makes even a drag that ends on its first cell count as
  // a selection; a release straight after the press selects nothing.
  spanextend(col2, row2, type, 0);
  spanextend(col2, row2, type, 1);
}

// Columns and rows count from zero, and the expected begin and end are both inclusive, in reading
// order.
struct SnapCase {
  const char *name;
  int cols, rows;
  const char *input;
  int col, row, snap;
  int begincol, beginrow, endcol, endrow;
  const char *text;
};

// In five columns "abc hello" breaks into "abc h" and "ello", so a press on the second row finds
// its word from column 4 of row 0 to column 3 of row 1. A wide character takes two cells, and a
// press on its second half still finds the word. Line snapping runs to the last column and so ends
// its text with a newline, unless the text itself fills that column.
const SnapCase snaps[] = {
  {"word", 20, 2, "hello world foo", 7, 0, SNAP_WORD, 6, 0, 10, 0, "world"},
  {"word at the line start", 20, 2, "hello world", 0, 0, SNAP_WORD, 0, 0, 4, 0, "hello"},
  {"run of blanks", 20, 2, "ab   cd", 3, 0, SNAP_WORD, 2, 0, 4, 0, ""},
  {"word over a soft wrap", 5, 3, "abc hello", 1, 1, SNAP_WORD, 4, 0, 3, 1, "hello"},
  {"word stops at a hard break", 5, 3, "abc h\r\nello", 1, 1, SNAP_WORD, 0, 1, 3, 1, "ello"},
  {"word with wide characters", 20, 2, "x\xe4\xb8\x80\xe4\xb8\x80y z", 2, 0, SNAP_WORD, 0, 0, 5, 0,
   "x\xe4\xb8\x80\xe4\xb8\x80y"},
  {"line of a wrapped line", 5, 4, "abcdefghijkl", 2, 1, SNAP_LINE, 0, 0, 4, 2, "abcdefghijkl\n"},
  {"line without wrap", 10, 3, "one\r\ntwo", 1, 1, SNAP_LINE, 0, 1, 9, 1, "two\n"},
  {"line wrapped at a blank", 5, 3, "abcd efg", 1, 1, SNAP_LINE, 0, 0, 4, 1, "abcd efg\n"},
  {"line wrapped in a run of blanks", 5, 3, "ab   cd", 0, 0, SNAP_LINE, 0, 0, 4, 1, "ab   cd\n"},
  {"line wrapped at a blank twice", 5, 4, "abcd efgh ij", 0, 2, SNAP_LINE, 0, 0, 4, 2, "abcd efgh ij\n"},
};

TEST(Selection, Snapping)
{
  for (const SnapCase &c : snaps) {
    SCOPED_TRACE(c.name);
    startterminal(c.cols, c.rows);
    feed(c.input);
    spanbegin(c.col, c.row, c.snap);
    // A snapped press is a selection at once, with no drag needed; the plain press in
    // ClickWithoutDragSelectsNothing stays SEL_EMPTY.
    EXPECT_EQ(sel.mode, SEL_READY);
    EXPECT_EQ(sel.begin.col, c.begincol);
    EXPECT_EQ(sel.begin.row, c.beginrow);
    EXPECT_EQ(sel.end.col, c.endcol);
    EXPECT_EQ(sel.end.row, c.endrow);
    EXPECT_EQ(selected(), c.text);
  }
}

struct DragCase {
  const char *name;
  int cols, rows;
  const char *input;
  int col1, row1, col2, row2, type;
  const char *text;
};

// A newline follows a row that ends in a hard break, and the last row too when the drag goes past
// its text. Soft wrapped rows join without one, except in a rectangle, where each row stands
// alone. Trailing blanks are dropped unless the selection runs on over the wrap: "abcd " keeps its
// blank before "ef", but "ab   " selected up to column 3 gives "ab".
const DragCase drags[] = {
  {"within a line", 20, 2, "hello world", 2, 0, 7, 0, SEL_REGULAR, "llo wo"},
  {"backwards", 20, 2, "hello world", 7, 0, 2, 0, SEL_REGULAR, "llo wo"},
  {"over two lines", 20, 3, "short\r\nlonger line", 2, 0, 8, 1, SEL_REGULAR, "ort\nlonger li"},
  {"past a shorter line's end", 20, 3, "short\r\nab", 0, 0, 9, 1, SEL_REGULAR, "short\nab\n"},
  {"up from below", 20, 3, "short\r\nlonger line", 3, 1, 1, 0, SEL_REGULAR, "hort\nlong"},
  {"wrapped lines join", 4, 3, "abcdefgh", 1, 0, 2, 1, SEL_REGULAR, "bcdefg"},
  {"empty line in the middle", 20, 4, "one\r\n\r\nthree", 0, 0, 2, 2, SEL_REGULAR, "one\n\nthr"},
  {"rectangle", 20, 3, "abcdef\r\nghijkl\r\nmnopqr", 1, 0, 3, 2, SEL_RECTANGULAR, "bcd\nhij\nnop"},
  {"rectangle over wrapped rows", 4, 3, "abcdefgh", 1, 0, 2, 1, SEL_RECTANGULAR, "bc\nfg"},
  {"rectangle to the line ends", 20, 3, "ab\r\ncdef", 1, 0, 9, 1, SEL_RECTANGULAR, "b\ndef\n"},
  {"wide characters", 20, 2, "a\xe4\xb8\x80" "b", 0, 0, 3, 0, SEL_REGULAR, "a\xe4\xb8\x80" "b"},
  {"trailing blanks are dropped", 20, 2, "ab      cd", 0, 0, 5, 0, SEL_REGULAR, "ab"},
  {"wrapped at a blank", 5, 3, "abcd efg", 1, 0, 1, 1, SEL_REGULAR, "bcd ef"},
  {"hard break after a blank", 5, 3, "abcd \r\nefg", 0, 0, 4, 1, SEL_REGULAR, "abcd\nefg\n"},
  {"ending inside a wrapped line", 5, 3, "ab   cd", 0, 0, 3, 0, SEL_REGULAR, "ab"},
  {"rectangle over a wrap at a blank", 5, 3, "abcd efg", 2, 0, 4, 1, SEL_RECTANGULAR, "cd\ng\n"},
};

TEST(Selection, Dragging)
{
  for (const DragCase &c : drags) {
    SCOPED_TRACE(c.name);
    startterminal(c.cols, c.rows);
    feed(c.input);
    drag(c.col1, c.row1, c.col2, c.row2, c.type);
    EXPECT_EQ(selected(), c.text);
  }
}

TEST(Selection, ClickWithoutDragSelectsNothing)
{
  startterminal(10, 2);
  feed("hello");
  spanbegin(1, 0, 0);
  EXPECT_EQ(sel.mode, SEL_EMPTY);
  EXPECT_FALSE(spanhas(1, 0));
  // The release is on the pressed cell with no move before it, so the press is forgotten.
  spanextend(1, 0, SEL_REGULAR, 1);
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, Membership)
{
  startterminal(10, 3);
  feed("aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc");
  // A regular selection takes row 0 from column 3 on, the whole of row 1, and row 2 up to column
  // 5. The rectangle below takes columns 3 to 5 of each row.
  drag(3, 0, 5, 2);
  EXPECT_FALSE(spanhas(2, 0));
  EXPECT_TRUE(spanhas(3, 0));
  EXPECT_TRUE(spanhas(0, 1));
  EXPECT_TRUE(spanhas(9, 1));
  EXPECT_TRUE(spanhas(5, 2));
  EXPECT_FALSE(spanhas(6, 2));
  drag(3, 0, 5, 2, SEL_RECTANGULAR);
  EXPECT_FALSE(spanhas(0, 1));
  EXPECT_TRUE(spanhas(4, 1));
  EXPECT_FALSE(spanhas(6, 0));
}

TEST(Selection, ThroughHistory)
{
  startterminal(10, 3);
  feed("L0\r\nL1\r\nL2\r\nL3\r\nL4\r\nL5");
  viewup(2);
  EXPECT_EQ(viewtext(), "L1\nL2\nL3");
  // View row 1 is in the history and view row 2 is the top line of the screen, so the text is
  // gathered from both.
  drag(0, 1, 1, 2);
  EXPECT_EQ(selected(), "L2\nL3");
  // The view moving back down moves the selection with the text, off the view at last.
  viewdown(1);
  EXPECT_EQ(sel.begin.row, 0);
  EXPECT_EQ(selected(), "L2\nL3");
  // The first line would now be at row -1. A selection that is partly off the view is dropped
  // whole, not trimmed.
  viewdown(1);
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, FollowsScrolledText)
{
  startterminal(10, 4);
  feed("one\r\ntwo\r\nthree\r\nfour");
  drag(0, 2, 4, 2);
  EXPECT_EQ(selected(), "three");
  // The cursor is on the bottom row, so this scrolls by one and "three" moves from row 2 to row 1.
  // Two more lines would take it to -1.
  feed("\r\n");
  EXPECT_EQ(sel.begin.row, 1);
  EXPECT_EQ(selected(), "three");
  feed("\r\n\r\n");
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, SpanningTheRegionBottomIsDroppedOnScroll)
{
  startterminal(10, 4);
  feed("a\r\nb\r\nc\r\nd\033[2;3r");
  // Row 2 is the bottom of the region and row 3 lies below it. Scrolling moves only the first of
  // them, so the selection could not stay in one piece.
  drag(0, 2, 0, 3);
  ASSERT_NE(selected(), "(none)");
  feed("\033[3;1H\n");
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, ScrolledRegionKeepsItInside)
{
  startterminal(10, 5);
  feed("a\r\nb\r\nc\r\nd\r\ne\033[2;4r");
  // Row 1 is the top of the region, so the next scroll pushes "b" out. The later selection on row
  // 3 has room and moves to row 2.
  drag(0, 1, 0, 1);
  ASSERT_EQ(selected(), "b");
  feed("\033[4;1H\n");
  EXPECT_EQ(selected(), "(none)");
  drag(0, 3, 0, 3);
  feed("\033[4;1H\n");
  EXPECT_EQ(sel.begin.row, 2);
}

TEST(Selection, AlternateScreen)
{
  startterminal(10, 3);
  feed("primary");
  drag(0, 0, 2, 0);
  EXPECT_TRUE(spanhas(1, 0));
  // The selection belongs to the grid it was made on: it is hidden while the other one shows, and
  // it returns with its own.
  feed("\033[?1049halt");
  EXPECT_FALSE(spanhas(1, 0));
  feed("\033[?1049l");
  EXPECT_TRUE(spanhas(1, 0));
  EXPECT_EQ(selected(), "pri");
  // One made on the alternate grid goes when that grid is cleared on leaving.
  feed("\033[?1049h");
  drag(0, 0, 2, 0);
  // Swapping alone clears nothing, so the selection survives the way there and back; leaving
  // through the escape sequence clears the grid.
  swapscreens();
  EXPECT_FALSE(spanhas(1, 0));
  swapscreens();
  EXPECT_TRUE(spanhas(1, 0));
  feed("\033[?1049l");
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, PrintingOverItDropsIt)
{
  startterminal(10, 3);
  feed("hello");
  drag(1, 0, 3, 0);
  // Column 5 counted from one is index 4, just right of the selected 1 to 3. The next print, at
  // index 2, falls inside.
  feed("\033[1;5Hx");
  EXPECT_NE(selected(), "(none)");
  feed("\033[1;3Hx");
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, ClearingItDropsIt)
{
  startterminal(10, 3);
  feed("hello\r\nworld");
  drag(1, 1, 3, 1);
  // Clearing the row above must leave the selection alone.
  feed("\033[1;1H\033[2K");
  EXPECT_NE(selected(), "(none)");
  feed("\033[2;1H\033[K");
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, ViewRowsWhileScrolledBack)
{
  startterminal(10, 3);
  feed("L0\r\nL1\r\nL2\r\nL3");
  viewup(1);
  // View row 1 is screen row 0 ("L1"): printing there hits the selected cell.
  drag(0, 1, 1, 1);
  ASSERT_EQ(selected(), "L1");
  // Screen row 1 is view row 2, below the selection. Comparing the rows without adding the offset
  // of 1 would drop it here.
  feed("\033[2;1Hx");
  EXPECT_NE(selected(), "(none)");
  feed("\033[1;1Hx");
  EXPECT_EQ(selected(), "(none)");
}

TEST(Selection, CoordinatesOutsideAreClamped)
{
  startterminal(5, 2);
  feed("abcde\r\nfghij");
  // The ends become column 0 of row 0 and column 4 of row 1. The last row is full, so no newline
  // follows it.
  drag(-3, -1, 40, 9);
  EXPECT_EQ(selected(), "abcde\nfghij");
}

} // namespace
