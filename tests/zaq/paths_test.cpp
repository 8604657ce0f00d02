// Path helpers: joining, cutting, bounded copies, HOME abbreviation, tree creation.
#include "zaq.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Runs the path helpers on small tables of inputs and on real directories under /tmp. Joins and
// bounded copies return the length with the closing NUL and never write past the buffer, while
// create_tree and temp_name refuse a path that doesn't fit. Some helpers read process-wide state,
// namely home_dir, temp_dir and the working directory, so the tests set that state before calling
// them.
TEST(JoinPath, Cases)
{
  struct { const char *dir, *name, *want; } cases[] = {
    {"/", "a", "/a"},
    {"/x", "/y", "/y"},
    {"/x", "y", "/x/y"},
    {"/x/y", "z z", "/x/y/z z"},
    {"/", "", "/"},
  };
  for (auto &c : cases) {
    char out[PATH_SIZE];
    size_t len = join_path(c.dir, c.name, out);
    EXPECT_STREQ(out, c.want) << c.dir << " + " << c.name;
    EXPECT_EQ(len, strlen(c.want) + 1);
  }
}

TEST(JoinPath, CutAt4095)
{
  std::string dir = "/" + std::string(4000, 'd');
  std::string name(500, 'n');
  char out[PATH_SIZE];
  // The full join would take 1 + 4000 + 1 + 500 = 4502 characters; it is cut to fit, and the
  // returned length includes the NUL.
  EXPECT_EQ(join_path(dir.c_str(), name.c_str(), out), PATH_SIZE);
  EXPECT_EQ(strlen(out), PATH_SIZE - 1);
  std::string full(PATH_SIZE + 10, 'x');
  // The leading slash makes the name absolute, so it replaces the directory and the cut is tested
  // on that branch too.
  full[0] = '/';
  EXPECT_EQ(join_path("/a", full.c_str(), out), PATH_SIZE);
  EXPECT_EQ(strlen(out), PATH_SIZE - 1);
}

TEST(PathHelpers, BaseNameAndCut)
{
  EXPECT_STREQ(base_name("/a/b"), "b");
  EXPECT_STREQ(base_name("plain"), "plain");
  EXPECT_STREQ(base_name("/a/"), "");
  struct { const char *in, *want; } cuts[] = {{"/a", "/"}, {"/a/b", "/a"}, {"/", "/"}, {"/a/b/c", "/a/b"}};
  for (auto &c : cuts) {
    char buf[64];
    strcpy(buf, c.in);
    // The cut is made in place, hence the writable copy. The root's slash is kept, so "/a" becomes
    // "/" and not an empty string.
    cut_to_dir(buf);
    EXPECT_STREQ(buf, c.want) << c.in;
  }
}

TEST(PathHelpers, CopyBoundedAndEndsWith)
{
  char buf[4];
  EXPECT_EQ(copy_bounded(buf, "ab", sizeof buf), 3u);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(copy_bounded(buf, "abc", sizeof buf), 4u);
  EXPECT_STREQ(buf, "abc");
  // A cut copy returns 4, just as the exact fit "abc" does, so the result alone can't reveal a
  // cut.
  EXPECT_EQ(copy_bounded(buf, "abcdef", sizeof buf), 4u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_TRUE(ends_with("file.tar", ".tar"));
  EXPECT_TRUE(ends_with("x", ""));
  EXPECT_FALSE(ends_with("tar", ".tar"));
  // The copy is on the heap and belongs to the caller.
  char *copy = dup_string("text");
  EXPECT_STREQ(copy, "text");
  free(copy);
}

TEST(PathHelpers, AbbreviateHome)
{
  struct { const char *home, *path; int result; const char *from_tilde; } cases[] = {
    {"/home/u", "/home/u/x", 1, "~/x"},
    {"/home/u", "/home/u", 1, "~"},
    {"/home/u", "/tmp", 0, nullptr},
    {"/root", "/rootfs", 0, nullptr},      // only at a component boundary
    {"/root", "/root/fs", 1, "~/fs"},
    {"/home/u/", "/home/u/x", 1, "~/x"},
    {"/", "/etc", 0, nullptr},             // the root is never abbreviated
    {"", "/etc", 0, nullptr},
  };
  for (auto &c : cases) {
    home_dir = c.home;
    char buf[64], saved = 0;
    strcpy(buf, c.path);
    // The tilde overwrites the last byte of the home part and that byte goes to saved: "/home/u/x"
    // becomes "/home/~/x", to be shown from the tilde on. Putting the byte back restores the path.
    EXPECT_EQ(abbreviate_home(buf, &saved), c.result) << c.home << " " << c.path;
    if (c.result) {
      const char *t = strchr(buf, '~');
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t, c.from_tilde);
      *const_cast<char *>(t) = saved;
      EXPECT_STREQ(buf, c.path);
    } else {
      EXPECT_STREQ(buf, c.path);
    }
  }
  home_dir = nullptr;
}

