// The colour texts of ZAQ_FCOLORS and ZAQ_COLORS.
#include "zaq.h"

#include <cstring>

namespace {

// Turns colour texts into numbers in the caller's arrays, with -1 from the digit helpers becoming
// false in the parsers. Slots filled before a bad digit stay changed, so a false result leaves the
// arrays partly written.
int hex_digit(int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

int hex_pair(const char *p)
{
  int hi = hex_digit((unsigned char)p[0]), lo = hex_digit((unsigned char)p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

} // namespace

bool parse_file_colours(const char *text, int colours[17])
{
  // "c1e2" sets slot 5 to 193 and slot 6 to 226; slots past the text keep their values.
  for (int n = 5; n <= 16 && text[0]; n++, text += 2) {
    if (!text[1])
      return false;
    int colour = hex_pair(text);
    if (colour < 0)
      return false;
    colours[n] = colour;
  }
  return true;
}

bool parse_context_colours(const char *text, bool eight, int context[5], int colours[17])
{
  const char *p = text ? text : "";
  bool hex = false;
  if (p[0] == '#') {
    const char *semi = strchr(p, ';');
    if (!eight) {
      p++;
      hex = true;
    } else {
      // With eight colours, "#0a0b;12" is read from "12".
      p = semi ? semi + 1 : "";
    }
  }
  for (int n = 1; n <= 4; n++) {
    int colour = 4;
    if (hex) {
      if (p[0] && p[0] != ';') {
        // Half a pair is an error, not a short number.
        if (!p[1] || p[1] == ';')
          return false;
        colour = hex_pair(p);
        if (colour < 0)
          return false;
        colours[n] = colour;
        p += 2;
      }
    } else if (p[0]) {
      colour = p[0] >= '0' && p[0] <= '7' ? p[0] - '0' : 4;
      p++;
    }
    context[n] = colour;
  }
  return true;
}
