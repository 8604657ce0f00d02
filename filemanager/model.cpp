// Directory model: reading a directory into entries, filtering, sorting and the sort settings.
#include "zaq.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

// Reads one directory into an array of entries whose names lie back to back in a second buffer,
// then narrows and orders that array under the current options. Read order is what links an entry
// to its cached sort keys, however the array is reshuffled later. Filtering moves rejected entries
// behind the count instead of dropping them, and sorts only if the rest is out of order. Sorting
// looks at the option flags and at the comparator pointers, so the two have to agree; the key
// handler changes them together. With disk usage on, the read also adds up sizes and hands
// subdirectories to the du functions.
DirEntry *entries;
int entry_capacity;
// Length of the current listing; after a filter the rejected entries still sit in the array from
// this index up.
int entry_count;
int cursor, scroll_top, last_cursor, last_scroll_top = -1;
char *name_buffer;
size_t name_capacity;
// The read adds st_size here when options.apparent_du is set and st_blocks otherwise, so the unit
// of du_total depends on that option.
uint64_t du_total, du_files;
int du_shift = 9;
char path_buffer[4608];
// sort_before never calls through this pointer; it compares the address with
// compare_entries_reversed to choose the direction, so another comparator would need its own case
// there.
EntryCompare entry_compare = compare_entries;
// The address also selects which cached key key_of builds and compare_keys reads.
NameCompare name_compare = compare_names_numeric;
FilterTest filter_test = match_substring;
const char *(*substring_search)(const char *, const char *) = search_nocase;
int regex_flags = REG_EXTENDED | REG_ICASE | REG_NOSUB;

// An empty part matches any text, because strcasestr then returns the text itself.
const char *search_nocase(const char *text, const char *part)
{
  return strcasestr(text, part);
}

const char *search_case(const char *text, const char *part)
{
  return strstr(text, part);
}

void du_prepare_read(const char *dir);
bool du_hand_over(const char *dir, int index, bool other_device);
void du_wait_idle();
void du_wait_slot();
void du_collect();
bool du_mark_inode(ino_t ino);

