// The selection: absolute paths in one NUL-separated block, mirrored into the
// selection file after every change, shown as a newline list for editing and picking.
#include "zaq.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

SelectionBuffer selection;
// Points into the block at a path start from which remove_from_selection begins its search. It is
// reset to null on every change, since an edit or a realloc would leave it dangling.
char *selection_hint;
// Shared scratch: the search helpers take their needle from here, so a caller must fill it just
// before the call. The room beyond PATH_SIZE lets a slash and a name follow a full-length path.
char scan_buffer[PATH_SIZE + NAME_SIZE];

namespace {

constexpr uint32_t STEP = 4096;

// Names of the selected paths directly under one directory, with the offset
// of each path in the block: whole-path lookups in a large selection cost one
// hash probe instead of a scan of the block. Built on demand, dropped on change.
struct LookupSet {
  std::string prefix;
  // The keys are views into selection.paths, not copies, so the map must be dropped before it is
  // used again once the block has moved or its bytes have changed.
  std::unordered_map<std::string_view, uint32_t> names;
  bool valid = false;
};
LookupSet lookup;

void show_error(const char *text)
{
  if (curses_on)
    show_message(text);
  else
    fprintf(stderr, "%s\n", text);
}

// Makes room for needed bytes in all, not needed more, rounded up to whole steps: 4097 becomes
// 8192. Sizes are kept in 32 bits, so a larger request is fatal instead of being cut short.
void grow_to(size_t needed, int tag)
{
  if (needed <= selection.allocated)
    return;
  size_t size = (needed + STEP - 1) / STEP * STEP;
  if (size > UINT32_MAX) {
    errno = ENOMEM;
    fatal_exit(tag);
  }
  char *grown = static_cast<char *>(realloc(selection.paths, size));
  if (!grown) {
    free(selection.paths);
    selection.paths = nullptr;
    selection.used = selection.allocated = 0;
    fatal_exit(tag);
  }
  selection.paths = grown;
  selection.allocated = uint32_t(size);
  // realloc may have moved the block, which leaves the hint and the lookup keys pointing at the
  // old one.
  selection_changed();
}

// The prefix must end in a slash. For "/a/", the path "/a/b" is stored as "b", while "/a/b/c" is
// skipped because its remainder holds a slash. One prefix is cached at a time, and the returned
// reference describes the block only until the next selection_changed.
const LookupSet &lookup_for(const char *prefix, size_t prefix_length)
{
  std::string_view want(prefix, prefix_length);
  if (lookup.valid && lookup.prefix == want)
    return lookup;
  lookup.prefix.assign(want);
  lookup.names.clear();
  const char *p = selection.paths, *end = p + selection.used;
  while (p < end) {
    size_t len = strlen(p);
    if (len > prefix_length && memcmp(p, prefix, prefix_length) == 0 &&
        !memchr(p + prefix_length, '/', len - prefix_length))
      lookup.names.emplace(std::string_view(p + prefix_length, len - prefix_length),
                           uint32_t(p - selection.paths));
    p += len + 1;
  }
  lookup.valid = true;
  return lookup;
}

void clear_entry_marks(uint8_t bits)
{
  for (int i = 0; i < entry_count; i++)
    entries[i].flags &= uint8_t(~bits);
}

// In list mode a path in the tree stands for the real path below list_prefix.
std::string_view real_prefix_of(std::string_view p, std::string_view &rest)
{
  rest = p;
  if (!list_root)
    return {};
  size_t n = strlen(list_root);
  // The byte after the root must be a slash or the end, otherwise "/tmp/lx" would count as lying
  // below "/tmp/l".
  if (p.size() < n || p.compare(0, n, list_root) != 0 || (p.size() > n && p[n] != '/'))
    return {};
  rest = p.substr(n);
  // Joining "/" with "/x" would double the slash, so the prefix is left empty here. Only the
  // tree's root itself, which has no rest, needs the "/".
  if (strcmp(list_prefix, "/") == 0)
    return rest.empty() ? std::string_view("/") : std::string_view();
  return list_prefix;
}

// The edit list: one path per line, no newline after the last; each path's
// place in the text is recorded, so that an edited list can be checked.
std::string list_text(std::vector<std::string_view> *lines)
{
  std::string text;
  text.reserve(selection.used + 64);
  std::vector<size_t> starts;
  const char *p = selection.paths, *end = p + selection.used;
  while (p < end) {
    size_t len = strlen(p);
    if (!text.empty() || p != selection.paths)
      text += '\n';
    starts.push_back(text.size());
    std::string_view rest;
    std::string_view pre = real_prefix_of(std::string_view(p, len), rest);
    text.append(pre);
    text.append(rest);
    p += len + 1;
  }
  // The views are made only after the last append, because a growing string may move its buffer.
  // They point into the returned text and are good only while it stays alive and unchanged. For
  // "/a\n/b" the starts are 0 and 3, so the first line stops at 2, before the newline.
  if (lines) {
    lines->clear();
    for (size_t i = 0; i < starts.size(); i++) {
      size_t stop = i + 1 < starts.size() ? starts[i + 1] - 1 : text.size();
      lines->emplace_back(text.data() + starts[i], stop - starts[i]);
    }
  }
  return text;
}

// Reads to end of file. On failure errno is still that of read, and out may hold a part of the
// text.
bool read_file(int fd, std::string &out)
{
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    out.append(buf, size_t(n));
  }
}

