// Archive and mount actions: pack the hovered entry or the selection, list,
// extract and mount archives, mount remotes, unmount. Every name reaches the
// programs as an argument of its own.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Each action collects names from the prompt, the hovered entry or the selection file and passes
// them to an outside program through run_program or capture_output. Programs are looked up with
// installed() at the moment of use, so the choice of tool follows what the machine has. The
// returned Next tells the caller how much of the screen to renew, and the shared loop record
// carries the path and the name to return to. Actions that end in a new directory or mount point
// finish through open_in_next_context, which moves loop to another context where one is free.
extern char **environ;

namespace {

// A writable array, because act_unmount shortens it in place: "fusermount" is ten letters, so
// index 10 is the "3".
char unmounter[] = "fusermount3";

Next status_line_only()
{
  draw_status_line(loop.path);
  refresh();
  return Next::NoChange;
}

// Decided by the exit status of which. Nothing is cached, so each call starts a process.
bool installed(const char *program)
{
  return run_program("which", program, nullptr, nullptr, QUIET | SUSPEND_UI) == 0;
}

// A relative name that begins with "-" would be read as an option.
std::string as_operand(const char *name)
{
  // "-x.txt" becomes "./-x.txt", which is the same file. An absolute path passes unchanged.
  return name[0] == '-' ? std::string("./") + name : std::string(name);
}

// A null name gives the mounts directory itself. The buffer must hold PATH_SIZE bytes, and on
// false it may contain a cut path that must not be used.
bool mounts_path(const char *name, char *out)
{
  int n = snprintf(out, PATH_SIZE, "%s/mounts%s%s", config_dir, name ? "/" : "", name ? name : "");
  return n > 0 && n < int(PATH_SIZE);
}

// The new directory opens in the next free context.
Next open_in_next_context(const char *dir)
{
  // The filter is cleared on both sides of the switch, since switch_context may make another
  // context current. It also repoints loop.path, loop.last_name and loop.last_dir at that
  // context's buffers. With all four contexts active, the current one is reused.
  clear_filter_text();
  switch_context('+', dir, &loop.path, &loop.last_name, &loop.last_dir);
  loop.dir_changed = true;
  clear_filter_text();
  return Next::EnterDirectory;
}

// The longest command line xargs may build here: the argument space less the
// environment and the headroom it keeps.
long command_room()
{
  long room = sysconf(_SC_ARG_MAX);
  // sysconf gives -1 when the limit is indeterminate.
  if (room <= 0)
    room = 131072;
  // Each variable costs its text, a NUL and a pointer: "A=b" takes 3 + 1 + 8 = 12 bytes with
  // 8-byte pointers.
  for (char **e = environ; *e; e++)
    room -= long(strlen(*e) + 1 + sizeof(char *));
  room -= 2048 + 4096;
  // A very large environment could drive the room to zero or below, which xargs would not accept
  // as a size.
  return room > 4096 ? room : 4096;
}

// The first tool found wins, and the option is written in that tool's own syntax. The file name
// matters only when neither atool nor bsdtar is present.
const char *list_tool(const char *file, bool extract, const char **option)
{
  if (installed("atool")) {
    *option = extract ? "-x" : "-l";
    return "atool";
  }
  if (installed("bsdtar")) {
    *option = extract ? "-xvf" : "-tvf";
    return "bsdtar";
  }
  if (ends_with(file, ".zip")) {
    *option = extract ? "-" : "-v";
    return "unzip";
  }
  *option = extract ? "-xvf" : "-tvf";
  return "tar";
}

} // namespace

