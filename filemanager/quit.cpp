// Quitting and cd-on-quit, the help page, and the shell, launcher, lock and
// export keys.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Handles the keys that end the program or step out of the list for a while: quitting, help, a
// subshell, the launcher, the lock and the list export. act_quit answers with a number, -1 while
// browsing goes on and 0 or 1 to end with, and the other actions return the Next step for their
// caller. They work on the shared loop, options, contexts and entry list, and start programs
// through run_program and capture_output. With type-to-nav on, several of them queue '/' in
// loop.pending_key instead of redrawing, so that filtering goes on.
const char *quit_session;

namespace {

// The code of a control key is its letter minus 64, so ^D is 68 - 64 = 4.
constexpr int CTRL_D = 'D' - 64;

// The flags of the current context live unpacked in options, and its stored word can lag behind
// them, so only the other contexts are judged by contexts[i].options.
bool context_active(int i)
{
  return i == int(options.cur_context) ? options.ctx_active : option_bits(contexts[i].options).ctx_active;
}

bool other_context_active()
{
  for (int i = 0; i < 4; i++)
    if (i != int(options.cur_context) && context_active(i))
      return true;
  return false;
}

// ".lastd" for the calling shell: the directory between single quotes, each
// quote written as '\'', so that nothing in a name runs when it is sourced.
void write_lastd()
{
  if (!config_dir)
    return;
  std::string file = std::string(config_dir) + "/.lastd";
  std::string text = "cd '";
  for (const char *p = loop.path; *p; p++) {
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string opened again: the name it's is written as 'it'\''s'.
    if (*p == '\'')
      text += "'\\''";
    else
      text += *p;
  }
  text += '\'';
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return;
  write_all(fd, text.data(), text.size());
  close(fd);
}

void save_session()
{
  if (quit_session && process_flags.persistent_session)
    write_session_file(quit_session, nullptr);
}

// Leaves the current context for the next active one in ring order: from context 2 it tries 3, 0
// and 1. With no other active context it changes nothing and returns Next::Quit, which act_quit
// takes as the end of the program.
Next close_context()
{
  int cur = int(options.cur_context);
  for (int i = 1; i <= 3; i++) {
    int c = (cur + i) % 4;
    if (!context_active(c))
      continue;
    // The hovered name must be stored while entries and cursor still belong to the context being
    // closed. An empty list leaves the stored name as it was.
    if (entry_count > 0)
      copy_bounded(contexts[cur].name, entries[cursor].name, NAME_SIZE);
    // The active bit is cleared in a copy, and the copy is packed away before options is
    // overwritten with the word of the context being entered; in the other order the closing
    // context would lose its settings.
    OptionBits closed = options;
    closed.ctx_active = 0;
    contexts[cur].options = option_word(closed);
    options = option_bits(contexts[c].options);
    // The word just loaded brings its own cur_context bits, so the index is set after it to agree
    // with c.
    options.cur_context = uint32_t(c);
    loop.path = contexts[c].path;
    loop.last_dir = contexts[c].last;
    loop.last_name = contexts[c].name;
    loop.dir_changed = true;
    return reopen_filter_or(Next::EnterDirectory);
  }
  return Next::Quit;
}

} // namespace

void drop_pick()
{
  if (selection_file_path) {
    struct stat st;
    // lstat does not follow links and only a regular file is unlinked, so a pick path that names a
    // pipe, a device or a symbolic link is left in place.
    if (lstat(selection_file_path, &st) == 0 && S_ISREG(st.st_mode))
      unlink(selection_file_path);
    free(selection_file_path);
    selection_file_path = nullptr;
  }
  drop_selection();
}

// Returns -1 with *next set when browsing goes on. Otherwise it returns 0 or 1 and leaves *next
// alone; 1 comes only from the last kind of quit, when the selection is empty or pick mode is
// already on.
int act_quit(int action, Next *next)
{
  if (action == ACT_QUIT_CONTEXT) {
    Next n = close_context();
    if (n != Next::Quit) {
      *next = n;
      return -1;
    }
    // The last context: q's own steps, not those of ^G.
    save_session();
    if (getenv("ZAQ_TMPFILE"))
      write_lastd();
    return 0;
  }
  if (!process_flags.no_quit_confirm && other_context_active()) {
    int key = ask_key("Quit all contexts?");
    // ^D counts as yes. Any other key but y and Y cancels before the session or .lastd has been
    // written.
    if (key != CTRL_D && key != 'y' && key != 'Y') {
      *next = Next::Redraw;
      return -1;
    }
  }
  save_session();
  if (action == ACT_QUIT_CD) {
    // This way of quitting writes .lastd whatever the environment holds; the others do so only
    // when ZAQ_TMPFILE exists, even with an empty value.
    write_lastd();
    if (process_flags.pick_mode)
      drop_pick();
    return 0;
  }
  if (getenv("ZAQ_TMPFILE"))
    write_lastd();
  if (action == ACT_QUIT)
    return 0;
  if (selection_empty() || process_flags.pick_mode)
    return 1;
  // The pick goes to standard output; the selection file stays.
  process_flags.pick_mode = 1;
  free(selection_file_path);
  selection_file_path = nullptr;
  return 0;
}

