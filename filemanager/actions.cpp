// Selection and file-operation actions of the main loop.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Carries out the user's selection, copy, move, delete, create and rename commands, and tells the
// main loop through a Next value whether to leave the screen, redraw it or read the directory
// again. A selection lives in three places that have to agree: flags on the entries, the
// NUL-separated list in memory with its count, and the selection file that the shell lines read.
// Operations on the selection pass through common_start, a command run by run_line, and
// common_end, which clears the selection. Actions that change the directory leave a name in
// loop.last_name before they ask for EnterDirectory.
Next act_select_toggle()
{
  if (entry_count == 0)
    return Next::NoChange;
  begin_selection();
  // Drops a half-made range, so the next range key marks a new start instead of closing the old
  // one.
  process_flags.range_pending = 0;
  DirEntry &e = entries[cursor];
  // A path that does not fit would be cut into the path of another entry.
  if (strlen(loop.path) + e.name_len >= PATH_SIZE)
    return loop_message(strerror(ENAMETOOLONG));
  // The flip below takes the entry's flag as the truth, so the flag has to be settled against the
  // list first.
  mark_selected_lazily(&e, loop.path);
  size_t length = join_path(loop.path, e.name, scan_buffer);
  e.flags ^= ENTRY_SELECTED;
  e.flags |= ENTRY_SEL_CHECKED;
  if (e.flags & ENTRY_SELECTED) {
    selection.count++;
    append_selection(scan_buffer, length);
    rewrite_selection_file();
  } else {
    selection.count--;
    remove_from_selection(length);
  }
  selection_sync();
  // On the last entry the cursor stays put: with 5 entries and the cursor at 4 there is no entry 5
  // to move to.
  if (!process_flags.no_auto_proceed && !process_flags.pick_mode && cursor != entry_count - 1) {
    place_cursor(cursor + 1, 0);
    process_flags.cursor_moved = 1;
  }
  return Next::Redraw;
}

Next act_edit_selection()
{
  int result = edit_selection_list();
  // Above zero the list was edited, zero means there was nothing to edit, and below zero is a
  // failure.
  if (result > 0) {
    selection_sync();
    if (options.type_to_nav) {
      loop.pending_key = '/';
    } else {
      draw_status_line(loop.path);
      refresh();
    }
    return Next::NoChange;
  }
  return loop_message(result == 0 ? "0 selected" : "failed!");
}

namespace {

// Where a copy or move of a single path will land, set by common_start and read by common_end.
// Empty means there is no such path, and the hovered entry is remembered instead.
char new_path[PATH_SIZE];
int range_start;
// range_start is an index into entries and means nothing in another directory, so the directory's
// inode is kept beside it and compared when the range is closed.
ino_t range_dir_inode;

// Runs one fixed shell line; the single value it needs is "$1", never part of the line.
int run_line(const char *line, const char *value, unsigned flags)
{
  // The program and its option come as one string, which is why SPLIT_WORDS is added. The second
  // "sh" fills $0, so that value lands in $1.
  return run_program("sh -c", line, "sh", value, SPLIT_WORDS | flags);
}

const char *trash_program()
{
  // Mode 0 would also give "trash-put", so callers test trash_mode first. "gio trash" is two words
  // and has to be split, by SPLIT_WORDS or by the shell.
  return process_flags.trash_mode == 2 ? "gio trash" : "trash-put";
}

// The paths in the selection file, which is what the command lines read.
std::vector<std::string> file_paths(bool *readable)
{
  std::vector<std::string> paths;
  *readable = false;
  if (!selection_file_path)
    return paths;
  int fd = open(selection_file_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return paths;
  std::string data;
  *readable = read_rest(fd, data);
  size_t start = 0;
  // Empty pieces are skipped and a last path without its NUL still counts: "/a", two NULs and then
  // "/b" give "/a" and "/b".
  while (start < data.size()) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos)
      end = data.size();
    if (end > start)
      paths.emplace_back(data, start, end - start);
    start = end + 1;
  }
  return paths;
}

