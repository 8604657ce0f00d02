// Navigation and opening: the jump key, opening files by type, the go-to keys,
// bookmarks and the mark, context keys, view settings, file details and open-with.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns keys that open or go somewhere into changes of the shared loop state, and returns a Next
// value that tells the caller how to go on. A move to another directory usually builds the target
// path, calls chdir, and only when that succeeds hands the loop buffers to enter_directory and
// sets loop.dir_changed, so a failed move leaves the shown directory as it was. A key put in
// loop.pending_key asks for a follow-up, with '/' reopening the filter. The two buffers here hold
// where the user was before entering the plugin directory: act_plugin fills them, and act_open
// uses them up when a plugin is chosen.
char plugin_return_dir[PATH_SIZE];
char plugin_return_name[NAME_SIZE];

namespace {

// Scratch space shared by change_to, act_open and act_bookmark; a path left here lasts only until
// the next of them runs.
char new_path[PATH_SIZE];

// Type-to-nav reopens the filter, and clears its text.
Next reopen_clearing(Next next)
{
  if (options.type_to_nav) {
    loop.pending_key = '/';
    clear_filter_text();
  }
  return next;
}

unsigned opener_flags()
{
  // A terminal opener needs the screen, so the UI is suspended around it; another opener runs
  // detached and quiet beside the listing.
  return options.cli_opener ? SPLIT_WORDS | SUSPEND_UI : DETACH | QUIET | QUIET_STDIN;
}

// Records a move that has already happened: the caller must have made chdir to target succeed
// first. With clear_name false, enter_directory gets a null pointer in place of the name buffer.
Next change_to(const char *target, bool clear_name)
{
  copy_bounded(new_path, target, PATH_SIZE);
  enter_directory(loop.last_dir, clear_name ? loop.last_name : nullptr, loop.path, new_path);
  loop.dir_changed = true;
  return reopen_filter_or(Next::EnterDirectory);
}

const char *extension_of(const char *name)
{
  // Only the last dot counts: "a.tar.gz" gives ".gz" and ".profile" gives the whole name. A name
  // without a dot gives null, which the caller must test.
  return strrchr(name, '.');
}

Next open_with_opener(const char *file)
{
  run_program(opener, file, nullptr, nullptr, opener_flags());
  // On the last entry the cursor stays where it is instead of wrapping to the top.
  if (process_flags.auto_advance && cursor != entry_count - 1)
    place_cursor(cursor + 1, 0);
  return reopen_clearing(Next::Redraw);
}

} // namespace