namespace {

size_t name_used;        // bytes of name_buffer in use
int names_read;          // entries stored by the last read, in read order

// Sort keys are worked out once per entry and read: the leading number and
// the collation key of the name (or its upper-cased form in version order).
// They are kept by read order, so a name's key is found from its offset in
// name_buffer, whatever order the entries are in.
struct SortKey {
  long long number;
  uint32_t coll;        // offset of the collation key in key_arena
  uint32_t upper;       // offset of the upper-cased name in key_arena
  uint8_t has_number;
  uint8_t have_coll;
  uint8_t have_upper;
};
std::vector<SortKey> sort_keys;
// Ascending, which the binary search in ordinal_of depends on.
std::vector<uint32_t> name_offsets;   // read order -> offset in name_buffer
// Growth may move the storage, so keys are held as offsets and turned into pointers only when
// compared.
std::vector<char> key_arena;
bool collate_bytes;                   // C or POSIX collation: strcoll is strcmp

// Emptying name_offsets makes keys_usable fail, so the next sort rebuilds offsets and keys for the
// new names.
void reset_keys()
{
  sort_keys.clear();
  name_offsets.clear();
  key_arena.clear();
  // A null second argument only queries the locale and changes nothing.
  const char *coll = setlocale(LC_COLLATE, nullptr);
  collate_bytes = !coll || strcmp(coll, "C") == 0 || strcmp(coll, "POSIX") == 0;
}

// A failed realloc leaves the old block allocated, so both buffers still need freeing here.
void grow_fail(int tag, DIR *dir)
{
  free(entries);
  entries = nullptr;
  free(name_buffer);
  name_buffer = nullptr;
  entry_capacity = 0;
  name_capacity = 0;
  if (dir)
    closedir(dir);
  fatal_exit(tag);
}

bool room_for_entry(DIR *dir)
{
  if (entry_count < entry_capacity)
    return true;
  // Capacity goes 64, 128, 256 and so on, which keeps the number of reallocations small in large
  // directories.
  int cap = entry_capacity < 64 ? 64 : entry_capacity * 2;
  auto *grown = static_cast<DirEntry *>(realloc(entries, size_t(cap) * sizeof(DirEntry)));
  if (!grown)
    grow_fail(5495, dir);
  entries = grown;
  entry_capacity = cap;
  return true;
}

void room_for_name(DIR *dir)
{
  // Asks for room for the longest name the read can store, terminator included, so the read can
  // copy a name without a further check.
  if (name_capacity - name_used >= NAME_SIZE)
    return;
  size_t cap = name_capacity < 2048 ? 2048 : name_capacity * 2;
  char *grown = static_cast<char *>(realloc(name_buffer, cap));
  if (!grown)
    grow_fail(5509, dir);
  // A moved block invalidates the stored name pointers. During a read the entries are still in
  // read order and name_len counts the terminator, so summing the lengths gives the new places:
  // "ab" and "c" land at offsets 0 and 3.
  if (grown != name_buffer) {
    size_t off = 0;
    for (int i = 0; i < entry_count; i++) {
      entries[i].name = grown + off;
      off += entries[i].name_len;
    }
  }
  name_buffer = grown;
  name_capacity = cap;
}

void set_time(DirEntry *e, const struct stat &st)
{
  // Modification time applies for any time_type other than 0 or 1.
  const struct timespec *ts = &st.st_mtim;
  if (options.time_type == 0)
    ts = &st.st_atim;
  else if (options.time_type == 1)
    ts = &st.st_ctim;
  e->sec = ts->tv_sec;
  e->nsec = uint32_t(ts->tv_nsec);
}

// The result starts at the last dot and includes it: "a.tar.gz" gives ".gz", ".profile" gives the
// whole name, and a name without a dot gives null.
const char *extension(const char *name)
{
  return strrchr(name, '.');
}

// Steps 2 to 5 of the entry comparison; 0 when they find the two equal.
int compare_orders(const DirEntry *a, const DirEntry *b)
{
  // Only the first option set in this chain counts. Newer times and larger sizes come first, and a
  // tie leaves the decision to the names.
  if (options.time_order) {
    if (a->sec != b->sec)
      return a->sec > b->sec ? -1 : 1;
    if (a->nsec != b->nsec)
      return a->nsec > b->nsec ? -1 : 1;
  } else if (options.size_order) {
    if (a->size != b->size)
      return a->size > b->size ? -1 : 1;
  } else if (options.du_order) {
    if (a->blocks != b->blocks)
      return a->blocks > b->blocks ? -1 : 1;
  } else if (options.ext_order && !(a->flags & ENTRY_DIR)) {
    // Callers have already separated directories from other entries, so testing a alone covers b
    // as well.
    const char *ea = extension(a->name), *eb = extension(b->name);
    // A name without a dot goes before one that has a dot; two without dots tie.
    if (!ea || !eb) {
      if (ea != eb)
        return ea ? 1 : -1;
    } else {
      int c = strcasecmp(ea, eb);
      if (c)
        return c;
    }
  }
  return 0;
}

int leading_number(const char *name, long long *value)
{
  char *end;
  *value = strtoll(name, &end, 10);
  // strtoll leaves end at the start when it finds no digits. "12abc" gives 12, while "abc" reports
  // no number.
  return end != name;
}

const char *arena_at(uint32_t off)
{
  return key_arena.data() + off;
}

// Fills the key that the current name order needs on first use and keeps it for the rest of the
// read. The two kinds of key have separate flags, so switching the order back and forth does not
// rebuild them. The returned reference stays good while key_arena grows, since sort_keys is a
// different vector.
SortKey &key_of(uint32_t ord)
{
  SortKey &k = sort_keys[ord];
  const char *name = name_buffer + name_offsets[ord];
  if (name_compare == compare_versions_nocase) {
    if (!k.have_upper) {
      size_t len = strlen(name);
      k.upper = uint32_t(key_arena.size());
      // Running to i == len copies the terminator too, which strverscmp needs when it reads from
      // the arena.
      for (size_t i = 0; i <= len; i++) {
        char c = name[i];
        key_arena.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
      }
      k.have_upper = 1;
    }
  } else if (!k.have_coll) {
    long long n;
    k.has_number = uint8_t(leading_number(name, &n));
    k.number = n;
    if (!collate_bytes) {
      // The first strxfrm call only measures, and its result leaves out the terminator, hence the
      // extra byte. Comparing two transformed names with strcmp gives the same order as strcoll on
      // the originals, at a lower cost per comparison.
      size_t need = strxfrm(nullptr, name, 0);
      k.coll = uint32_t(key_arena.size());
      key_arena.resize(key_arena.size() + need + 1);
      strxfrm(key_arena.data() + k.coll, name, need + 1);
    }
    k.have_coll = 1;
  }
  return k;
}

// Reads the cached keys without filling them, so key_of must have run for both ordinals under the
// current name_compare.
int compare_keys(uint32_t oa, const char *na, uint32_t ob, const char *nb)
{
  if (name_compare == compare_versions_nocase)
    return strverscmp(arena_at(sort_keys[oa].upper), arena_at(sort_keys[ob].upper));
  const SortKey &ka = sort_keys[oa], &kb = sort_keys[ob];
  // By value 2 goes before 10, and a numbered name goes before one without a number. Equal
  // numbers, as in "7a" and "7b", fall through to the collation order.
  if (ka.has_number && kb.has_number) {
    if (ka.number != kb.number)
      return ka.number < kb.number ? -1 : 1;
  } else if (ka.has_number != kb.has_number) {
    return ka.has_number ? -1 : 1;
  }
  if (collate_bytes)
    return strcmp(na, nb);
  return strcmp(arena_at(ka.coll), arena_at(kb.coll));
}

// Carries the read order along with the entry, so comparisons need no lookup by name.
struct SortItem {
  DirEntry *entry;
  uint32_t ord;
};

// The order of the comparators in force, made total: entries the Part's
// comparison finds equal keep their read order.
bool sort_before(const SortItem &x, const SortItem &y)
{
  const DirEntry *a = x.entry, *b = y.entry;
  // Directories are grouped first before the reversal below is applied, so they stay on top in
  // reversed order too.
  bool da = a->flags & ENTRY_DIR, db = b->flags & ENTRY_DIR;
  if (da != db)
    return da;
  int c = compare_orders(a, b);
  if (!c)
    c = compare_keys(x.ord, a->name, y.ord, b->name);
  // Reversal happens before the read-order fallback, so ties keep their read order in both
  // directions.
  if (entry_compare == compare_entries_reversed)
    c = -c;
  if (c)
    return c < 0;
  return x.ord < y.ord;
}

// The name must point into name_buffer at the start of a stored name; its offset is then found
// exactly in the ascending list.
uint32_t ordinal_of(const char *name)
{
  uint32_t off = uint32_t(name - name_buffer);
  auto it = std::lower_bound(name_offsets.begin(), name_offsets.end(), off);
  return uint32_t(it - name_offsets.begin());
}

bool keys_usable()
{
  return int(name_offsets.size()) == names_read && names_read > 0;
}

// Needs build_offsets first. Keys are filled here, before sorting starts, because the comparison
// only reads them.
std::vector<SortItem> sort_items()
{
  std::vector<SortItem> items(static_cast<size_t>(entry_count));
  for (int i = 0; i < entry_count; i++) {
    items[size_t(i)] = {&entries[i], ordinal_of(entries[i].name)};
    key_of(items[size_t(i)].ord);
  }
  return items;
}

void build_offsets()
{
  // Offsets and keys from the same read are reused, so sorting again after a key press or a filter
  // skips this work.
  if (keys_usable())
    return;
  reset_keys();
  // Entries may have been reordered since the read; offsets sort back to read order.
  name_offsets.resize(size_t(names_read));
  // Walk the name buffer itself: names lie one after another in read order.
  size_t off = 0;
  for (int i = 0; i < names_read; i++) {
    name_offsets[size_t(i)] = uint32_t(off);
    off += strlen(name_buffer + off) + 1;
  }
  sort_keys.assign(size_t(names_read), SortKey{});
}

// Shared by the du keys and the start-up case. With real_key false the reverse setting survives,
// so a configured reverse order is not lost.
void after_du_key(bool real_key)
{
  if (options.du_order)
    options.detail = 1;
  options.time_order = 0;
  options.size_order = 0;
  options.ext_order = 0;
  if (real_key) {
    options.reverse = 0;
    entry_compare = compare_entries;
  }
  rewrite_list_prefix();
}

void clear_orders()
{
  options.time_order = 0;
  options.size_order = 0;
  options.du_order = 0;
  options.apparent_du = 0;
  options.ext_order = 0;
}

} // namespace

