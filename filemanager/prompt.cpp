// Prompts on the last line: one-key questions, the line editor and the live filter.
#include "zaq.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <cwchar>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Asks questions on the bottom line in three ways: a single key, a line editor whose text is
// returned in path_buffer, and a filter that narrows the listing as it is typed. Their reads wait
// without a time limit, and the one-second timeout is set again afterwards. Text is edited as wide
// characters and turned back into bytes for use. The filter is kept in the current context's
// field, where byte 0 is the mode marker and byte 47 can hold the first byte of a cleared text.
// live_filter hands back the key that ended it, and act_filter turns that into a Next value or a
// pending key.
constexpr int ESC = 27;
constexpr int CTRL_L = 'L' - 64;
constexpr size_t EDIT_CHARS = 255;
constexpr size_t FILTER_BYTES = 46;    // the 48-byte field: marker, text, terminator

// Bytes that are not text in the locale travel through the editor as these
// code points, so that a name offered for editing comes back byte for byte.
constexpr wchar_t RAW_BYTE = 0xDC00;

attr_t prompt_attr()
{
  // Pairs start at 1 because curses keeps pair 0 for the terminal's default colours.
  return colors_on ? attr_t(COLOR_PAIR(int(options.cur_context) + 1)) : 0;
}

char *filter_field()
{
  return contexts[options.cur_context].filter;
}

// The old prompt lines are wiped before curses is left; the refresh after endwin brings it back,
// and the new size is copied last.
void refit_screen()
{
  move(LINES - 2, 0);
  clrtoeol();
  move(LINES - 1, 0);
  clrtoeol();
  endwin();
  refresh();
  screen_lines = LINES;
  screen_cols = COLS;
}

// One key with no time-out; a signal that asks zaq to end is acted on here.
int read_wide(wint_t *wc)
{
  for (;;) {
    // errno is cleared because a failed read need not set it; an old EINTR would make this loop
    // spin for ever at the end of input.
    errno = 0;
    int r = get_wch(wc);
    if (r != ERR)
      return r;
    check_terminate();
    if (errno != EINTR)
      return ERR;
  }
}

// Up to max characters of the first left bytes of text; bytes[i], when given,
// gets the length of character i.
size_t to_wide(const char *text, size_t left, wchar_t *out, uint8_t *bytes, size_t max)
{
  // Returns the count and writes no terminator, so callers must keep the length.
  size_t n = 0;
  mbstate_t st{};
  while (left > 0 && n < max) {
    wchar_t wc;
    size_t r = mbrtowc(&wc, text, left, &st);
    if (r == 0)
      break;
    // An invalid or cut-off sequence takes one byte and resets the state, which is unusable after
    // an error. In UTF-8 a lone 0xE9 becomes 0xDCE9, and char_bytes turns it back into 0xE9.
    if (r == size_t(-1) || r == size_t(-2)) {
      wc = RAW_BYTE + (unsigned char)*text;
      r = 1;
      st = mbstate_t{};
    }
    if (bytes)
      bytes[n] = uint8_t(r);
    out[n++] = wc;
    text += r;
    left -= r;
  }
  return n;
}

// The multibyte form of one character; 0 when it has none.
size_t char_bytes(wchar_t wc, char *out)
{
  if (wc >= RAW_BYTE + 0x80 && wc <= RAW_BYTE + 0xff) {
    out[0] = char(wc - RAW_BYTE);
    return 1;
  }
  mbstate_t st{};
  size_t r = wcrtomb(out, wc, &st);
  return r == size_t(-1) ? 0 : r;
}

// At most max bytes, cut at a character boundary.
void from_wide(const wchar_t *text, size_t n, char *out, size_t max)
{
  // out needs max + 1 bytes. A character with no multibyte form adds nothing and is dropped.
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    char mb[MB_LEN_MAX];
    size_t r = char_bytes(text[i], mb);
    if (used + r > max)
      break;
    memcpy(out + used, mb, r);
    used += r;
  }
  out[used] = '\0';
}

int shown_width(wchar_t wc)
{
  // These are drawn as a one-column '?' by add_shown; the two tests must agree or the cursor
  // drifts from its character.
  if (wc < 32 || wc == 127 || (wc >= RAW_BYTE && wc <= RAW_BYTE + 0xff))
    return 1;
  int w = wcwidth(wc);
  return w < 0 ? 1 : w;
}