// Replaces the whole block. The input has NULs between paths but none at the end, so the last one
// is added here; empty input leaves used at 0, which is what selection_empty tests. The selection
// file is not touched: callers rewrite it afterwards.
void set_block(const std::string &nul_separated, int32_t count)
{
  selection.used = 0;
  selection_changed();
  grow_to(nul_separated.size() + 1, 1421);
  memcpy(selection.paths, nul_separated.data(), nul_separated.size());
  selection.used = uint32_t(nul_separated.size());
  if (selection.used)
    selection.paths[selection.used++] = '\0';
  selection.count = count;
}

// One path to cut from the block: its offset and its length with the closing NUL.
struct Range {
  uint32_t at, length;
};

} // namespace

void selection_changed()
{
  // Emptying a large table costs its buckets: done once, not on every append after it.
  if (lookup.valid || !lookup.names.empty())
    std::unordered_map<std::string_view, uint32_t>().swap(lookup.names);
  lookup.valid = false;
  selection_hint = nullptr;
}

bool selection_empty()
{
  return selection.used == 0;
}

size_t selection_size()
{
  return selection.used;
}

// The length counts the closing NUL: "/a/b" is passed as 5. Copying stops at an earlier NUL and
// used grows by what was copied, so no gap appears in the block. Neither the count nor the
// selection file is updated here.
void append_selection(const char *path, size_t length)
{
  if (length == 0)
    return;
  if (selection.allocated - selection.used < length + 3)
    grow_to(size_t(selection.used) + length + 3, 1421);
  char *at = selection.paths + selection.used;
  size_t n = strnlen(path, length - 1);
  memcpy(at, path, n);
  at[n] = '\0';
  selection.used += uint32_t(n + 1);
  selection_changed();
}

// Compares length bytes of scan_buffer at the start of each path. A length that includes the NUL
// demands the whole path; one that stops after a slash finds the first path below that directory.
// from must be null or the start of a path, because the walk steps from NUL to NUL.
char *find_in_selection(char *from, size_t length)
{
  if (!selection.paths)
    return nullptr;
  char *p = from ? from : selection.paths, *end = selection.paths + selection.used;
  while (p < end) {
    size_t left = size_t(end - p);
    if (left >= length && memcmp(p, scan_buffer, length) == 0)
      return p;
    char *nul = static_cast<char *>(memchr(p, '\0', left));
    if (!nul)
      break;
    p = nul + 1;
  }
  return nullptr;
}

// Removes the path held in scan_buffer, with length counting its NUL. The count is not lowered
// here, so it must already reflect the removal when this is called.
void remove_from_selection(size_t length)
{
  // The hint may lie behind the wanted path, so a miss from there is followed by a search from the
  // start.
  char *at = find_in_selection(selection_hint, length);
  if (!at && selection_hint)
    at = find_in_selection(nullptr, length);
  if (at) {
    char *end = selection.paths + selection.used;
    // Closes the gap: cutting 3 bytes at offset 3 from "/a", "/b", "/c" (9 bytes with NULs) moves
    // the last 3 bytes down and leaves 6.
    memmove(at, at + length, size_t(end - at) - length);
    selection.used -= uint32_t(length);
    selection_changed();
  }
  if (selection.count <= 0) {
    selection.count = 0;
    clear_selection();
  } else {
    rewrite_selection_file();
  }
}