Next act_archive()
{
  rewrite_list_prefix();
  int which = ask_current_or_selection();
  // An empty directory has no entry under the cursor, so entries[cursor] must not be touched for
  // 'c'.
  if (!which || (which == 'c' && entry_count == 0))
    return status_line_only();
  std::vector<std::string> members;
  char answer[NAME_SIZE];
  if (which == 's') {
    if (!selection_file_path)
      return loop_message("open failed");
    int fd = open(selection_file_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || access(selection_file_path, R_OK | W_OK) != 0) {
      // close may change errno, so the cause is kept first. A missing selection file just means
      // that nothing is selected.
      int err = errno;
      if (fd >= 0)
        close(fd);
      if (err == ENOENT)
        return loop_message("0 selected");
      errno = err;
      return error_message();
    }
    std::string data;
    read_rest(fd, data);
    // Paths below the shown directory are stored relative to it.
    std::string prefix = loop.path;
    // The root already ends in a slash; a second one would match no path.
    if (prefix != "/")
      prefix += '/';
    size_t start = 0;
    while (start < data.size()) {
      // The last path may lack its NUL; it then runs to the end of the data.
      size_t end = data.find('\0', start);
      if (end == std::string::npos)
        end = data.size();
      std::string p = data.substr(start, end - start);
      start = end + 1;
      if (p.empty())
        continue;
      // The slash in the prefix keeps siblings apart: in /home/a, "/home/a/x/y" becomes "x/y"
      // while "/home/ab/z" stays absolute. The size test ensures that something remains after the
      // cut.
      if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0)
        p = as_operand(p.c_str() + prefix.size());
      members.push_back(p);
    }
    if (members.empty())
      return loop_message("0 selected");
    copy_bounded(answer, edit_line(nullptr, "archive [path/]name: "), sizeof answer);
  } else {
    copy_bounded(answer, edit_line(entries[cursor].name, "archive [path/]name: "), sizeof answer);
    // An unedited name would make the entry its own archive.
    if (strcmp(answer, entries[cursor].name) == 0)
      return Next::NoChange;
    members.push_back(as_operand(entries[cursor].name));
  }
  if (!answer[0])
    return Next::Redraw;
  char archive[PATH_SIZE];
  // The slash and the final NUL must fit too, so the sum has to stay below PATH_SIZE before
  // join_path writes.
  if (strlen(loop.path) + 1 + strlen(answer) >= PATH_SIZE)
    return loop_message(strerror(ENAMETOOLONG));
  join_path(loop.path, answer, archive);
  struct stat st;
  if (stat(archive, &st) == 0) {
    int key = ask_key("overwrite?");
    if (key != 'y' && key != 'Y')
      return status_line_only();
  }
  // bsdtar and tar take the compression from the archive's suffix through -a. A .zip name goes to
  // zip when only the plain tools are left.
  const char *archiver = installed("atool")           ? "atool -a"
                         : installed("bsdtar")        ? "bsdtar -acvf"
                         : ends_with(answer, ".zip")  ? "zip -r"
                                                      : "tar -acvf";
  // The longest choice, "bsdtar -acvf", needs 13 bytes with its NUL.
  char command[16];
  copy_bounded(command, archiver, sizeof command);
  std::string name = as_operand(answer);
  int status;
  if (which == 'c') {
    status = run_program(command, name.c_str(), members[0].c_str(), nullptr,
                         SPLIT_WORDS | SUSPEND_UI | WAIT_ENTER);
  } else {
    // One archiver run gets every name: the archive's name and the members
    // come from a NUL-separated list, and a list too long for one command fails.
    int fd = make_temp_file();
    if (fd < 0)
      return error_message();
    // The name is kept apart from the shared buffer, so the later unlink still removes this file
    // if the buffer changes meanwhile.
    char list[sizeof temp_file_name];
    copy_bounded(list, temp_file_name, sizeof list);
    // The archive comes first, as the archivers expect it ahead of the members.
    std::string data = name;
    data += '\0';
    for (const std::string &m : members) {
      data += m;
      data += '\0';
    }
    bool ok = write_all(fd, data.data(), data.size());
    // close stands on the left so that it runs even after a failed write; it can also report a
    // late write error.
    ok = close(fd) == 0 && ok;
    if (!ok) {
      unlink(list);
      return loop_message("failed!");
    }
    char line[256];
    // Three members make four names, and -n 5 lies above that, so the count never splits the list.
    // With -x, exceeding -s is an error instead of a second run, which would take a member for the
    // archive's name.
    snprintf(line, sizeof line, "xargs -0 -r -x -n %zu -s %ld %s < \"$1\"", members.size() + 2,
             command_room(), command);
    // The words after the script become $0 and $1, so the list's path is never parsed as shell
    // text.
    status = run_program("sh -c", line, "sh", list, SPLIT_WORDS | SUSPEND_UI | WAIT_ENTER);
    unlink(list);
  }
  if (status != 0 || stat(archive, &st) != 0)
    return loop_message("failed!");
  copy_bounded(loop.last_name, answer, NAME_SIZE);
  clear_filter_text();
  // Reached only on success: a failed run keeps the selection for another try.
  clear_selection();
  return Next::EnterDirectory;
}