void add_shown(wchar_t wc)
{
  if (wc < 32 || wc == 127 || (wc >= RAW_BYTE && wc <= RAW_BYTE + 0xff) || wcwidth(wc) < 0) {
    addch('?');
    return;
  }
  cchar_t cc;
  // setcchar wants a terminated wide string, hence the second element.
  wchar_t s[2] = {wc, 0};
  setcchar(&cc, s, 0, 0, nullptr);
  add_wch(&cc);
}

struct Editor {
  wchar_t text[EDIT_CHARS + 1];
  // All three count characters, not bytes or columns. cur stays between 0 and len, and offset is
  // the first character drawn.
  size_t len = 0, cur = 0, offset = 0;
  const char *prompt = "";

  void draw()
  {
    int row = LINES - 1;
    move(row, 0);
    attron(prompt_attr());
    addstr(prompt);
    int start = getcurx(stdscr);
    // The last column stays free. With 80 columns and a prompt of 4, start is 4 and room is 75.
    int room = COLS - start - 1;
    if (room < 1)
      room = 1;
    // Scroll sideways so that the cursor stays on the line.
    if (cur < offset)
      offset = cur;
    // Widths are added up anew after each step because a character can take 0, 1 or 2 columns.
    // With room 75 and the cursor after 75 narrow characters, offset goes to 1 and the width to
    // 74.
    for (;;) {
      int w = 0;
      for (size_t i = offset; i < cur; i++)
        w += shown_width(text[i]);
      if (w < room || offset >= cur)
        break;
      offset++;
    }
    int col = start, cursor_col = start;
    for (size_t i = offset; i < len; i++) {
      if (i == cur)
        cursor_col = col;
      int w = shown_width(text[i]);
      if (col + w > COLS - 1)
        break;
      add_shown(text[i]);
      col += w;
    }
    // A cursor behind the last character is never met by the loop above, so its column is set
    // here.
    if (cur == len)
      cursor_col = col;
    if (col < COLS)
      addch(' ');
    clrtoeol();
    attroff(prompt_attr());
    move(row, cursor_col < COLS ? cursor_col : COLS - 1);
    refresh();
  }

  // Needs from <= to <= len, as the lengths are unsigned. The cursor keeps its character where it
  // can: erasing 1 to 3 of "abcdef" with cur 4 gives "adef" and cur 2; a cursor inside the range
  // goes to from.
  void erase_range(size_t from, size_t to)
  {
    memmove(text + from, text + to, (len - to) * sizeof(wchar_t));
    len -= to - from;
    if (cur > to)
      cur -= to - from;
    else if (cur > from)
      cur = from;
  }

  void set(const char *initial)
  {
    // Longer text is cut to EDIT_CHARS characters; null gives an empty line.
    len = initial ? to_wide(initial, strlen(initial), text, nullptr, EDIT_CHARS) : 0;
    cur = len;
    offset = 0;
  }
};

// A single shared editor, so edit_line must not be entered again while it runs.
Editor editor_state;

} // namespace

// A null prompt leaves the line as the caller drew it. A read failure other than an interruption
// is returned as ERR, so callers must expect values that are not keys.
int ask_key(const char *prompt)
{
  if (prompt)
    show_message(prompt);
  timeout(-1);
  int key;
  for (;;) {
    errno = 0;
    key = getch();
    // The resize disturbs the bottom line, so the question is shown again before waiting on.
    if (key == KEY_RESIZE) {
      refit_screen();
      if (prompt)
        show_message(prompt);
      continue;
    }
    if (key == ERR) {
      check_terminate();
      if (errno == EINTR)
        continue;
    }
    break;
  }
  timeout(1000);
  return key;
}

int ask_current_or_selection()
{
  // An empty selection in memory does not settle it: the selection file may still hold paths. The
  // question is asked only when both choices exist and use_selection does not decide it. Zero
  // means there is nothing to act on, or the answer was another key.
  if (selection_empty()) {
    struct stat st;
    bool file_holds = selection_file_path && stat(selection_file_path, &st) == 0 && st.st_size > 0;
    if (!file_holds)
      return entry_count > 0 ? 'c' : 0;
    if (entry_count == 0)
      return 's';
  } else if (entry_count == 0 || options.use_selection) {
    return 's';
  }
  int key = ask_key("'c'urrent / 's'el?");
  return key == 'c' || key == 's' ? key : 0;
}

