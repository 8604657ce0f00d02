// Directory model: reading, flags, every sort order, filtering and the sort keys.
#include "zaq.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

// A scratch directory that lives as long as the object and is removed with its contents at the end
// of the scope, so tests can't see each other's files.
struct TempDir {
  std::string path;
  TempDir()
  {
    char t[] = "/tmp/zaq-model-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir()
  {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string at(const std::string &name) const { return path + "/" + name; }
  void file(const std::string &name, size_t size = 0, long mtime = 0) const
  {
    int fd = open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Extending with ftruncate gives the file its apparent size without writing any data.
    if (size && ftruncate(fd, off_t(size)) != 0) {
    }
    close(fd);
    // An mtime of 0 leaves the file's own time alone. The time is set last, after the resize and
    // the close, because changing the size would update it again.
    if (mtime) {
      struct timeval tv[2] = {{mtime, 0}, {mtime, 0}};
      utimes(at(name).c_str(), tv);
    }
  }
  void dir(const std::string &name) const { mkdir(at(name).c_str(), 0755); }
};

// The model's settings are globals that outlive a test. The function pointers have to be reset
// along with the option bits, since apply_sort_key changes both and a leftover comparator would
// sort the next test's entries.
void reset_settings()
{
  options = option_bits(DEFAULT_OPTIONS);
  entry_compare = compare_entries;
  name_compare = compare_names_numeric;
  filter_test = match_substring;
  substring_search = search_nocase;
  du_shift = 9;
}

// Only the first entry_count entries are the listing; after a filter the array holds more entries
// behind them, which are left out here.
std::vector<std::string> listing()
{
  std::vector<std::string> names;
  for (int i = 0; i < entry_count; i++)
    names.push_back(entries[i].name);
  return names;
}

// Reads and sorts under the current settings, then checks each neighbouring pair through the
// entry_compare pointer, so a reversed order is judged by the reversed comparator. Ties are
// accepted.
std::vector<std::string> read_sorted(const TempDir &d)
{
  read_directory(d.path.c_str());
  sort_entries();
  // The order must be the one the Part's comparator gives.
  for (int i = 0; i + 1 < entry_count; i++)
    EXPECT_LE(entry_compare(&entries[i], &entries[i + 1]), 0)
        << entries[i].name << " / " << entries[i + 1].name;
  return listing();
}

using Names = std::vector<std::string>;

class Model : public ::testing::Test {
protected:
  // The locale comes first because collation depends on it. The entry arrays are allocated once
  // and reused by later tests in the same process; what they hold is replaced by the next read.
  void SetUp() override
  {
    setlocale(LC_ALL, "C.UTF-8");
    reset_settings();
    if (!entries)
      alloc_model();
  }
};

TEST_F(Model, NumbersFirstThenCollation)
{
  TempDir d;
  for (const char *n : {"b", "10", "9", "a", "file10", "file9", "+3x", " 2", "-1"})
    d.file(n);
  // Names that begin with a number go first, by signed value: -1, 2, 3, 9, 10. Digits further in
  // are plain text under this comparator, so "file10" comes before "file9".
  EXPECT_EQ(read_sorted(d), (Names{"-1", " 2", "+3x", "9", "10", "a", "b", "file10", "file9"}));
  apply_sort_key('v');
  sort_entries();
  // The same entries are sorted again without a new read. The version order compares digit runs
  // inside names by value, so file9 now precedes file10, and the minus is no longer a sign: "-1"
  // follows "+3x".
  EXPECT_EQ(listing(), (Names{" 2", "+3x", "-1", "9", "10", "a", "b", "file9", "file10"}));
}

TEST_F(Model, DirectoriesFirstAlsoReversed)
{
  TempDir d;
  d.dir("zdir");
  d.dir("adir");
  d.file("m");
  d.file("b");
  EXPECT_EQ(read_sorted(d), (Names{"adir", "zdir", "b", "m"}));
  EXPECT_EQ(apply_sort_key('r'), 'r');
  // Reversing works within each group: the names turn round, but directories stay ahead of files.
  EXPECT_EQ(read_sorted(d), (Names{"zdir", "adir", "m", "b"}));
  char ind[8] = {};
  // The returned count covers the letters only, not the space that follows them in the buffer.
  EXPECT_EQ(sort_indicator(ind), 1);
  EXPECT_STREQ(ind, "R ");
}

TEST_F(Model, SizeTimeAndExtensionOrders)
{
  TempDir d;
  // Sizes and times rank these three alike, so both orders give the same listing, and size_order
  // is checked to show that the key really switched.
  d.file("small", 10, 1000);
  d.file("big", 5000, 3000);
  d.file("mid", 300, 2000);
  apply_sort_key('s');
  EXPECT_EQ(read_sorted(d), (Names{"big", "mid", "small"}));
  apply_sort_key('t');
  EXPECT_FALSE(options.size_order);
  EXPECT_EQ(read_sorted(d), (Names{"big", "mid", "small"}));
  // An empty file with the latest time would come last by size; its first place shows that time
  // decides.
  d.file("newest", 0, 9000);
  EXPECT_EQ(read_sorted(d), (Names{"newest", "big", "mid", "small"}));
  char ind[8] = {};
  EXPECT_EQ(sort_indicator(ind), 1);
  EXPECT_STREQ(ind, "M ");

  TempDir e;
  for (const char *n : {"b.TXT", "a.txt", "noext", "c.c", ".hidden", "z"})
    e.file(n);
  // Without this the reader would skip ".hidden".
  options.show_hidden = 1;
  apply_sort_key('e');
  // No extension first; ".hidden" is all extension; ".TXT" and ".txt" tie and go by name.
  EXPECT_EQ(read_sorted(e), (Names{"noext", "z", "c.c", ".hidden", "a.txt", "b.TXT"}));
}

// The keys are applied in sequence to one shared state, so each expectation depends on the keys
// before it; inserting or moving a key changes what follows.
TEST_F(Model, SortKeyTable)
{
  EXPECT_EQ(apply_sort_key('t'), 't');
  EXPECT_TRUE(options.time_order);
  // 'T' - 64 is 20, the code of Control-T. It steps through the orders: from time to size, from
  // size to none (reported as 'c'), then back to time.
  EXPECT_EQ(apply_sort_key('T' - 64), 's');
  EXPECT_TRUE(options.size_order);
  EXPECT_FALSE(options.time_order);
  EXPECT_EQ(apply_sort_key('T' - 64), 'c');
  EXPECT_FALSE(options.size_order);
  EXPECT_EQ(apply_sort_key('T' - 64), 't');
  apply_sort_key('r');
  EXPECT_EQ(entry_compare, compare_entries_reversed);
  EXPECT_EQ(apply_sort_key('e'), 'e');    // turns reverse and the time order off
  EXPECT_EQ(entry_compare, compare_entries);
  EXPECT_FALSE(options.time_order);
  // Apparent sizes bring the disk usage order and the detail view with them, and the shift drops
  // to 0, so sizes are not scaled down to blocks.
  EXPECT_EQ(apply_sort_key('a'), 'a');
  EXPECT_TRUE(options.du_order && options.apparent_du && options.detail);
  EXPECT_EQ(du_shift, 0);
  EXPECT_FALSE(options.ext_order);
  EXPECT_EQ(apply_sort_key('d'), 'd');    // apparent to blocks
  EXPECT_TRUE(options.du_order);
  EXPECT_FALSE(options.apparent_du);
  EXPECT_EQ(du_shift, 9);
  EXPECT_EQ(apply_sort_key('d'), 'd');    // and off
  EXPECT_FALSE(options.du_order);
  apply_sort_key('r');
  EXPECT_EQ(apply_sort_key('v'), 'v');
  EXPECT_EQ(name_compare, compare_versions_nocase);
  EXPECT_TRUE(options.reverse);           // kept by v
  char ind[8] = {};
  options.show_hidden = 1;
  EXPECT_EQ(sort_indicator(ind), 3);
  EXPECT_STREQ(ind, "HRV ");
  // Clearing has to restore both comparators, since reverse lives in entry_compare and the version
  // order in name_compare.
  EXPECT_EQ(apply_sort_key('c'), 'c');
  EXPECT_EQ(name_compare, compare_names_numeric);
  EXPECT_EQ(entry_compare, compare_entries);
  EXPECT_EQ(apply_sort_key('x'), 0);
  // Key 0 re-applies loaded settings.
  options.reverse = 1;
  // Set directly in the bits, as loading would, so the comparators are still the old ones until
  // key 0 derives them again.
  options.version_order = 1;
  EXPECT_EQ(apply_sort_key(0), 0);
  EXPECT_EQ(entry_compare, compare_entries_reversed);
  EXPECT_EQ(name_compare, compare_versions_nocase);
  // The apparent bit alone is enough: key 0 reports 'a' and turns on the disk usage order that
  // goes with it.
  options.apparent_du = 1;
  EXPECT_EQ(apply_sort_key(0), 'a');
  EXPECT_TRUE(options.du_order);
  EXPECT_TRUE(options.reverse);           // not a real key: reverse stays
}

TEST_F(Model, HiddenFilesAndFlags)
{
  TempDir d;
  d.file(".one");
  d.file(".two");
  // With show_hidden off, dot files are dropped while reading, so they never reach the array.
  EXPECT_EQ(read_directory(d.path.c_str()), 0);
  options.show_hidden = 1;
  EXPECT_EQ(read_sorted(d), (Names{".one", ".two"}));

  TempDir e;
  e.file("target", 3);
  e.dir("sub");
  // The hard link gives "target" a link count of 2, which is why both of its names, and the
  // symbolic link leading to it, are expected to carry the hard link flag.
  if (symlink("nowhere", e.at("dangling").c_str()) != 0 || symlink("sub", e.at("tosub").c_str()) != 0 ||
      symlink("target", e.at("tofile").c_str()) != 0 || link(e.at("target").c_str(), e.at("hard").c_str()) != 0)
    FAIL() << "set-up";
  read_directory(e.path.c_str());
  sort_entries();
  for (int i = 0; i < entry_count; i++) {
    std::string n = entries[i].name;
    uint8_t f = entries[i].flags;
    if (n == "dangling") {
      EXPECT_EQ(f, ENTRY_ORPHAN);
      EXPECT_TRUE(S_ISLNK(entries[i].mode));
      EXPECT_EQ(entries[i].mode & 07777, 0777u);   // the link's own mode
    } else if (n == "tosub") {
      // The flags describe what the link leads to while the mode's type bits still say link, so
      // code that asks whether an entry can be entered must look at the flag.
      EXPECT_EQ(f, ENTRY_DIR);
      EXPECT_TRUE(S_ISLNK(entries[i].mode));
      EXPECT_EQ(entries[i].size, 0);
    } else if (n == "tofile") {
      EXPECT_EQ(f, ENTRY_HARDLINK);
      EXPECT_TRUE(S_ISLNK(entries[i].mode));
      EXPECT_EQ(entries[i].mode & 07777, 0644u);   // the target's permissions
    } else if (n == "sub") {
      EXPECT_EQ(f, ENTRY_DIR);
    } else {
      EXPECT_EQ(f, ENTRY_HARDLINK) << n;
      EXPECT_EQ(entries[i].size, 3);
    }
  }
  // A link to a directory sorts among the directories, and a dangling one among the files.
  EXPECT_EQ(listing(), (Names{"sub", "tosub", "dangling", "hard", "target", "tofile"}));
}

TEST_F(Model, HostileNames)
{
  TempDir d;
  std::string long255(255, 'M');
  std::vector<std::string> names = {"new\nline", "bad\xff\xfe", "-dash", "--", "tab\tname", long255};
  for (auto &n : names)
    d.file(n);
  // A prefix of the longest name, so the two differ only in length; with it there are seven
  // entries.
  d.file(long255.substr(0, 200));
  int fd = open(d.at(long255).c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  close(fd);
  // Linux names end at 255 bytes, which is exactly the reader's bound.
  read_sorted(d);
  EXPECT_EQ(entry_count, 7);
  bool found = false;
  for (int i = 0; i < entry_count; i++) {
    // name_len counts the closing NUL, so a 255-byte name gives 256, one more than eight bits can
    // hold.
    EXPECT_EQ(entries[i].name_len, strlen(entries[i].name) + 1);
    EXPECT_LE(entries[i].name_len, 256u);
    if (entries[i].name == long255)
      found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(find_entry_by_name("bad\xff\xfe", entry_count) >= 0, true);
  EXPECT_STREQ(entries[find_entry_by_name("new\nline", entry_count)].name, "new\nline");
}

TEST_F(Model, FilterKeepsOrderAndTheRestBehind)
{
  TempDir d;
  for (const char *n : {"apple", "banana", "cherry", "grape", "ApPlet"})
    d.file(n);
  read_sorted(d);
  EXPECT_EQ(filter_and_sort("ap"), 3);   // case-insensitive substring
  EXPECT_EQ(listing(), (Names{"ApPlet", "apple", "grape"}));
  // The second filter searches only the three entries left by the first, so filters narrow until
  // entry_count is raised again.
  EXPECT_EQ(filter_and_sort("pl"), 2);
  EXPECT_EQ(listing(), (Names{"ApPlet", "apple"}));
  // The other three stay in the array behind the listing.
  std::vector<std::string> behind;
  for (int i = 2; i < 5; i++)
    behind.push_back(entries[i].name);
  // The order of the entries behind the listing is not fixed, so they are sorted before comparing.
  std::sort(behind.begin(), behind.end());
  EXPECT_EQ(behind, (Names{"banana", "cherry", "grape"}));

  options.regex_filter = 1;
  filter_test = match_regex;
  // Filtering only moves entries, so restoring the count brings all five back for the next
  // pattern.
  entry_count = 5;
  EXPECT_EQ(filter_and_sort("^(a|g)"), 3);
  EXPECT_EQ(listing(), (Names{"ApPlet", "apple", "grape"}));
  // A pattern that does not compile returns -1 and leaves the listing and its count as they were.
  EXPECT_EQ(filter_and_sort("(unclosed"), -1);
  EXPECT_EQ(entry_count, 3);
}

TEST_F(Model, LookupsAndNeighbour)
{
  TempDir d;
  for (const char *n : {"a", "b", "c"})
    d.file(n);
  read_sorted(d);
  EXPECT_EQ(find_entry_by_name("c", entry_count), 2);
  // A missing name gives 0, the same as a match on the first entry, so the result can be used as a
  // cursor but does not tell whether the name was found.
  EXPECT_EQ(find_entry_by_name("zz", entry_count), 0);
  // The count bounds the search: "c" sits at index 2, just outside the first two entries.
  EXPECT_EQ(find_entry_by_name("c", 2), 0);
  char buf[NAME_SIZE];
  // The neighbour is the next entry, or the previous one at the end of the list: of three entries,
  // cursor 1 gives "c" and cursor 2 gives "b". Cursor 0 gives an empty name.
  cursor = 1;
  neighbour_name(buf);
  EXPECT_STREQ(buf, "c");
  cursor = 2;
  neighbour_name(buf);
  EXPECT_STREQ(buf, "b");
  cursor = 0;
  neighbour_name(buf);
  EXPECT_STREQ(buf, "");
}

TEST_F(Model, CollationKeysAgreeWithStrcoll)
{
  // The sort works on strxfrm keys; their order must be strcoll's.
  TempDir d;
  std::vector<std::string> names = {"Zeta", "alpha", "Alpha", "\xc3\xa9t\xc3\xa9", "e", "f", "\xff",
                                    "\xe2\x82\xac", "a b", "a-b", "a_b", "A", "_x"};
  for (auto &n : names)
    d.file(n);
  // The order is checked inside read_sorted, pair by pair; the names mix case, accents,
  // punctuation and a byte that is not valid UTF-8.
  read_sorted(d);
  EXPECT_EQ(entry_count, int(names.size()));
}

TEST_F(Model, BlocksSaturate)
{
  EXPECT_EQ(saturate_blocks(5), 5u);
  // A count too large for the field is held at the maximum instead of wrapping round to a small
  // one.
  EXPECT_EQ(saturate_blocks(uint64_t(1) << 41), BLOCKS_MAX);
  DirEntry e{};
  e.blocks = saturate_blocks(~uint64_t(0));
  e.name_len = 7;
  e.flags = ENTRY_DIR;
  EXPECT_EQ(e.blocks, BLOCKS_MAX);
  EXPECT_EQ(e.name_len, 7u);          // the neighbouring fields are untouched
  EXPECT_EQ(e.flags, ENTRY_DIR);
}

TEST_F(Model, OptionWordLayout)
{
  OptionBits b = option_bits(0);
  b.cur_context = 3;
  // 3 shifted left by 13 is 0x6000.
  EXPECT_EQ(option_word(b), 0x6000u);      // bits 13 to 15
  b = option_bits(0);
  b.rollover = 1;
  b.time_type = 2;
  // Bits 31 and 28: each of the two fields contributes one, as 2 has a single bit set.
  EXPECT_EQ(option_word(b), 0x90000000u);
  b = option_bits(DEFAULT_OPTIONS);
  EXPECT_TRUE(b.ctx_active && b.auto_enter && b.rollover);
  EXPECT_EQ(b.time_type, 2u);
  b = option_bits(0);
  b.show_hidden = 1;
  b.detail = 1;
  b.use_selection = 1;
  b.regex_filter = 1;
  // Four one-bit fields give four set bits: 25, 16, 8 and 6.
  EXPECT_EQ(option_word(b), 0x02010140u);
}

} // namespace