// Limits what is stored in an entry's blocks field; du_total gets the unclamped amount.
uint64_t saturate_blocks(uint64_t value)
{
  return value > BLOCKS_MAX ? BLOCKS_MAX : value;
}

// The starting sizes equal the minimum sizes used by the growth functions.
bool alloc_model()
{
  entries = static_cast<DirEntry *>(malloc(64 * sizeof(DirEntry)));
  if (!entries)
    fatal_exit(6392);
  entry_capacity = 64;
  name_buffer = static_cast<char *>(malloc(2048));
  if (!name_buffer)
    fatal_exit(6397);
  name_capacity = 2048;
  return true;
}

// Null pointers with zero capacities are a valid starting state for the growth functions, since
// realloc on null allocates afresh.
void free_model()
{
  free(entries);
  entries = nullptr;
  free(name_buffer);
  name_buffer = nullptr;
  entry_capacity = 0;
  name_capacity = 0;
  sort_keys = {};
  name_offsets = {};
  key_arena = {};
}

// Replaces the previous listing and leaves entries in readdir order. The result is 0 both for a
// directory that cannot be opened and for one with nothing to list.
int read_directory(const char *path)
{
  // A ^C typed earlier (in a pager, a shell, a prompt) must not end this read.
  interrupted = 0;
  entry_count = 0;
  names_read = 0;
  name_used = 0;
  reset_keys();
  DIR *dir = opendir(path);
  if (!dir)
    return 0;
  int fd = dirfd(dir);
  struct stat dirst;
  bool du = options.du_order;
  if (du) {
    du_total = 0;
    du_files = 0;
    if (fstat(fd, &dirst) != 0)
      goto done;
    du_prepare_read(path);
  }
  {
    // These variables live in an inner block because C++ forbids the goto above from jumping past
    // initialisations still in scope at the label.
    bool decided = false, follow = true;
    struct dirent *d;
    while ((d = readdir(dir)) != nullptr) {
      if (!decided) {
        // Settled once, by the first item readdir returns, even if that is "." or "..". Without a
        // known d_type, or with disk usage on, entries are examined without following links.
        follow = !du && d->d_type != DT_UNKNOWN;
        decided = true;
      }
      const char *nm = d->d_name;
      if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0')))
        continue;
      struct stat st;
      if (nm[0] == '.' && !options.show_hidden) {
        // Hidden entries that are not shown still count towards the disk usage total. Their
        // directories are handed over with index -1, as they have no row in the listing, and only
        // if they are on the same device.
        if (du && fstatat(fd, nm, &st, AT_SYMLINK_NOFOLLOW) == 0) {
          if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == dirst.st_dev) {
              join_path(path, nm, path_buffer);
              du_wait_slot();
              if (interrupted || !du_hand_over(path_buffer, -1, false) || interrupted)
                break;
            }
          } else {
            // The short circuit means only files with several links reach du_mark_inode, whose
            // answer decides whether the blocks are added.
            if (st.st_nlink <= 1 || du_mark_inode(st.st_ino))
              du_total += options.apparent_du ? uint64_t(st.st_size) : uint64_t(st.st_blocks);
            du_files++;
          }
        }
        continue;
      }
      uint8_t flags = 0;
      bool ok;
      if (follow) {
        ok = fstatat(fd, nm, &st, 0) == 0;
        // When following fails, a second look at the name itself separates a link whose target
        // cannot be reached from an entry that cannot be examined at all.
        if (!ok) {
          ok = fstatat(fd, nm, &st, AT_SYMLINK_NOFOLLOW) == 0;
          flags = ok ? ENTRY_ORPHAN : ENTRY_MISSING;
        }
      } else {
        ok = fstatat(fd, nm, &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!ok)
          flags = ENTRY_MISSING;
      }
      // The fields copied below then become zero instead of holding leftovers from an earlier
      // entry.
      if (!ok)
        memset(&st, 0, sizeof st);

      room_for_entry(dir);
      room_for_name(dir);
      DirEntry *e = &entries[entry_count];
      size_t len = strnlen(nm, NAME_SIZE - 1);
      e->name = name_buffer + name_used;
      memcpy(e->name, nm, len);
      e->name[len] = '\0';
      name_used += len + 1;
      e->name_len = len + 1;
      set_time(e, st);
      e->mode = st.st_mode;
      e->size = st.st_size;
      e->uid = st.st_uid;
      e->gid = st.st_gid;
      e->blocks = 0;
      // A followed link shows the target's permission bits with the link file type put back.
      if (follow && d->d_type == DT_LNK) {
        if (ok && !(flags & ENTRY_ORPHAN))
          e->mode = (st.st_mode & ~uint32_t(S_IFMT)) | S_IFLNK;
        if (!list_root)
          e->size = 0;
      }
      if (!S_ISDIR(st.st_mode) && st.st_nlink > 1)
        flags |= ENTRY_HARDLINK;
      if (follow) {
        // DT_DIR is enough without a successful stat, so a directory that cannot be examined is
        // still grouped with directories. Links count as directories when their target is one.
        if (d->d_type == DT_DIR ||
            ((d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) && ok && !(flags & ENTRY_ORPHAN) &&
             S_ISDIR(st.st_mode)))
          flags |= ENTRY_DIR;
      } else if (ok) {
        struct stat target;
        if (S_ISDIR(st.st_mode) ||
            (S_ISLNK(st.st_mode) && fstatat(fd, nm, &target, 0) == 0 && S_ISDIR(target.st_mode)))
          flags |= ENTRY_DIR;
      }
      e->flags = flags;

      if (du && ok) {
        // The entry's own status decides, not a link target's.
        struct stat own = st;
        if (follow && d->d_type == DT_LNK)
          fstatat(fd, nm, &own, AT_SYMLINK_NOFOLLOW);
        if (S_ISDIR(own.st_mode)) {
          join_path(path, nm, path_buffer);
          du_wait_slot();
          // entry_count is the index this entry is about to take. Breaking out before the
          // increment leaves the unfinished entry outside the listing.
          if (interrupted || !du_hand_over(path_buffer, entry_count, own.st_dev != dirst.st_dev) ||
              interrupted)
            break;
        } else {
          uint64_t amount = options.apparent_du ? uint64_t(own.st_size) : uint64_t(own.st_blocks);
          e->blocks = saturate_blocks(amount);
          // The entry shows its own amount either way; only the total depends on whether this
          // inode should be counted.
          if (own.st_nlink <= 1 || du_mark_inode(own.st_ino))
            du_total += amount;
          du_files++;
        }
      }
      entry_count++;
      // Filtering later lowers entry_count but not this value, so offsets and keys keep covering
      // the whole read.
      names_read = entry_count;
    }
    if (du) {
      // An interrupted loop also ends up here, so waiting and collecting happen before the
      // directory is closed.
      du_wait_idle();
      du_collect();
    }
  }