Next archive_list(const char *file)
{
  const char *option;
  const char *tool = list_tool(file, false, &option);
  capture_output(tool, option, file, -1, true, true);
  return status_line_only();
}

Next archive_extract(const char *file)
{
  bool atool = installed("atool");
  char answer[NAME_SIZE];
  copy_bounded(answer, edit_line(atool ? "." : base_name(file), "[path/]name: "), sizeof answer);
  if (!answer[0])
    return loop_message("cancelled");
  char target[PATH_SIZE] = "";
  bool made = strcmp(answer, ".") != 0;
  if (made) {
    // The tool unpacks into the working directory, so the target is created and entered first. The
    // archive's path must therefore still resolve from there.
    if (!create_tree(answer, true) || chdir(answer) != 0)
      return error_message();
    // The absolute form stays valid after the return to the shown directory, even if the answer
    // was relative.
    if (!getcwd(target, sizeof target)) {
      // The return below may overwrite errno, and getcwd's error is the one to report.
      int err = errno;
      if (chdir(loop.path) != 0) {
      }
      errno = err;
      return error_message();
    }
  }
  const char *option;
  const char *tool = list_tool(file, true, &option);
  run_program(tool, option, file, nullptr, SPLIT_WORDS | SUSPEND_UI);
  if (made) {
    if (chdir(loop.path) != 0)
      return error_message();
    return open_in_next_context(target);
  }
  copy_bounded(loop.last_name, base_name(file), NAME_SIZE);
  clear_filter_text();
  return Next::EnterDirectory;
}

Next archive_mount(const char *file)
{
  if (!installed("archivemount"))
    return loop_message("install archivemount");
  char name[NAME_SIZE];
  copy_bounded(name, base_name(file), sizeof name);
  // Only the last suffix goes: "a.tar.gz" mounts as "a.tar". A name whose only dot comes first,
  // such as ".zip", is kept whole, since cutting it would leave nothing.
  char *dot = strrchr(name, '.');
  if (dot && dot != name)
    *dot = '\0';
  char point[PATH_SIZE];
  if (!mounts_path(name, point))
    return loop_message(strerror(ENAMETOOLONG));
  if (!create_tree(point, true))
    return error_message();
  // Only the base name is passed, so the working directory must be the one that holds the archive.
  std::string archive = as_operand(base_name(file));
  if (run_program("archivemount", archive.c_str(), point, nullptr, SUSPEND_UI) != 0)
    return loop_message("failed!");
  return open_in_next_context(point);
}