// Leaves the directory and a slash in scan_buffer, ready for a name to be added, and sets the hint
// to the first selected path below it. Returns the length of that prefix, or 0 if nothing below is
// selected and always is false.
size_t find_dir_in_selection(const char *dir, bool always)
{
  size_t n = copy_bounded(scan_buffer, dir, PATH_SIZE) - 1;
  scan_buffer[n++] = '/';
  scan_buffer[n] = '\0';
  selection_hint = find_in_selection(nullptr, n);
  return selection_hint || always ? n : 0;
}

void write_selection_file(const char *data, size_t length)
{
  if (!selection_file_path)
    return;
  // A pick file that is a device or a FIFO gets the pick at exit only: writing
  // the selection there on every change would hand the caller a stale list (or
  // wait for ever for a FIFO's reader).
  struct stat st;
  if (process_flags.pick_mode && stat(selection_file_path, &st) == 0 && !S_ISREG(st.st_mode))
    return;
  int fd = open(selection_file_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    show_error(strerror(errno));
    return;
  }
  bool ok = write_all(fd, data, length);
  // Saved before close, which may overwrite errno. A close failure is reported only if the write
  // itself went well, so the first error is the one shown.
  int err = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok)
    show_error(strerror(err ? err : EIO));
}

void rewrite_selection_file()
{
  // The NUL after the last path is left out: in the file NULs separate paths, in the block they
  // end them.
  write_selection_file(selection.paths, selection.used ? selection.used - 1 : 0);
}

// Returns how many bytes of the block were dealt with, not how many were written: the two differ
// when list mode changes prefixes, and bytes_out gives the latter. A result equal to
// selection_size() means that everything went out.
size_t write_selection_list(int fd, int *count_out, size_t *bytes_out)
{
  // Streamed through one buffer: a pick of a large selection costs a few writes.
  static char buf[65536];
  size_t fill = 0, done = 0, pending = 0, out_bytes = 0;
  int count = 0, pending_count = 0;
  bool failed = false;
  // Paths wait in the pending counters until their batch is written, so after a failure the totals
  // cover complete batches only.
  auto flush = [&]() {
    if (fill && !write_all(fd, buf, fill)) {
      failed = true;
      return;
    }
    out_bytes += fill;
    fill = 0;
    done += pending;
    count += pending_count;
    pending = 0;
    pending_count = 0;
  };
  const char *p = selection.paths, *end = p + selection.used;
  bool first = true;
  while (p < end && !failed) {
    size_t len = strlen(p);
    std::string_view rest;
    std::string_view pre = real_prefix_of(std::string_view(p, len), rest);
    size_t need = pre.size() + rest.size() + 1;
    if (fill + need > sizeof buf)
      flush();
    if (failed)
      break;
    if (!first)
      buf[fill++] = '\n';
    if (!pre.empty())
      memcpy(buf + fill, pre.data(), pre.size());
    fill += pre.size();
    memcpy(buf + fill, rest.data(), rest.size());
    fill += rest.size();
    first = false;
    pending += len + 1;
    pending_count++;
    p += len + 1;
  }
  if (!failed)
    flush();
  if (count_out)
    *count_out = count;
  if (bytes_out)
    *bytes_out = out_bytes;
  return done;
}

// Empties the block but keeps its memory for reuse, and truncates the selection file. Marks on the
// entries stay; drop_selection clears those as well.
void clear_selection()
{
  process_flags.selection_mode = 0;
  selection.count = 0;
  selection.used = 0;
  selection_changed();
  write_selection_file(nullptr, 0);
}

void drop_selection()
{
  clear_entry_marks(ENTRY_SELECTED);
  clear_selection();
}

// Releases the memory only; the selection file keeps its contents.
void free_selection()
{
  free(selection.paths);
  selection.paths = nullptr;
  selection.used = selection.allocated = 0;
  selection.count = 0;
  selection_changed();
}

// Does nothing if selection mode is already on. Otherwise paths left from an earlier selection are
// discarded, so the new one starts empty.
void begin_selection()
{
  if (process_flags.selection_mode)
    return;
  selection.count = 0;
  process_flags.selection_mode = 1;
  if (selection.used) {
    clear_entry_marks(ENTRY_SELECTED);
    selection.used = 0;
    selection_changed();
    write_selection_file(nullptr, 0);
  }
}

bool selection_holds(const char *prefix, size_t prefix_length, const char *name)
{
  if (!selection.used)
    return false;
  const LookupSet &set = lookup_for(prefix, prefix_length);
  return set.names.count(std::string_view(name)) != 0;
}

