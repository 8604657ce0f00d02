// Screen drawing: tabs and path, entry lines, scroll marks, status line, messages, cursor placement.
#include "zaq.h"

#include <curses.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Paints the whole interface with curses. draw_screen takes the size from LINES and COLS, then
// either redraws just the old and new cursor rows or erases and paints tabs, path, entries, scroll
// marks and status line. place_cursor must set cursor and scroll_top first, since it also records
// the previous values that the short redraw depends on. Names and paths go through next_shown,
// which decides both what is drawn and how many columns it counts for. In the 8-colour scheme
// ctx_attr_on tracks an attribute left switched on across the directory rows, and the first other
// entry turns it off.
int screen_lines, screen_cols;

namespace {

constexpr int TOP_ROW = 2;          // first entry row

attr_t pair_attr(int pair)
{
  return colors_on ? attr_t(COLOR_PAIR(pair)) : 0;
}

// Colour pairs 1 to 4 belong to contexts 0 to 3.
attr_t context_attr()
{
  return pair_attr(int(options.cur_context) + 1);
}

// A file-kind pair is applied only when its colour was configured.
attr_t kind_attr(int pair)
{
  return colors_on && !process_flags.eight_colors && context_colors[pair] ? attr_t(COLOR_PAIR(pair)) : 0;
}

// Four rows are taken: tabs and path, the '^' mark, the 'v' mark and the status line. With 24
// lines, 20 entries fill rows 2 to 21.
int entry_rows()
{
  return screen_lines - 4;
}

// The detail part takes 32 columns: a blank, 16 for the time, 5 for the permissions, 9 for the
// size and a blank. Two more go to the selection mark and the suffix, so 80 columns leave 46 for
// the name. At 35 columns or fewer it switches detail off, so it must be called before any row is
// drawn.
int name_width(int width)
{
  if (options.detail) {
    if (width > 35)
      width -= 32;
    else
      options.detail = 0;
  }
  return width - 2;
}

int usable_width()
{
  return screen_cols < 4096 ? screen_cols : 4096;
}

// The next character of text as it is shown, with its width: controls,
// unprintable characters and bytes that are not valid text become "?", so
// that a name or path can never move the cursor or send a sequence to the
// terminal, and every character takes the columns it is counted for.
int next_shown(const char *&p, size_t &left, mbstate_t &st, wchar_t &wc)
{
  size_t used = mbrtowc(&wc, p, left, &st);
  // Invalid, cut-off and null results each use up one byte, so the callers' loops always advance.
  // The conversion state is undefined after an error and must be reset.
  if (used == size_t(-1) || used == size_t(-2) || used == 0) {
    wc = L'?';
    used = 1;
    st = mbstate_t{};
  }
  p += used;
  left -= used;
  int w = wc < 32 || wc == 127 ? -1 : wcwidth(wc);
  if (w < 0) {
    wc = L'?';
    w = 1;
  }
  return w;
}

// Draws at most max_chars characters of text that fit max_cols columns;
// returns the columns drawn.
int add_plain(const char *text, int max_cols, int max_chars = 1 << 30)
{
  wchar_t wide[128];
  int n = 0, cols = 0, chars = 0;
  mbstate_t st{};
  const char *p = text;
  size_t left = strlen(text);
  while (left > 0 && chars < max_chars) {
    wchar_t wc;
    int w = next_shown(p, left, st, wc);
    // A double-width character that would only half fit is left out, so the result can be one less
    // than max_cols.
    if (cols + w > max_cols)
      break;
    wide[n++] = wc;
    cols += w;
    chars++;
    // The buffer is flushed each time it fills, so text of any length passes through 128
    // characters at a time.
    if (n == int(sizeof wide / sizeof wide[0])) {
      addnwstr(wide, n);
      n = 0;
    }
  }
  if (n)
    addnwstr(wide, n);
  return cols;
}

// The columns that text takes when it is drawn whole.
int text_columns(const char *text)
{
  int cols = 0;
  mbstate_t st{};
  const char *p = text;
  size_t left = strlen(text);
  while (left > 0) {
    wchar_t wc;
    cols += next_shown(p, left, st, wc);
  }
  return cols;
}

// A time that localtime_r cannot convert is shown from an all-zero tm, as 1900-01-00 00:00. The
// year is added up in long long because tm_year near the int limit would overflow.
void time_text(int64_t sec, char *buf, size_t size)
{
  time_t t = time_t(sec);
  struct tm tm;
  if (!localtime_r(&t, &tm))
    memset(&tm, 0, sizeof tm);
  // File systems keep times from long before year 0 and far after 9999.
  long long year = tm.tm_year + 1900LL;
  snprintf(buf, size, "%s%s-%02d-%02d %02d:%02d", year < 0 ? "-" : "",
           to_decimal(uint32_t(year < 0 ? -year : year)), tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
           tm.tm_min);
}

void add_time(int64_t sec)
{
  char buf[48];
  time_text(sec, buf, sizeof buf);
  addstr(buf);
}

// Clears the rest of a line after `drawn` columns; a line drawn to the right
// edge keeps its last cell, where the cursor stays.
void clear_after(int drawn)
{
  if (drawn < COLS)
    clrtoeol();
}

// The status line keeps its own columns: text stops at the right edge, and a
// character in the last cell of the screen is neither overwritten by what
// follows nor wiped by the clear after it.
int status_col;      // where the next character goes; may lie past the edge
int status_drawn;    // columns drawn so far

// While everything fits, status_col and status_drawn are equal. With 10 columns and 8 used, a text
// of 5 draws 2 and leaves status_drawn at 10 and status_col at 13; the two then differ, so nothing
// later is drawn.
void status_text(const char *text, int max_cols = 1 << 30)
{
  int cols = text_columns(text);
  if (cols > max_cols)
    cols = max_cols;
  if (status_col == status_drawn && status_col < COLS) {
    int room = COLS - status_col;
    status_drawn += add_plain(text, cols < room ? cols : room);
  }
  status_col += cols;
}

void status_char(char c)
{
  if (c == '\b') {
    // Steps back over the blank before an extension that is not there.
    if (status_col > 0 && --status_col < status_drawn) {
      status_drawn = status_col;
      move(LINES - 1, status_drawn);
    }
  } else {
    if (status_col == status_drawn && status_col < COLS) {
      addch(chtype((unsigned char)c));
      status_drawn++;
    }
    status_col++;
  }
}

void status_end()
{
  if (status_drawn < COLS) {
    move(LINES - 1, status_drawn);
    clrtoeol();
  }
}

char type_char(mode_t mode)
{
  switch (mode & S_IFMT) {
  case S_IFBLK: return 'b';
  case S_IFCHR: return 'c';
  case S_IFLNK: return '@';
  case S_IFSOCK: return '=';
  case S_IFIFO: return '|';
  default: return '?';
  }
}

// Writes 10 characters and a terminator, so out needs 11 bytes. Each octal digit picks a triple,
// and the special bits then replace its execute letter: mode 4755 on a regular file gives
// -rwsr-xr-x.
void permission_string(mode_t mode, char *out)
{
  static const char *const triples[] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};
  char type = '?';
  switch (mode & S_IFMT) {
  case S_IFIFO: type = 'p'; break;
  case S_IFCHR: type = 'c'; break;
  case S_IFDIR: type = 'd'; break;
  case S_IFBLK: type = 'b'; break;
  case S_IFREG: type = '-'; break;
  case S_IFLNK: type = 'l'; break;
  case S_IFSOCK: type = 's'; break;
  }
  out[0] = type;
  memcpy(out + 1, triples[(mode >> 6) & 7], 3);
  memcpy(out + 4, triples[(mode >> 3) & 7], 3);
  memcpy(out + 7, triples[mode & 7], 3);
  if (mode & S_ISUID)
    out[3] = out[3] == 'x' ? 's' : 'S';
  if (mode & S_ISGID)
    out[6] = out[6] == 'x' ? 's' : 'l';
  if (mode & S_ISVTX)
    out[9] = out[9] == 'x' ? 't' : 'T';
  out[10] = '\0';
}

