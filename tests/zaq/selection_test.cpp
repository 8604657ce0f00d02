// The selection: whole-path matching, the selection file's bytes, invert, the edit list.
#include "zaq.h"
#include "wholefile.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the selection through its global state and compares the bytes of the selection file with
// what is expected. The fixture starts each test with an empty selection and a file path in a
// fresh directory, and afterwards puts the borrowed entries and entry_count back. list makes the
// global entries point at the fixture's own vectors. select and unselect play the caller's part,
// which includes changing selection.count by hand, and edit_list returns the selection as it is
// written out for editing.
struct SelectionFixture : ::testing::Test {
  std::string dir, file;
  DirEntry *saved_entries = nullptr;
  int saved_count = 0;
  std::vector<DirEntry> listed;
  std::vector<std::string> names;

  void SetUp() override
  {
    char t[] = "/tmp/zaq-sel-XXXXXX";
    dir = mkdtemp(t);
    file = dir + "/sel";
    // Allocated with strdup because TearDown passes it to free.
    selection_file_path = strdup(file.c_str());
    free_selection();
    process_flags.selection_mode = 0;
    saved_entries = entries;
    saved_count = entry_count;
  }
  void TearDown() override
  {
    free_selection();
    free(selection_file_path);
    selection_file_path = nullptr;
    // listed dies with the fixture, so entries must not go on pointing into it.
    entries = saved_entries;
    entry_count = saved_count;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }

  void list(std::vector<std::string> n)
  {
    // The names are stored before their addresses are taken: the entries point into these strings,
    // so names must stay untouched until the next call of list.
    names = std::move(n);
    listed.assign(names.size(), DirEntry{});
    for (size_t i = 0; i < names.size(); i++) {
      listed[i].name = names[i].data();
      listed[i].name_len = names[i].size() + 1;   // with the NUL, as the model keeps it
    }
    entries = listed.data();
    entry_count = int(listed.size());
  }

  void select(const std::string &path)
  {
    begin_selection();
    selection.count++;
    append_selection(path.c_str(), path.size() + 1);
    rewrite_selection_file();
  }

  void unselect(const std::string &path)
  {
    // remove_from_selection is given a length and no path; the path has to be in scan_buffer
    // beforehand.
    strcpy(scan_buffer, path.c_str());
    selection.count--;
    remove_from_selection(path.size() + 1);
  }

  std::string file_bytes() const { return read_whole(file); }

  std::string edit_list()
  {
    std::string out = dir + "/list";
    int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // Starts at -1 so that a count left unset cannot pass for a real one.
    int count = -1;
    size_t done = write_selection_list(fd, &count);
    EXPECT_EQ(done, selection_size());
    EXPECT_EQ(count, selection.count);
    close(fd);
    return read_whole(out);
  }
};

std::string nul(std::initializer_list<const char *> paths)
{
  std::string out;
  for (const char *p : paths) {
    // The NUL goes between paths and not after the last: "/a" and "/b" make 5 bytes.
    if (!out.empty())
      out += '\0';
    out += p;
  }
  return out;
}

TEST_F(SelectionFixture, WholePathsOnly)
{
  select("/a/b");
  select("/a/bc");
  unselect("/a/b");
  EXPECT_EQ(file_bytes(), "/a/bc");
  EXPECT_EQ(selection.count, 1);
  // A path that is only a prefix of a selected one is not there to remove.
  selection.count++;    // the caller lowers the count for a path it believes selected
  unselect("/a/b");
  EXPECT_EQ(file_bytes(), "/a/bc");
  unselect("/a/bc");
  EXPECT_EQ(file_bytes(), "");
  EXPECT_TRUE(selection_empty());
  EXPECT_FALSE(process_flags.selection_mode);
}

