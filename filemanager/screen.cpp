// Screen drawing (first form: the entry names and the message line).
#include "zaq.h"

#include <curses.h>
#include <cstring>

int screen_lines, screen_cols;

void show_message(const char *text)
{
  mvaddstr(LINES - 1, 0, text);
  clrtoeol();
  refresh();
}

void place_cursor(int index, int)
{
  if (index >= entry_count)
    index = entry_count - 1;
  if (index < 0)
    index = 0;
  last_cursor = cursor;
  last_scroll_top = scroll_top;
  cursor = index;
}

void draw_screen(const char *path)
{
  erase();
  mvaddnstr(0, 0, path, COLS - 1);
  for (int i = 0; i < entry_count && i < LINES - 4; i++) {
    move(i + 2, 0);
    addch(i == cursor ? '>' : ' ');
    for (const char *p = entries[i].name; *p && getcurx(stdscr) < COLS - 1; p++)
      addch((unsigned char)*p < 32 || *p == 127 ? '?' : (unsigned char)*p);
  }
  refresh();
}
