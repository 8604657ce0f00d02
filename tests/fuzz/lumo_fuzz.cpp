// lumo's terminal core under random byte streams, small random sizes,
// resizes, view scrolling and selection calls, with its invariants checked
// after every step: the cursor and region inside the screen, every line
// exactly as wide as the screen, the selection inside the view.
#include <malloc.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core.h"

namespace {

void check(bool ok, const char *what)
{
  if (!ok) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

void checkline(const Cell *line)
{
  check(line != nullptr, "line exists");
  // Under the sanitizers the usable size is the size asked for.
  check(malloc_usable_size(const_cast<Cell *>(line)) >= term.cols * sizeof(Cell), "line as wide as the screen");
  // The sanitizer reports a line shorter than that on its last cell.
  volatile uint32_t last = line[term.cols - 1].codepoint;
  (void)last;
}

// The history lines change width only on a resize; checking all 2000 after every step would
// spend the run there.
void checkall(bool history)
{
  check(term.cols >= 1 && term.rows >= 1, "size");
  check(term.cursor.col >= 0 && term.cursor.col < term.cols, "cursor column");
  check(term.cursor.row >= 0 && term.cursor.row < term.rows, "cursor row");
  check(0 <= term.scrolltop && term.scrolltop <= term.scrollbottom && term.scrollbottom < term.rows, "region");
  check(term.history.offset >= 0 && term.history.offset <= HISTORY_LINES, "view offset");
  check(term.history.head >= 0 && term.history.head < HISTORY_LINES, "ring head");
  check(term.activecharset >= 0 && term.activecharset < 4, "charset");
  for (int r = 0; r < term.rows; r++) {
    checkline(term.screen[r]);
    checkline(term.altscreen[r]);
    checkline(viewline(r));
  }
  if (history)
    for (const Cell *line : term.history.lines)
      checkline(line);
  for (const CursorState &saved : term.savedcursors)
    check(saved.col >= 0 && saved.row >= 0, "saved cursor");
  if (sel.origin.col != -1) {
    check(sel.begin.row >= 0 && sel.end.row < term.rows && sel.begin.row <= sel.end.row, "selection rows");
    check(sel.begin.col >= 0 && sel.begin.col <= term.cols && sel.end.col >= 0 && sel.end.col < term.cols,
          "selection columns");
    check(sel.origin.row >= 0 && sel.origin.row < term.rows && sel.current.row >= 0 && sel.current.row < term.rows,
          "selection ends");
  }
}

void quiet(const char *) {}
void nosend(const char *, size_t, int) {}
void nowrite(const char *, size_t) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool started = false;
  if (!started) {
    setlocale(LC_CTYPE, "C.UTF-8");
    started = true;
  }
  if (size < 2)
    return 0;
  seam = TerminalSeam{};
  seam.report = quiet;
  seam.sendtochild = nosend;
  seam.outwrite = nowrite;
  ALT_SCREEN_ALLOWED = data[0] & 0x80 ? 0 : 1;
  clearanswers();
  spaninit();
  terminit(1 + data[0] % 24, 1 + data[1] % 12);
  checkall(true);

  size_t i = 2;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    uint8_t op = next();
    switch (op % 16) {
    case 11: {
      int cols = 1 + next() % 24, rows = 1 + next() % 12;
      tresize(cols, rows);
      break;
    }
    case 12: {
      int col = next() % 30 - 3, row = next() % 16 - 2;
      spanbegin(col, row, next() % 3);
      break;
    }
    case 13: {
      int col = next() % 30 - 3, row = next() % 16 - 2;
      uint8_t how = next();
      spanextend(col, row, how & 1 ? SEL_RECTANGULAR : SEL_REGULAR, how & 2);
      break;
    }
    case 14: {
      int n = static_cast<int8_t>(next());
      if (n & 1)
        viewup(n / 2);
      else
        viewdown(n / 2);
      break;
    }
    case 15: {
      free(spantext());
      printall();
      flushanswers();
      break;
    }
    default: {
      // A run of bytes, fed whole or one at a time; what feedbytes leaves is kept as the reader would.
      size_t n = 1 + next() % 96;
      if (n > size - i)
        n = size - i;
      const char *bytes = reinterpret_cast<const char *>(data + i);
      i += n;
      int showctrl = op % 16 == 10;
      if (op & 0x80) {
        size_t used = feedbytes(bytes, n, showctrl);
        check(used <= n && n - used < 4, "feedbytes leaves at most a partial character");
      } else {
        char kept[8];
        size_t len = 0;
        for (size_t k = 0; k < n; k++) {
          kept[len++] = bytes[k];
          size_t used = feedbytes(kept, len, showctrl);
          memmove(kept, kept + used, len - used);
          len -= used;
          check(len < 4, "partial character shorter than four bytes");
        }
      }
    }
    }
    checkall(op % 16 == 11);
  }
  checkall(true);
  clearanswers();
  return 0;
}
