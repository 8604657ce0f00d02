// Reads and sorts one directory the way zaq does, for bench/zaq_model.py.
//
// usage: zaq-model-bench ORDER DIR    (ORDER: name or a sort-menu key such as t, s, e, v, r)
#include "zaq.h"

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
  if (argc != 3) {
    fprintf(stderr, "usage: zaq-model-bench ORDER DIR\n");
    return 2;
  }
  setlocale(LC_ALL, "");
  alloc_model();
  if (strcmp(argv[1], "name") != 0)
    for (const char *k = argv[1]; *k; k++)
      apply_sort_key((unsigned char)*k);
  options.show_hidden = 1;
  int n = read_directory(argv[2]);
  sort_entries();
  printf("%d\n", n);
  return n > 0 ? 0 : 1;
}
