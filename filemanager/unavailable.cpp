// Entry points of the file manager's parts that are not built yet. Each one
// says so instead of pretending to work, and keeps the state it owns empty.
#include "zaq.h"

#include <cstdio>
#include <cstring>

void not_available(const char *what)
{
  char text[128];
  snprintf(text, sizeof text, "%s: not available", what);
  if (curses_on)
    show_message(text);
  else
    fprintf(stderr, "%s\n", text);
}