// The result is valid only until path_buffer is used again. Cancelling and accepting an empty line
// both return an empty string.
const char *edit_line(const char *initial, const char *prompt)
{
  Editor &e = editor_state;
  e.prompt = prompt ? prompt : "";
  e.set(initial);
  bool command_prompt = prompt && strcmp(prompt, ">>> ") == 0;
  timeout(-1);
  curs_set(1);
  bool cancelled = false;
  for (;;) {
    e.draw();
    wint_t wc;
    int r = read_wide(&wc);
    if (r == ERR) {
      cancelled = true;
      break;
    }
    if (r == KEY_CODE_YES) {
      switch (wc) {
      case KEY_ENTER: goto done;
      case KEY_HOME: e.cur = 0; break;
      case KEY_END: e.cur = e.len; break;
      case KEY_LEFT: if (e.cur) e.cur--; break;
      case KEY_RIGHT: if (e.cur < e.len) e.cur++; break;
      case KEY_BACKSPACE: if (e.cur) e.erase_range(e.cur - 1, e.cur); break;
      case KEY_DC: if (e.cur < e.len) e.erase_range(e.cur, e.cur + 1); break;
      case KEY_UP: case KEY_DOWN:
        // Recall works at the command prompt alone, which is recognised by its exact text.
        if (command_prompt && last_command)
          e.set(last_command);
        break;
      case KEY_RESIZE: refit_screen(); break;
      default: break;
      }
      continue;
    }
    switch (wc) {
    case '\r': case '\n':
      goto done;
    case ESC: {
      // Alt+key arrives as Esc followed by the key, so a read without waiting tells it from a lone
      // Esc, which cancels.
      timeout(0);
      wint_t next;
      int r2 = get_wch(&next);
      timeout(-1);
      if (r2 == ERR) {
        cancelled = true;
        goto done;
      }
      break;    // Esc and a key: both ignored
    }
    case 'A' - 64: e.cur = 0; break;
    case 'E' - 64: e.cur = e.len; break;
    case 'B' - 64: if (e.cur) e.cur--; break;
    case 'F' - 64: if (e.cur < e.len) e.cur++; break;
    case 8: case 127: if (e.cur) e.erase_range(e.cur - 1, e.cur); break;
    case 'D' - 64:
      if (e.len == 0)
        goto done;
      if (e.cur < e.len)
        e.erase_range(e.cur, e.cur + 1);
      break;
    case 'K' - 64: e.erase_range(e.cur, e.len); break;
    case 'L' - 64: e.erase_range(0, e.len); break;
    case 'U' - 64: e.erase_range(0, e.cur); break;
    case 'W' - 64:
      if (e.cur) {
        // Starting one character back takes a separator just before the cursor along with its
        // word: both "/usr/lib/" and "/usr/lib" become "/usr/".
        size_t from = e.cur - 1;
        while (from > 0 && e.text[from - 1] != ' ' && e.text[from - 1] != '/')
          from--;
        e.erase_range(from, e.cur);
      }
      break;
    case '\t':
      // Only an empty line is filled with the hovered name, so typed text is never replaced.
      if (e.len == 0 && entry_count > 0) {
        e.set(entries[cursor].name);
      }
      break;
    default:
      if (wc < 32)
        break;
      // A full line ignores further characters. The memmove opens a gap at the cursor.
      if (e.len < EDIT_CHARS) {
        memmove(e.text + e.cur + 1, e.text + e.cur, (e.len - e.cur) * sizeof(wchar_t));
        e.text[e.cur++] = wchar_t(wc);
        e.len++;
      }
      break;
    }
  }
done:
  curs_set(0);
  timeout(1000);
  move(LINES - 1, 0);
  clrtoeol();
  // The limit here is in bytes, so a long line of multibyte characters can come back shorter than
  // it was shown.
  if (cancelled)
    path_buffer[0] = '\0';
  else
    from_wide(e.text, e.len, path_buffer, EDIT_CHARS);
  return path_buffer;
}

namespace {

struct Filter {
  wchar_t chars[FILTER_BYTES + 1];
  // The byte length of each character lets a backspace remove a whole one from the field: after
  // "añ" in UTF-8, used falls from 3 to 1.
  uint8_t bytes[FILTER_BYTES + 1];
  size_t count = 0, used = 0;     // characters, and their bytes

