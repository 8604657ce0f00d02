// Contexts and sessions: switching between the four contexts, the bookkeeping
// of a directory change, and the session files that save all four.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Keeps four context records and moves the live state between them: the global options is the
// unpacked word of the current context, packed back into its record on leaving. Callers work
// through pointers into the current record's buffers, so they must take the new ones after a
// switch or a session load. Sessions turn all four records into one byte string, written through a
// temporary file. Loading checks that string in full before it replaces any live record.
char *marked_dir;

namespace {

constexpr uint64_t SESSION_VERSION = 1;
// One version word and four lengths for each of the four contexts: 1 + 4 * 4.
constexpr size_t HEADER_WORDS = 17;

void say(const char *text)
{
  if (curses_on)
    show_message(text);
  else
    fprintf(stderr, "%s\n", text);
}

void pause_after_failure()
{
  if (curses_on)
    refresh();
  // 350 ms keep the message readable before the screen is drawn again.
  struct timespec pause = {0, 350 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

bool session_path(const char *name, char *out, size_t size)
{
  if (!config_dir)
    return false;
  int n = snprintf(out, size, "%s/sessions/%s", config_dir, name);
  return n > 0 && size_t(n) < size;
}

bool active(const ViewContext &c)
{
  return option_bits(c.options).ctx_active;
}

} // namespace

void save_context(const char *path, const char *hovered_name, int target)
{
  ViewContext &cur = contexts[options.cur_context];
  // The context being left is stored first, so that a return to it finds the hovered name and the
  // current options.
  copy_bounded(cur.name, hovered_name ? hovered_name : "", NAME_SIZE);
  cur.options = option_word(options);
  ViewContext &t = contexts[target];
  uint32_t word;
  if (active(t)) {
    word = t.options;
  } else {
    // A context not yet in use inherits the current settings but starts with an empty name, last
    // directory and filter.
    OptionBits b = options;
    b.ctx_active = 1;
    t.options = option_word(b);
    copy_bounded(t.path, path, PATH_SIZE);
    t.name[0] = '\0';
    t.last[0] = '\0';
    memset(t.filter, 0, sizeof t.filter);
    word = t.options;
  }
  options = option_bits(word);
  // The stored word carries whatever context number was current when it was packed, so the number
  // is set afresh.
  options.cur_context = uint32_t(target) & 3;
}

void switch_context(int key, const char *path, char **p_path, char **p_name, char **p_last)
{
  int cur = int(options.cur_context), target;
  if (key == '+') {
    target = cur;
    // From context 2 the search tries 3, 0 and 1. If all are active, target stays at the current
    // one.
    for (int i = 1; i <= 3; i++) {
      int c = (cur + i) % 4;
      if (!active(contexts[c])) {
        target = c;
        break;
      }
    }
  } else if (key == 0) {
    target = cur;
  } else {
    // Both '1' to '4' and the plain numbers 1 to 4 map to 0 to 3: '1' is 49, and 48 & 3 is 0.
    target = (key - 1) & 3;
  }
  if (target == cur) {
    free(marked_dir);
    // The old path goes to marked_dir and last before the new one overwrites it.
    marked_dir = dup_string(contexts[cur].path);
    copy_bounded(contexts[cur].last, contexts[cur].path, PATH_SIZE);
    copy_bounded(contexts[cur].path, path, PATH_SIZE);
  } else {
    // Marking the target inactive makes save_context set it up afresh with the given path, even if
    // it was in use.
    OptionBits b = option_bits(contexts[target].options);
    b.ctx_active = 0;
    contexts[target].options = option_word(b);
    save_context(path, entry_count > 0 ? entries[cursor].name : "", target);
  }
  ViewContext &c = contexts[options.cur_context];
  *p_path = c.path;
  *p_name = c.name;
  *p_last = c.last;
}

bool enter_directory(char *last, char *hovered_name, char *path, const char *new_path)
{
  if (hovered_name)
    hovered_name[0] = '\0';
  // The old path must reach last before path is replaced. Either pair may be the same buffer, in
  // which case there is nothing to copy.
  if (last != path)
    copy_bounded(last, path, PATH_SIZE);
  if (path != new_path)
    copy_bounded(path, new_path, PATH_SIZE);
  char *f = contexts[options.cur_context].filter;
  // The filter shrinks to its first character, and the one after it is kept in the field's last
  // byte, beyond the new end of the string.
  if (f[1]) {
    f[47] = f[1];
    f[1] = '\0';
  }
  return options.type_to_nav;
}

std::string encode_session()
{
  uint64_t header[HEADER_WORDS] = {SESSION_VERSION};
  for (int i = 0; i < 4; i++) {
    const ViewContext &c = contexts[i];
    if (!active(c))
      continue;
    // Lengths include the NUL, so "/tmp" is stored as 5. Inactive contexts keep zeros, which
    // decode_session insists on.
    header[1 + i] = strnlen(c.path, PATH_SIZE - 1) + 1;
    header[5 + i] = strnlen(c.last, PATH_SIZE - 1) + 1;
    header[9 + i] = strnlen(c.name, NAME_SIZE - 1) + 1;
    header[13 + i] = strnlen(c.filter, 47) + 1;
  }
  // Words are copied in the machine's own byte order, so a file suits only machines that share it.
  std::string out(reinterpret_cast<const char *>(header), sizeof header);
  uint32_t word = option_word(options);
  out.append(reinterpret_cast<const char *>(&word), 4);
  for (int i = 0; i < 4; i++) {
    const ViewContext &c = contexts[i];
    out.append(reinterpret_cast<const char *>(&c.options), 4);
    out.append(reinterpret_cast<const char *>(&c.colour), 4);
    if (!active(c))
      continue;
    // Each string with its NUL; a full field is cut so that its NUL fits.
    auto put = [&](const char *s, uint64_t len) {
      out.append(s, len - 1);
      out += '\0';
    };
    // This order differs from the header's and must match the one in decode_session.
    put(c.name, header[9 + i]);
    put(c.last, header[5 + i]);
    put(c.filter, header[13 + i]);
    put(c.path, header[1 + i]);
  }
  return out;
}

bool decode_session(const char *data, size_t size, uint32_t *word_out, ViewContext *out)
{
  uint64_t header[HEADER_WORDS];
  if (size < sizeof header + 4)
    return false;
  memcpy(header, data, sizeof header);
  if (header[0] != SESSION_VERSION)
    return false;
  // The limits are the field sizes; checking them first keeps the copies below inside the records.
  for (int i = 0; i < 4; i++)
    if (header[1 + i] > PATH_SIZE || header[5 + i] > PATH_SIZE || header[9 + i] > NAME_SIZE ||
        header[13 + i] > 48)
      return false;
  uint32_t word;
  memcpy(&word, data + sizeof header, 4);
  size_t at = sizeof header + 4;
  for (int i = 0; i < 4; i++) {
    ViewContext &c = out[i];
    memset(&c, 0, sizeof c);
    // at never passes size, so the unsigned difference cannot wrap.
    if (size - at < 8)
      return false;
    memcpy(&c.options, data + at, 4);
    memcpy(&c.colour, data + at + 4, 4);
    at += 8;
    bool is_active = option_bits(c.options).ctx_active;
    uint64_t lens[4] = {header[9 + i], header[5 + i], header[13 + i], header[1 + i]};
    char *fields[4] = {c.name, c.last, c.filter, c.path};
    // An active context needs a path of at least one character plus its NUL; an inactive one may
    // have no strings at all.
    if (is_active ? header[1 + i] < 2 : (lens[0] | lens[1] | lens[2] | lens[3]) != 0)
      return false;
    for (int f = 0; f < 4; f++) {
      if (lens[f] == 0)
        continue;
      // The NUL at the end of each field guarantees that it can later be read as a string.
      if (size - at < lens[f] || data[at + lens[f] - 1] != '\0')
        return false;
      memcpy(fields[f], data + at, lens[f]);
      at += lens[f];
    }
  }
  OptionBits b = option_bits(word);
  // The context the word names must be one the file brings back.
  if (b.cur_context > 3 || !option_bits(out[b.cur_context].options).ctx_active)
    return false;
  *word_out = word;
  return true;
}

bool write_session_file(const char *name, int *pending)
{
  // The live cursor is newer than the stored name, so it is copied in before encoding.
  if (entry_count > 0)
    copy_bounded(contexts[options.cur_context].name, entries[cursor].name, NAME_SIZE);
  std::string data = encode_session();
  char final_path[PATH_SIZE], temp[PATH_SIZE];
  bool ok = session_path(name, final_path, sizeof final_path) &&
            session_path(".zaqXXXXXX", temp, sizeof temp);
  // A new file renamed over the old one: a full disk never destroys the session it replaces.
  int fd = ok ? mkostemp(temp, O_CLOEXEC) : -1;
  const char *failure = nullptr;
  if (fd < 0) {
    failure = "open failed";
  } else {
    // The mask can only be read by setting it, so it is put back at once. mkostemp creates the
    // file with mode 0600; a mask of 022 turns that into 0644.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, data.data(), data.size());
    written = close(fd) == 0 && written;
    if (!written || rename(temp, final_path) != 0) {
      unlink(temp);
      failure = "failed!";
    }
  }
  if (failure) {
    say(failure);
    if (pending)
      *pending = '$';
  } else if (pending) {
    *pending = '$';
  }
  if (pending)
    remember_hovered();
  return !failure;
}

int read_session_file(const char *name, char **p_path, char **p_last, char **p_name, bool restore)
{
  char typed[NAME_SIZE];
  bool asked = false;
  if (restore) {
    name = "@";
  } else if (!name) {
    copy_bounded(typed, edit_line(nullptr, "session name: "), sizeof typed);
    if (!typed[0])
      return 0;
    name = typed;
    asked = true;
  }
  // Saves the present state as "@" before another session replaces it. A typed "@" is exempt, or
  // it would be overwritten before being read.
  if (asked && strcmp(name, "@") != 0)
    write_session_file("@", nullptr);
  char file[PATH_SIZE];
  int fd = session_path(name, file, sizeof file) ? open(file, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    // In pick mode a session named by the caller may be absent without a message.
    if (process_flags.pick_mode && !asked && !restore)
      return 0;
    say("open failed");
    pause_after_failure();
    return 0;
  }
  // Read whole into scratch records; nothing is used until all of it is whole and valid.
  std::string data;
  char buf[16384];
  ssize_t n;
  bool read_ok = true;
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR)
        continue;
      read_ok = false;
      break;
    }
    data.append(buf, size_t(n));
    // A valid file stays below this: each context needs at most its fields plus 56 bytes, and the
    // header with the option word takes 140.
    if (data.size() > 4 * (2 * PATH_SIZE + NAME_SIZE + 64) + 256) {
      read_ok = false;
      break;
    }
  }
  close(fd);
  static ViewContext scratch[4];
  uint32_t word;
  if (!read_ok || !decode_session(data.data(), data.size(), &word, scratch)) {
    say("failed!");
    pause_after_failure();
    return 0;
  }
  // From here the load cannot fail, so the records, the options and the caller's pointers change
  // together.
  memcpy(contexts, scratch, sizeof scratch);
  options = option_bits(word);
  ViewContext &c = contexts[options.cur_context];
  *p_path = c.path;
  *p_last = c.last;
  *p_name = c.name;
  // The filter function is not part of the file; it has to be chosen again from the loaded
  // options.
  filter_test = options.regex_filter ? match_regex : match_substring;
  apply_sort_key(0);
  // The "@" session is used up by a restore, but only once it has loaded; a failed load leaves the
  // file in place.
  if (restore)
    unlink(file);
  return 1;
}