// Copy, move, copy-as and delete of the selection start alike; false with
// the message shown when there is nothing to act on.
bool common_start(bool for_copy, Next *next)
{
  new_path[0] = '\0';
  rewrite_list_prefix();
  if (!selection_file_path) {
    *next = loop_message("open failed");
    return false;
  }
  bool readable;
  std::vector<std::string> paths = file_paths(&readable);
  if (paths.empty()) {
    // A file that exists but could not be read is an error, while a missing one just means that
    // nothing is selected.
    if (access(selection_file_path, F_OK) == 0 && !readable)
      *next = error_message();
    else
      *next = loop_message("0 selected");
    return false;
  }
  if (access(selection_file_path, R_OK | W_OK) != 0) {
    *next = error_message();
    return false;
  }
  // With several paths there is no single result to point at. For "/tmp/a.txt" copied into "/srv"
  // this gives "/srv/a.txt"; a path too long to fit leaves new_path empty.
  if (for_copy && paths.size() == 1) {
    const char *last = base_name(paths[0].c_str());
    if (strlen(loop.path) + 1 + strlen(last) < PATH_SIZE)
      join_path(loop.path, last, new_path);
  }
  return true;
}

void notify()
{
  if (options.x_extras)
    run_plugin_file(".ntfy", DETACH | QUIET);
}

Next common_end()
{
  // Comes after the command has finished, since the command reads its paths from the selection
  // file.
  clear_selection();
  clear_filter_text();
  reopen_filter_or(Next::NoChange);
  notify();
  struct stat st;
  // lstat and not stat, so that a copied symbolic link counts as present even when its target is
  // missing.
  if (new_path[0] && lstat(new_path, &st) == 0)
    copy_bounded(loop.last_name, base_name(new_path), NAME_SIZE);
  else
    remember_hovered();
  return Next::EnterDirectory;
}

bool read_all(const char *file, std::string &out)
{
  // Cleared before the open, so a failure leaves an empty string and not old text.
  out.clear();
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  return read_rest(fd, out);
}

