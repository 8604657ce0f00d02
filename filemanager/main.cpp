// zaq: terminal file manager; start-up, configuration, curses and colours, exit work.
//
// usage: zaq [OPTIONS] [PATH]
// options: a A b: c C d D e E f F: g H J K l: n o p: P: Q r R s: S t: T: u U V w x h
#include "zaq.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <term.h>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <new>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

extern const unsigned char lumo_terminfo[];
extern const size_t lumo_terminfo_size;

namespace {

constexpr const char *VERSION = "1.0";
// Scanning stops at the first operand ("+"), as the target's C library does.
constexpr const char *OPTSTRING = "+aAb:cCdDeEfF:gHJKl:noQp:P:rRs:St:T:uUVwxh";
constexpr const char *DEFAULT_FCOLORS = "c1e2272e006033f7c6d6abc4";
constexpr const char *DEFAULT_ARCHIVE = "\\.(bz|bz2|gz|tar|taz|tbz|tbz2|tgz|z|zip)$";

const char *const usage_lines[] = {
  "%s: zaq [OPTIONS] [PATH]",
  "",
  "positional args:",
  "  PATH   start dir/file [default: .]",
  "",
  "optional args:",
  " -a      auto ZAQ_FIFO",
  " -A      no dir auto-select",
  " -b key  open bookmark key (trumps -s/S)",
  " -c      cli-only ZAQ_OPENER (trumps -e)",
  " -C      8-color scheme",
  " -d      detail mode",
  " -D      dirs in context color",
  " -e      text in $VISUAL/$EDITOR/vi",
  " -E      internal edits in EDITOR",
  " -F val  fifo mode [0:preview 1:explore]",
  " -g      regex filters",
  " -H      show hidden files",
  " -J      no auto-proceed on select",
  " -K      detect key collision",
  " -l val  set scroll lines",
  " -n      type-to-nav mode",
  " -o      open files only on Enter",
  " -p file selection file [-:stdout]",
  " -P key  run plugin key",
  " -Q      no quit confirmation",
  " -r      use advcpmv patched cp, mv",
  " -R      no rollover at edges",
  " -s name load session by name",
  " -S      persistent session",
  " -t secs timeout to lock",
  " -T key  sort order [a/d/e/r/s/t/v]",
  " -u      use selection (no prompt)",
  " -U      show user and group",
  " -V      show version",
  " -w      place HW cursor on hovered",
  " -x      notis, selection sync, xterm title",
  " -h      show help",
  "",
};

struct StartOptions {
  const char *bookmark = nullptr;
  const char *pick_file = nullptr;
  const char *session = nullptr;
  const char *sort_key = nullptr;
  int plugin_key = 0;
};

// A text asked for (-h, -V) that cannot be written is a failure, not a success.
[[noreturn]] void end_after_text(FILE *stream, const char *name, int status)
{
  if (fflush(stream) != 0 || ferror(stream)) {
    int err = errno;
    fprintf(stderr, "ferror %s: %s\n", name, strerror(err));
    exit(1);
  }
  exit(status);
}

[[noreturn]] void usage(int status)
{
  for (const char *line : usage_lines) {
    fprintf(stderr, line, "usage");
    fputc('\n', stderr);
  }
  fprintf(stderr, "v%s\n", VERSION);
  end_after_text(stderr, "<stderr>", status);
}

void tag_error(int tag)
{
  fprintf(stderr, "%d: %s\n", tag, strerror(errno));
}

[[noreturn]] void fatal_step(int tag)
{
  tag_error(tag);
  exit(1);
}

[[noreturn]] void fail(const char *text)
{
  fprintf(stderr, "%s\n", text);
  exit(1);
}

// One option letter; value is null for letters taken from ZAQ_OPTS.
void apply_option(int c, const char *value, StartOptions &so)
{
  switch (c) {
  case 'a': process_flags.auto_fifo = 1; break;
  case 'A': options.auto_enter = 0; break;
  case 'b': so.bookmark = value; break;
  case 'c': options.cli_opener = 1; options.text_in_editor = 0; break;
  case 'C': process_flags.eight_colors = 1; break;
  case 'd': options.detail = 1; break;
  case 'D': process_flags.dirs_in_ctx_color = 1; break;
  case 'e': options.text_in_editor = 1; break;
  case 'E': options.edit_with_editor = 1; break;
  case 'f': break;
  case 'F': {
    long v = strtol(value, nullptr, 10);
    if (v != 0 && v != 1)
      exit(1);
    process_flags.fifo_explore = v;
    break;
  }
  case 'g': options.regex_filter = 1; filter_test = match_regex; break;
  case 'H': options.show_hidden = 1; break;
  case 'J': process_flags.no_auto_proceed = 1; break;
  case 'K': exit(check_key_table());
  case 'l': (void)strtol(value, nullptr, 10); break;
  case 'n': options.type_to_nav = 1; break;
  case 'o': options.enter_opens = 1; break;
  case 'p': process_flags.pick_mode = 1; so.pick_file = value; break;
  case 'P': so.plugin_key = value[0] && !value[1] ? (unsigned char)value[0] : 0; break;
  case 'Q': process_flags.no_quit_confirm = 1; break;
  case 'r':
    // "cp   -iRp" becomes "cpg -giRp", "mv   -i" becomes "mvg -gi".
    cp_command[2] = 'g'; cp_command[3] = ' '; cp_command[4] = '-'; cp_command[5] = 'g';
    mv_command[2] = 'g'; mv_command[3] = ' '; mv_command[4] = '-'; mv_command[5] = 'g';
    break;
  case 'R': options.rollover = 0; break;
  case 's': so.session = value; break;
  case 'S': process_flags.persistent_session = 1; break;
  case 't': lock_after = int(strtol(value, nullptr, 10)); break;
  case 'T': so.sort_key = value; break;
  case 'u': options.use_selection = 1; break;
  case 'U': process_flags.show_owner = 1; break;
  case 'V': printf("%s\n", VERSION); end_after_text(stdout, "<stdout>", 0);
  case 'w': options.hw_cursor = 1; break;
  case 'x': options.x_extras = 1; break;
  case 'h': usage(0);
  default: usage(1);
  }
}

void read_options(int argc, char **argv, StartOptions &so)
{
  const char *env = getenv("ZAQ_OPTS");
  if (env && *env) {
    for (size_t i = strlen(env); i-- > 0;) {
      int c = (unsigned char)env[i];
      const char *spec = c != ':' && c != '+' ? strchr(OPTSTRING + 1, c) : nullptr;
      if (!spec)
        usage(1);
      if (spec[1] == ':')
        continue;
      apply_option(c, nullptr, so);
    }
  }
  int c;
  while ((c = getopt(argc, argv, OPTSTRING)) != -1) {
    if (c == '?' || c == ':')
      usage(1);
    apply_option(c, optarg, so);
  }
  if (process_flags.persistent_session && !so.session)
    so.session = "@";
}

// A standard stream started closed must not lend its number to a descriptor of
// zaq's own (curses would draw into the inotify descriptor): it holds /dev/null.
bool stream_closed[3];

void hold_standard_descriptors()
{
  for (int fd = 0; fd < 3; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    stream_closed[fd] = true;
    // The lowest free number is fd itself.
    if (open("/dev/null", O_RDWR) != fd)
      exit(1);
  }
}

char *owned_home, *owned_temp;

void settle_temp_dir()
{
  const char *dir = "/tmp";
  DIR *d = opendir(dir);
  if (d) {
    closedir(d);
  } else {
    fprintf(stderr, "%s\n", strerror(errno));
    dir = getenv("TMPDIR");
    if (!dir)
      fail("set TMPDIR");
    if (*dir && *dir != '/' && !(dir = owned_temp = absolute_path(dir)))
      fail("set TMPDIR");
  }
  // A longer name would be cut into a different directory.
  if (strlen(dir) >= sizeof temp_dir)
    fail("TMPDIR too long");
  temp_len = uint8_t(copy_bounded(temp_dir, dir, sizeof temp_dir));
}

void settle_config_dir()
{
  const char *xdg = getenv("XDG_CONFIG_HOME");
  char base[PATH_SIZE];
  size_t len;
  if (xdg && *xdg) {
    if (xdg[0] == '~') {
      len = copy_bounded(base, home_dir, sizeof base) - 1;
      copy_bounded(base + len, xdg + 1, sizeof base - len);
    } else {
      char *abs = absolute_path(xdg);
      if (!abs)
        fatal_step(7940);
      copy_bounded(base, abs, sizeof base);
      free(abs);
    }
    if (!can_open_dir(base))
      fatal_step(7926);
    len = strlen(base);
    config_dir = static_cast<char *>(malloc(len + 32));
    plugins_dir = static_cast<char *>(malloc(len + 32));
    if (!config_dir || !plugins_dir)
      fatal_step(7940);
    snprintf(config_dir, len + 32, "%s/zaq", base);
  } else {
    len = strlen(home_dir) + 8;
    config_dir = static_cast<char *>(malloc(len + 32));
    plugins_dir = static_cast<char *>(malloc(len + 32));
    if (!config_dir || !plugins_dir)
      fatal_step(7940);
    snprintf(config_dir, len + 32, "%s/.config/zaq", home_dir);
  }
  size_t size = strlen(config_dir) + 32 - 4;
  for (const char *sub : {"sessions", "mounts", "plugins"}) {
    snprintf(plugins_dir, size, "%s/%s", config_dir, sub);
    if (!create_tree(plugins_dir, true))
      fatal_step(7965);
  }
}

void settle_selection_file(const StartOptions &so)
{
  if (process_flags.pick_mode) {
    if (strcmp(so.pick_file, "-") == 0)
      return;
    // Only a file made here is removed again. Whatever is already there (a
    // file, a device, a FIFO) is only checked for writing, and written at exit.
    int fd = open(so.pick_file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool made = fd >= 0;
    if (!made) {
      if (errno != EEXIST)
        fatal_step(8139);
      fd = open(so.pick_file, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // A FIFO that nobody reads yet is writable all the same.
      if (fd < 0 && errno != ENXIO)
        fatal_step(8139);
    }
    if (fd >= 0)
      close(fd);
    char *abs = realpath(so.pick_file, nullptr);
    if (!abs)
      fatal_step(8139);
    selection_file_path = abs;
    if (made)
      unlink(abs);
    return;
  }
  const char *sel = getenv("ZAQ_SEL");
  if (sel && *sel) {
    selection_file_path = absolute_path(sel);
    // What zaq runs is told the same file.
    if (selection_file_path && *sel != '/')
      setenv("ZAQ_SEL", selection_file_path, 1);
  } else {
    size_t size = strlen(config_dir) + 12;
    selection_file_path = static_cast<char *>(malloc(size));
    if (selection_file_path)
      snprintf(selection_file_path, size, "%s/.selection", config_dir);
  }
  if (!selection_file_path)
    fatal_step(7978);
}

void settle_start_path(int argc, char **argv, StartOptions &so)
{
  if (list_root)
    return;
  if (so.bookmark) {
    if (strlen(so.bookmark) != 1 || bookmark_count == 0 ||
        !lookup_key(bookmark_keys, start_path, (unsigned char)so.bookmark[0], bookmark_count, 1))
      fail("invalid key");
    so.session = nullptr;
    return;
  }
  if (optind >= argc) {
    if (!getcwd(start_path, sizeof start_path))
      copy_bounded(start_path, "/", sizeof start_path);
    return;
  }
  const char *arg = argv[optind];
  if (strlen(arg) > 7 && strncmp(arg, "file://", 7) == 0)
    arg += 7;
  char *abs = realpath(arg, nullptr);
  if (!abs)
    fatal_step(8286);
  copy_bounded(start_path, abs, sizeof start_path);
  free(abs);
  struct stat st;
  if (stat(start_path, &st) != 0)
    fatal_step(8298);
  if (!S_ISDIR(st.st_mode))
    process_flags.start_on_file = 1;
  so.session = nullptr;
}

const char *env_or(const char *name, const char *fallback)
{
  const char *v = getenv(name);
  return v && *v ? v : fallback;
}

const char *made_fifo;      // the automatic FIFO, once made
char *fifo_text;            // the absolute FIFO name, owned here

void settle_fifo()
{
  if (process_flags.auto_fifo) {
    char name[32], full[PATH_SIZE];
    snprintf(name, sizeof name, "zaq-fifo.%d", int(getpid()));
    join_path(temp_dir, name, full);
    setenv("ZAQ_FIFO", full, 1);
  }
  const char *f = getenv("ZAQ_FIFO");
  if (!f || !*f)
    return;
  fifo_text = absolute_path(f);
  if (!fifo_text)
    fatal_step(8356);
  // What zaq runs is told the same FIFO.
  if (*f != '/')
    setenv("ZAQ_FIFO", fifo_text, 1);
  fifo_path = fifo_text;
  if (mkfifo(fifo_path, 0600) == 0) {
    // Only a FIFO made here is removed at exit, never a file found there.
    if (process_flags.auto_fifo)
      made_fifo = fifo_path;
  } else {
    // Our own name must be new; a given name must be a FIFO of this user.
    if (errno != EEXIST || process_flags.auto_fifo)
      fatal_step(8356);
    struct stat st;
    if (lstat(fifo_path, &st) != 0)
      fatal_step(8356);
    if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid())
      fail("8356: not a FIFO of this user");
    if (access(fifo_path, W_OK) != 0)
      fatal_step(8356);
  }
  signal(SIGPIPE, SIG_IGN);
}

void on_interrupt(int)
{
  interrupted = 1;
}

// Leaving curses and exiting from inside the handler could run the exit
// handlers in the middle of an allocation, so the handler only records the
// request and the main loop, woken by the interrupted key read, acts on it.
void on_terminate(int)
{
  terminate_requested = 1;
}

void settle_signals()
{
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sa.sa_handler = on_interrupt;
  if (sigaction(SIGINT, &sa, nullptr) != 0)
    fatal_step(8394);
  sa.sa_handler = on_terminate;
  if (sigaction(SIGTERM, &sa, nullptr) != 0 || sigaction(SIGHUP, &sa, nullptr) != 0)
    fatal_step(8401);
  sa.sa_handler = SIG_IGN;
  if (sigaction(SIGQUIT, &sa, nullptr) != 0)
    fatal_step(8408);
}

bool write_file(const char *path, const unsigned char *data, size_t size)
{
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  bool ok = write(fd, data, size) == ssize_t(size);
  return close(fd) == 0 && ok;
}

// Asks curses whether the system knows the terminal type, without the
// screen that a failed newterm would leave behind.
bool system_has_entry(const char *term, FILE *out)
{
  int err = 0;
  if (setupterm(term, fileno(out), &err) != OK)
    return false;
  del_curterm(cur_term);
  return true;
}

// The system may lack lumo's description: hand curses the built-in copy
// through a private directory, for this one call only.
SCREEN *builtin_lumo_screen(const char *term, FILE *out)
{
  char dir[128];
  if (!temp_name(dir, sizeof dir, "/.zaq-ti.XXXXXX") || !mkdtemp(dir))
    return nullptr;
  char sub1[160], sub2[160], file1[192], file2[192];
  snprintf(sub1, sizeof sub1, "%s/l", dir);
  snprintf(sub2, sizeof sub2, "%s/6c", dir);
  snprintf(file1, sizeof file1, "%s/lumo-256color", sub1);
  snprintf(file2, sizeof file2, "%s/lumo-256color", sub2);
  SCREEN *screen = nullptr;
  if (mkdir(sub1, 0700) == 0 && mkdir(sub2, 0700) == 0 &&
      write_file(file1, lumo_terminfo, lumo_terminfo_size) &&
      write_file(file2, lumo_terminfo, lumo_terminfo_size)) {
    const char *old = getenv("TERMINFO");
    char *saved = old ? dup_string(old) : nullptr;
    setenv("TERMINFO", dir, 1);
    screen = newterm(term, out, stdin);
    if (saved) {
      setenv("TERMINFO", saved, 1);
      free(saved);
    } else {
      unsetenv("TERMINFO");
    }
  }
  unlink(file1);
  unlink(file2);
  rmdir(sub1);
  rmdir(sub2);
  rmdir(dir);
  return screen;
}

void start_curses()
{
  bool pick = process_flags.pick_mode;
  FILE *out = pick ? stderr : stdout;
  const char *term = getenv("TERM");
  SCREEN *screen = nullptr;
  // Nothing can be drawn on a stream that was closed when zaq started.
  if (stream_closed[fileno(out)])
    fail(pick ? "newterm!" : "initscr!");
  if (term && strcmp(term, "lumo-256color") == 0 && !system_has_entry(term, out))
    screen = builtin_lumo_screen(term, out);
  else
    screen = newterm(term, out, stdin);
  if (!screen)
    fail(pick ? "newterm!" : "initscr!");
  set_term(screen);
  curses_on = true;
  cbreak();
  // Flow control would swallow ^Q, which is a key of its own here.
  struct termios tio;
  if (tcgetattr(STDIN_FILENO, &tio) == 0) {
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF);
    tcsetattr(STDIN_FILENO, TCSANOW, &tio);
  }
  def_prog_mode();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  curs_set(0);
}

[[noreturn]] void colour_fail(const char *name)
{
  leave_curses();
  fail(name);
}

void settle_colours()
{
  const char *ctx_text = getenv("ZAQ_COLORS");
  if (!ctx_text && getenv("NO_COLOR"))
    return;
  start_color();
  use_default_colors();
  colors_on = true;
  if (COLORS < 256)
    process_flags.eight_colors = 1;

  if (!process_flags.eight_colors) {
    if (!parse_file_colours(env_or("ZAQ_FCOLORS", DEFAULT_FCOLORS), context_colors))
      colour_fail("ZAQ_FCOLORS");
    for (int n = 5; n <= 16; n++)
      if (context_colors[n])
        init_pair(short(n), short(context_colors[n]), -1);
  }
  int context[5];
  if (!parse_context_colours(ctx_text, process_flags.eight_colors, context, context_colors))
    colour_fail("ZAQ_COLORS");
  for (int n = 1; n <= 4; n++) {
    contexts[n - 1].colour = uint32_t(context[n]);
    init_pair(short(n), short(context[n]), -1);
  }
}

void cleanup_at_exit()
{
  if (options.x_extras && !process_flags.pick_mode) {
    fputs("\033[23;0t", stdout);
    fflush(stdout);
  }
  // The name stays ours even after a failure has cleared fifo_path.
  if (made_fifo)
    unlink(made_fifo);
  if (process_flags.pipe_made) {
    char pipe[PATH_SIZE];
    char name[32];
    snprintf(name, sizeof name, "zaq-pipe.%d", int(getpid()));
    join_path(temp_dir, name, pipe);
    unlink(pipe);
  }
  free(config_dir);
  config_dir = nullptr;
  free(plugins_dir);
  plugins_dir = nullptr;
  free(selection_file_path);
  selection_file_path = nullptr;
  free(fifo_text);
  fifo_text = nullptr;
  free(owned_home);
  owned_home = nullptr;
  free(owned_temp);
  owned_temp = nullptr;
  free(bookmark_keys);
  bookmark_keys = nullptr;
  free(plugin_keys);
  plugin_keys = nullptr;
}

char *bookmark_text, *plugin_text;

} // namespace

