// Reads and sorts one directory the way zaq does, for bench/zaq_model.py, bench/zaq_du.py
// and the disk-usage tests.
//
// usage: zaq-model-bench ORDER DIR [REPEAT [print]]
//   ORDER: name or sort-menu keys such as t, s, e, v, r, d (disk usage), a (apparent size).
//   REPEAT reads the directory that many times; "print" (or "print,hidden", which
//   leaves hidden names unlisted; "touch" makes the waits of a disk-usage read read and
//   mark the entries as the screen does) writes the disk-usage totals
//   ("total N", "files N") and then each entry's name and blocks, a tab between.
#include "zaq.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
uint64_t seen;

// What a redraw does to the entries while the workers run: reads every field
// and marks the selection check.
void touch_entries()
{
  for (int i = 0; i < entry_count; i++) {
    seen += entries[i].blocks + entries[i].name_len;
    entries[i].flags |= ENTRY_SEL_CHECKED;
  }
}
} // namespace

int main(int argc, char **argv)
{
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: zaq-model-bench ORDER DIR [REPEAT [print]]\n");
    return 2;
  }
  setlocale(LC_ALL, "");
  alloc_model();
  if (strcmp(argv[1], "name") != 0)
    for (const char *k = argv[1]; *k; k++)
      apply_sort_key((unsigned char)*k);
  options.show_hidden = argc == 5 && strstr(argv[4], "hidden") ? 0 : 1;
  int repeat = argc >= 4 ? atoi(argv[3]) : 1;
  if (argc == 5 && strstr(argv[4], "touch"))
    du_progress = touch_entries;
  int n = 0;
  for (int i = 0; i < repeat; i++)
    n = read_directory(argv[2]);
  sort_entries();
  if (argc == 5 && strstr(argv[4], "print")) {
    printf("total %llu\nfiles %llu\n", (unsigned long long)du_total, (unsigned long long)du_files);
    for (int i = 0; i < n; i++)
      printf("%s\t%llu\n", entries[i].name, (unsigned long long)entries[i].blocks);
  } else {
    printf("%d\n", n);
  }
  return n > 0 ? 0 : 1;
}