// Looks an entry up once and remembers that in ENTRY_SEL_CHECKED. If nothing in this directory is
// selected it returns without setting the flag, which is cheap to repeat because the empty set
// stays cached.
void mark_selected_lazily(DirEntry *e, const char *path)
{
  if ((e->flags & ENTRY_SEL_CHECKED) || !selection.used)
    return;
  size_t n = copy_bounded(scan_buffer, path, PATH_SIZE) - 1;
  // The root already ends in a slash and must not get a second one, or the prefix would match no
  // path.
  if (n == 0 || scan_buffer[n - 1] != '/')
    scan_buffer[n++] = '/';
  const LookupSet &set = lookup_for(scan_buffer, n);
  if (set.names.empty())
    return;
  if (set.names.count(std::string_view(e->name)))
    e->flags |= ENTRY_SELECTED;
  e->flags |= ENTRY_SEL_CHECKED;
}

// Flips each entry: paths found in the block are cut, the others are marked and appended. With an
// empty block nothing is found, so every entry gets selected. The directory prefix, slash
// included, is expected in scan_buffer.
void select_all_or_invert(size_t prefix_length)
{
  std::string prefix(scan_buffer, prefix_length);
  const LookupSet &set = lookup_for(prefix.data(), prefix_length);
  // Cuts are collected first and made later, because the keys in set point into the block and must
  // stay intact during this pass.
  std::vector<Range> ranges;
  size_t needed = 0;
  for (int i = 0; i < entry_count; i++) {
    DirEntry &e = entries[i];
    bool search;
    if (!(e.flags & ENTRY_SEL_CHECKED)) {
      e.flags |= ENTRY_SEL_CHECKED;
      search = true;
    } else if (e.flags & ENTRY_SELECTED) {
      e.flags &= uint8_t(~ENTRY_SELECTED);
      search = true;
    } else {
      // Already checked and not marked means not in the block, so the lookup is spared.
      search = false;
    }
    if (search) {
      auto it = set.names.find(std::string_view(e.name));
      if (it != set.names.end()) {
        // name_len includes the NUL: prefix "/d/" and name "ab" make 3 + 3 = 6 bytes, the full
        // record.
        ranges.push_back({it->second, uint32_t(prefix_length + e.name_len)});
        selection.count--;
        continue;
      }
    }
    e.flags |= ENTRY_SELECTED;
    needed += prefix_length + e.name_len;
  }
  if (!ranges.empty()) {
    // Sorted cuts let the kept pieces slide down in one pass. With 20 bytes used and cuts of 5 at
    // 0 and 10, bytes 5 to 9 move to 0, bytes 15 to 19 move to 5, and used becomes 10. A range
    // that occurs twice moves nothing the second time.
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.at < b.at; });
    uint32_t out = ranges[0].at, in = ranges[0].at;
    for (size_t r = 0; r < ranges.size(); r++) {
      if (ranges[r].at > in) {
        memmove(selection.paths + out, selection.paths + in, ranges[r].at - in);
        out += ranges[r].at - in;
      }
      in = std::max(in, ranges[r].at + ranges[r].length);
    }
    memmove(selection.paths + out, selection.paths + in, selection.used - in);
    selection.used = out + (selection.used - in);
    selection_changed();
  }
  // Room for all additions is made at once, so the loop below can copy without checking.
  grow_to(size_t(selection.used) + needed + 3, 1433);
  for (int i = 0; i < entry_count; i++) {
    if (!(entries[i].flags & ENTRY_SELECTED))
      continue;
    char *at = selection.paths + selection.used;
    memcpy(at, prefix.data(), prefix_length);
    memcpy(at + prefix_length, entries[i].name, entries[i].name_len);
    at[prefix_length + entries[i].name_len - 1] = '\0';
    selection.used += uint32_t(prefix_length + entries[i].name_len);
    selection.count++;
  }
  selection_changed();
  if (selection.count > 0) {
    rewrite_selection_file();
  } else {
    selection.count = 0;
    clear_selection();
  }
}