done:
  if (closedir(dir) != 0)
    fatal_exit(5630);
  return entry_count;
}

void sort_entries()
{
  if (entry_count < 2)
    return;
  build_offsets();
  std::vector<SortItem> items = sort_items();
  std::sort(items.begin(), items.end(), sort_before);
  // The items point into entries, so the new order is built in a separate array before anything is
  // overwritten.
  std::vector<DirEntry> sorted(static_cast<size_t>(entry_count));
  for (int i = 0; i < entry_count; i++)
    sorted[size_t(i)] = *items[size_t(i)].entry;
  std::copy(sorted.begin(), sorted.end(), entries);
}

// Passed through the untyped argument of filter_test: match_substring uses text and match_regex
// uses re.
struct FilterArg {
  regex_t *re;
  const char *text;
};

// Returns the number of entries kept, or -1 for a pattern that does not compile, in which case the
// listing is unchanged. filter_test must suit options.regex_filter, because re stays null when
// that option is off.
int filter_and_sort(const char *text)
{
  regex_t re;
  FilterArg arg{nullptr, text};
  if (options.regex_filter) {
    if (regcomp(&re, text, regex_flags) != 0)
      return -1;
    arg.re = &re;
  }
  // Order-preserving compaction: passing entries keep their order in front,
  // failing ones keep theirs behind the listing.
  std::vector<DirEntry> failed;
  int kept = 0;
  for (int i = 0; i < entry_count; i++) {
    if (filter_test(&arg, entries[i].name))
      entries[kept++] = entries[i];
    else
      failed.push_back(entries[i]);
  }
  std::copy(failed.begin(), failed.end(), entries + kept);
  entry_count = kept;
  // A non-null re also records that regcomp succeeded and there is something to free.
  if (arg.re)
    regfree(&re);
  if (entry_count > 1) {
    build_offsets();
    std::vector<SortItem> items = sort_items();
    // Compaction keeps the order, so a listing that was already sorted passes this check and skips
    // the full sort.
    if (!std::is_sorted(items.begin(), items.end(), sort_before))
      sort_entries();
  }
  return entry_count;
}

