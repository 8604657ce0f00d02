// zaq's process-wide state, the fatal exit and small helpers shared by every part.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Holds the globals that the rest of the program reads and writes, and the small steps its actions
// end with. Messages and the filter reopening go through loop.pending_key, while the filter
// helpers work on the context that options.cur_context selects. Both ways out, fatal_exit and
// check_terminate, restore the terminal through leave_curses before anything else is done. Several
// helpers report failure through errno, which error_message turns into text.
OptionBits options = option_bits(DEFAULT_OPTIONS);
ProcessFlags process_flags;
volatile sig_atomic_t interrupted;
volatile sig_atomic_t terminate_requested;

char *config_dir;
char *plugins_dir;
char *selection_file_path;
char start_path[PATH_SIZE];
char temp_dir[64];
uint8_t temp_len;
const char *home_dir;
size_t home_len;
const char *opener, *editor, *visual_editor, *pager, *shell;
char *fifo_path;
int fifo_fd = -1, inotify_fd = -1, dir_watch = -1;
regex_t archive_regex;
bool archive_compiled;
int lock_after;
int context_colors[17];
bool colors_on;
bool curses_on;
char cp_command[] = "cp   -iRp";
char mv_command[] = "mv   -i";
ViewContext contexts[4];


uint32_t option_word(const OptionBits &bits)
{
  uint32_t w;
  memcpy(&w, &bits, sizeof w);
  return w;
}

OptionBits option_bits(uint32_t word)
{
  OptionBits b;
  memcpy(&b, &word, sizeof b);
  return b;
}

void leave_curses()
{
  if (curses_on) {
    endwin();
    curses_on = false;
  }
}

void fatal_exit(int tag)
{
  // Saved first, since endwin may change errno before strerror reads it.
  int err = errno;
  leave_curses();
  fprintf(stderr, "%d: %s\n", tag, strerror(err));
  if (!process_flags.pick_mode && selection_file_path)
    unlink(selection_file_path);
  free_selection();
  exit(1);
}

bool temp_name(char *out, size_t size, const char *tail)
{
  int n = snprintf(out, size, "%s%s", temp_dir, tail);
  // snprintf returns the length it wanted without the NUL, so with size 64 a result of 63 fits and
  // 64 means a cut.
  return n >= 0 && size_t(n) < size;
}

int open_fifo(const char *path)
{
  // With O_NONBLOCK a FIFO that has no reader fails at once with ENXIO instead of blocking the
  // open.
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return -1;
  // Checked on the descriptor, so the answer is about the file opened even if the path is replaced
  // meanwhile.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}


LoopState loop;
void (*terminate_work)();

void remember_hovered()
{
  // In an empty directory the name remembered earlier stays.
  if (entry_count > 0)
    copy_bounded(loop.last_name, entries[cursor].name, NAME_SIZE);
}

Next loop_message(const char *text)
{
  show_message_keep_hovered(text, &loop.pending_key);
  return Next::NoChange;
}

Next reopen_filter_or(Next next)
{
  if (options.type_to_nav)
    loop.pending_key = '/';
  return next;
}

// SIGTERM and SIGHUP end zaq like a quit, from the key reads rather than the handler.
void check_terminate()
{
  if (terminate_requested) {
    leave_curses();
    if (terminate_work)
      terminate_work();
    exit(0);
  }
}

bool filter_text_set()
{
  // The first character is the filter's kind, so "/" alone holds no text and "/a" does.
  const char *f = contexts[options.cur_context].filter;
  return f[0] && f[1];
}

void clear_filter_text()
{
  char *f = contexts[options.cur_context].filter;
  if (f[1]) {
    // For "/abc", 'a' goes to index 47, the last of the 48 bytes, before the NUL at index 1 leaves
    // just "/".
    f[47] = f[1];
    f[1] = '\0';
  }
}

Next error_message()
{
  return loop_message(strerror(errno));
}

bool hovered_path(char *out)
{
  // In list mode the tree's root stands for the real directory, but only for
  // the listed links: a directory of the tree itself only holds listed paths
  // below it, and acting on its real namesake would reach unlisted files.
  const char *dir = loop.path;
  if (list_root && strcmp(loop.path, list_root) == 0 && S_ISLNK(entries[cursor].mode))
    dir = list_prefix;
  if (strlen(dir) + entries[cursor].name_len >= PATH_SIZE) {
    errno = ENAMETOOLONG;
    return false;
  }
  join_path(dir, entries[cursor].name, out);
  return true;
}

bool write_all(int fd, const void *data, size_t size)
{
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 counts as failure, as retrying it could loop forever.
    if (n <= 0)
      return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool read_rest(int fd, std::string &out)
{
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    out.append(buf, size_t(n));
  // Closed on both outcomes; after a read error, out keeps what arrived before it.
  close(fd);
  return n == 0;
}