TEST_F(SelectionFixture, FileBytesAndEditList)
{
  select("/x/one");
  select("/y/two words");
  select("/z/three");
  EXPECT_EQ(file_bytes(), nul({"/x/one", "/y/two words", "/z/three"}));
  EXPECT_EQ(edit_list(), "/x/one\n/y/two words\n/z/three");
  EXPECT_EQ(find_dir_in_selection("/y", false), 3u);
  EXPECT_STREQ(selection_hint, "/y/two words");
  EXPECT_EQ(find_dir_in_selection("/q", false), 0u);
  // With true, a directory holding nothing selected gives the same 3 as a match, so a nonzero
  // result proves a match only with false.
  EXPECT_EQ(find_dir_in_selection("/q", true), 3u);
  // A new selection after selection mode ended replaces the old one.
  process_flags.selection_mode = 0;
  select("/w");
  EXPECT_EQ(file_bytes(), "/w");
}

struct InvertCase {
  const char *dir;                         // prefix with its "/"
  std::vector<std::string> before;         // selected paths, in order
  std::vector<std::string> listed;
  std::string after;                       // the selection file afterwards, "|" for NUL
};

TEST_F(SelectionFixture, InvertTable)
{
  // In the first case /d/b and /d/d drop out, the paths under /o keep their order, and /d/a, /d/c
  // and /d/e follow in listing order. The third starts with everything selected and ends with an
  // empty file.
  const InvertCase cases[] = {
    {"/d/", {"/o/1", "/d/b", "/o/2", "/d/d"}, {"a", "b", "c", "d", "e"},
     "/o/1|/o/2|/d/a|/d/c|/d/e"},
    {"/", {"/etc", "/home/x"}, {"etc", "usr"}, "/home/x|/usr"},
    {"/d/", {"/d/a", "/d/b"}, {"a", "b"}, ""},
    {"/d/", {"/d/bc"}, {"b", "bc"}, "/d/b"},
  };
  for (const InvertCase &c : cases) {
    free_selection();
    process_flags.selection_mode = 0;
    list(c.listed);
    for (const std::string &p : c.before)
      select(p);
    // copy_bounded counts the NUL, so "/d/" gives 4 and n is 3, the length of the prefix left in
    // scan_buffer.
    size_t n = copy_bounded(scan_buffer, c.dir, PATH_SIZE) - 1;
    select_all_or_invert(n);
    std::string got = file_bytes();
    for (char &ch : got)
      if (ch == '\0')
        ch = '|';
    EXPECT_EQ(got, c.after) << c.dir;
    // Every listed entry's mark says what the selection holds.
    for (const DirEntry &e : listed) {
      std::string whole = std::string(c.dir) + e.name;
      // The bars on both sides force a whole-path match: "|/d/b|" is not found in "|/d/bc|".
      bool in = ("|" + got + "|").find("|" + whole + "|") != std::string::npos;
      EXPECT_EQ(bool(e.flags & ENTRY_SELECTED), in) << whole;
    }
  }
}

TEST_F(SelectionFixture, FullLengthNames)
{
  // With its NUL the name takes 256 bytes, one more than an 8-bit length can hold.
  std::string long_name(255, 'n');
  list({long_name, "short"});
  select("/d/" + long_name);
  size_t n = copy_bounded(scan_buffer, "/d/", PATH_SIZE) - 1;
  select_all_or_invert(n);
  EXPECT_EQ(file_bytes(), "/d/short");
}

TEST_F(SelectionFixture, LazyMarks)
{
  list({"a", "b", "c"});
  select("/d/b");
  // Shares its name with a listed entry but lies in another directory, so the listed "a" must stay
  // unmarked.
  select("/e/a");
  for (DirEntry &e : listed)
    mark_selected_lazily(&e, "/d");
  EXPECT_FALSE(listed[0].flags & ENTRY_SELECTED);
  EXPECT_TRUE(listed[1].flags & ENTRY_SELECTED);
  EXPECT_FALSE(listed[2].flags & ENTRY_SELECTED);
  // An entry found unselected gets this flag too; with ENTRY_SELECTED clear it means looked up and
  // not there.
  EXPECT_TRUE(listed[0].flags & ENTRY_SEL_CHECKED);
}

} // namespace