TEST(PathHelpers, CreateTree)
{
  char dir[] = "/tmp/zaq-tree-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/a/b/c";
  // With false the last component is made as an empty regular file; with true it is a directory
  // like its parents.
  EXPECT_TRUE(create_tree(file.c_str(), false));
  struct stat st;
  ASSERT_EQ(stat((std::string(dir) + "/a/b").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  FILE *f = fopen(file.c_str(), "w");
  fputs("keep", f);
  fclose(f);
  EXPECT_TRUE(create_tree(file.c_str(), false));   // again: untouched
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);
  std::string sub = std::string(dir) + "/d/e";
  EXPECT_TRUE(create_tree(sub.c_str(), true));
  EXPECT_TRUE(create_tree(sub.c_str(), true));
  EXPECT_FALSE(create_tree((file + "/under-a-file").c_str(), true));
  EXPECT_FALSE(create_tree("", true));
  EXPECT_FALSE(create_tree(nullptr, true));
  // A path longer than a path buffer is refused whole, not made up to a cut.
  std::string deep = std::string(dir) + "/long";
  // Each component is 200 bytes, within the limit for one name, so only the total length can cause
  // the refusal.
  while (deep.size() < PATH_SIZE + 10)
    deep += "/" + std::string(200, 'x');
  for (bool as_dir : {true, false}) {
    // Cleared first, so that the value checked below comes from this call.
    errno = 0;
    EXPECT_FALSE(create_tree(deep.c_str(), as_dir));
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_NE(access((std::string(dir) + "/long").c_str(), F_OK), 0);
  }
  std::string cmd = std::string("rm -rf ") + dir;
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(PathHelpers, TempNameNeverCutsTemplate)
{
  strcpy(temp_dir, "/tmp");
  // "/tmp" and the 11-byte template make 15 characters, which with the NUL fill the buffer
  // exactly. "/tmp/longer" would need 23 bytes and is refused, because a template without its
  // final X's is of no use to mkstemp.
  char out[16];
  EXPECT_TRUE(temp_name(out, sizeof out, "/.zaqXXXXXX"));
  EXPECT_STREQ(out, "/tmp/.zaqXXXXXX");
  strcpy(temp_dir, "/tmp/longer");
  EXPECT_FALSE(temp_name(out, sizeof out, "/.zaqXXXXXX"));
}

TEST(PathHelpers, AbsolutePathFromTheWorkingDirectory)
{
  // The working directory belongs to the whole process, so it is saved here and restored at the
  // end for the tests that follow.
  char saved[PATH_SIZE];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir("/usr"), 0);
  // Single dots, doubled slashes and a trailing slash are removed, but ".." stays: after a
  // symbolic link, dropping it together with the component before it could name another directory.
  const char *cases[][2] = {
    {"/etc/x", "/etc/x"}, {"sel", "/usr/sel"}, {"./a//b/./c", "/usr/a/b/c"},
    {"../x", "/usr/../x"}, {".", "/usr"}, {"d/", "/usr/d"},
  };
  for (auto &c : cases) {
    char *got = absolute_path(c[0]);
    EXPECT_STREQ(got, c[1]) << c[0];
    free(got);
  }
  // At the root the separator must not be doubled, and "." must still give "/".
  ASSERT_EQ(chdir("/"), 0);
  char *got = absolute_path("./x");
  EXPECT_STREQ(got, "/x");
  free(got);
  got = absolute_path(".");
  EXPECT_STREQ(got, "/");
  free(got);
  ASSERT_EQ(chdir(saved), 0);
}