std::vector<std::string> lines_of(std::string text)
{
  // Blank lines inside the text are kept because callers pair lines by position. One final newline
  // is dropped, as editors tend to add it: "a\n\nb\n" gives "a", "" and "b", and a lone newline
  // gives no lines.
  std::vector<std::string> lines;
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  if (text.empty())
    return lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    lines.emplace_back(text, start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

// The selected paths, from memory or else from the file.
std::vector<std::string> selected_paths()
{
  std::vector<std::string> paths;
  if (selection.used) {
    const char *p = selection.paths, *end = p + selection.used;
    while (p < end) {
      // Relies on each path in the list, the last one included, ending in a NUL within
      // selection.used.
      size_t len = strlen(p);
      paths.emplace_back(p, len);
      p += len + 1;
    }
    return paths;
  }
  bool readable;
  return file_paths(&readable);
}

// A relative name that begins with "-" must not reach a program as an option.
std::string as_operand(const std::string &name)
{
  // "-rf" becomes "./-rf", while an absolute path begins with "/" and passes unchanged.
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

bool has_newline(const std::vector<std::string> &list)
{
  for (const std::string &s : list)
    if (s.find('\n') != std::string::npos)
      return true;
  return false;
}

Next select_range(int from, int to, bool invert)
{
  if ((selection.count > 1000) || (selection.count > 0 && entry_count > 1000)) {
    show_message("processing...");
    refresh();
  }
  size_t prefix;
  // The root already ends in its slash, so the prefix is 1 byte long. Any absolute path lies below
  // it, so the search hint is simply the start of the list.
  if (strcmp(loop.path, "/") == 0) {
    copy_bounded(scan_buffer, "/", PATH_SIZE);
    prefix = 1;
    selection_hint = selection.used ? selection.paths : nullptr;
  } else {
    prefix = find_dir_in_selection(loop.path, true);
  }
  // If nothing from this directory is selected, inverting equals selecting everything, and the
  // code goes on as for a plain range.
  if (invert && selection_hint) {
    select_all_or_invert(prefix);
    selection_sync();
    return Next::Redraw;
  }
  std::string dir(scan_buffer, prefix);
  bool some_here = selection_hint != nullptr;
  size_t needed = 0;
  for (int i = from; i <= to; i++) {
    DirEntry &e = entries[i];
    if (e.flags & ENTRY_SELECTED)
      continue;
    // The flags can lag behind the list. An entry found there is only flagged, because appending
    // it again would list and count it twice.
    if (some_here && selection_holds(dir.data(), prefix, e.name)) {
      e.flags |= ENTRY_SELECTED | ENTRY_SEL_CHECKED;
      continue;
    }
    needed += prefix + e.name_len;
  }
  size_t want = size_t(selection.used) + needed + 3;
  // Sizes are rounded up to whole blocks of 4096 bytes: a want of 5000 allocates 8192, and 4096
  // stays 4096.
  if (want > selection.allocated) {
    // Grown once for the whole range, not once per path.
    char *grown = static_cast<char *>(realloc(selection.paths, (want + 4095) / 4096 * 4096));
    if (!grown) {
      errno = ENOMEM;
      fatal_exit(1433);
    }
    // realloc may have moved the list, so pointers into the old block, selection_hint among them,
    // no longer hold.
    selection.paths = grown;
    selection.allocated = uint32_t((want + 4095) / 4096 * 4096);
    selection_changed();
  }
  char path_text[PATH_SIZE + NAME_SIZE];
  memcpy(path_text, dir.data(), prefix);
  // Takes the same entries that were measured above, since the first pass flagged those it found
  // in the list. The directory part of path_text is written once and just the name after it
  // changes.
  for (int i = from; i <= to; i++) {
    DirEntry &e = entries[i];
    if (e.flags & ENTRY_SELECTED)
      continue;
    memcpy(path_text + prefix, e.name, e.name_len);
    append_selection(path_text, prefix + e.name_len);
    selection.count++;
    e.flags |= ENTRY_SELECTED | ENTRY_SEL_CHECKED;
  }
  rewrite_selection_file();
  selection_sync();
  return Next::Redraw;
}

} // namespace

Next act_select_range()
{
  if (entry_count == 0)
    return Next::NoChange;
  begin_selection();
  // The first press marks the start and the second closes the range, so the bit tells which press
  // this is.
  process_flags.range_pending ^= 1;
  struct stat st;
  if (stat(loop.path, &st) != 0)
    return error_message();
  if (process_flags.range_pending) {
    range_start = cursor;
    range_dir_inode = st.st_ino;
    return Next::Redraw;
  }
  if (st.st_ino != range_dir_inode)
    return loop_message("dir changed, range sel off");
  // Closing a range on its own start clears the whole selection, paths from other directories
  // included.
  if (cursor == range_start) {
    for (int i = 0; i < entry_count; i++)
      entries[i].flags &= uint8_t(~ENTRY_SELECTED);
    clear_selection();
    selection_sync();
    return Next::Redraw;
  }
  // The range may be drawn upwards, and the listing may have shrunk since it began: start 9,
  // cursor 3 and 8 entries select 3 to 7.
  int from = range_start < cursor ? range_start : cursor;
  int to = range_start < cursor ? cursor : range_start;
  if (to >= entry_count)
    to = entry_count - 1;
  return select_range(from, to, false);
}

Next act_select_all(bool invert)
{
  if (entry_count == 0)
    return Next::NoChange;
  begin_selection();
  process_flags.range_pending = 0;
  return select_range(0, entry_count - 1, invert);
}

Next act_copy_move_here(bool move)
{
  Next next;
  if (!common_start(true, &next))
    return next;
  char line[256];
  // xargs passes the NUL-separated paths to an inner shell, which sees the first as $0 and the
  // rest as "$@". Standard input is turned back to the terminal so that the command can ask
  // questions, and "." makes the process's working directory the destination.
  snprintf(line, sizeof line, "xargs -0 -r sh -c '%s \"$0\" \"$@\" . < /dev/tty' < \"$1\"",
           move ? mv_command : cp_command);
  // A failure returns before common_end, so the selection is still there for another try.
  if (run_line(line, selection_file_path, SUSPEND_UI | WAIT_ON_ERROR) != 0)
    return loop_message("failed!");
  return common_end();
}

Next act_copy_move_as()
{
  Next next;
  if (!common_start(false, &next))
    return next;
  int key = ask_key("'c'p / 'm'v as?");
  if (key != 'c' && key != 'm')
    return loop_message("invalid key");
  std::vector<std::string> paths = selected_paths();
  // One deleted line of a list whose names hold newlines would pair a file nobody chose.
  if (paths.empty() || has_newline(paths))
    return loop_message("failed!");
  int fd = make_temp_file();
  if (fd < 0)
    return loop_message("failed!");
  char list[sizeof temp_file_name];
  copy_bounded(list, temp_file_name, sizeof list);
  std::string text;
  for (const std::string &p : paths) {
    if (!text.empty())
      text += '\n';
    // Two lines per path: "/tmp/a.txt" is shown as "#/tmp/a.txt" and below it "a.txt", the line to
    // edit.
    text += '#' + p + '\n' + base_name(p.c_str());
  }
  bool ok = write_all(fd, text.data(), text.size());
  // close stands first so that it runs even after a failed write, and its result counts because
  // some write errors show up only there.
  ok = close(fd) == 0 && ok;
  if (!ok)
    return loop_message("failed!");
  run_program(options.edit_with_editor ? editor : visual_editor, list, nullptr, nullptr,
              SPLIT_WORDS | SUSPEND_UI);
  std::string edited;
  if (!read_all(list, edited))
    return loop_message("failed!");
  std::vector<std::string> lines = lines_of(edited);
  if (lines.size() != 2 * paths.size())
    return loop_message("failed!");
  // The pairs go to the command as NUL-separated arguments, relative destinations joined here.
  std::string pairs;
  for (size_t i = 0; i < paths.size(); i++) {
    // The "#" lines must come back untouched and in order, which proves that each destination
    // still belongs to its source. One mismatch or empty destination stops the whole action before
    // anything is copied.
    const std::string &src = lines[2 * i], &dst = lines[2 * i + 1];
    if (src != "#" + paths[i] || dst.empty())
      return loop_message("failed!");
    pairs += paths[i];
    pairs += '\0';
    if (dst[0] == '/') {
      pairs += dst;
    } else {
      pairs += loop.path;
      if (strcmp(loop.path, "/") != 0)
        pairs += '/';
      pairs += dst;
    }
    pairs += '\0';
  }
  // The list file is used again for the pairs. Without O_TRUNC, a shorter set of pairs would leave
  // edited text behind it.
  fd = open(list, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return loop_message("failed!");
  ok = write_all(fd, pairs.data(), pairs.size());
  ok = close(fd) == 0 && ok;
  if (!ok)
    return loop_message("failed!");
  char line[256];
  snprintf(line, sizeof line, "xargs -0 -r -n2 sh -c '%s \"$0\" \"$@\" < /dev/tty' < \"$1\"",
           key == 'm' ? mv_command : cp_command);
  if (run_line(line, list, SUSPEND_UI | WAIT_ON_ERROR) != 0)
    return loop_message("failed!");
  new_path[0] = '\0';
  return common_end();
}

Next act_delete()
{
  int which = ask_current_or_selection();
  if (!which) {
    draw_status_line(loop.path);
    refresh();
    return Next::NoChange;
  }
  const char *word = process_flags.trash_mode ? "trash" : "rm -rf";
  char prompt[128];
  if (which == 'c') {
    snprintf(prompt, sizeof prompt, "%s %s file%s? [Esc cancels]", word, "current", "");
    char file[PATH_SIZE];
    if (!hovered_path(file))
      return error_message();
    // Taken before the removal, because it decides afterwards whether paths below the entry are
    // looked for in the selection.
    bool was_dir = entries[cursor].flags & ENTRY_DIR;
    int key = ask_key(prompt);
    if (key == 27)
      return Next::Redraw;
    if (key == 'y' || key == 'Y') {
      if (process_flags.trash_mode)
        run_program(trash_program(), file, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
      else
        run_program("rm", "-fr", file, nullptr, SUSPEND_UI | WAIT_ON_ERROR);
    } else if (process_flags.trash_mode) {
      // Any key other than y or Esc means no for the trash, whereas rm is then run with -i and
      // asks for itself.
      return Next::Redraw;
    } else {
      run_program("rm", "-ir", file, nullptr, SUSPEND_UI | WAIT_ON_ERROR);
    }
    struct stat st;
    // What is left on disk decides, not the exit status, since the user may have answered no to
    // rm.
    if (lstat(file, &st) == 0)
      return Next::Redraw;
    bool changed = false;
    if (selection.used) {
      size_t n = strlen(file);
      memcpy(scan_buffer, file, n);
      scan_buffer[n] = '/';
      // For a removed "/tmp/d" the list is searched for the 7 bytes "/tmp/d/", a selected path
      // below it, and a hit drops the whole selection. Otherwise the slash becomes a NUL and just
      // the exact path is taken out.
      if (was_dir && find_in_selection(nullptr, n + 1)) {
        clear_selection();
        changed = true;
      } else {
        scan_buffer[n] = '\0';
        if (find_in_selection(nullptr, n + 1)) {
          selection.count--;
          remove_from_selection(n + 1);
          changed = true;
        }
      }
    }
    if (changed)
      selection_sync();
    neighbour_name(loop.last_name);
    if (options.type_to_nav || filter_text_set())
      loop.pending_key = '/';
    return Next::EnterDirectory;
  }
  Next next;
  if (!common_start(false, &next))
    return next;
  bool readable;
  // Counted from the file and not from memory, so the prompt shows the number of paths the command
  // will read.
  size_t count = file_paths(&readable).size();
  snprintf(prompt, sizeof prompt, "%s %s file%s? [Esc cancels]", word, to_decimal(uint32_t(count)),
           "(s)");
  int key = ask_key(prompt);
  if (key == 27)
    return loop_message("cancelled");
  char line[256];
  if (key == 'y' || key == 'Y') {
    if (process_flags.trash_mode)
      snprintf(line, sizeof line, "xargs -0 -r %s < \"$1\"", trash_program());
    else
      snprintf(line, sizeof line, "xargs -0 -r sh -c 'rm -%cr \"$0\" \"$@\" < /dev/tty' < \"$1\"", 'f');
  } else if (process_flags.trash_mode) {
    return loop_message("cancelled");
  } else {
    snprintf(line, sizeof line, "xargs -0 -r sh -c 'rm -%cr \"$0\" \"$@\" < /dev/tty' < \"$1\"", 'i');
  }
  if (run_line(line, selection_file_path, SUSPEND_UI | WAIT_ON_ERROR) != 0)
    return loop_message("failed!");
  return common_end();
}

Next act_new_entry()
{
  rewrite_list_prefix();
  int kind = ask_key("'f'ile / 'd'ir / 's'ym / 'h'ard?");
  const char *prompt;
  if (kind == 'f' || kind == 'd')
    prompt = "[path/]name: ";
  else if (kind == 's' || kind == 'h')
    prompt = "link prefix [@ for none]: ";
  else
    return Next::Redraw;
  char answer[NAME_SIZE];
  copy_bounded(answer, edit_line(nullptr, prompt), sizeof answer);
  if (!answer[0])
    return Next::Redraw;
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return error_message();
  struct stat st;
  // The link itself is examined, so a dangling symbolic link also counts as an existing entry.
  bool exists = fstatat(dir, answer, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) {
    close(dir);
    return loop_message("entry exists");
  }
  if (kind == 'f' || kind == 'd') {
    close(dir);
    char target[PATH_SIZE];
    if (strlen(loop.path) + 1 + strlen(answer) >= PATH_SIZE)
      return loop_message("failed!");
    join_path(loop.path, answer, target);
    if (!create_tree(target, kind == 'd'))
      return loop_message("failed!");
    copy_bounded(loop.last_name, answer, NAME_SIZE);
    clear_filter_text();
    return Next::EnterDirectory;
  }
  // An empty answer already means cancel, so "@" stands for no prefix.
  const char *prefix = strcmp(answer, "@") == 0 ? "" : answer;
  int which = ask_current_or_selection();
  if (!which) {
    close(dir);
    return Next::NoChange;
  }
  auto make = [&](const char *source) {
    char link_name[NAME_SIZE];
    // With the prefix "old-", the source "/tmp/a" becomes "old-a" in the directory opened above.
    snprintf(link_name, sizeof link_name, "%s%s", prefix, base_name(source));
    return kind == 's' ? symlinkat(source, dir, link_name) == 0
                       : linkat(AT_FDCWD, source, dir, link_name, 0) == 0;
  };
  if (which == 'c') {
    char source[PATH_SIZE];
    bool ok = hovered_path(source) && make(source);
    // Saved because close may overwrite errno before the message is made.
    int err = errno;
    close(dir);
    if (!ok) {
      errno = err;
      return error_message();
    }
  } else {
    int made = 0;
    for (const std::string &p : selected_paths())
      made += make(p.c_str());
    close(dir);
    clear_selection();
    // One link made is enough to count as success, and the selection is cleared either way.
    if (made == 0)
      return loop_message("failed!");
  }
  if (entry_count > 0) {
    reopen_filter_or(Next::NoChange);
    remember_hovered();
    clear_filter_text();
  }
  return Next::EnterDirectory;
}

Next act_rename()
{
  if (entry_count == 0)
    return Next::NoChange;
  rewrite_list_prefix();
  char old_name[NAME_SIZE], answer[NAME_SIZE];
  copy_bounded(old_name, entries[cursor].name, sizeof old_name);
  copy_bounded(answer, edit_line(old_name, ""), sizeof answer);
  if (!answer[0])
    return Next::Redraw;
  bool duplicate = false;
  // Giving the same name back asks for a copy instead. A second prompt takes the copy's name, and
  // an empty or unchanged answer there cancels.
  if (strcmp(answer, old_name) == 0) {
    copy_bounded(answer, edit_line(old_name, "copy [path/]name: "), sizeof answer);
    if (!answer[0] || strcmp(answer, old_name) == 0) {
      if (options.type_to_nav) {
        loop.pending_key = '/';
      } else {
        draw_status_line(loop.path);
        refresh();
      }
      remember_hovered();
      return Next::NoChange;
    }
    duplicate = true;
  }
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return error_message();
  struct stat st;
  if (fstatat(dir, answer, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    int key = ask_key("overwrite?");
    if (key != 'y' && key != 'Y') {
      close(dir);
      return Next::Redraw;
    }
  }
  if (duplicate) {
    close(dir);
    std::string from = as_operand(old_name), to = as_operand(answer);
    run_program("cp -rp", from.c_str(), to.c_str(), nullptr, SPLIT_WORDS | QUIET | SUSPEND_UI);
  } else {
    int r = renameat(dir, old_name, dir, answer);
    int err = errno;
    close(dir);
    if (r != 0) {
      errno = err;
      return error_message();
    }
  }
  copy_bounded(loop.last_name, answer, NAME_SIZE);
  return Next::EnterDirectory;
}

Next act_batch_rename()
{
  rewrite_list_prefix();
  // The plugin is tried only where bash is found, and the built-in rename below runs when the
  // plugin did not.
  if (run_program("which bash", nullptr, nullptr, nullptr, SPLIT_WORDS | QUIET | QUIET_STDIN) == 0 &&
      run_plugin_file(".zaqmv", SPLIT_WORDS | SUSPEND_UI)) {
    clear_selection();
    remember_hovered();
    return Next::EnterDirectory;
  }
  int which = ask_current_or_selection();
  if (!which)
    return loop_message("failed!");
  std::vector<std::string> list;
  // The current choice lists all entries of the directory, not just the hovered one.
  if (which == 'c') {
    for (int i = 0; i < entry_count; i++)
      list.emplace_back(entries[i].name);
  } else {
    list = selected_paths();
  }
  // One line per name: a name with a newline in it would shift every pair after it.
  if (list.empty() || has_newline(list))
    return loop_message("failed!");
  std::string text;
  for (const std::string &s : list) {
    if (!text.empty())
      text += '\n';
    text += s;
  }
  int fd = make_temp_file();
  if (fd < 0)
    return loop_message("failed!");
  // A copy, because temp_file_name is shared and the second temporary file below gets its name
  // there too.
  char edited_name[sizeof temp_file_name];
  copy_bounded(edited_name, temp_file_name, sizeof edited_name);
  bool ok = write_all(fd, text.data(), text.size());
  ok = close(fd) == 0 && ok;
  // The paths are already copied into list, so emptying the selection here does not affect the
  // renaming.
  selection.count = 0;
  selection.used = 0;
  selection_changed();
  process_flags.selection_mode = 0;
  if (ok)
    run_program(options.edit_with_editor ? editor : visual_editor, edited_name, nullptr, nullptr,
                SPLIT_WORDS | SUSPEND_UI);
  std::string edited;
  ok = ok && read_all(edited_name, edited);
  unlink(edited_name);
  std::vector<std::string> renamed = lines_of(edited);
  if (!ok || renamed.empty() || renamed.size() != list.size())
    return loop_message("failed!");
  std::string pairs;
  for (size_t i = 0; i < list.size(); i++) {
    // Blanking a line keeps that file's name, while deleting the line fails the count check above.
    // From a, b, c edited to a, x and a blank line, just the pair b, x is passed on.
    if (renamed[i] == list[i] || renamed[i].empty())
      continue;
    pairs += as_operand(list[i]);
    pairs += '\0';
    pairs += as_operand(renamed[i]);
    pairs += '\0';
  }
  if (!pairs.empty()) {
    fd = make_temp_file();
    if (fd < 0)
      return loop_message("failed!");
    char pairs_name[sizeof temp_file_name];
    copy_bounded(pairs_name, temp_file_name, sizeof pairs_name);
    ok = write_all(fd, pairs.data(), pairs.size());
    ok = close(fd) == 0 && ok;
    if (ok)
      run_line("xargs -0 -r -n2 sh -c 'mv -i \"$0\" \"$@\" < /dev/tty' < \"$1\"", pairs_name,
               SUSPEND_UI);
    unlink(pairs_name);
  }
  clear_selection();
  remember_hovered();
  return Next::EnterDirectory;
}

Next act_toggle_exec()
{
  if (entry_count == 0)
    return Next::NoChange;
  char file[PATH_SIZE];
  if (!hovered_path(file))
    return error_message();
  // The mode chmod changes is the target's, so that is the one to look at.
  struct stat st;
  if (stat(file, &st) != 0)
    return error_message();
  mode_t bits = S_IXUSR | S_IXGRP | S_IXOTH;
  mode_t mode = st.st_mode & 07777;
  // The owner's bit decides for all three: 0644 and 0654 both become 0755, and 0750 becomes 0640.
  bool clear = mode & S_IXUSR;
  mode = clear ? mode & ~bits : mode | bits;
  if (chmod(file, mode) != 0)
    return error_message();
  DirEntry &e = entries[cursor];
  // Updates the entry in memory as well, since a redraw does not read the directory again.
  e.mode = clear ? e.mode & ~uint32_t(bits) : e.mode | uint32_t(bits);
  return Next::Redraw;
}
