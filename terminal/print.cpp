// Printing the screen, a line or the selection to the output copy file.
#include <cstdlib>
#include <cstring>

#include "interp.h"
#include "screen.h"
#include "seam.h"
#include "selection.h"

namespace {

// Writes screen rows or the selection as UTF-8 text through seam.outwrite; without that hook the
// text is dropped, and printall goes row by row through printline.
void out(const char *bytes, size_t n)
{
  if (seam.outwrite)
    seam.outwrite(bytes, n);
}

} // namespace

void printline(int row)
{
  if (row < 0 || row >= term.rows)
    return;
  const Cell *line = term.screen[row];
  int length = term.cols;
  // A wrapped line continues below, so its trailing blanks are part of the text.
  if (!(line[length - 1].attrs & ATTR_WRAP))
    while (length > 0 && line[length - 1].codepoint == ' ')
      length--;
  for (int col = 0; col < length; col++) {
    char bytes[4];
    out(bytes, utf8put(line[col].codepoint, bytes));
  }
  out("\n", 1);
}

void printall()
{
  for (int row = 0; row < term.rows; row++)
    printline(row);
}

void printspan()
{
  char *text = spantext();
  if (!text)
    return;
  out(text, strlen(text));
  free(text);
}
