// The program runner: every program zaq starts goes through run_program or capture_output.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <initializer_list>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts other programs with fork and execvp and waits for them. run_program lends them the
// terminal, leaving curses before and refreshing after, while capture_output collects what they
// print through a pipe into path_buffer, a file or the pager. Both get their arguments from
// build_argv, and both reset signals and the file limit in the child. make_temp_file leaves its
// result in the shared temp_file_name, which capture_output later hands to the pager.
// record_file_limit has to run before the limit is raised, since children get back the value it
// saved.
char temp_file_name[128];
char *last_command;

namespace {

struct rlimit start_files;
bool start_files_known;

// Children must start as if zaq were not there: an ignored SIGPIPE and a
// raised limit of open files would both survive exec.
void reset_child()
{
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGWINCH, SIGPIPE})
    signal(sig, SIG_DFL);
  if (start_files_known) {
    // The present limits are read first so that only the soft limit changes; the hard limit is
    // passed back as it stands.
    struct rlimit now;
    if (getrlimit(RLIMIT_NOFILE, &now) == 0) {
      now.rlim_cur = start_files.rlim_cur;
      setrlimit(RLIMIT_NOFILE, &now);
    }
  }
}

// The argument vector of a run: the command's words (or the command as one
// word), then the arguments up to the first null. False when it cannot be split.
bool build_argv(const char *file, bool split, const char *const *args, int nargs, char *words[],
                char **copy)
{
  int n = 1;
  *copy = nullptr;
  if (split) {
    *copy = split_command(file, words, &n);
    if (!*copy)
      return false;
  } else {
    words[0] = const_cast<char *>(file);
  }
  // The words point into *copy, which the caller frees after the run. The caller's array needs
  // room for MAX_WORDS words, nargs arguments and the closing null.
  for (int i = 0; i < nargs && args[i]; i++)
    words[n++] = const_cast<char *>(args[i]);
  words[n] = nullptr;
  return true;
}

pid_t wait_for(pid_t pid, int *status)
{
  pid_t r;
  while ((r = waitpid(pid, status, 0)) < 0 && errno == EINTR)
    ;
  return r;
}

// The pause goes to the terminal zaq draws on: in pick mode standard output
// may be the caller's pipe.
void wait_for_enter()
{
  static const char text[] = "\n'Enter' to continue";
  int out = process_flags.pick_mode ? STDERR_FILENO : STDOUT_FILENO;
  ssize_t ignored = write(out, text, sizeof text - 1);
  (void)ignored;
  char c;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    // End of input or a read error also ends the pause, so a closed standard input cannot loop
    // forever.
    if (n <= 0 || c == '\n' || c == '\r')
      break;
  }
}

// If the file cannot be opened, fd keeps what it had. When open returns fd itself there is nothing
// to copy, and closing it would undo the redirection.
void open_on(int fd, const char *path, int mode)
{
  int f = open(path, mode);
  if (f >= 0 && f != fd) {
    dup2(f, fd);
    close(f);
  }
}

} // namespace

void record_file_limit()
{
  start_files_known = getrlimit(RLIMIT_NOFILE, &start_files) == 0;
}

// Cuts a copy of the command at blanks, with no regard for quotes. "ls  -l" gives "ls" and " -l",
// and a trailing blank adds no word. Returns null with *count at -1 when memory runs out, or above
// MAX_WORDS when there are too many words; otherwise the caller frees the copy.
char *split_command(const char *command, char **words, int *count)
{
  char *copy = strdup(command);
  if (!copy) {
    *count = -1;
    return nullptr;
  }
  int n = 0;
  words[n++] = copy;
  for (char *p = copy; *p; p++) {
    if (*p != ' ' && *p != '\t')
      continue;
    *p = '\0';
    if (!p[1])
      break;
    // The next character begins the next word unseen, so a second blank is its first character.
    if (n < MAX_WORDS)
      words[n] = p + 1;
    n++;
    p++;
  }
  *count = n;
  if (n > MAX_WORDS) {
    free(copy);
    return nullptr;
  }
  return copy;
}