// The name as at most `chars` wide characters that fit `chars` columns.
void add_name(const char *name, int chars)
{
  add_plain(name, chars, chars);
}

void draw_tabs()
{
  move(0, 0);
  for (int i = 0; i < 4; i++) {
    bool current = i == int(options.cur_context);
    bool active = current || option_bits(contexts[i].options).ctx_active;
    if (active) {
      attr_t a = A_BOLD | pair_attr(i + 1) | (current ? A_REVERSE : A_UNDERLINE);
      attron(a);
      addch(chtype('1' + i));
      attroff(a);
    } else {
      addch(chtype('1' + i));
    }
    addch(' ');
  }
}

void draw_path(const char *path, int width)
{
  char shown[PATH_SIZE + 1];
  if (home_prefix(path)) {
    shown[0] = '~';
    size_t len = strlen(home_dir);
    // Trailing slashes of the home directory are not counted, so that the path keeps its own: with
    // /home/u/ as home, /home/u/x becomes ~/x.
    while (len > 1 && home_dir[len - 1] == '/')
      len--;
    copy_bounded(shown + 1, path + len, PATH_SIZE);
  } else {
    copy_bounded(shown, path, PATH_SIZE);
  }
  attr_t a = context_attr() | A_UNDERLINE;
  attron(a);
  int len = text_columns(shown);
  // The tabs fill columns 0 to 7, which leaves width - 8 for the path. A longer path has each
  // directory before the last cut to its first character: /usr/share/doc becomes /u/s/doc.
  if (len + 7 < width) {
    add_plain(shown, width - 8);
  } else {
    const char *last = strrchr(shown, '/');
    if (!last) {
      if (shown[0] == '~')
        addch('~');
    } else {
      int drawn = 0;
      const char *p = shown;
      if (*p == '~') {
        addch('~');
        drawn = 1;
        p++;
      }
      bool stopped = false;
      // p is at a "/" that starts a directory component before the last one.
      while (p < last) {
        // Eight tab columns, what is drawn and one more slash must stay inside the width. If they
        // do not, the last component is left out as well.
        if (drawn + 9 >= width) {
          stopped = true;
          break;
        }
        addch('/');
        drawn++;
        // Doubled slashes have no first character to show, so only the slash is drawn for them.
        if (p[1] != '/' && p + 1 < last)
          drawn += add_plain(p + 1, width, 1);
        p = strchr(p + 1, '/');
      }
      if (!stopped)
        add_plain(last, width - 8 - drawn);
    }
  }
  attroff(a);
}

