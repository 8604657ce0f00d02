// Screen helpers that need no terminal: sizes, decimals, cursor placement, title text.
#include "zaq.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstring>
#include <string>

TEST(FormatSize, Table)
{
  struct { uint64_t bytes; const char *want; } cases[] = {
    {0, "0B"}, {1, "1B"}, {1023, "1023B"}, {1024, "1K"}, {1536, "1.5K"}, {1178, "1.2K"},
    {1177, "1.1K"}, {1075, "1K"}, {2047, "2K"}, {1048575, "1024K"}, {1572864, "1.50M"},
    {1099511627775ull, "1023.999G"}, {uint64_t(1) << 60, "1E"}, {1610612736, "1.500G"},
    {~uint64_t(0), "15E"}, {uint64_t(1) << 50, "1P"},
  };
  for (auto &c : cases)
    EXPECT_STREQ(format_size(c.bytes), c.want) << c.bytes;
}

TEST(ToDecimal, Table)
{
  for (uint32_t n : {0u, 7u, 10u, 99u, 100u, 101u, 12345u, 4294967295u})
    EXPECT_EQ(std::string(to_decimal(n)), std::to_string(n));
}

class Cursor : public ::testing::Test {
protected:
  void SetUp() override
  {
    screen_lines = 24;
    entry_count = 100;
    cursor = 0;
    scroll_top = 0;
    fifo_path = nullptr;
  }
};

TEST_F(Cursor, ScrollsWithAMarginOfThree)
{
  for (int i = 1; i < 100; i++)
    place_cursor(i, 0);
  EXPECT_EQ(cursor, 99);
  EXPECT_EQ(scroll_top, 80);
  // Back up: the view stays until the cursor comes within 3 lines of the top.
  for (int i = 98; i >= 83; i--) {
    place_cursor(i, 0);
    EXPECT_EQ(scroll_top, 80) << i;
  }
  place_cursor(82, 0);
  EXPECT_EQ(scroll_top, 79);
  EXPECT_EQ(last_cursor, 83);
  EXPECT_EQ(last_scroll_top, 80);
}

TEST_F(Cursor, ClampsAndJumps)
{
  place_cursor(500, 1);
  EXPECT_EQ(cursor, 99);
  EXPECT_EQ(scroll_top, 80);
  place_cursor(-3, 1);
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(scroll_top, 0);
  place_cursor(50, 1);
  EXPECT_EQ(scroll_top, 31);          // the cursor on the last row
  entry_count = 0;
  place_cursor(5, 0);
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(scroll_top, 0);
}

TEST_F(Cursor, SmallScreensUseHalfTheRows)
{
  screen_lines = 10;                  // 6 entry rows, margin 3
  for (int i = 1; i <= 3; i++)
    place_cursor(i, 0);
  EXPECT_EQ(scroll_top, 1);
  screen_lines = 9;                   // 5 entry rows, margin 2
  cursor = 0;
  scroll_top = 0;
  for (int i = 1; i <= 3; i++)
    place_cursor(i, 0);
  EXPECT_EQ(scroll_top, 1);
}

TEST(TitleText, ControlsBecomeQuestionMarks)
{
  setlocale(LC_ALL, "C.UTF-8");
  struct { const char *in, *want; } cases[] = {
    {"/home/plain", "/home/plain"},
    {"/a\033]2;evil\007b", "/a?]2;evil?b"},
    {"/x\x7fy\tz", "/x?y?z"},
    {"/c1\xc2\x9b" "31m", "/c1?31m"},              // U+009B, the one-byte CSI
    {"/raw\x9b" "1m", "/raw?1m"},                  // a raw C1 byte
    {"/caf\xc3\xa9", "/caf\xc3\xa9"},
    {"/bad\xff", "/bad\xff"},
  };
  for (auto &c : cases) {
    char out[64];
    safe_title_text(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.want) << c.in;
  }
  // The C library decodes five- and six-byte forms too: a small buffer is
  // filled up to its end and never past it.
  for (size_t size = 1; size <= 12; size++) {
    char small[16];
    memset(small, 'Z', sizeof small);
    safe_title_text("abc\xfc\x84\x80\x80\x80\x80", small, size);
    EXPECT_EQ(small[size], 'Z') << size;
    EXPECT_LT(strlen(small), size) << size;
  }
  setlocale(LC_ALL, "C");
  char out[64];
  safe_title_text("/raw\x9b" "1m", out, sizeof out);
  EXPECT_STREQ(out, "/raw?1m");
}