Next act_remote_mount()
{
  bool rclone = installed("rclone"), sshfs = installed("sshfs");
  if (!rclone && !sshfs)
    return loop_message("install sshfs/rclone");
  bool use_rclone = rclone;
  if (rclone && sshfs) {
    int key = ask_key("'s'shfs / 'r'clone?");
    if (key != 's' && key != 'r')
      return loop_message("invalid key");
    use_rclone = key == 'r';
  }
  // The variable replaces the whole command, options included; an empty value counts as unset.
  const char *env = getenv(use_rclone ? "ZAQ_RCLONE" : "ZAQ_SSHFS");
  const char *mounter = env && *env ? env : use_rclone ? "rclone mount" : "sshfs";
  // rclone mount stays in the foreground while the mount lives, so it has to be detached; sshfs
  // goes to the background by itself.
  unsigned flags = use_rclone ? SPLIT_WORDS | DETACH | QUIET | SUSPEND_UI : SPLIT_WORDS | SUSPEND_UI;
  // The copy stops at NAME_SIZE bytes, which leaves room for the colon appended below.
  char answer[NAME_SIZE + 2];
  copy_bounded(answer, edit_line(nullptr, "host[:dir] > "), NAME_SIZE);
  if (!answer[0])
    return loop_message("cancelled");
  // The mount point is one name in the mounts directory, never the directory itself or beyond it.
  char name[NAME_SIZE];
  copy_bounded(name, answer, sizeof name);
  // "host:dir" is mounted at "host", while answer keeps the directory for the mounter.
  char *colon = strchr(name, ':');
  if (colon)
    *colon = '\0';
  if (!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strchr(name, '/') ||
      name[0] == '-')
    return loop_message("cancelled");
  if (!strchr(answer, ':'))
    strcat(answer, ":");
  char point[PATH_SIZE];
  if (!mounts_path(name, point))
    return loop_message(strerror(ENAMETOOLONG));
  if (!create_tree(point, true))
    return error_message();
  int status = run_program(mounter, answer, point, nullptr, flags);
  // A detached program's status cannot tell whether the mount worked. The 1.4 second pause gives
  // it time to appear before the directory is opened.
  if (use_rclone) {
    show_message("refresh if slow");
    refresh();
    struct timespec pause = {1, 400 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  } else if (status != 0) {
    return loop_message("failed!");
  }
  return open_in_next_context(point);
}

Next act_unmount()
{
  loop.pending_key = 0;
  // Once the digit is cut off the first test fails, so the lookup is not repeated.
  if (unmounter[10] && !installed(unmounter))
    unmounter[10] = '\0';   // fusermount3 is missing: fusermount for the rest of the run
  char mounts[PATH_SIZE], target[PATH_SIZE];
  if (!mounts_path(nullptr, mounts))
    return loop_message(strerror(ENAMETOOLONG));
  bool ask = true;
  if (entry_count > 0 && strcmp(loop.path, mounts) == 0) {
    join_path(loop.path, entries[cursor].name, target);
    struct stat self, parent;
    // A directory on another device than its parent is a mount point, so the hovered entry can be
    // taken without asking.
    bool self_ok = lstat(target, &self) == 0, parent_ok = lstat(loop.path, &parent) == 0;
    if (!self_ok && !parent_ok) {
      loop.pending_key = '$';
      return Next::NoChange;
    }
    if (self_ok && S_ISDIR(self.st_mode) && (!parent_ok || parent.st_dev != self.st_dev))
      ask = false;
  }
  if (ask) {
    char answer[NAME_SIZE];
    copy_bounded(answer, edit_line(nullptr, "remote name (- for hovered): "), sizeof answer);
    if (!answer[0])
      return status_line_only();
    if (strcmp(answer, "-") == 0) {
      if (entry_count == 0)
        return status_line_only();
      join_path(loop.path, entries[cursor].name, target);
    } else if (!mounts_path(answer, target)) {
      return loop_message(strerror(ENAMETOOLONG));
    }
  }
  // Checks that the target is a directory that can be opened. It is closed before the unmount
  // because an open descriptor would keep the mount busy.
  DIR *d = opendir(target);
  if (!d)
    return error_message();
  closedir(d);
  int status = run_program(unmounter, "-qu", target, nullptr, SUSPEND_UI);
  if (status != 0) {
    int key = ask_key("unmount failed! try lazy?");
    if (key != 'y' && key != 'Y')
      return status_line_only();
    // The z asks for a lazy unmount: the mount leaves the tree now and is released when its last
    // user ends.
    if (run_program(unmounter, "-quz", target, nullptr, SUSPEND_UI) != 0)
      return loop_message("failed!");
  }
  // rmdir removes only an empty directory, so files under a name that was no mount point survive.
  if (rmdir(target) != 0)
    return error_message();
  if (entry_count > 0)
    neighbour_name(loop.last_name);
  return Next::EnterDirectory;
}
