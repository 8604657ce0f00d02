// The main loop (first form: show the start directory until told to end).
#include "zaq.h"

#include <curses.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
void free_loop_buffers()
{
  free_model();
}
} // namespace

int main_loop(const char *start, const char *, int)
{
  atexit(free_loop_buffers);
  alloc_model();
  contexts[0].options = option_word(options);
  copy_bounded(contexts[0].path, start, PATH_SIZE);
  if (process_flags.start_on_file)
    cut_to_dir(contexts[0].path);
  if (chdir(contexts[0].path) == 0 && read_directory(contexts[0].path) > 0)
    sort_entries();
  draw_screen(contexts[0].path);
  for (;;) {
    int key = getch();
    if (terminate_requested) {
      leave_curses();
      exit(0);
    }
    if (key == 'Q' - 64)
      return 0;
  }
}