int compare_entries(const DirEntry *a, const DirEntry *b)
{
  bool da = a->flags & ENTRY_DIR, db = b->flags & ENTRY_DIR;
  if (da != db)
    return da ? -1 : 1;
  int c = compare_orders(a, b);
  return c ? c : name_compare(a->name, b->name);
}

// Negates everything except the directory grouping, matching what sort_before does with cached
// keys.
int compare_entries_reversed(const DirEntry *a, const DirEntry *b)
{
  bool da = a->flags & ENTRY_DIR, db = b->flags & ENTRY_DIR;
  if (da != db)
    return da ? -1 : 1;
  int c = compare_orders(a, b);
  return -(c ? c : name_compare(a->name, b->name));
}

// Gives the same order as compare_keys for callers that have only the names; a change to one needs
// the same change in the other.
int compare_names_numeric(const char *a, const char *b)
{
  long long na, nb;
  int ha = leading_number(a, &na), hb = leading_number(b, &nb);
  if (ha && hb) {
    if (na != nb)
      return na < nb ? -1 : 1;
  } else if (ha != hb) {
    return ha ? -1 : 1;
  }
  return strcoll(a, b);
}

// Upper-cases a to z only, whatever the locale, just as key_of does. strverscmp then compares runs
// of digits by value, so "file9" goes before "file10".
int compare_versions_nocase(const char *a, const char *b)
{
  if (a == b)
    return 0;
  char ua[NAME_SIZE + 1], ub[NAME_SIZE + 1];
  size_t i = 0;
  for (; a[i] && i < NAME_SIZE; i++)
    ua[i] = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
  ua[i] = '\0';
  for (i = 0; b[i] && i < NAME_SIZE; i++)
    ub[i] = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 32) : b[i];
  ub[i] = '\0';
  return strverscmp(ua, ub);
}