void draw_detail(const DirEntry *e)
{
  addch(' ');
  attr_t a = 0;
  if (process_flags.eight_colors) {
    a = A_DIM;
    // In the 8-colour scheme the first entry that is not listed as a directory ends the bold
    // context colour that draw_screen switched on.
    if (!(e->flags & ENTRY_DIR) && process_flags.ctx_attr_on) {
      attroff(context_attr() | A_BOLD);
      process_flags.ctx_attr_on = 0;
    }
  } else {
    a = kind_attr(12);
  }
  attron(a);
  add_time(e->sec);
  char perms[8];
  snprintf(perms, sizeof perms, "  %o%o%o", (e->mode >> 6) & 7, (e->mode >> 3) & 7, e->mode & 7);
  char field[16];
  if (S_ISDIR(e->mode) || S_ISREG(e->mode)) {
    uint64_t bytes = options.du_order ? uint64_t(e->blocks) << du_shift : uint64_t(e->size);
    snprintf(field, sizeof field, "%s", format_size(bytes));
  } else {
    // Files that are neither regular nor directories show a type letter in place of a size.
    field[0] = type_char(e->mode);
    field[1] = '\0';
  }
  printw("%s%9s ", perms, field);
  attroff(a);
}

// The name of a regular file's last extension of 1 to 4 characters, with its dot.
const char *extension_text(const DirEntry *e)
{
  if (!S_ISREG(e->mode))
    return nullptr;
  const char *dot = strrchr(e->name, '.');
  if (!dot || !dot[1])
    return nullptr;
  int chars = 0;
  for (const char *p = dot + 1; *p; p++)
    if (((unsigned char)*p & 0xC0) != 0x80)
      chars++;
  return chars >= 1 && chars <= 4 ? dot : nullptr;
}

