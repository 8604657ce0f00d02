// lumo's terminal core under random byte streams, small random sizes,
// resizes, view scrolling and selection calls, with its invariants checked
// after every step: the cursor and region inside the screen, every line
// exactly as wide as the screen, the selection inside the view. Each input
// runs twice, its bytes fed in the chunks it names and then one at a time,
// and both runs must end in the same state.
#include <malloc.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

std::string calls; // what went through the seam, answers included

void quiet(const char *) {}
void record(const char *bytes, size_t n, int) { calls.append("send:").append(bytes, n); }
void nowrite(const char *, size_t) {}
void flags(int set, WindowFlags bits) { calls += "flags:" + std::to_string(set) + std::to_string(bits); }
void title(const char *text) { calls += std::string("title:") + (text ? text : "null"); }
int style(int n) { calls += "style:" + std::to_string(n); return n > 7; }

// Folds a line into the hash; kept out of the coverage so the 2000 history
// lines do not drown the signal and the run time.
__attribute__((no_sanitize("coverage"))) uint64_t hashline(uint64_t h, const Cell *line, int cols)
{
  for (int c = 0; c < cols; c++) {
    h = (h ^ line[c].codepoint) * 1099511628211ULL;
    h = (h ^ (static_cast<uint64_t>(line[c].attrs) << 32 | line[c].fg)) * 1099511628211ULL;
    h = (h ^ line[c].bg) * 1099511628211ULL;
  }
  return h;
}

// Everything the model holds, folded into a hash to compare, with the calls made.
std::string snapshot()
{
  uint64_t h = 1469598103934665603ULL;
  auto add = [&](uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
  auto addline = [&](const Cell *line) { h = hashline(h, line, term.cols); };
  add(term.rows);
  add(term.cols);
  for (int r = 0; r < term.rows; r++) {
    addline(term.screen[r]);
    addline(term.altscreen[r]);
  }
  for (int k = 0; k < HISTORY_LINES; k++)
    addline(term.history.lines[(term.history.head - k + HISTORY_LINES) % HISTORY_LINES]);
  add(term.history.offset);
  for (const CursorState *c : {&term.cursor, &term.savedcursors[0], &term.savedcursors[1]}) {
    add(c->pen.attrs);
    add(c->pen.fg);
    add(c->pen.bg);
    add(static_cast<uint64_t>(c->col) << 32 | static_cast<uint32_t>(c->row));
    add(c->state);
  }
  add(static_cast<uint64_t>(term.scrolltop) << 32 | static_cast<uint32_t>(term.scrollbottom));
  add(static_cast<uint64_t>(term.flags) << 32 | term.parser);
  add(static_cast<uint64_t>(term.charsets[0]) | term.charsets[1] << 8 | term.charsets[2] << 16 | term.charsets[3] << 24);
  add(static_cast<uint64_t>(term.activecharset) << 32 | static_cast<uint32_t>(term.designating));
  for (int c = 0; c < term.cols; c++)
    add(term.tabstops[c]);
  add(term.lastchar);
  add(sel.mode);
  if (sel.origin.col != -1) {
    for (const SpanPoint *p : {&sel.begin, &sel.end, &sel.origin, &sel.current})
      add(static_cast<uint64_t>(p->col) << 32 | static_cast<uint32_t>(p->row));
    add(sel.type);
  }
  std::string out = std::to_string(h);
  if (char *text = spantext()) {
    out += text;
    free(text);
  }
  return out + calls;
}

void run(const uint8_t *data, size_t size, bool bytewise);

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
  run(data, size, false);
  std::string chunked = snapshot();
  run(data, size, true);
  check(snapshot() == chunked, "one byte at a time ends as the chunks do");
  return 0;
}

namespace {

void run(const uint8_t *data, size_t size, bool bytewise)
{
  seam = TerminalSeam{};
  seam.report = quiet;
  seam.sendtochild = record;
  seam.outwrite = nowrite;
  seam.setwinflags = flags;
  seam.titlewindow = title;
  seam.titleicon = title;
  seam.cursorstyle = style;
  calls.clear();
  ALT_SCREEN_ALLOWED = data[0] & 0x80 ? 0 : 1;
  clearanswers();
  spaninit();
  terminit(1 + data[0] % 24, 1 + data[1] % 12);
  checkall(true);

  size_t i = 2;
  std::string kept;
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
      // A run of bytes; what feedbytes leaves is kept for the next run, as the reader keeps it.
      size_t n = 1 + next() % 96;
      if (n > size - i)
        n = size - i;
      const char *bytes = reinterpret_cast<const char *>(data + i);
      i += n;
      int showctrl = op % 16 == 10;
      for (size_t k = 0; k < n;) {
        size_t take = bytewise ? 1 : n - k;
        kept.append(bytes + k, take);
        size_t used = feedbytes(kept.data(), kept.size(), showctrl);
        check(used <= kept.size() && kept.size() - used < 4, "feedbytes leaves at most a partial character");
        kept.erase(0, used);
        k += take;
      }
    }
    }
    checkall(op % 16 == 11);
  }
  flushanswers();
  checkall(true);
}

} // namespace
