// Line breaking for florn: whole words where they fit, hard breaks where not.
#include "layout.h"

namespace {

bool continuation(unsigned char c)
{
	return (c & 0xc0) == 0x80;
}

// Offset of the character after the one at pos.
size_t nextchar(const char *text, size_t length, size_t pos)
{
	if (pos >= length)
		return length;
	pos++;
	for (int i = 1; i < 4 && pos < length && continuation(text[pos]); i++)
		pos++;
	return pos;
}

// Start of the character that holds byte pos (pos itself when it starts one).
size_t charstart(const char *text, size_t pos)
{
	for (int i = 0; i < 3 && pos > 0 && continuation(text[pos]); i++)
		pos--;
	return pos;
}

size_t prevchar(const char *text, size_t pos)
{
	return pos == 0 ? 0 : charstart(text, pos - 1);
}

} // namespace

size_t fitline(char *text, size_t length, long textwidth, const TextMeasure &measure)
{
	if (length == 0)
		return 0;
	size_t len = length;
	bool fits = measure.width(text, length) <= textwidth;
	if (!fits) {
		// Start from what the widest advance says surely fits, then settle on the
		// longest run of whole characters narrower than the line.
		size_t guess = 0;
		if (textwidth > 0 && measure.maxadvance > 0)
			guess = size_t(textwidth / measure.maxadvance);
		len = guess >= length ? length : charstart(text, guess);
		while (len > 0 && measure.width(text, len) >= textwidth)
			len = prevchar(text, len);
		while (len < length) {
			size_t next = nextchar(text, length, len);
			if (next >= length || measure.width(text, next) >= textwidth)
				break;
			len = next;
		}
		// A character wider than the whole line still gets a line of its own.
		if (len == 0)
			len = nextchar(text, length, 0);
	}
	for (size_t i = 0; i < len; i++) {
		if (text[i] == '\n') {
			text[i] = ' ';
			return i + 1;
		}
	}
	if (fits)
		return len;
	for (size_t p = len < length ? len : length - 1; p > 0; p--) {
		if (text[p] == ' ')
			return p + 1;
	}
	return len;
}
