// The preview FIFO: the hovered path, one line per change, for a previewer.
#include "zaq.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// The last line sent. A previewer must see a line whenever the path changes, also
// when the new entry looks the same as the last one (a copy made with cp -a in
// another directory, the first entry of a parent before an empty directory).
char fifo_last[PATH_SIZE + 1];
size_t fifo_last_len;

size_t hovered_line(char *line)
{
  const char *name = entry_count > 0 && cursor >= 0 && cursor < entry_count ? entries[cursor].name : "";
  size_t len = join_path(contexts[options.cur_context].path, name, line) - 1;
  line[len++] = '\n';
  return len;
}
} // namespace

void fifo_write_hovered()
{
  char line[PATH_SIZE + 1];
  size_t len = hovered_line(line);
  memcpy(fifo_last, line, len);
  fifo_last_len = len;
  // One write, so that a reader never sees half a line; a reader that has
  // gone away only makes it fail (SIGPIPE is ignored).
  ssize_t written = write(fifo_fd, line, len);
  (void)written;
}

void fifo_update(int force)
{
  if (!fifo_path)
    return;
  if (fifo_fd == -1) {
    fifo_fd = open_fifo(fifo_path);
    if (fifo_fd < 0) {
      fifo_fd = -1;
      // No reader yet: try again later. Anything else disables the FIFO.
      if (errno != ENXIO)
        fifo_path = nullptr;
      return;
    }
  }
  if (!force) {
    char line[PATH_SIZE + 1];
    size_t len = hovered_line(line);
    if (len == fifo_last_len && memcmp(line, fifo_last, len) == 0)
      return;
  }
  fifo_write_hovered();
}