// The last user and group names are kept, so moving among files of one owner needs no new lookup.
// The empty-buffer test forces the first lookup even for an id equal to the starting value. An id
// without a name is shown as its number.
void status_owner(const DirEntry *e)
{
  static uid_t last_uid = uid_t(-1);
  static gid_t last_gid = gid_t(-1);
  static char user[64], group[64];
  if (e->uid != last_uid || !user[0]) {
    struct passwd *pw = getpwuid(e->uid);
    snprintf(user, sizeof user, "%s", pw ? pw->pw_name : to_decimal(e->uid));
    last_uid = e->uid;
  }
  if (e->gid != last_gid || !group[0]) {
    struct group *gr = getgrgid(e->gid);
    snprintf(group, sizeof group, "%s", gr ? gr->gr_name : to_decimal(e->gid));
    last_gid = e->gid;
  }
  status_text(user, 63);
  status_char(':');
  status_text(group, 63);
  status_char(' ');
}

void draw_entry_at(int index, bool hovered, int width)
{
  move(TOP_ROW + index - scroll_top, 0);
  draw_entry_line(&entries[index], width, hovered);
}

} // namespace

// Fills a static buffer from its end, two digits at a time, and returns a pointer into it that is
// good until the next call. For 1234 it writes 34, leaves n at 12 and writes 12. The largest value
// has 10 digits, which fits with the terminator.
const char *to_decimal(uint32_t n)
{
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  static char buf[12];
  char *p = buf + sizeof buf - 1;
  *p = '\0';
  while (n >= 100) {
    unsigned d = (n % 100) * 2;
    n /= 100;
    *--p = pairs[d + 1];
    *--p = pairs[d];
  }
  if (n >= 10) {
    *--p = pairs[n * 2 + 1];
    *--p = pairs[n * 2];
  } else {
    *--p = char('0' + n);
  }
  return p;
}

// The result is in a static buffer, overwritten by the next call. K gets one decimal, M two, G to
// P three and larger units none, and a zero fraction is dropped: 1536 gives 1.5K and 1024 gives
// 1K.
const char *format_size(uint64_t bytes)
{
  static char buf[12];
  if (bytes < 1024) {
    snprintf(buf, sizeof buf, "%lluB", (unsigned long long)bytes);
    return buf;
  }
  uint64_t whole = bytes, rest = 0;
  int units = 0;
  while (whole >= 1024) {
    rest = whole % 1024;
    whole /= 1024;
    units++;
  }
  char unit = "BKMGTPEZY"[units];
  int places = units == 1 ? 1 : units == 2 ? 2 : units <= 5 ? 3 : 0;
  if (places == 0) {
    snprintf(buf, sizeof buf, "%llu%c", (unsigned long long)whole, unit);
    return buf;
  }
  uint64_t power = 1;
  for (int i = 0; i < places; i++)
    power *= 10;
  // One extra digit is computed for rounding. For 2047 bytes rest is 1023, f is 1023 * 100 / 1024
  // = 99 and d is 9 + 1 = 10, which equals power and carries into the whole part: 2K.
  uint64_t f = rest * power * 10 / 1024;
  uint64_t d = f / 10 + (f % 10 >= 5 ? 1 : 0);
  if (d == power)
    snprintf(buf, sizeof buf, "%llu%c", (unsigned long long)whole + 1, unit);
  else if (d == 0)
    snprintf(buf, sizeof buf, "%llu%c", (unsigned long long)whole, unit);
  else
    // whole is below 1024 and d below 1000 here: the text fits the buffer.
    snprintf(buf, sizeof buf, "%u.%0*u%c", unsigned(whole % 1024), places, unsigned(d % 1000), unit);
  return buf;
}

void show_message(const char *text)
{
  move(LINES - 1, 0);
  attron(context_attr());
  clear_after(add_plain(text, COLS > 0 ? COLS : 1));
  attroff(context_attr());
  refresh();
}

void show_message_keep_hovered(const char *text, int *pending)
{
  show_message(text);
  if (pending)
    *pending = '$';
  if (entry_count > 0)
    copy_bounded(contexts[options.cur_context].name, entries[cursor].name, NAME_SIZE);
}