int match_substring(const void *arg, const char *name)
{
  return substring_search(name, static_cast<const FilterArg *>(arg)->text) != nullptr;
}

int match_regex(const void *arg, const char *name)
{
  return regexec(static_cast<const FilterArg *>(arg)->re, name, 0, nullptr, 0) == 0;
}

// Returns 0 when nothing matches, so the caller lands on the first row and cannot tell this from a
// match there.
int find_entry_by_name(const char *name, int count)
{
  for (int i = 0; i < count; i++)
    if (strcmp(entries[i].name, name) == 0)
      return i;
  return 0;
}

// Moves the cursor as well as copying the name: to the next entry, or to the previous one from the
// last row. With five entries, 2 becomes 3 and 4 becomes 3. At row 0 the cursor stays and the name
// is empty.
void neighbour_name(char *buffer)
{
  if (cursor == 0) {
    buffer[0] = '\0';
    return;
  }
  if (cursor + 1 < entry_count)
    cursor++;
  else
    cursor--;
  copy_bounded(buffer, entries[cursor].name, NAME_SIZE);
}

// Returns the letter of the order key that took effect, or 0 if nothing did. It changes settings
// only; the entries are not re-sorted here.
int apply_sort_key(int key)
{
  switch (key) {
  case 'a':
    options.apparent_du = !options.apparent_du;
    if (options.apparent_du) {
      options.du_order = 1;
      du_shift = 0;
    } else {
      options.du_order = 0;
    }
    after_du_key(true);
    return 'a';
  case 'd':
    // Coming from apparent sizes, this key switches to block counts and keeps disk usage on;
    // otherwise it toggles disk usage.
    if (options.apparent_du)
      options.du_order = 1;
    else
      options.du_order = !options.du_order;
    options.apparent_du = 0;
    du_shift = 9;
    after_du_key(true);
    return 'd';
  case 'e':
  case 's':
  case 't': {
    // The new state is worked out before clear_orders wipes the old one. Pressing the same key
    // twice therefore returns to name order.
    bool on = key == 'e' ? !options.ext_order : key == 's' ? !options.size_order : !options.time_order;
    clear_orders();
    options.reverse = 0;
    entry_compare = compare_entries;
    if (key == 'e')
      options.ext_order = on;
    else if (key == 's')
      options.size_order = on;
    else
      options.time_order = on;
    return key;
  }
  case 'r':
    options.reverse = !options.reverse;
    entry_compare = options.reverse ? compare_entries_reversed : compare_entries;
    return 'r';
  case 'v':
    options.version_order = !options.version_order;
    name_compare = options.version_order ? compare_versions_nocase : compare_names_numeric;
    // Unlike 'c', this leaves the reverse setting alone.
    clear_orders();
    return 'v';
  case 'c':
    clear_orders();
    options.reverse = 0;
    options.version_order = 0;
    entry_compare = compare_entries;
    name_compare = compare_names_numeric;
    return 'c';
  // Cycles from time to size to plain name order and back to time, returning the letter of the
  // step it applied.
  case 'T' - 64:
    if (options.time_order)
      return apply_sort_key('s');
    if (options.size_order)
      return apply_sort_key('c');
    return apply_sort_key('t');
  // Brings the comparator pointers and du_shift into line with options that are already set,
  // without toggling any of them.
  case 0: {
    int result = 0;
    if (options.apparent_du) {
      options.du_order = 1;
      du_shift = 0;
      after_du_key(false);
      result = 'a';
    } else if (options.du_order) {
      du_shift = 9;
      after_du_key(false);
      result = 'd';
    }
    if (options.version_order)
      name_compare = compare_versions_nocase;
    if (options.reverse)
      entry_compare = compare_entries_reversed;
    return result;
  }
  default:
    return 0;
  }
}

// Writes at most four letters and a trailing blank, so five bytes are enough. The blank is not
// counted in the result, no terminator is added, and nothing is written when the result is 0.
int sort_indicator(char *buffer)
{
  int n = 0;
  if (options.show_hidden)
    buffer[n++] = 'H';
  // The letters follow the choice in set_time: 0 is A, 1 is C and anything else is M.
  if (options.time_order)
    buffer[n++] = "ACM"[options.time_type < 3 ? options.time_type : 2];
  else if (options.size_order)
    buffer[n++] = 'S';
  else if (options.ext_order)
    buffer[n++] = 'E';
  if (entry_compare == compare_entries_reversed)
    buffer[n++] = 'R';
  if (name_compare == compare_versions_nocase)
    buffer[n++] = 'V';
  if (n)
    buffer[n] = ' ';
  return n;
}
