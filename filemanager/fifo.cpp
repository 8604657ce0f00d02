// The preview FIFO: the hovered path, one line per change, for a previewer.
#include "zaq.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
DirEntry fifo_last;

bool same_entry(const DirEntry &a, const DirEntry &b)
{
  return a.name == b.name && a.sec == b.sec && a.nsec == b.nsec && a.mode == b.mode &&
         a.size == b.size && a.blocks == b.blocks && a.name_len == b.name_len &&
         a.flags == b.flags && a.uid == b.uid && a.gid == b.gid;
}

DirEntry hovered_entry()
{
  DirEntry e{};
  if (entry_count > 0 && cursor >= 0 && cursor < entry_count)
    e = entries[cursor];
  return e;
}
} // namespace

void fifo_write_hovered()
{
  char line[PATH_SIZE + 1];
  fifo_last = hovered_entry();
  const char *name = fifo_last.name ? fifo_last.name : "";
  size_t len = join_path(contexts[options.cur_context].path, name, line) - 1;
  line[len++] = '\n';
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
  if (!force && same_entry(hovered_entry(), fifo_last))
    return;
  fifo_write_hovered();
}
