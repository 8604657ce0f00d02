// The main loop: enter a directory, draw, read a key (one-second time-out), dispatch it.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <time.h>
#include <unistd.h>

namespace {

// Runs the file manager as a cycle in which each action returns a Next value that tells main_loop
// whether to read the directory again, only redraw, do neither or quit. Keys come from the
// terminal or from pending_key, through which one step asks for another without the user, and
// find_action turns them into actions. The path, last directory and hovered name are pointers into
// the current context, shared with the action code through loop. read_shown_directory relies on
// the hovered name being stored before a re-read, since it finds the cursor again by name.
constexpr int CTRL_L = 'L' - 64;
constexpr int CTRL_Q = 'Q' - 64;

// These are references to the members of loop, not copies, so a change made by an action in
// another file is seen here at once.
char *&path = loop.path;
char *&last_dir = loop.last_dir;
char *&last_name = loop.last_name;
int &pending_key = loop.pending_key;
bool &dir_changed = loop.dir_changed;
bool &key_pushed_back = loop.key_pushed_back;
// Counts key reads that timed out in a row, about one a second. It drives both the directory watch
// check and the idle lock.
uint16_t idle_ticks;
// The parent's path is built here, so that path stays valid until chdir has succeeded.
char new_path[PATH_SIZE];

void free_loop_buffers()
{
  free_model();
}

ViewContext &current()
{
  return contexts[options.cur_context];
}

void point_into_current()
{
  // These point at the context's own buffers, so writing through path changes the context itself.
  // They must be set again whenever another context becomes current.
  path = current().path;
  last_dir = current().last;
  last_name = current().name;
}

Next message(const char *text)
{
  return loop_message(text);
}

Next unavailable(const char *what)
{
  char text[96];
  snprintf(text, sizeof text, "%s: not available", what);
  return message(text);
}

void directory_vanished()
{
  // The name is saved before the loop cuts it off path, and stays that of the directory first
  // lost.
  copy_bounded(last_name, base_name(path), NAME_SIZE);
  int err = errno;
  // If "/a/b/c" and "/a/b" are both gone, the first cut fails on "/a/b" and the second stops at
  // "/a". The loop ends at "/" at the latest.
  while (strcmp(path, "/") != 0) {
    cut_to_dir(path);
    if (chdir(path) == 0)
      break;
    err = errno;
    show_message(strerror(err));
  }
  show_message(strerror(err));
  refresh();
  struct timespec pause = {0, 350 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  dir_changed = true;
  if (options.type_to_nav)
    pending_key = '/';
}

void read_shown_directory()
{
  if (chdir(path) != 0)
    directory_vanished();
  if (options.x_extras && !process_flags.pick_mode)
    write_title(path);
  // A pending "/" drops the watch too, and no new one is added below while it is pending.
  if (dir_changed || pending_key == '/') {
    watch_drop();
    dir_changed = false;
  }
  watch_before_read(path);
  entry_count = read_directory(path);
  if (entry_count > 0) {
    // The search returns an index into the entries, so they must be in their final order before it
    // runs.
    sort_entries();
    place_cursor(find_entry_by_name(last_name, entry_count), 0);
  } else {
    cursor = 0;
    scroll_top = 0;
  }
  last_scroll_top = -1;
  // SIGINT only sets this flag. The disk usage order is switched off here, and the pending ^L
  // makes the next pass read the directory again without it.
  if (interrupted) {
    interrupted = 0;
    options.du_order = 0;
    options.apparent_du = 0;
    du_shift = 9;
    pending_key = CTRL_L;
    watch_add(path);
  } else if (pending_key != '/') {
    watch_add(path);
  }
}

// One key, with Esc sequences decoded: Esc Esc clears the filter and reloads,
// Esc and a key runs that key's plugin, a lone Esc feeds the FIFO, two quit.
int read_key()
{
  // This lasts for one call only. When no second Esc comes within the one-second time-out, getch
  // returns ERR, the function returns and the first Esc is forgotten.
  bool lone_esc = false;
  for (;;) {
    int key = getch();
    check_terminate();
    // Leaving and re-entering curses makes it take up the new size. KEY_RESIZE has no row in
    // key_table, so it falls through to the size check at the end of main_loop.
    if (key == KEY_RESIZE) {
      endwin();
      refresh();
      return key;
    }
    if (key != 27)
      return key;
    // With no waiting, getch tells a lone Esc from one with a byte already queued behind it. The
    // normal time-out must be restored before any return.
    timeout(0);
    int next = getch();
    timeout(1000);
    if (next == 27) {
      clear_filter_text();
      return CTRL_L;
    }
    if (next != ERR) {
      // The key goes back into the queue for the plugin action, which the returned ";" starts.
      ungetch(next);
      key_pushed_back = true;
      return ';';
    }
    if (lone_esc)
      return CTRL_Q;
    if (!process_flags.fifo_explore && fifo_path)
      fifo_update(1);
    lone_esc = true;
  }
}

int find_action(int key)
{
  for (const KeyMapping &row : key_table)
    if (row.key == key)
      return row.action;
  // No row matched, which is also the case for ERR; main_loop accepts only actions above 0.
  return -1;
}

Next move_cursor(int action)
{
  if (entry_count == 0)
    return Next::NoChange;
  int n = entry_count, rows = screen_lines - 5;
  switch (action) {
  case ACT_DOWN:
    // With 5 entries, down from 4 gives 5 % 5 = 0. Adding n - 1 for up keeps the value from going
    // negative, so 0 gives 4 % 5 = 4.
    if (options.rollover || cursor != n - 1)
      place_cursor((cursor + 1) % n, 0);
    break;
  case ACT_UP:
    if (options.rollover || cursor != 0)
      place_cursor((cursor + n - 1) % n, 0);
    break;
  case ACT_PAGE_DOWN:
    // The target is worked out before scroll_top is moved. On a 25-line screen rows is 20, so a
    // full page adds 20 to scroll_top and a half page adds (25 - 4) / 2 = 10.
    place_cursor(scroll_top + rows, 1);
    scroll_top += rows;
    break;
  case ACT_PAGE_UP:
    place_cursor(scroll_top, 1);
    scroll_top -= rows;
    break;
  case ACT_HALF_PAGE_DOWN:
    place_cursor(scroll_top + rows, 1);
    scroll_top += (screen_lines - 4) / 2;
    break;
  case ACT_HALF_PAGE_UP:
    place_cursor(scroll_top, 1);
    scroll_top -= (screen_lines - 4) / 2;
    break;
  case ACT_TOP:
    place_cursor(0, 1);
    break;
  case ACT_BOTTOM:
    place_cursor(n - 1, 1);
    break;
  }
  process_flags.cursor_moved = 1;
  return Next::Redraw;
}

Next go_parent()
{
  if (strcmp(path, "/") == 0)
    return reopen_filter_or(Next::NoChange);
  copy_bounded(new_path, path, PATH_SIZE);
  cut_to_dir(new_path);
  // The move is tried before anything is changed, so on failure the context still describes the
  // directory on screen.
  if (chdir(new_path) != 0) {
    show_message_keep_hovered(strerror(errno), nullptr);
    return Next::NoChange;
  }
  // This must run while path still names the directory being left, so that the cursor lands on it
  // in the parent: from "/a/b" the name is "b".
  copy_bounded(last_name, base_name(path), NAME_SIZE);
  enter_directory(last_dir, nullptr, path, new_path);
  dir_changed = true;
  return reopen_filter_or(Next::EnterDirectory);
}

const char *action_name(int action)
{
  switch (action) {
  case ACT_JUMP_FIRST: return "jump";
  case ACT_GO_HOME: case ACT_GO_START_DIR: case ACT_GO_PREVIOUS_DIR: case ACT_GO_ROOT:
    return "go to";
  case ACT_BOOKMARK: return "bookmarks";
  case ACT_REMOTE_MOUNT: case ACT_UNMOUNT: return "mounts";
  case ACT_NEXT_CONTEXT: case ACT_PREVIOUS_CONTEXT: case ACT_CONTEXT_1: case ACT_CONTEXT_2:
  case ACT_CONTEXT_3: case ACT_CONTEXT_4: return "contexts";
  case ACT_MARK_DIR: return "mark";
  case ACT_TOGGLE_HIDDEN: case ACT_TOGGLE_DETAIL: case ACT_SORT_MENU: case ACT_TIME_TYPE:
    return "view settings";
  case ACT_FILE_STATS: return "file details";
  case ACT_ARCHIVE: return "archives";
  case ACT_HELP: return "help";
  case ACT_PLUGIN: return "plugins";
  case ACT_SHELL: case ACT_LAUNCH: case ACT_PROMPT: return "programs";
  case ACT_LOCK: return "lock";
  case ACT_SESSION: return "sessions";
  case ACT_EXPORT_LIST: return "export";
  case ACT_OPEN_WITH: case ACT_EDIT_FILE: case ACT_AUTO_ADVANCE: return "opening files";
  default: return "file operations";
  }
}

Next dispatch(int action)
{
  switch (action) {
  case ACT_DOWN: case ACT_UP: case ACT_PAGE_DOWN: case ACT_PAGE_UP: case ACT_HALF_PAGE_DOWN:
  case ACT_HALF_PAGE_UP: case ACT_TOP: case ACT_BOTTOM:
    return move_cursor(action);
  case ACT_PARENT:
    return go_parent();
  case ACT_OPEN: case ACT_STEP_IN:
    return act_open(action);
  case ACT_JUMP_FIRST:
    return act_jump();
  case ACT_GO_HOME: case ACT_GO_START_DIR: case ACT_GO_PREVIOUS_DIR: case ACT_GO_ROOT:
    return act_go(action);
  case ACT_BOOKMARK:
    return act_bookmark();
  case ACT_MARK_DIR:
    return act_mark();
  case ACT_NEXT_CONTEXT: case ACT_PREVIOUS_CONTEXT: case ACT_CONTEXT_1: case ACT_CONTEXT_2:
  case ACT_CONTEXT_3: case ACT_CONTEXT_4:
    return act_context(action);
  case ACT_TOGGLE_HIDDEN: case ACT_TOGGLE_DETAIL: case ACT_SORT_MENU: case ACT_TIME_TYPE:
  case ACT_AUTO_ADVANCE:
    return act_view(action);
  case ACT_FILE_STATS:
    return act_file_stats();
  case ACT_EDIT_FILE:
    return act_edit_file();
  case ACT_OPEN_WITH:
    return act_open_with();
  case ACT_SESSION:
    return act_session();
  case ACT_RELOAD:
    // Storing the hovered name first lets the cursor return to the same entry, even if sorting
    // gives it another index.
    remember_hovered();
    return Next::EnterDirectory;
  case ACT_FILTER:
    return act_filter();
  case ACT_TYPE_TO_NAV:
    return act_type_to_nav();
  case ACT_SELECT_TOGGLE:
    return act_select_toggle();
  case ACT_EDIT_SELECTION:
    return act_edit_selection();
  case ACT_SELECT_RANGE:
    return act_select_range();
  case ACT_SELECT_ALL: case ACT_INVERT_SELECTION:
    return act_select_all(action == ACT_INVERT_SELECTION);
  case ACT_COPY_HERE: case ACT_MOVE_HERE:
    return act_copy_move_here(action == ACT_MOVE_HERE);
  case ACT_COPY_MOVE_AS:
    return act_copy_move_as();
  case ACT_DELETE:
    return act_delete();
  case ACT_NEW_ENTRY:
    return act_new_entry();
  case ACT_RENAME:
    return act_rename();
  case ACT_BATCH_RENAME:
    return act_batch_rename();
  case ACT_TOGGLE_EXEC:
    return act_toggle_exec();
  case ACT_ARCHIVE:
    return act_archive();
  case ACT_REMOTE_MOUNT:
    return act_remote_mount();
  case ACT_UNMOUNT:
    return act_unmount();
  case ACT_PROMPT:
    return act_prompt();
  case ACT_PLUGIN:
    return act_plugin();
  case ACT_HELP:
    return act_help();
  case ACT_SHELL:
    return act_shell();
  case ACT_LAUNCH:
    return act_launch();
  case ACT_LOCK:
    return act_lock();
  case ACT_EXPORT_LIST:
    return act_export_list();
  default:
    // An action without a case above ends in this message, so a new one in key_table also needs a
    // case here. Quit actions do not get this far, because main_loop handles them first.
    return unavailable(action_name(action));
  }
}

bool is_quit(int action)
{
  return action == ACT_QUIT || action == ACT_QUIT_CONTEXT || action == ACT_QUIT_STATUS ||
         action == ACT_QUIT_CD;
}

} // namespace

void write_title(const char *dir)
{
  char shown[PATH_SIZE], safe[PATH_SIZE];
  // The abbreviation works on a private copy, so the byte in saved never has to be put back.
  copy_bounded(shown, dir, sizeof shown);
  char saved;
  const char *text = shown;
  if (abbreviate_home(shown, &saved))
    text = shown + home_length() - 1;
  // The path is the user's data: no control byte may reach the terminal.
  safe_title_text(text, safe, sizeof safe);
  // The sequence ends without a newline, so it needs the flush below to reach the terminal at
  // once.
  printf("\033]2;%s\a", safe);
  fflush(stdout);
}

int main_loop(const char *start, const char *session, int plugin)
{
  screen_lines = LINES;
  screen_cols = COLS;
  atexit(free_loop_buffers);
  pid_t start_parent = getppid();

  // A session that cannot be read is not fatal: the start path then opens in the first context.
  if (!session || !read_session_file(session, &path, &last_dir, &last_name, false)) {
    ViewContext &ctx = contexts[0];
    options.cur_context = 0;
    ctx.last[0] = '\0';
    ctx.name[0] = '\0';
    copy_bounded(ctx.path, start, PATH_SIZE);
    if (process_flags.start_on_file) {
      // For "/a/b.txt" the name becomes "b.txt" and the path "/a", so the name has to be copied
      // before the cut.
      copy_bounded(ctx.name, base_name(ctx.path), NAME_SIZE);
      cut_to_dir(ctx.path);
      if (!getcwd(start_path, PATH_SIZE))
        copy_bounded(start_path, "/", PATH_SIZE);
    }
    ctx.filter[0] = '\0';
    ctx.options = option_word(options);
    point_into_current();
  }

  plugin_key = plugin;
  quit_session = session;
  // The first key can be a simulated one, and a plugin key takes precedence over type-to-nav.
  pending_key = plugin ? ';' : options.type_to_nav ? '/' : 0;
  alloc_model();

  Next next = Next::EnterDirectory;
  for (;;) {
    if (next == Next::EnterDirectory) {
      read_shown_directory();
      next = Next::Redraw;
    }
    if (next == Next::Redraw && !(pending_key == '/' && filter_text_set()))
      draw_screen(path);

    // Before every key. A parent that has gone away shows as a new parent:
    // process 1 or a subreaper. A zaq started by process 1 itself (a
    // container's shell) keeps that parent and goes on.
    if (getppid() != start_parent)
      _exit(1);
    // The directory may have been removed since the last pass. Reading it again then leads to
    // directory_vanished, which finds a parent that still exists.
    if (chdir(path) != 0) {
      next = Next::EnterDirectory;
      continue;
    }
    if (!isatty(STDIN_FILENO) && !process_flags.pick_mode)
      return 1;

    int key;
    // A pending "$" still waits for a real key. Only if none comes within the time-out does it
    // turn into a filter prompt or a reload.
    if (pending_key == 0 || pending_key == '$') {
      key = read_key();
      // A hung-up terminal makes every read fail at once; with the hang-up
      // signal blocked nothing else would end the loop, in pick mode too.
      if (key == ERR && !isatty(STDIN_FILENO))
        return 1;
      if (key == ERR && pending_key == '$')
        key = options.type_to_nav || filter_text_set() ? '/' : CTRL_L;
      if ((key == '/' || key == CTRL_L) && filter_text_set())
        clear_filter_text();
      if (key != ERR)
        idle_ticks = 0;
    } else {
      key = pending_key;
      idle_ticks = 0;
    }

    if (key == ERR) {
      idle_ticks++;
      // Only odd ticks ask the watch, so an idle screen is checked every second time-out. A
      // reported change becomes a ^L and takes the normal reload path.
      if (!process_flags.selection_mode && !options.du_order && dir_watch >= 0 && (idle_ticks & 1) &&
          watch_reports_change())
        key = CTRL_L;
    }

    int action = find_action(key);
    // Cleared before the action runs, because the action may set a new pending key for the next
    // pass.
    pending_key = 0;
    if (action > 0 && action <= ACT_QUIT_STATUS) {
      if (is_quit(action)) {
        int status = act_quit(action, &next);
        // A negative status means that zaq goes on, with next as act_quit left it.
        if (status >= 0)
          return status;
        continue;
      }
      next = dispatch(action);
      if (next == Next::Quit)
        return 0;
      continue;
    }

    // Default: a resize redraws; otherwise the idle lock, then remember the hovered name.
    if (screen_lines != LINES || screen_cols != COLS) {
      next = Next::Redraw;
      continue;
    }
    // The test for 0 is needed because a key without an action resets idle_ticks to 0, which would
    // otherwise match a lock time of 0 and lock the screen.
    if (lock_after != 0 && lock_after == idle_ticks) {
      idle_ticks = 0;
      lock_screen();
    }
    remember_hovered();
    next = Next::NoChange;
  }
}
