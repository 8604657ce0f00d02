// Breaking a popup's text into lines that fit its width.
#pragma once

#include <cstddef>
#include <functional>

// How wide a run of UTF-8 bytes is drawn, and the widest advance of the font.
struct TextMeasure {
	std::function<long(const char *text, size_t length)> width;
	long maxadvance;
};

// Bytes of the next line at the start of text (length bytes); 0 only for an
// empty text. The first newline within the line is turned into a blank.
size_t fitline(char *text, size_t length, long textwidth, const TextMeasure &measure);
