// lumo's terminal core without X: the interpreter's throughput on 40 MB of
// text, 23 MB of short lines and 90 MB of 256-colour output, fed in the
// 1024-byte reads the child side uses, at 80x24 and 200x55. The peer is the target of 100 MB/s on
// text; the ratio printed is MB/s over that target.
//
//   build/terminal/lumo-core-bench [--scale F]
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"

namespace {

constexpr double MB = 1000.0 * 1000.0;
constexpr double TARGET = 100.0; // MB/s on text

struct Random {
  uint64_t state;
  uint32_t next()
  {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

// Lines of 0 to 16 words of 1 to 10 letters.
std::string textload(size_t size)
{
  Random rnd{1};
  std::vector<std::string> words(5000);
  for (std::string &w : words)
    for (uint32_t n = 1 + rnd.below(10); n > 0; n--)
      w += static_cast<char>('a' + rnd.below(26));
  std::string out;
  out.reserve(size + 256);
  while (out.size() < size) {
    for (uint32_t n = rnd.below(17), k = 0; k < n; k++) {
      if (k)
        out += ' ';
      out += words[rnd.below(words.size())];
    }
    out += '\n';
  }
  return out;
}

// Lines of 0 to 8 letters and digits, ended as the terminal's output
// processing ends them: nearly every line is a scroll.
std::string shortload(size_t size)
{
  Random rnd{3};
  static const char glyphs[] = "abcdefghij0123456789";
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) {
    for (uint32_t n = rnd.below(9); n > 0; n--)
      out += glyphs[rnd.below(20)];
    out += "\r\n";
  }
  return out;
}

// Lines of 79 cells, each with its own 256-colour foreground.
std::string colourload(size_t size)
{
  Random rnd{2};
  static const char glyphs[] = "abcdefgh#@*+";
  std::string out;
  out.reserve(size + 1024);
  char cell[32];
  while (out.size() < size) {
    for (int k = 0; k < 79; k++) {
      snprintf(cell, sizeof cell, "\033[38;5;%um%c", rnd.below(256), glyphs[rnd.below(12)]);
      out += cell;
    }
    out += "\033[0m\n";
  }
  return out;
}

void nosend(const char *, size_t, int) {}

double feedall(const std::string &load, int cols, int rows)
{
  clearanswers();
  spaninit();
  terminit(cols, rows);
  auto start = std::chrono::steady_clock::now();
  const char *p = load.data();
  size_t left = load.size();
  char buffer[1024];
  size_t kept = 0;
  while (left > 0) {
    size_t n = std::min(sizeof buffer - kept, left);
    memcpy(buffer + kept, p, n);
    p += n;
    left -= n;
    size_t total = kept + n;
    size_t used = feedbytes(buffer, total, 0);
    kept = total - used;
    memmove(buffer, buffer + used, kept);
    flushanswers();
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return load.size() / MB / took.count();
}

} // namespace

int main(int argc, char **argv)
{
  double scale = 1.0;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--scale") && i + 1 < argc) {
      scale = atof(argv[++i]);
    } else {
      fprintf(stderr, "usage: %s [--scale F]\n", argv[0]);
      return 2;
    }
  }
  setlocale(LC_CTYPE, "C.UTF-8");
  seam.sendtochild = nosend;

  struct {
    const char *name;
    std::string bytes;
    bool gated;
  } loads[] = {
    {"text 40MB", textload(static_cast<size_t>(40 * MB * scale)), true},
    {"short lines 23MB", shortload(static_cast<size_t>(23 * MB * scale)), false},
    {"256 colours 90MB", colourload(static_cast<size_t>(90 * MB * scale)), false},
  };
  printf("%-18s %-7s %10s %12s\n", "load", "screen", "MB/s", "MB/s/target");
  bool slow = false;
  for (auto &load : loads) {
    for (auto [cols, rows] : {std::pair{80, 24}, std::pair{200, 55}}) {
      double best = 0;
      for (int run = 0; run < 3; run++)
        best = std::max(best, feedall(load.bytes, cols, rows));
      printf("%-18s %3dx%-3d %10.1f %12.2f\n", load.name, cols, rows, best, best / TARGET);
      fflush(stdout);
      if (load.gated && best < TARGET)
        slow = true;
    }
  }
  return slow ? 1 : 0;
}