// The exit work of a quit: the pick output, the selection file, list mode's tree.
void exit_work()
{
  static bool done;
  if (done)
    return;
  done = true;
  if (process_flags.pick_mode) {
    if (!selection_empty()) {
      int fd = 1;
      if (selection_file_path)
        fd = open(selection_file_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd < 0 || write_selection_list(fd, nullptr) < selection_size())
        tag_error(8475);
      if (fd > 1)
        close(fd);
    }
  } else if (selection_file_path) {
    unlink(selection_file_path);
  }
  remove_list_tree();
  if (archive_compiled) {
    regfree(&archive_regex);
    archive_compiled = false;
  }
  free_selection();
  if (dir_watch >= 0)
    inotify_rm_watch(inotify_fd, dir_watch);
  dir_watch = -1;
  if (inotify_fd >= 0)
    close(inotify_fd);
  inotify_fd = -1;
  if (!process_flags.fifo_explore)
    fifo_update(0);
  if (fifo_fd >= 0)
    close(fifo_fd);
  fifo_fd = -1;
}


// The directory model's work arrays (sort keys and items) are standard containers;
// when one cannot grow, zaq ends like the model's own arrays do, with the terminal restored.
static void out_of_memory()
{
  errno = ENOMEM;
  fatal_exit(5495);
}

