// The colour texts: file kinds (ZAQ_FCOLORS) and contexts (ZAQ_COLORS).
#include "zaq.h"

#include <gtest/gtest.h>
#include <vector>

// Feeds colour strings to the two parsers and compares the arrays they fill. Each array keeps its
// slots ahead of the first colour unused, so comparisons start at slot 5 for file kinds and at
// slot 1 for contexts.
TEST(FileColours, Texts)
{
  int c[17] = {};
  EXPECT_TRUE(parse_file_colours("c1e2272e006033f7c6d6abc4", c));
  EXPECT_EQ(std::vector<int>(c + 5, c + 17),
            (std::vector<int>{0xc1, 0xe2, 0x27, 0x2e, 0x00, 0x60, 0x33, 0xf7, 0xc6, 0xd6, 0xab, 0xc4}));
  int d[17] = {};
  EXPECT_TRUE(parse_file_colours("c1", d));       // pair 5 only
  EXPECT_EQ(d[5], 0xc1);
  EXPECT_EQ(d[6], 0);
  int e[17] = {};
  EXPECT_FALSE(parse_file_colours("c1e", e));     // ends after a pair's first digit
  EXPECT_FALSE(parse_file_colours("zz", e));
  EXPECT_TRUE(parse_file_colours("", e));
}

TEST(ContextColours, Texts)
{
  // A leading # means two hex digits per context; with eight set, the part after the semicolon is
  // read instead. So "#0a0b;12" gives 10, 11 or 1, 2. Contexts without a usable digit get 4, and a
  // fifth pair is ignored.
  struct { const char *text; bool eight; bool ok; std::vector<int> want; } cases[] = {
    {"1234", false, true, {1, 2, 3, 4}},
    {"9", false, true, {4, 4, 4, 4}},
    {"", false, true, {4, 4, 4, 4}},
    {nullptr, false, true, {4, 4, 4, 4}},
    {"#0a0b;12", false, true, {10, 11, 4, 4}},
    {"#0a0b;12", true, true, {1, 2, 4, 4}},
    {"#0a0b", true, true, {4, 4, 4, 4}},
    {"#0a0", false, false, {}},
    {"#0a0;1", false, false, {}},
    {"#ff00ff00ff", false, true, {255, 0, 255, 0}},
  };
  for (auto &c : cases) {
    int ctx[5] = {}, colours[17] = {};
    EXPECT_EQ(parse_context_colours(c.text, c.eight, ctx, colours), c.ok) << (c.text ? c.text : "null");
    if (c.ok) {
      EXPECT_EQ(std::vector<int>(ctx + 1, ctx + 5), c.want) << (c.text ? c.text : "null");
    }
  }
}