  void load(const char *text)
  {
    count = to_wide(text, strnlen(text, FILTER_BYTES), chars, bytes, FILTER_BYTES);
    used = 0;
    for (size_t i = 0; i < count; i++)
      used += bytes[i];
  }
};

void draw_filter_line(const char *f)
{
  filter_status_line(f);
  refresh();
}

void draw_all(const char *path, const char *f)
{
  draw_screen(path);
  draw_filter_line(f);
}

bool starts_at_once(wint_t c)
{
  // With type-to-nav these go straight into the text, without the tests for the mode keys ':' and
  // '/'.
  return (c >= 'a' && c <= 'z') || c == '{' || c == '|' || c == '}' || c > '~';
}

bool ends_type_to_nav(wint_t c)
{
  // The range test keeps wide characters from being narrowed into a match. A zero would match the
  // string's terminator, but live_filter has dealt with it before calling.
  return c < 128 && strchr("'+,-.;=>@]`~", int(c));
}

} // namespace

int live_filter(const char *path, char *hovered_name)
{
  char *f = filter_field();
  // Filtering lowers entry_count while the other entries remain in the array, so putting this
  // count back undoes it.
  int all = entry_count;
  Filter text;
  bool ttn = options.type_to_nav;
  // Text left from before is applied first; if it matches nothing, the full list returns. Without
  // type-to-nav that is the whole job, and 0 goes back with no prompt shown.
  if (entry_count > 0 && f[0] && f[1]) {
    if (filter_and_sort(f + 1) > 0) {
      place_cursor(find_entry_by_name(hovered_name, entry_count), 0);
      draw_screen(path);
    } else {
      entry_count = all;
    }
    if (!ttn)
      return 0;
    text.load(f + 1);
  } else {
    f[0] = options.regex_filter ? '\\' : '/';
    f[1] = '\0';
  }

  timeout(-1);
  curs_set(1);
  draw_filter_line(f);
  int result = 0;
  for (;;) {
    wint_t wc;
    int r = read_wide(&wc);
    if (r == ERR) {
      result = ESC;
      break;
    }
    bool code = r == KEY_CODE_YES;
    if ((code && wc == KEY_RESIZE) || (!code && wc == 0)) {
      endwin();
      refresh();
      draw_all(path, f);
      continue;
    }
    bool backspace = code ? wc == KEY_BACKSPACE || wc == KEY_DC : wc == 8 || wc == 127;
    if (backspace) {
      // Backspace on an empty text leaves the filter, and act_filter answers '/' by reading the
      // directory again.
      if (text.count == 0) {
        result = '/';
        break;
      }
      text.used -= text.bytes[--text.count];
      f[1 + text.used] = '\0';
      // A shorter text can match more, so the full list is restored before filtering.
      entry_count = all;
      place_cursor(0, 0);
      if (filter_and_sort(f + 1) >= 0)
        draw_all(path, f);
      continue;
    }
    if (!code && wc == wint_t(CTRL_L)) {
      if (text.count > 0) {
        // Clearing overwrites just the first byte, so saving that one is enough: after "abc" the
        // "bc" is still in the field, and the next ^L puts the 'a' back in front.
        f[47] = f[1];
        f[1] = '\0';
        text.count = text.used = 0;
        entry_count = all;
        place_cursor(0, 0);
        filter_and_sort(f + 1);
        draw_all(path, f);
        continue;
      }
      if (f[47]) {
        f[1] = f[47];
        f[47] = '\0';
        text.load(f + 1);
        entry_count = all;
        place_cursor(0, 0);
        if (filter_and_sort(f + 1) > 0) {
          draw_all(path, f);
        } else {
          // The old text matches nothing here any more.
          f[1] = '\0';
          text.count = text.used = 0;
          entry_count = all;
          filter_and_sort(f + 1);
          draw_all(path, f);
        }
        continue;
      }
      result = CTRL_L;
      break;
    }
    if (!code && wc == wint_t(ESC)) {
      timeout(0);
      wint_t next;
      int r2 = get_wch(&next);
      timeout(-1);
      // Three cases: Esc alone leaves the filter, a second Esc becomes 'q', and Esc with another
      // key becomes ';'. For the last, the key goes back into the input queue and key_pushed_back
      // tells act_plugin to fetch it there.
      if (r2 == ERR) {
        result = ESC;
      } else if (r2 == OK && next == wint_t(ESC)) {
        result = 'q';
      } else {
        if (r2 == KEY_CODE_YES)
          ungetch(int(next));
        else
          unget_wch(wchar_t(next));
        loop.key_pushed_back = true;
        result = ';';
      }
      break;
    }
    // Function and control keys end the filter and become the pending key, so they act on the
    // narrowed list.
    if (code || wc < 32 || wc == 127) {
      result = int(wc);
      break;
    }
    // The special keys count only while the text is empty; later the same characters are ordinary
    // text.
    if (text.count == 0) {
      if (ttn && ends_type_to_nav(wc)) {
        result = int(wc);
        break;
      }
      if (wc == '?') {
        result = '?';
        break;
      }
      if (!(ttn && starts_at_once(wc))) {
        if (wc == ':') {
          // Case handling is switched for the regex and the substring search together, so it
          // carries over when '/' changes the mode.
          regex_flags ^= REG_ICASE;
          substring_search = substring_search == search_nocase ? search_case : search_nocase;
          draw_filter_line(f);
          continue;
        }
        if (wc == '/') {
          options.regex_filter ^= 1;
          f[0] = options.regex_filter ? '\\' : '/';
          filter_test = options.regex_filter ? match_regex : match_substring;
          draw_filter_line(f);
          continue;
        }
      }
    }
    // A character whose bytes would not fit the field is refused like one that matches nothing.
    char mb[MB_LEN_MAX];
    size_t n = char_bytes(wchar_t(wc), mb);
    // With 45 of the 46 bytes used, a two-byte character is refused whole rather than split.
    if (n == 0 || text.used + n > FILTER_BYTES)
      continue;
    memcpy(f + 1 + text.used, mb, n);
    text.chars[text.count] = wchar_t(wc);
    text.bytes[text.count++] = uint8_t(n);
    text.used += n;
    f[1 + text.used] = '\0';
    place_cursor(0, 0);
    int left = filter_and_sort(f + 1);
    // A character that leaves nothing is undone by queuing a backspace, which restores the list on
    // the next turn of the loop.
    if (left == 0) {
      unget_wch(127);
      continue;
    }
    // The text is kept and only the line redrawn, so that further typing can go on from it.
    if (left < 0) {
      draw_filter_line(f);
      continue;
    }
    // With auto_enter, a directory that is the only match is opened at once by returning the enter
    // key.
    if (left == 1 && ttn && options.auto_enter && (entries[0].flags & ENTRY_DIR)) {
      result = KEY_ENTER;
      break;
    }
    draw_all(path, f);
  }

  move(LINES - 2, 0);
  clrtoeol();
  // The last byte keeps the first character for ^L; a text that fills the field keeps its terminator there.
  if (f[1] && text.used < FILTER_BYTES)
    f[47] = f[1];
  // Hands the name under the cursor to the caller's buffer, so the place is known after the list
  // changes.
  if (entry_count > 0)
    copy_bounded(hovered_name, entries[cursor].name, NAME_SIZE);
  curs_set(0);
  timeout(1000);
  return result;
}

Next act_filter()
{
  if (entry_count == 0)
    return Next::NoChange;
  if (dir_watch >= 0)
    inotify_rm_watch(inotify_fd, dir_watch);
  // The value -1 records that no watch is active, so the descriptor is not removed twice.
  dir_watch = -1;
  int key = live_filter(loop.path, loop.last_name);
  loop.pending_key = 0;
  if (key == ESC)
    return Next::Redraw;
  if (key == '/')
    return Next::EnterDirectory;
  // Other results, such as ';' or an arrow key, are passed on as the pending key; 0 leaves none.
  loop.pending_key = key;
  return Next::NoChange;
}

Next act_type_to_nav()
{
  options.type_to_nav ^= 1;
  char *f = filter_field();
  if (options.type_to_nav) {
    loop.pending_key = '/';
    // The first byte is saved before the text is emptied, so ^L in the reopened filter can bring
    // it back.
    if (f[1]) {
      f[47] = f[1];
      f[1] = '\0';
    }
    return Next::NoChange;
  }
  // Switching off reads the directory again, with the hovered name remembered beforehand.
  loop.dir_changed = true;
  remember_hovered();
  return Next::EnterDirectory;
}