void place_cursor(int index, int no_margin)
{
  // The upper bound is checked before the lower one, so an empty list, where entry_count - 1 is
  // -1, ends at 0.
  if (index >= entry_count)
    index = entry_count - 1;
  if (index < 0)
    index = 0;
  last_cursor = cursor;
  last_scroll_top = scroll_top;
  cursor = index;
  int rows = entry_rows();
  if (rows < 1)
    rows = 1;
  if (!no_margin) {
    // The list scrolls along when the cursor comes within three rows of the edge it moves towards,
    // or half the rows on a small screen. With 20 rows and scroll_top 0, moving from 16 to 17
    // reaches 0 + 20 - 3 and scroll_top becomes 1.
    int margin = rows <= 7 ? rows / 2 : 3;
    if ((cursor < last_cursor && cursor < scroll_top + margin) ||
        (cursor > last_cursor && cursor >= scroll_top + rows - margin))
      scroll_top += cursor - last_cursor;
  }
  // Whatever the margin did, the cursor must be visible and no rows may stay empty below the last
  // entry. With 30 entries and 20 rows scroll_top is at most 10; a list shorter than the screen
  // gives a negative value, which ends as 0.
  int low = scroll_top;
  if (cursor < low)
    low = cursor;
  if (entry_count - rows < low)
    low = entry_count - rows;
  int top = cursor - rows + 1;
  if (top < low)
    top = low;
  scroll_top = top > 0 ? top : 0;
  if (!process_flags.fifo_explore)
    fifo_update(0);
}

void draw_entry_line(const DirEntry *e, int width, bool hovered)
{
  if (options.detail)
    draw_detail(e);
  if (e->flags & ENTRY_SELECTED) {
    attron(A_REVERSE | A_BOLD);
    addch('+');
    attroff(A_REVERSE | A_BOLD);
  } else {
    addch(' ');
  }

  attr_t attr = 0;
  int pair = 16;
  const char *suffix = nullptr;
  bool dir = false;
  mode_t mode = e->mode;
  switch (mode & S_IFMT) {
  case S_IFDIR:
    attr = A_BOLD;
    suffix = "/";
    pair = process_flags.dirs_in_ctx_color ? int(options.cur_context) + 1 : 7;
    dir = true;
    break;
  case S_IFLNK:
    pair = e->flags & ENTRY_ORPHAN ? 13 : 11;
    if (e->flags & ENTRY_DIR) {
      attr = A_BOLD;
      suffix = "/";
    } else {
      suffix = "@";
    }
    break;
  case S_IFREG:
    if (mode & S_IXUSR)
      suffix = "*";
    // The order of the tests decides: an empty file takes pair 16 even if it is executable, and a
    // hard link comes before the execute bit.
    pair = e->size == 0 ? 16 : e->flags & ENTRY_HARDLINK ? 10 : mode & S_IXUSR ? 8 : 9;
    break;
  case S_IFBLK: pair = 5; break;
  case S_IFCHR: pair = 6; break;
  case S_IFSOCK: pair = 15; suffix = "="; break;
  case S_IFIFO: pair = 14; suffix = "|"; break;
  default: suffix = "?"; break;
  }
  if (e->flags & ENTRY_MISSING)
    pair = 12;

  attr_t colour = 0;
  // In the 8-colour scheme the directories at the top of the listing, links
  // to directories among them, carry the context colour.
  bool listed_as_dir = e->flags & ENTRY_DIR;
  if (process_flags.eight_colors) {
    // Directories already stand in the bold context colour that the caller switched on, so they
    // need no attribute of their own here.
    if (dir)
      attr = 0;
    else if (S_ISLNK(mode))
      attr = A_DIM;
    if (!listed_as_dir && process_flags.ctx_attr_on) {
      attroff(context_attr() | A_BOLD);
      process_flags.ctx_attr_on = 0;
    }
  } else if (pair <= 4) {
    colour = pair_attr(pair);
  } else {
    colour = kind_attr(pair);
  }
  // A time of more than four year digits widens the detail part: the name
  // then gives up columns rather than wrap into the next row.
  int chars = suffix ? width : width + 1;
  int room = usable_width() - getcurx(stdscr) - (suffix ? 1 : 0);
  if (room < chars)
    chars = room > 0 ? room : 0;
  attr_t on = attr | colour | (hovered ? A_REVERSE : 0);
  attron(on);
  add_name(e->name, chars);
  attroff(on);
  if (suffix)
    addstr(suffix);
}