// Returns the exit code, or the raw wait status if a signal ended the program. It returns -1 when
// the command cannot be split, and 0xffff for an empty command, a failed fork or a detached run,
// whose outcome is not known.
int run_program(const char *file, const char *first, const char *second, const char *third,
                unsigned flags)
{
  if (!file || !*file)
    return 0xffff;
  // build_argv stops at the first null argument, so a missing first one is closed up or the others
  // would be lost.
  if (!first && second) {
    first = second;
    second = third;
    third = nullptr;
  }
  // With the pick on standard output, nothing a program shows may reach the caller's pipe.
  if ((flags & SUSPEND_UI) && process_flags.pick_mode)
    flags |= STDOUT_TO_TTY;
  const char *args[3] = {first, second, third};
  char *words[MAX_WORDS + 4];
  char *copy;
  if (!build_argv(file, flags & SPLIT_WORDS, args, 3, words, &copy))
    return -1;

  bool ui = (flags & SUSPEND_UI) && curses_on;
  if (ui)
    endwin();
  int result = 0xffff;
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
  } else if (pid == 0) {
    // The middle child exits at once, so the wait below returns quickly and the grandchild is left
    // to the system to reap. setsid then takes it away from this terminal's session.
    if (flags & DETACH) {
      pid_t grandchild = fork();
      if (grandchild < 0) {
        perror("fork");
        _exit(1);
      }
      if (grandchild > 0)
        _exit(0);
      reset_child();
      setsid();
    } else {
      reset_child();
    }
    if (flags & QUIET) {
      open_on(STDOUT_FILENO, "/dev/null", O_WRONLY);
      open_on(STDERR_FILENO, "/dev/null", O_WRONLY);
      if (flags & QUIET_STDIN)
        open_on(STDIN_FILENO, "/dev/null", O_RDONLY);
    } else if ((flags & STDOUT_TO_TTY) && !isatty(STDOUT_FILENO)) {
      char tty[L_ctermid];
      open_on(STDOUT_FILENO, ctermid(tty), O_WRONLY);
    }
    execvp(words[0], words);
    // _exit skips the exit handlers and stdio buffers copied from the parent. A program that
    // cannot be executed therefore reports 1.
    _exit(1);
  } else {
    // These are set after the fork, so the child does not inherit them. While waiting, the parent
    // ignores hangups and window changes and lets ^Z stop it; all three handlers are put back
    // afterwards.
    struct sigaction ignore {}, deflt {}, old_hup, old_tstp, old_winch;
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&deflt.sa_mask);
    deflt.sa_handler = SIG_DFL;
    sigaction(SIGHUP, &ignore, &old_hup);
    sigaction(SIGTSTP, &deflt, &old_tstp);
    sigaction(SIGWINCH, &ignore, &old_winch);
    int status = 0;
    if (wait_for(pid, &status) == pid && !(flags & DETACH))
      result = WIFEXITED(status) ? WEXITSTATUS(status) : status;
    sigaction(SIGHUP, &old_hup, nullptr);
    sigaction(SIGTSTP, &old_tstp, nullptr);
    sigaction(SIGWINCH, &old_winch, nullptr);
  }
  // The pause comes before refresh, while the program's output is still on the screen.
  if ((flags & WAIT_ENTER) || ((flags & WAIT_ON_ERROR) && result != 0))
    wait_for_enter();
  if (ui)
    refresh();
  free(copy);
  return result;
}

int make_temp_file()
{
  if (!temp_name(temp_file_name, sizeof temp_file_name, "/.zaqXXXXXX")) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return mkostemp(temp_file_name, O_CLOEXEC);
}

