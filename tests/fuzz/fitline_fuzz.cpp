// florn's line breaking on arbitrary text and widths: every line is non-empty,
// inside the text, and a hard break never lands inside a well-formed character.
#include "layout.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Character widths of a made-up font, picked by the input: 1 to 16 pixels.
uint8_t glyphwidth[256];

long fakewidth(const char *text, size_t length)
{
	long width = 0;
	for (size_t i = 0; i < length; i++) {
		unsigned char c = text[i];
		if ((c & 0xc0) != 0x80)
			width += glyphwidth[c];
	}
	return width;
}

bool continuation(unsigned char c)
{
	return (c & 0xc0) == 0x80;
}

// True when pos falls inside a complete, well-formed UTF-8 sequence.
bool breaksinside(const std::string &text, size_t pos)
{
	if (pos == 0 || pos >= text.size() || !continuation(text[pos]))
		return false;
	size_t lead = pos;
	while (lead > 0 && continuation(text[lead]) && pos - lead < 3)
		lead--;
	unsigned char c = text[lead];
	size_t need = c >= 0xf0 && c < 0xf8 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
	if (need == 1)
		return false;
	size_t end = lead + 1;
	while (end < text.size() && end - lead < need && continuation(text[end]))
		end++;
	return end - lead == need && pos < end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 3)
		return 0;
	long textwidth = long(int8_t(data[0])) * 4;
	long maxadvance = data[1] % 20;
	uint8_t seed = data[2];
	for (int c = 0; c < 256; c++)
		glyphwidth[c] = uint8_t(1 + (c * 7 + seed) % 16);
	std::string text(reinterpret_cast<const char *>(data + 3), size - 3);
	std::string shown = text;
	TextMeasure measure{fakewidth, maxadvance};
	size_t pos = 0;
	while (pos < shown.size()) {
		size_t len = fitline(shown.data() + pos, shown.size() - pos, textwidth, measure);
		if (len == 0 || len > shown.size() - pos)
			abort();
		if (breaksinside(text, pos + len))
			abort();
		pos += len;
	}
	// Newlines turn into blanks; nothing else changes.
	for (size_t i = 0; i < text.size(); i++) {
		if (shown[i] != text[i] && !(text[i] == '\n' && shown[i] == ' '))
			abort();
	}
	return 0;
}