// Returns 1 when the list was shown or the edit was accepted, 0 when there is nothing to show, and
// -1 on failure or a refused edit. Failures after the editor has run also drop the whole
// selection, instead of leaving one that may not be what the user meant.
int edit_selection_list()
{
  if (!selection.used) {
    struct stat st;
    if (selection_file_path && stat(selection_file_path, &st) == 0 && st.st_size > 0) {
      // Written by another program: shown, not edited. The path is an argument, never shell text.
      run_program("sh -c", "tr '\\0' '\\n' < \"$1\"", "sh", selection_file_path,
                  SPLIT_WORDS | SUSPEND_UI | WAIT_ENTER);
      return 1;
    }
    return 0;
  }
  int fd = make_temp_file();
  if (fd < 0)
    return -1;
  std::vector<std::string_view> lines;
  std::string written = list_text(&lines);
  bool ok = write_all(fd, written.data(), written.size());
  struct stat before;
  // The call stands before "&& ok" so that it runs even after a failure; for close this keeps the
  // descriptor from leaking.
  ok = fstat(fd, &before) == 0 && ok;
  ok = close(fd) == 0 && ok;
  // A private copy, so that the later open and unlink still name this file if the global buffer is
  // reused meanwhile.
  char name[sizeof temp_file_name];
  copy_bounded(name, temp_file_name, sizeof name);
  if (!ok) {
    unlink(name);
    return -1;
  }
  run_program(options.edit_with_editor ? editor : visual_editor, name, nullptr, nullptr,
              SPLIT_WORDS | SUSPEND_UI);

  // Opened afresh by name, which also finds the text of an editor that saves by replacing the
  // file.
  fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    unlink(name);
    return -1;
  }
  struct stat after;
  std::string text;
  bool read_ok = fstat(fd, &after) == 0 && read_file(fd, text);
  int err = errno;
  read_ok = close(fd) == 0 && read_ok;
  bool removed = unlink(name) == 0;
  if (!read_ok || !removed) {
    show_error(strerror(err ? err : errno));
    drop_selection();
    return -1;
  }
  // Two edits in one tick of the file clock keep the time: the bytes decide then.
  if (after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
      after.st_size == before.st_size && text == written)
    return 1;
  if (text.size() > written.size()) {
    drop_selection();
    return -1;
  }
  // The checked flag goes too, so that mark_selected_lazily looks each entry up again in the new
  // block.
  clear_entry_marks(ENTRY_SELECTED | ENTRY_SEL_CHECKED);
  if (text.empty()) {
    drop_selection();
    return 1;
  }
  if (text.back() == '\n')
    text.pop_back();
  // A newline followed by "/" separates two paths; any other newline belongs to a name.
  std::vector<std::string_view> paths;
  size_t start = 0;
  // "/a\nb\n/c" gives two paths: the newline at 2 is followed by "b" and stays in the name, the
  // one at 4 is followed by a slash and splits.
  for (size_t i = 0; i <= text.size(); i++) {
    if (i == text.size() || (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '/')) {
      paths.emplace_back(text.data() + start, i - start);
      start = i + 1;
    }
  }
  // Only removing is possible: each path must be one that was written, once.
  std::unordered_map<std::string_view, int> offered;
  for (std::string_view l : lines)
    offered[l]++;
  bool valid = paths.size() <= lines.size();
  for (std::string_view p : paths) {
    auto it = offered.find(p);
    if (it == offered.end() || it->second == 0) {
      valid = false;
      break;
    }
    it->second--;
  }
  if (!valid) {
    drop_selection();
    return -1;
  }
  std::string block;
  block.reserve(text.size());
  for (size_t i = 0; i < paths.size(); i++) {
    if (i)
      block += '\0';
    block.append(paths[i]);
  }
  set_block(block, int32_t(paths.size()));
  rewrite_selection_file();
  return 1;
}

// Turns paths inside the list tree into the real ones, for use outside list mode's tree, and ends
// selection mode. Paths outside the tree pass unchanged, and the count stays because paths are
// rewritten one for one.
void rewrite_list_prefix()
{
  process_flags.selection_mode = 0;
  if (!list_root || !selection.used)
    return;
  // Built apart from the block, since a real path may be longer than the one it replaces and would
  // overwrite paths not yet read.
  std::string block;
  block.reserve(selection.used + 256);
  const char *p = selection.paths, *end = p + selection.used;
  while (p < end) {
    size_t len = strlen(p);
    std::string_view rest;
    std::string_view pre = real_prefix_of(std::string_view(p, len), rest);
    if (!block.empty() || p != selection.paths)
      block += '\0';
    block.append(pre);
    block.append(rest);
    p += len + 1;
  }
  set_block(block, selection.count);
  rewrite_selection_file();
}

void selection_sync()
{
  if (options.x_extras)
    run_plugin_file(".cbcp", DETACH | QUIET);
}