// With fd below 0 the output goes to path_buffer, or with page to a temporary file that is shown
// and removed. With a given fd it is written there, and page then shows temp_file_name, so that
// file must come from the latest make_temp_file; fd and file stay with the caller. Returns 0 when
// nothing was captured.
int capture_output(const char *command, const char *first, const char *second, int fd, bool split,
                   bool page)
{
  const char *args[2] = {first, second};
  char *words[MAX_WORDS + 3];
  char *copy;
  if (!build_argv(command, split, args, 2, words, &copy))
    return 0;
  bool own_file = fd < 0 && page;
  if (own_file) {
    fd = make_temp_file();
    if (fd < 0) {
      free(copy);
      return 0;
    }
  }
  int ends[2];
  // The parent reads only after the child has ended, so a child blocked on a full pipe would leave
  // both waiting forever. Hence the non-blocking pipe.
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
    fatal_exit(4355);
  pid_t pid = fork();
  if (pid == 0) {
    // Descriptors made by dup2 do not carry close-on-exec, so these two survive execvp while the
    // pipe's own ends are closed.
    dup2(ends[1], STDOUT_FILENO);
    dup2(ends[1], STDERR_FILENO);
    reset_child();
    execvp(words[0], words);
    _exit(1);
  }
  if (pid > 0) {
    int status;
    wait_for(pid, &status);
  }
  close(ends[1]);
  // The child was never blocked: what did not fit in the pipe is lost.
  int result = 0;
  if (fd < 0) {
    ssize_t n = read(ends[0], path_buffer, sizeof path_buffer - 1);
    path_buffer[n > 0 ? n : 0] = '\0';
    result = n > 0;
  } else {
    char chunk[sizeof path_buffer - 1];
    for (;;) {
      ssize_t n = read(ends[0], chunk, sizeof chunk);
      if (n <= 0)
        break;
      result = 1;
      if (write(fd, chunk, size_t(n)) != n)
        break;
    }
  }
  close(ends[0]);
  free(copy);
  if (own_file) {
    close(fd);
    run_program(pager, temp_file_name, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI | STDOUT_TO_TTY);
    unlink(temp_file_name);
    return 1;
  }
  if (fd >= 0 && page) {
    run_program(pager, temp_file_name, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI | STDOUT_TO_TTY);
    return 1;
  }
  return result;
}

int run_typed_command(const char *command, const char *name, unsigned flags)
{
  size_t len = copy_bounded(path_buffer, command, PATH_SIZE) - 1;
  const char *arg = nullptr;
  // A trailing '*' drops the pause, and a trailing " $zaq" is replaced by name as an argument of
  // its own, so blanks in the name do not split it. "vim $zaq*" goes from 9 characters to 8 and
  // then to 3, leaving "vim".
  if (len >= 2) {
    if (path_buffer[len - 1] == '*') {
      path_buffer[--len] = '\0';
      flags &= ~WAIT_ENTER;
    }
    if (len > 4 && ends_with(path_buffer, " $zaq")) {
      len -= 5;
      path_buffer[len] = '\0';
      arg = name;
    }
  }
  // The command is copied by the runner before path_buffer can be reused.
  char command_copy[PATH_SIZE];
  copy_bounded(command_copy, path_buffer, sizeof command_copy);
  if (flags & OUTPUT_TO_PAGER)
    capture_output(command_copy, arg, nullptr, -1, true, true);
  else
    run_program(command_copy, arg, nullptr, nullptr, flags & 0xff);
  return 1;
}

void lock_screen()
{
  const char *locker = getenv("ZAQ_LOCKER");
  run_program(locker && *locker ? locker : "vlock", nullptr, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
}

// Returns false when there is no executable regular file to start; true says only that it was run,
// not that it succeeded. stat follows links, so a link to a script is accepted.
bool run_plugin_file(const char *name, unsigned flags)
{
  char file[PATH_SIZE];
  if (name[0] == '/')
    copy_bounded(file, name, sizeof file);
  else
    join_path(plugins_dir, name, file);
  struct stat st;
  if (stat(file, &st) != 0 || !S_ISREG(st.st_mode) || access(file, X_OK) != 0)
    return false;
  // A path is one word: the configuration directory may hold blanks.
  run_program(file, nullptr, nullptr, nullptr, flags & ~SPLIT_WORDS);
  return true;
}

Next act_prompt()
{
  rewrite_list_prefix();
  setenv("zaq", entry_count > 0 ? entries[cursor].name : "", 1);
  bool ran = false;
  for (;;) {
    const char *answer = edit_line(nullptr, ">>> ");
    if (!*answer)
      break;
    char *copy = dup_string(answer);
    if (!copy)
      fatal_exit(3409);
    free(last_command);
    last_command = copy;
    // SPLIT_WORDS applies to the shell setting alone; the typed line stays one argument after -c,
    // and the shell parses it.
    run_program(shell, "-c", last_command, nullptr, SPLIT_WORDS | SUSPEND_UI | WAIT_ENTER);
    ran = true;
  }
  // Once a command has run it may have changed the files, so the directory is entered again; an
  // empty first answer leaves the list alone.
  Next next = reopen_filter_or(ran ? Next::EnterDirectory : Next::NoChange);
  remember_hovered();
  return next;
}
