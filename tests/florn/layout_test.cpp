// Line breaking of florn's text, measured by a stand-in font: every character
// is 10 pixels wide except 'W', which is 30.
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

long fakewidth(const char *text, size_t length)
{
	long width = 0;
	for (size_t i = 0; i < length; i++) {
		unsigned char c = text[i];
		if ((c & 0xc0) != 0x80)
			width += c == 'W' ? 30 : 10;
	}
	return width;
}

const TextMeasure fakefont{fakewidth, 10};

// All lines of one argument, as florn would show them.
std::vector<std::string> breaklines(std::string text, long textwidth)
{
	std::vector<std::string> lines;
	size_t pos = 0;
	// Ends when fitline() returns 0, as it does once no text is left. Were it to return 0 earlier,
	// the rest would be missing from the result.
	while (size_t len = fitline(text.data() + pos, text.size() - pos, textwidth, fakefont)) {
		// The piece is copied after the call because fitline() writes into the text, turning a
		// newline into a blank.
		lines.push_back(text.substr(pos, len));
		pos += len;
	}
	return lines;
}

struct BreakCase {
	const char *name;
	std::string text;
	long textwidth;
	// Joined together, these give back the text with each newline turned into a blank.
	std::vector<std::string> lines;
};

// At width 100, ten plain characters fit if they are the whole text, but a line broken inside a
// word stops at nine, below the width. A blank kept at the break may still fill it: "aaaaaaaaa "
// measures 100.
const BreakCase breakcases[] = {
	{"fits on one line", "hello", 100, {"hello"}},
	{"exactly the width fits", "0123456789", 100, {"0123456789"}},
	{"empty argument gives no line", "", 100, {}},
	{"breaks after the last blank, keeping it", "aaaa bbbb cccc", 100, {"aaaa bbbb ", "cccc"}},
	{"blank right at the break", "aaaaaaaaa bbb", 100, {"aaaaaaaaa ", "bbb"}},
	{"a blank at the start is no break point", " aaaaaaaaaaaa", 100, {" aaaaaaaa", "aaaa"}},
	{"long word breaks where it stops fitting", "abcdefghijklmnopqrstu", 100,
		{"abcdefghi", "jklmnopqr", "stu"}},
	{"newline becomes a blank ending the line", "ab\ncd", 100, {"ab ", "cd"}},
	{"newline in a long text", "aaaa\nbbbb cccc dddd", 100, {"aaaa ", "bbbb cccc ", "dddd"}},
	{"newline past the break waits its turn", "aaaaaaaaaaaa\nb", 100, {"aaaaaaaaa", "aaa ", "b"}},
	{"wide first character gets its own line", "Wab", 25, {"W", "ab"}},
	{"no room at all: one character per line", "abc", 0, {"a", "b", "c"}},
	{"negative text width", "ab", -20, {"a", "b"}},
	{"hard break between UTF-8 characters", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
		100, {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9"}},
	{"four-byte characters stay whole", "\U0001F600\U0001F600\U0001F600", 25, {"\U0001F600\U0001F600", "\U0001F600"}},
	{"wide UTF-8 character alone", "\u00e9ab", 5, {"\u00e9", "a", "b"}},
};

TEST(FitLine, Cases)
{
	for (const BreakCase &c : breakcases)
		EXPECT_EQ(breaklines(c.text, c.textwidth), c.lines) << c.name;
}

TEST(FitLine, EstimateTooLongIsCorrected)
{
	// A font whose advance understates its glyphs must not make lines too long.
	TextMeasure wide{[](const char *, size_t length) { return long(length) * 20; }, 10};
	// By the advance of 10, all ten characters would fit in 100. Measured, they take 200; four
	// take 80, and five would reach 100, which a broken line has to stay under.
	std::string text = "abcdefghij";
	EXPECT_EQ(fitline(text.data(), text.size(), 100, wide), 4u);
}

TEST(FitLine, OnlyTheFirstNewlineOfALineIsReplaced)
{
	// The first line is "a" plus its replaced newline, so the length is 2. The second newline must
	// survive for the call that fits the next line.
	std::string text = "a\nb\nc";
	EXPECT_EQ(fitline(text.data(), text.size(), 100, fakefont), 2u);
	EXPECT_EQ(text, "a b\nc");
}

} // namespace
