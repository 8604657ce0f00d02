// Plugins: the plugin key (;), the forms of a plugin value, and the plugin pipe
// through which a plugin sends zaq elsewhere, shows it a list or ends a pick.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int plugin_key;

namespace {

constexpr int CTRL_M = 'M' - 64;

// Room for the whole temporary directory: a cut name would be another file.
char pipe_path[sizeof temp_dir + 32];

// The ending of a plugin run that reads the directory again.
Next reload()
{
  if (options.type_to_nav)
    loop.pending_key = '/';
  else
    loop.dir_changed = true;
  clear_filter_text();
  return Next::EnterDirectory;
}

// Waits until the plugin side has written something or closed its end, or
// the child has ended without ever opening it: never for ever.
bool wait_for_writer(int fd, pid_t child, bool &child_done, int &child_status)
{
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, 100);
    if (n > 0)
      return (p.revents & POLLIN) != 0;
    if (n < 0 && errno != EINTR)
      return false;
    if (!child_done && waitpid(child, &child_status, WNOHANG) == child)
      child_done = true;
    if (child_done) {
      // Anything written before it ended is still there to be read.
      n = poll(&p, 1, 0);
      return n > 0 && (p.revents & POLLIN);
    }
  }
}

int read_byte(int fd)
{
  unsigned char c;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n == 1)
      return c;
    if (n < 0 && errno == EINTR)
      continue;
    return -1;
  }
}

// The rest of the message, at most size - 1 bytes, terminated; false when it is
// longer (cut short, a path would name another directory) or unreadable.
bool read_rest(int fd, char *out, size_t size)
{
  size_t used = 0;
  for (;;) {
    ssize_t n = read(fd, out + used, size - used);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    used += size_t(n);
    if (used == size)
      return false;
  }
  out[used] = '\0';
  return true;
}

// One message from the pipe; true when it moved zaq to another directory.
bool apply_message(int fd)
{
  int c = read_byte(fd);
  if (c == '-') {
    drop_selection();
    c = read_byte(fd);
  }
  int context;
  if (c == '+')
    context = '+';
  else if (c >= '0' && c <= '4')
    context = c - '0';
  else
    return false;
  int op = read_byte(fd);
  if (op == 'c') {
    char target[PATH_SIZE];
    if (!read_rest(fd, target, sizeof target) || target[0] != '/')
      return false;
    size_t len = strlen(target);
    while (len > 1 && target[len - 1] == '/')
      target[--len] = '\0';
    switch_context(context, target, &loop.path, &loop.last_name, &loop.last_dir);
    loop.last_name[0] = '\0';
    return true;
  }
  if (op == 'l') {
    remove_list_tree();
    char base[PATH_SIZE];
    copy_bounded(base, loop.path, sizeof base);
    const char *root = read_path_list(fd, base);
    if (!root)
      return false;
    switch_context(context, root, &loop.path, &loop.last_name, &loop.last_dir);
    loop.last_name[0] = '\0';
    return true;
  }
  if (op == 'p') {
    drop_pick();
    process_flags.pick_mode = 0;
    process_flags.plugin_quit = 1;
  }
  return false;
}

// The executable's argument vector: its path, the hovered name (none in an
// empty listing), the directory, and in pick mode where the pick goes.
void run_executable(const char *value, const char *dir, const char *hovered)
{
  char file[PATH_SIZE];
  if (value[0] == '/')
    copy_bounded(file, value, sizeof file);
  else
    join_path(plugins_dir, value, file);
  const char *pick = nullptr;
  if (process_flags.pick_mode)
    pick = selection_file_path ? selection_file_path : "-";
  run_program(file, hovered, dir, pick, 0);
}

bool moved_by_plugin;

} // namespace