void draw_status_line(const char *path)
{
  move(LINES - 1, 0);
  status_col = status_drawn = 0;
  attron(context_attr());
  if (entry_count == 0) {
    status_text("0/0");
    status_end();
    attroff(context_attr());
    return;
  }
  const DirEntry *e = &entries[cursor];
  char text[128];
  snprintf(text, sizeof text, "%d/%s ", cursor + 1, to_decimal(uint32_t(entry_count)));
  status_text(text);
  if (process_flags.selection_mode || !selection_empty()) {
    attron(A_REVERSE);
    status_char(' ');
    status_char(process_flags.range_pending ? '*' : '+');
    if (selection.count > 0)
      status_text(to_decimal(uint32_t(selection.count)));
    status_char(' ');
    attroff(A_REVERSE);
    status_char(' ');
  }
  const char *ext = extension_text(e);
  if (options.du_order) {
    struct statvfs vfs;
    uint64_t avail = statvfs(path, &vfs) == 0 ? uint64_t(vfs.f_bavail) * vfs.f_frsize : 0;
    // Both sizes are copied out because format_size reuses one buffer.
    char total[12], freetext[12];
    snprintf(total, sizeof total, "%s", format_size(du_total << du_shift));
    snprintf(freetext, sizeof freetext, "%s", format_size(avail));
    snprintf(text, sizeof text, "%cu:%s free:%s files:%llu %lluB ", options.apparent_du ? 'a' : 'd',
             total, freetext, (unsigned long long)du_files,
             (unsigned long long)(uint64_t(e->blocks) << du_shift));
    status_text(text);
    if (ext)
      status_text(ext, 5 * 4);
    else
      status_char('\b');
  } else {
    char letters[8] = {};
    if (sort_indicator(letters))
      status_text(letters);
    time_text(e->sec, text, sizeof text);
    status_text(text);
    status_char(' ');
    permission_string(e->mode, text);
    status_text(text);
    status_char(' ');
    if (process_flags.show_owner)
      status_owner(e);
    if (S_ISLNK(e->mode)) {
      char target[PATH_SIZE];
      ssize_t n = readlink(e->name, target, sizeof target - 1);
      if (n < 0) {
        status_text(format_size(uint64_t(e->size)));
      } else {
        // readlink does not terminate what it writes, so one byte of target was kept free for
        // this.
        target[n] = '\0';
        status_text(format_size(uint64_t(n)));
        if (n > 1) {
          status_text(" ->");
          status_text(target, int(n));
        }
      }
    } else {
      status_text(format_size(uint64_t(e->size)));
      status_char(' ');
      if (ext)
        status_text(ext, 5 * 4);
      else
        status_char('\b');
      struct stat st;
      if ((e->flags & ENTRY_HARDLINK) && stat(e->name, &st) == 0) {
        snprintf(text, sizeof text, " %s-%llu", to_decimal(uint32_t(st.st_nlink)),
                 (unsigned long long)st.st_ino);
        status_text(text);
      }
    }
  }
  status_end();
  attroff(context_attr());
  // The terminal's own cursor goes to the hovered row last, since any drawing after it would move
  // it away.
  if (options.hw_cursor)
    move(TOP_ROW + cursor - scroll_top, 0);
}

void filter_status_line(const char *filter)
{
  int row = LINES - 2;
  move(row, 0);
  clrtoeol();
  char text[64] = {};
  int n = sort_indicator(text);
  if (n)
    n++;
  snprintf(text + n, sizeof text - size_t(n), "  %s [/], %s [:]", options.regex_filter ? "reg" : "str",
           substring_search == search_nocase ? "ic" : "noic");
  text[47] = '\0';
  int len = int(strlen(text));
  attron(context_attr());
  // The text is aligned to the right edge: "  str [/], ic [:]" has 17 characters and starts at
  // column 63 of 80. This function does not call refresh, so the caller has to.
  mvaddstr(row, COLS - len > 0 ? COLS - len : 0, text);
  move(LINES - 1, 0);
  clear_after(add_plain(filter, COLS));
  attroff(context_attr());
}