Next act_shell()
{
  rewrite_list_prefix();
  const char *lvl = getenv("ZAQLVL");
  // A missing or non-numeric ZAQLVL counts as 0: the shell then sees 1, and afterwards the
  // variable is set to 0, not removed.
  int level = lvl ? atoi(lvl) : 0;
  char text[16];
  snprintf(text, sizeof text, "%d", level + 1);
  setenv("ZAQLVL", text, 1);
  setenv("zaq", entry_count > 0 ? entries[cursor].name : "", 1);
  run_program(shell, nullptr, nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
  snprintf(text, sizeof text, "%d", level);
  setenv("ZAQLVL", text, 1);
  remember_hovered();
  return reopen_filter_or(Next::EnterDirectory);
}

Next act_launch()
{
  rewrite_list_prefix();
  char launcher[PATH_SIZE];
  join_path(plugins_dir, "launch", launcher);
  // The plugin needs both fzf on the PATH and an executable "launch" in the plugin directory;
  // otherwise the user types a program name. The plugin's path is passed without SPLIT_WORDS, so
  // blanks in it do no harm.
  if (run_program("which fzf", nullptr, nullptr, nullptr, SPLIT_WORDS | QUIET) == 0 &&
      access(launcher, X_OK) == 0) {
    run_program(launcher, "0", nullptr, nullptr, SUSPEND_UI);
  } else {
    const char *app = edit_line(nullptr, "app name: ");
    if (app && *app) {
      std::string copy = app;
      run_program(copy.c_str(), nullptr, nullptr, nullptr, SPLIT_WORDS | DETACH | QUIET);
    }
  }
  remember_hovered();
  return reopen_filter_or(Next::NoChange);
}

Next act_lock()
{
  lock_screen();
  const char *f = contexts[options.cur_context].filter;
  // With type-to-nav on, or a filter of at least two characters, '/' is queued so that the filter
  // prompt comes back after the lock; otherwise the directory is entered again.
  if (options.type_to_nav || (f[0] && f[1])) {
    loop.pending_key = '/';
    return Next::NoChange;
  }
  remember_hovered();
  return Next::EnterDirectory;
}

Next filter_or_status_line()
{
  if (options.type_to_nav) {
    loop.pending_key = '/';
  } else {
    draw_status_line(loop.path);
    refresh();
  }
  return Next::NoChange;
}

Next act_export_list()
{
  if (entry_count == 0)
    return filter_or_status_line();
  int fd = make_temp_file();
  if (fd < 0)
    return filter_or_status_line();
  std::string names;
  for (int i = 0; i < entry_count; i++) {
    if (i)
      names += '\n';
    names += entries[i].name;
  }
  write_all(fd, names.data(), names.size());
  close(fd);
  // temp_file_name is shared and the next make_temp_file overwrites it, so the name is copied
  // before the editor and the question run.
  std::string file = temp_file_name;
  run_program(visual_editor, file.c_str(), nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI);
  int key = ask_key("remove tmp file?");
  if (key == 'y' || key == 'Y')
    unlink(file.c_str());
  return filter_or_status_line();
}

// The help text: an indent digit, then a format whose %-Nc each take a blank.
const char help_text[] =
    "0\n"
    "1NAVIGATION\n"
    "9Up k  Up%-16cPgUp ^U  Page up\n"
    "9Dn j  Down%-14cPgDn ^D  Page down\n"
    "9Lt h  Parent%-12c~ ` @ -  ~, /, start, prev\n"
    "5Ret Rt l  Open%-20c'  First file/match\n"
    "9g ^A  Top%-21c.  Toggle hidden\n"
    "9G ^E  End%-21c+  Toggle auto-advance\n"
    "c,  Mark CWD%-13cb ^/  Select bookmark\n"
    "a1-4  Context%-11c(Sh)Tab  Cycle/new context\n"
    "62Esc ^Q  Quit%-20cq  Quit context\n"
    "b^G  QuitCD%-18cQ  Pick/err, quit\n"
    "0\n"
    "1FILTER & PROMPT\n"
    "c/  Filter%-17c^N  Toggle type-to-nav\n"
    "aEsc  Exit prompt%-12c^L  Toggle last filter\n"
    "d%-20cAlt+Esc  Unfilter, quit context\n"
    "0\n"
    "1FILES\n"
    "9o ^O  Open with%-15cn  Create new/link\n"
    "9f ^F  File stats%-14cd  Detail mode toggle\n"
    "b^R  Rename/dup%-14cr  Batch rename\n"
    "cz  Archive%-17ce  Edit file\n"
    "c*  Toggle exe%-14c>  Export list\n"
    "5Space ^J  (Un)select%-12cm-m  Select range/clear\n"
    "ca  Select all%-14cA  Invert sel\n"
    "9p ^P  Copy here%-12cw ^W  Cp/mv sel as\n"
    "9v ^V  Move here%-15cE  Edit sel list\n"
    "9x ^X  Delete%-16cEsc  Send to FIFO\n"
    "0\n"
    "1MISC\n"
    "8Alt ;  Select plugin%-11c=  Launch app\n"
    "9! ^]  Shell%-19c]  Cmd prompt\n"
    "cc  Connect remote%-10cu  Unmount remote/archive\n"
    "9t ^T  Sort toggles%-12cs  Manage session\n"
    "cT  Set time type%-11c0  Lock\n"
    "b^L  Redraw%-18c?  Help, conf\n";
// Pins the size of the text, terminator included, so any edit above must change this number too.
// Each line must end in a newline and hold at most one conversion, because act_help passes a
// single argument.
static_assert(sizeof help_text == 1148);

// Builds one temporary file from the output of ZAQ_HELP, the key table, volume space, bookmarks,
// plugin keys and environment, shows it in the pager and removes it.
Next act_help()
{
  int fd = make_temp_file();
  if (fd < 0)
    return reopen_filter_or(Next::NoChange);
  std::string file = temp_file_name;
  const char *help = getenv("ZAQ_HELP");
  if (help && *help)
    capture_output(help, nullptr, nullptr, fd, true, false);
  // The output of ZAQ_HELP is already in the file, and append mode puts the rest after it. From
  // here on the stream owns fd, so fclose closes it; only the failure branch closes it directly.
  FILE *out = fdopen(fd, "a");
  if (!out) {
    close(fd);
    unlink(file.c_str());
    return reopen_filter_or(Next::NoChange);
  }
  char buf[sizeof help_text];
  memcpy(buf, help_text, sizeof buf);
  for (char *line = buf; *line;) {
    char *nl = strchr(line, '\n');
    // The indent is one character, 0 to 9 and then a for 10, so 'c' means 12 columns.
    int indent = line[0] >= 'a' ? line[0] - 'a' + 10 : line[0] - '0';
    char format[160];
    // Counting nl - line characters from line + 1 takes in the newline itself. For "9Up k
    // Up%-16c..." the first pass writes nine blanks and the text, and the second pass turns %-16c
    // into a blank padded to 16 columns. An indent of 0 still gives one blank.
    snprintf(format, sizeof format, "%*c%.*s", indent < 1 ? 1 : indent, ' ', int(nl - line), line + 1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    fprintf(out, format, ' ');
#pragma GCC diagnostic pop
    line = nl + 1;
  }
  struct statvfs vfs;
  uint64_t avail = 0, total = 0;
  if (statvfs(loop.path, &vfs) == 0) {
    // Multiplied, not shifted: a fragment size need not be a power of two.
    avail = uint64_t(vfs.f_bavail) * vfs.f_frsize;
    total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  }
  // format_size returns the same static buffer each time, so the two sizes need separate fprintf
  // calls. A failed statvfs shows as 0B.
  fprintf(out, "\nVOLUME: %s of ", format_size(avail));
  fprintf(out, "%s free\n\n", format_size(total));
  const struct { KeyListItem *items; uint8_t count; const char *title; } lists[] = {
    {bookmark_keys, bookmark_count, "BOOKMARKS\n"}, {plugin_keys, plugin_count, "PLUGIN KEYS\n"},
  };
  for (const auto &l : lists) {
    if (!l.count || !l.items)
      continue;
    fputs(l.title, out);
    // The list ends at its count or at the first zero key, whichever comes first.
    for (int i = 0; i < l.count && l.items[i].key; i++)
      fprintf(out, " %c: %s\n", char(l.items[i].key),
              lookup_key(l.items, nullptr, l.items[i].key, l.count, 2));
    fputc('\n', out);
  }
  for (const char *name : {"ZAQ_OPENER", "ZAQ_COLORS", "ZAQ_FCOLORS", "ZAQLVL", "ZAQ_PIPE",
                           "ZAQ_MCLICK", "ZAQ_SEL", "ZAQ_ARCHIVE", "ZAQ_HELP", "ZAQ_TRASH"}) {
    const char *v = getenv(name);
    if (v)
      fprintf(out, "%s: %s\n", name, v);
  }
  if (selection_file_path)
    fprintf(out, "SELECTION FILE: %s\n", selection_file_path);
  // The stream must be closed before the pager starts, or text still buffered would be missing
  // from the page.
  fclose(out);
  run_program(pager, file.c_str(), nullptr, nullptr, SPLIT_WORDS | SUSPEND_UI | STDOUT_TO_TTY);
  unlink(file.c_str());
  if (options.type_to_nav)
    loop.pending_key = '/';
  remember_hovered();
  return Next::NoChange;
}