bool invoke_plugin(char *p_path, const char *value, const char *hovered_name, char *, char *)
{
  moved_by_plugin = false;
  if (!pipe_path[0]) {
    snprintf(pipe_path, sizeof pipe_path, "%s/zaq-pipe.%d", temp_dir, int(getpid()));
    setenv("ZAQ_PIPE", pipe_path, 1);
    process_flags.pipe_made = 1;
  }
  const char *command = nullptr;
  if (value[0] == '!') {
    command = value + 1;
    if (command[0] == '|' || command[0] == '&') {
      if (!command[1])
        return false;
      if (command[0] == '|')
        run_typed_command(command + 1, hovered_name, OUTPUT_TO_PAGER | WAIT_ENTER | SPLIT_WORDS);
      else
        run_typed_command(command + 1, hovered_name, DETACH | QUIET);
      return true;
    }
    if (!command[0])
      return false;
  }

  if (mkfifo(pipe_path, 0600) != 0)
    return false;
  // Open before the child starts, without waiting for a writer: a child that
  // cannot open its end must not leave zaq blocked here.
  int fd = open(pipe_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    unlink(pipe_path);
    return false;
  }
  char dir[PATH_SIZE];
  copy_bounded(dir, p_path, sizeof dir);
  char name[NAME_SIZE];
  const char *hovered = nullptr;
  if (hovered_name) {
    copy_bounded(name, hovered_name, sizeof name);
    hovered = name;
  }
  if (curses_on)
    endwin();
  pid_t child = fork();
  if (child == 0) {
    // The plugin does not inherit the write end; holding it while the plugin
    // runs keeps zaq from seeing the end of the message too early.
    int out = open(pipe_path, O_WRONLY | O_CLOEXEC);
    if (out < 0)
      _exit(1);
    if (command)
      run_typed_command(command, hovered, SPLIT_WORDS | WAIT_ENTER);
    else
      run_executable(value, dir, hovered);
    close(out);
    _exit(0);
  }
  bool child_done = false;
  int status = 0;
  if (child > 0 && wait_for_writer(fd, child, child_done, status)) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    moved_by_plugin = apply_message(fd);
  }
  close(fd);
  if (child > 0 && !child_done)
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  refresh();
  unlink(pipe_path);
  return child > 0;
}

Next act_plugin()
{
  DIR *d = opendir(plugins_dir);
  if (!d) {
    int err = errno;
    if (loop.key_pushed_back) {
      timeout(0);
      getch();
      timeout(1000);
      loop.key_pushed_back = false;
    }
    return loop_message(strerror(err));
  }
  closedir(d);

  int key;
  if (plugin_key) {
    key = plugin_key;
    plugin_key = 0;
  } else if (loop.key_pushed_back) {
    // Alt+key: the key after Esc waits in the input queue.
    timeout(0);
    key = getch();
    timeout(1000);
    loop.key_pushed_back = false;
  } else {
    char prompt[8 + 256] = "keys: ";
    size_t n = strlen(prompt);
    for (int i = 0; i < plugin_count && plugin_keys[i].key && n + 1 < sizeof prompt; i++)
      prompt[n++] = char(plugin_keys[i].key);
    prompt[n] = '\0';
    show_message(prompt);
    key = ask_key(nullptr);
  }

  if (key == CTRL_M || key == KEY_ENTER) {
    bool was_set = process_flags.in_plugin_dir;
    process_flags.in_plugin_dir = !was_set;
    if (was_set) {
      if (plugin_return_dir[0] && strcmp(loop.path, plugins_dir) == 0) {
        copy_bounded(loop.path, plugin_return_dir, PATH_SIZE);
        copy_bounded(loop.last_name, plugin_return_name, NAME_SIZE);
        plugin_return_dir[0] = '\0';
        plugin_return_name[0] = '\0';
        return reopen_filter_or(Next::EnterDirectory);
      }
      process_flags.in_plugin_dir = 1;
      return Next::NoChange;
    }
    copy_bounded(plugin_return_dir, loop.path, PATH_SIZE);
    copy_bounded(loop.path, plugins_dir, PATH_SIZE);
    if (entry_count > 0)
      copy_bounded(plugin_return_name, entries[cursor].name, NAME_SIZE);
    process_flags.plugin_ctx = options.cur_context;
    loop.last_name[0] = '\0';
    return reload();
  }

  rewrite_list_prefix();
  const char *value = plugin_count ? lookup_key(plugin_keys, nullptr, key, plugin_count, 2) : nullptr;
  if (!value)
    return loop_message("invalid key");
  bool again = true;
  if (value[0] == '-' && value[1]) {
    value++;
    again = false;
  }
  const char *hovered = entry_count > 0 ? entries[cursor].name : nullptr;
  bool ran = invoke_plugin(loop.path, value, hovered, loop.last_name, loop.last_dir);
  if (process_flags.plugin_quit)
    return Next::Quit;
  if (!ran)
    return loop_message("failed!");
  // A message that moved zaq needs the new directory read, reload or not.
  if (moved_by_plugin) {
    loop.dir_changed = true;
    clear_filter_text();
    return reopen_filter_or(Next::EnterDirectory);
  }
  remember_hovered();
  return again ? reload() : filter_or_status_line();
}