int main(int argc, char **argv)
{
  std::set_new_handler(out_of_memory);
  hold_standard_descriptors();
  StartOptions so;
  read_options(argc, argv, so);

  settle_temp_dir();
  atexit(cleanup_at_exit);

  if (!isatty(STDIN_FILENO)) {
    list_root = read_path_list(STDIN_FILENO, nullptr);
    if (!list_root)
      return 1;
    copy_bounded(start_path, list_root, sizeof start_path);
    // Keys come from the terminal itself, never from a pipe that may carry
    // the pick output.
    int tty = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (tty < 0) {
      fprintf(stderr, "/dev/tty: %s\n", strerror(errno));
      return 1;
    }
    dup2(tty, STDIN_FILENO);
    close(tty);
    so.session = nullptr;
  }

  home_dir = getenv("HOME");
  if (!home_dir)
    fail("set HOME");
  if (*home_dir && *home_dir != '/' && !(home_dir = owned_home = absolute_path(home_dir)))
    fail("set HOME");
  home_len = strlen(home_dir);
  settle_config_dir();
  if (!process_flags.pick_mode || so.pick_file)
    settle_selection_file(so);
  opener = env_or("ZAQ_OPENER", "xdg-open");
  if (!parse_key_list(getenv("ZAQ_BMS"), &bookmark_keys, &bookmark_count, &bookmark_text))
    fail("ZAQ_BMS");
  if (!parse_key_list(getenv("ZAQ_PLUG"), &plugin_keys, &plugin_count, &plugin_text))
    fail("ZAQ_PLUG");
  settle_start_path(argc, argv, so);

  const char *archive = getenv("ZAQ_ARCHIVE");
  if (regcomp(&archive_regex, archive ? archive : DEFAULT_ARCHIVE,
              REG_EXTENDED | REG_ICASE | REG_NOSUB) != 0)
    fail("invalid regex");
  archive_compiled = true;
  if (options.cli_opener)
    options.text_in_editor = 0;
  editor = env_or("EDITOR", "vi");
  visual_editor = env_or("VISUAL", editor);
  pager = env_or("PAGER", "less");
  shell = env_or("SHELL", "sh");
  settle_fifo();
  inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0)
    fatal_step(8368);
  const char *trash = getenv("ZAQ_TRASH");
  if (trash && *trash) {
    int t = atoi(trash);
    if (t == 1 || t == 2)
      process_flags.trash_mode = t;
  }
  settle_signals();
  record_file_limit();
  setlocale(LC_ALL, "");
  if (options.x_extras && !process_flags.pick_mode) {
    fputs("\033[22;0t", stdout);
    fflush(stdout);
  }
  start_curses();
  settle_colours();
  timeout(1000);
  set_escdelay(25);
  if (so.sort_key)
    apply_sort_key((unsigned char)so.sort_key[0]);

  terminate_work = exit_work;
  int status = main_loop(start_path, so.session, so.plugin_key);
  leave_curses();
  exit_work();
  return status & 0xff;
}