Next act_open(int action)
{
  if (entry_count == 0)
    return Next::EnterDirectory;
  DirEntry &e = entries[cursor];
  // Checked before the join because join_path silently cuts what does not fit, and a cut path
  // would name another file.
  if (strlen(loop.path) + e.name_len >= PATH_SIZE)
    return loop_message(strerror(ENAMETOOLONG));
  join_path(loop.path, e.name, new_path);
  if (e.flags & ENTRY_DIR) {
    if (chdir(new_path) != 0)
      return error_message();
    enter_directory(loop.last_dir, loop.last_name, loop.path, new_path);
    loop.dir_changed = true;
    return reopen_filter_or(Next::EnterDirectory);
  }
  struct stat st;
  // stat follows links, so a link to a regular file can be opened and a dangling one ends in an
  // error. Devices, sockets and pipes get the "?" message.
  if (stat(new_path, &st) != 0)
    return error_message();
  if (!S_ISREG(st.st_mode))
    return loop_message("?");
  bool enter_key = action == ACT_OPEN;
  // With fifo_explore the enter key only calls fifo_update and the file stays closed. Otherwise,
  // in pick mode, it picks the file and quits.
  if (!process_flags.fifo_explore) {
    if (process_flags.pick_mode && enter_key) {
      // An entry that is already selected is not added a second time. The length passed on
      // includes the terminating zero.
      if (!(e.flags & ENTRY_SELECTED)) {
        selection.count++;
        append_selection(new_path, strlen(new_path) + 1);
        rewrite_selection_file();
      }
      return Next::Quit;
    }
  } else if (enter_key) {
    fifo_update(1);
    return Next::NoChange;
  }
  if (!enter_key) {
    // In a listing made from a path list, opening a link by the other key goes to the directory
    // that holds its target: a link to /srv/a/b.txt leads to /srv/a.
    if (list_root && S_ISLNK(e.mode) && strncmp(loop.path, list_root, strlen(list_root)) == 0) {
      char *target = realpath(new_path, nullptr);
      if (!target)
        return error_message();
      cut_to_dir(target);
      if (chdir(target) != 0) {
        free(target);
        return error_message();
      }
      // The mark is set while loop.path is still the listing, so that ',' at the bookmark prompt
      // leads back to it.
      free(marked_dir);
      marked_dir = dup_string(loop.path);
      char link_name[NAME_SIZE];
      copy_bounded(link_name, e.name, sizeof link_name);
      enter_directory(loop.last_dir, nullptr, loop.path, target);
      free(target);
      copy_bounded(loop.last_name, link_name, NAME_SIZE);
      loop.dir_changed = true;
      return reopen_filter_or(Next::EnterDirectory);
    }
    // With enter_opens set, files open by the enter key alone, and the other open key stops here.
    if (options.enter_opens)
      return Next::NoChange;
  }
  if (process_flags.in_plugin_dir) {
    process_flags.in_plugin_dir = 0;
    // The file counts as a plugin only in the context where the plugin directory was entered, and
    // only while that directory is still shown. Elsewhere the flag is just dropped and the file
    // opens as usual.
    if (process_flags.plugin_ctx == options.cur_context && plugins_dir &&
        strcmp(loop.path, plugins_dir) == 0) {
      char plugin[NAME_SIZE];
      copy_bounded(plugin, e.name, sizeof plugin);
      rewrite_list_prefix();
      // The old directory is put back before the run, so the plugin gets the directory and name
      // the user came from, not those of the plugin listing. The plugin's own name was copied out
      // of the entry first.
      copy_bounded(loop.path, plugin_return_dir, PATH_SIZE);
      plugin_return_dir[0] = '\0';
      clear_filter_text();
      if (chdir(loop.path) == 0)
        invoke_plugin(loop.path, plugin, plugin_return_name, loop.last_name, loop.last_dir);
      if (process_flags.plugin_quit)
        return Next::Quit;
      if (plugin_return_name[0]) {
        copy_bounded(loop.last_name, plugin_return_name, NAME_SIZE);
        plugin_return_name[0] = '\0';
      }
      return reopen_filter_or(Next::EnterDirectory);
    }
  }
  if (st.st_size == 0)
    return loop_message("empty! edit/open with");
  // With -1 as descriptor the answer is read from path_buffer. The tool prints a MIME type such as
  // "text/plain; charset=us-ascii", so the first five characters decide.
  if (options.text_in_editor &&
      capture_output("file", "-biL", new_path, -1, false, false) &&
      strncmp(path_buffer, "text/", 5) == 0) {
    run_program(visual_editor, new_path, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
    return reopen_clearing(Next::Redraw);
  }
  const char *ext = extension_of(e.name);
  // archive_compiled is tested first because regexec must not run on a pattern that was never
  // compiled. Choosing 'o' leaves the switch and goes on to the ordinary opener.
  if (ext && archive_compiled && regexec(&archive_regex, ext, 0, nullptr, 0) == 0) {
    int key = ask_key("'o'pen / e'x'tract / 'l's / 'm'nt?");
    switch (key) {
    case 'l': return archive_list(new_path);
    case 'x': return archive_extract(new_path);
    case 'm': return archive_mount(new_path);
    case 'o': break;
    default: return loop_message("invalid key");
    }
  }
  return open_with_opener(new_path);
}

Next act_jump()
{
  int key = ask_key("first file (')/char?");
  if (key <= 0 || entry_count == 0)
    return Next::Redraw;
  // Both sides are folded to upper case, for ASCII letters only: 'q' (113) becomes 'Q' (81).
  if (key >= 'a' && key <= 'z')
    key -= 32;
  auto first_upper = [](const DirEntry &d) {
    int c = (unsigned char)d.name[0];
    return c >= 'a' && c <= 'z' ? c - 32 : c;
  };
  // Pressing the same letter again steps to the next match, since the search then starts below the
  // cursor. It does not wrap: with Abc, abd, b and the cursor on Abc, 'a' goes to abd and a second
  // 'a' stays there.
  int start = first_upper(entries[cursor]) == key ? cursor + 1 : 0;
  for (int i = start; i < entry_count; i++) {
    bool hit = key == '\'' ? !(entries[i].flags & ENTRY_DIR) : first_upper(entries[i]) == key;
    if (hit) {
      place_cursor(i, 0);
      break;
    }
  }
  return Next::Redraw;
}

Next act_go(int action)
{
  const char *target;
  switch (action) {
  case ACT_GO_HOME: target = home_dir; break;
  case ACT_GO_START_DIR: target = start_path; break;
  case ACT_GO_PREVIOUS_DIR: target = loop.last_dir; break;
  default: target = "/"; break;
  }
  if (action != ACT_GO_ROOT && (!target || !target[0]))
    return loop_message("not set");
  char want[PATH_SIZE];
  // The copy is needed because target may be loop.last_dir itself, which enter_directory is given
  // as a buffer during the move.
  copy_bounded(want, target, sizeof want);
  // Going where one already is leads back to the previous directory, so the home and root keys
  // work as toggles. The start directory key is exempt and does nothing.
  if (strcmp(loop.path, want) == 0) {
    if (action == ACT_GO_START_DIR)
      return reopen_filter_or(Next::NoChange);
    copy_bounded(want, loop.last_dir, sizeof want);
    if (!want[0])
      return reopen_filter_or(Next::NoChange);
  }
  if (chdir(want) != 0) {
    loop.pending_key = '$';
    return Next::NoChange;
  }
  // Going back while a path list exists keeps the remembered name out of enter_directory's hands.
  bool clear_name = !(action == ACT_GO_PREVIOUS_DIR && list_root);
  return change_to(want, clear_name);
}

Next act_bookmark()
{
  char prompt[512];
  int n = snprintf(prompt, sizeof prompt, "keys:%s", marked_dir ? " ," : "");
  // Each key adds two characters and the loop stops once n reaches 500, so the text ends within
  // the 512 bytes. A zero key also ends the table.
  for (int i = 0; i < bookmark_count && bookmark_keys && bookmark_keys[i].key && n < 500; i++)
    n += snprintf(prompt + n, sizeof prompt - size_t(n), " %c", char(bookmark_keys[i].key));
  show_message(prompt);
  timeout(-1);
  int key;
  // A resize or an interrupted read just waits again, after check_terminate has had its chance to
  // act on a signal.
  do {
    key = getch();
    if (key == ERR)
      check_terminate();
  } while (key == KEY_RESIZE || (key == ERR && errno == EINTR));
  timeout(1000);
  if (key == ',') {
    if (!marked_dir)
      return loop_message("not set");
    copy_bounded(new_path, marked_dir, PATH_SIZE);
  } else if (!lookup_key(bookmark_keys, new_path, key, bookmark_count, 1)) {
    return loop_message("invalid key");
  }
  if (chdir(new_path) != 0)
    return loop_message("dir inaccessible");
  // Choosing the current directory returns before enter_directory, so the previous directory is
  // not lost.
  if (strcmp(new_path, loop.path) == 0)
    return Next::Redraw;
  enter_directory(loop.last_dir, loop.last_name, loop.path, new_path);
  loop.dir_changed = true;
  return reopen_filter_or(Next::EnterDirectory);
}

Next act_mark()
{
  free(marked_dir);
  // There is a single mark, so the old one is freed first. If the copy fails, the mark is null and
  // the message empty.
  marked_dir = dup_string(loop.path);
  return loop_message(marked_dir ? marked_dir : "");
}

Next act_context(int action)
{
  int cur = int(options.cur_context), target = cur;
  auto in_use = [](int c) { return option_bits(contexts[c].options).ctx_active != 0; };
  if (action >= ACT_CONTEXT_1 && action <= ACT_CONTEXT_4) {
    target = action - ACT_CONTEXT_1;
    if (target == cur)
      return Next::Redraw;
  } else if (action == ACT_NEXT_CONTEXT) {
    // Takes the first context in use after the current one: from 1 with only 0 and 1 in use it
    // tries 2, 3, then 0. If no other is in use, the neighbour is taken.
    target = (cur + 1) % 4;
    for (int i = 1; i <= 3; i++)
      if (in_use((cur + i) % 4)) {
        target = (cur + i) % 4;
        break;
      }
  } else {
    // Looks for an unused context first; when all four are in use it steps backwards, so 0 goes to
    // 3.
    int free_one = -1;
    for (int i = 1; i <= 3; i++)
      if (!in_use((cur + i) % 4)) {
        free_one = (cur + i) % 4;
        break;
      }
    if (free_one >= 0) {
      target = free_one;
    } else {
      target = (cur + 3) % 4;
    }
  }
  // The old path and hovered name must be saved before the loop pointers move. From here on they
  // point into the context's own buffers, so later writes to loop.path change that context
  // directly.
  save_context(loop.path, entry_count > 0 ? entries[cursor].name : "", target);
  ViewContext &c = contexts[options.cur_context];
  loop.path = c.path;
  loop.last_dir = c.last;
  loop.last_name = c.name;
  filter_test = options.regex_filter ? match_regex : match_substring;
  // The target's directory is always read again, also when the filter reopens.
  loop.dir_changed = true;
  if (options.type_to_nav || ((c.filter[0] == '/' || c.filter[0] == '\\') && c.filter[1]))
    loop.pending_key = '/';
  return Next::EnterDirectory;
}

Next act_view(int action)
{
  switch (action) {
  case ACT_TOGGLE_HIDDEN:
    options.show_hidden ^= 1;
    // Called for its effect alone, while the filter text is still there; the next step clears it.
    reopen_filter_or(Next::NoChange);
    clear_filter_text();
    remember_hovered();
    return Next::EnterDirectory;
  case ACT_TOGGLE_DETAIL:
    options.detail ^= 1;
    // The two always change together.
    options.du_order = 0;
    options.apparent_du = 0;
    return Next::Redraw;
  case ACT_SORT_MENU: {
    int key = ask_key("'a'u / 'd'u / 'e'xt / 'r'ev / 's'z / 't'm / 'v'er / 'c'lr / '^T'?");
    int r = apply_sort_key(key);
    if (r == 0)
      return loop_message("invalid key");
    if (options.type_to_nav || filter_text_set())
      loop.pending_key = '/';
    if (entry_count > 0) {
      remember_hovered();
      // These two orders need the directory read again. The others reorder the entries already
      // loaded, and the cursor follows the remembered name to its new row.
      if (r == 'd' || r == 'a') {
        loop.pending_key = 0;
        return Next::EnterDirectory;
      }
      sort_entries();
      place_cursor(find_entry_by_name(loop.last_name, entry_count), 0);
      last_scroll_top = -1;
    }
    return Next::Redraw;
  }
  case ACT_TIME_TYPE: {
    // The position in this string is the stored value: 'a' is 0, 'c' is 1, 'm' is 2. Its order
    // must not change.
    static const char letters[] = "acm";
    char prompt[48];
    snprintf(prompt, sizeof prompt, "'a'ccess / 'c'hange / 'm'od [%c]",
             letters[options.time_type < 3 ? options.time_type : 2]);
    int key = ask_key(prompt);
    // strchr narrows its argument to a char, so without the range test a function key of 0x161
    // would pass as 'a'.
    const char *at = key > 0 && key < 128 ? strchr(letters, key) : nullptr;
    if (!at || !key)
      return loop_message("invalid key");
    uint32_t type = uint32_t(at - letters);
    if (type == options.time_type)
      return loop_message("unchanged");
    options.time_type = type;
    if (options.type_to_nav || filter_text_set())
      loop.pending_key = '/';
    remember_hovered();
    return Next::EnterDirectory;
  }
  case ACT_AUTO_ADVANCE:
    process_flags.auto_advance ^= 1;
    reopen_filter_or(Next::NoChange);
    remember_hovered();
    return Next::NoChange;
  }
  return Next::NoChange;
}

Next act_file_stats()
{
  if (entry_count == 0)
    return Next::NoChange;
  char file[PATH_SIZE];
  if (!hovered_path(file))
    return error_message();
  int fd = make_temp_file();
  if (fd < 0)
    return error_message();
  char temp[sizeof temp_file_name];
  // temp_file_name is shared, so a local copy makes sure that unlink removes this file whatever is
  // run in between.
  copy_bounded(temp, temp_file_name, sizeof temp);
  capture_output("stat", file, nullptr, fd, true, false);
  capture_output("file -b", file, nullptr, fd, true, false);
  capture_output("file -biL", file, nullptr, fd, true, false);
  close(fd);
  run_program(pager, temp, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI | STDOUT_TO_TTY);
  unlink(temp);
  // Looked up again after the pager, since the file may have gone while it was open.
  struct stat st;
  if (lstat(file, &st) != 0)
    return error_message();
  return Next::Redraw;
}

Next act_edit_file()
{
  if (entry_count == 0)
    return Next::NoChange;
  char file[PATH_SIZE];
  if (!hovered_path(file))
    return error_message();
  run_program(visual_editor, file, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
  return Next::Redraw;
}

Next act_open_with()
{
  if (entry_count == 0)
    return Next::NoChange;
  char program[NAME_SIZE];
  // edit_line returns the shared path_buffer, so the answer is copied before other calls reuse it.
  // A cancelled prompt comes back empty.
  copy_bounded(program, edit_line(nullptr, "open with: "), sizeof program);
  if (!program[0])
    return Next::Redraw;
  char file[PATH_SIZE];
  if (!hovered_path(file))
    return error_message();
  int key = ask_key("'c'li / 'g'ui?");
  if (key == 'c')
    run_program(program, file, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
  else if (key == 'g')
    run_program(program, file, nullptr, nullptr, SPLIT_WORDS | DETACH | QUIET);
  if (options.type_to_nav) {
    loop.pending_key = '/';
  } else {
    // NoChange is returned, so the prompt is painted over here. A key other than 'c' or 'g' runs
    // nothing and also ends up here.
    draw_status_line(loop.path);
    refresh();
  }
  remember_hovered();
  return Next::NoChange;
}

Next act_session()
{
  int key = ask_key("'s'ave / 'l'oad / 'r'estore?");
  if (key == 's') {
    char name[NAME_SIZE];
    copy_bounded(name, edit_line(nullptr, "session name: "), sizeof name);
    if (name[0])
      write_session_file(name, &loop.pending_key);
  } else if (key == 'l' || key == 'r') {
    // The addresses of the loop pointers are passed, so the loader can point them at other
    // buffers.
    if (read_session_file(nullptr, &loop.path, &loop.last_dir, &loop.last_name, key == 'r')) {
      loop.dir_changed = true;
      return reopen_filter_or(Next::EnterDirectory);
    }
  }
  // With '$' pending the status line is left alone.
  if (loop.pending_key != '$') {
    draw_status_line(loop.path);
    refresh();
  }
  return Next::NoChange;
}