void draw_screen(const char *path)
{
  screen_lines = LINES;
  screen_cols = COLS;
  int width = usable_width();

  // The flag is cleared whether or not the short way is taken. That way is valid only if the list
  // did not scroll and the old cursor still names an entry; otherwise the whole screen is painted.
  if (process_flags.cursor_moved) {
    process_flags.cursor_moved = 0;
    if (entry_count > 0 && scroll_top == last_scroll_top && last_cursor < entry_count &&
        width > 8) {
      int w = name_width(width);
      // The row the cursor left is drawn first without the highlight, then the new one with it.
      // Each directory row switches the context colour on for itself, as there is no run of rows
      // to inherit it from.
      for (int pass = 0; pass < 2; pass++) {
        int index = pass == 0 ? last_cursor : cursor;
        bool ctx_dir = process_flags.eight_colors && (entries[index].flags & ENTRY_DIR);
        if (ctx_dir) {
          attron(context_attr() | A_BOLD);
          process_flags.ctx_attr_on = 1;
        }
        draw_entry_at(index, pass == 1, w);
        if (process_flags.ctx_attr_on) {
          attroff(context_attr() | A_BOLD);
          process_flags.ctx_attr_on = 0;
        }
      }
      if (options.detail)
        mvaddch(TOP_ROW + cursor - scroll_top, 0, ' ' | A_REVERSE);
      draw_status_line(path);
      refresh();
      return;
    }
  }

  erase();
  // Placing the cursor where it already is fits scroll_top to the present screen size, for example
  // after the window has shrunk.
  place_cursor(cursor, 1);
  if (width <= 8) {
    move(LINES - 1, 0);
    attron(context_attr());
    addstr("too few cols!");
    attroff(context_attr());
    refresh();
    return;
  }
  draw_tabs();
  draw_path(path, width);
  if (scroll_top > 0)
    mvaddch(1, 0, '^');

  int w = name_width(width);
  if (process_flags.eight_colors) {
    attron(context_attr() | A_BOLD);
    process_flags.ctx_attr_on = 1;
  }
  int index = scroll_top, drawn = 0;
  for (; drawn < entry_rows() && index < entry_count; index++, drawn++) {
    // Selection marks are worked out only for the rows about to be shown, before each is drawn.
    mark_selected_lazily(&entries[index], path);
    draw_entry_at(index, index == cursor, w);
  }
  if (process_flags.ctx_attr_on) {
    attroff(context_attr() | A_BOLD);
    process_flags.ctx_attr_on = 0;
  }
  if (index < entry_count)
    mvaddch(LINES - 2, 0, 'v');
  if (options.detail && entry_count > 0)
    mvaddch(TOP_ROW + cursor - scroll_top, 0, ' ' | A_REVERSE);
  draw_status_line(path);
  refresh();
}

// Copies text for a terminal title, with control characters as '?'. The terminator is written in
// every case, so size must be at least 1, and the result is cut at a whole character once fewer
// than five bytes remain.
void safe_title_text(const char *in, char *out, size_t size)
{
  size_t o = 0;
  mbstate_t st{};
  size_t left = strlen(in);
  while (left > 0 && o + 4 < size) {
    unsigned char c = (unsigned char)*in;
    if (c < 32 || c == 127) {
      out[o++] = '?';
      in++;
      left--;
      continue;
    }
    if (c < 0x80) {
      out[o++] = char(c);
      in++;
      left--;
      continue;
    }
    // A C1 control, raw or encoded, would start a sequence in the terminal.
    wchar_t wc;
    size_t used = mbrtowc(&wc, in, left, &st);
    if (used == size_t(-1) || used == size_t(-2) || used == 0) {
      st = mbstate_t{};
      // A byte that cannot be decoded is copied as it is, unless it falls in the C1 range 0x80 to
      // 0x9f.
      out[o++] = c >= 0x80 && c <= 0x9f ? '?' : char(c);
      in++;
      left--;
      continue;
    }
    // The same range written as valid UTF-8 takes two bytes, such as C2 9B, and becomes a single
    // '?'.
    if (wc >= 0x80 && wc <= 0x9f) {
      out[o++] = '?';
    } else if (o + used >= size) {
      break;        // the decoder takes forms of up to six bytes
    } else {
      memcpy(out + o, in, used);
      o += used;
    }
    in += used;
    left -= used;
  }
  out[o] = '\0';
}
