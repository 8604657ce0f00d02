// List mode's reader: limits, normal forms, the common directory and the tree of links.
#include "zaq.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Scratch {
  std::string dir;
  Scratch()
  {
    char t[] = "/tmp/zaq-list-test-XXXXXX";
    dir = mkdtemp(t);
    strcpy(temp_dir, "/tmp");
    temp_len = 5;
  }
  ~Scratch()
  {
    std::string cmd = "rm -rf " + dir;
    if (system(cmd.c_str()) != 0)
      ADD_FAILURE() << cmd;
  }
  void file(const std::string &rel)
  {
    std::string path = dir + "/" + rel;
    std::string parent = path.substr(0, path.rfind('/'));
    create_tree(parent.c_str(), true);
    close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
  }
};

// The input as a file of its own, opened for reading.
int input(const Scratch &s, const std::string &bytes)
{
  std::string path = s.dir + "/input";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  lseek(fd, 0, SEEK_SET);
  unlink(path.c_str());
  return fd;
}

std::string link_at(const char *root, const std::string &rel)
{
  char buf[PATH_SIZE];
  ssize_t n = readlink((std::string(root) + rel).c_str(), buf, sizeof buf - 1);
  if (n < 0)
    return "";
  buf[n] = '\0';
  return buf;
}

std::string read_list(const Scratch &s, const std::string &bytes, const char *base, std::string *err)
{
  int fd = input(s, bytes);
  testing::internal::CaptureStderr();
  char *root = read_path_list(fd, base);
  *err = testing::internal::GetCapturedStderr();
  close(fd);
  return root ? root : "";
}

void remove_tree()
{
  if (!list_root)
    return;
  std::string cmd = std::string("rm -rf ") + list_root;
  EXPECT_EQ(system(cmd.c_str()), 0);
  free(list_root);
  list_root = nullptr;
}

} // namespace

TEST(ListMode, TreesOfLinks)
{
  Scratch s;
  const std::string d = s.dir;
  for (const char *f : {"a/b/c", "a/d", "home/u/src/x", "home/user/doc", "x/y/z", "top"})
    s.file(f);
  const std::string base = d + "/x/y";
  struct Case {
    std::string input;
    const char *base;
    std::string prefix;
    std::vector<std::pair<std::string, std::string>> links;   // tree path, target
  } cases[] = {
    // Two paths: their common directory, one link below it each.
    {d + "/a/b/c" + '\0' + d + "/a/d" + '\0', nullptr, d + "/a",
     {{"/b/c", d + "/a/b/c"}, {"/d", d + "/a/d"}}},
    // A common directory ends at a component boundary.
    {d + "/home/u/src" + '\0' + d + "/home/user/doc", nullptr, d + "/home",
     {{"/u/src", d + "/home/u/src"}, {"/user/doc", d + "/home/user/doc"}}},
    // Relative paths against the base; ".." never climbs above the root; the
    // last path needs no NUL.
    {std::string("../../a/d") + '\0' + "../../top", base.c_str(), d,
     {{"/a/d", d + "/a/d"}, {"/top", d + "/top"}}},
    {std::string("/../../..") + d + "/./a//b/../d", nullptr, d + "/a", {{"/d", d + "/a/d"}}},
    // A single path: its directory and one link.
    {std::string("/etc/hosts"), nullptr, "/etc", {{"/hosts", "/etc/hosts"}}},
    // Paths that do not exist, a newline-first path, "." and ".." are left out.
    {d + "/missing" + '\0' + "\nx" + '\0' + "." + '\0' + ".." + '\0' + d + "/top" + '\0' + '\0',
     nullptr, d, {{"/top", d + "/top"}}},
  };
  for (auto &c : cases) {
    std::string err;
    std::string root = read_list(s, c.input, c.base, &err);
    ASSERT_FALSE(root.empty()) << c.input;
    EXPECT_EQ(err, "");
    EXPECT_EQ(std::string(list_prefix), c.prefix) << c.input;
    for (auto &l : c.links)
      EXPECT_EQ(link_at(root.c_str(), l.first), l.second) << l.first;
    struct stat st;
    EXPECT_NE(lstat((root + "/missing").c_str(), &st), 0);
    remove_tree();
  }
}

TEST(ListMode, RefusalsAndLimits)
{
  Scratch s;
  s.file("f");
  std::string many;
  for (int i = 0; i < 65537; i++)
    many += s.dir + "/f" + '\0';
  std::string long_path = s.dir + "/" + std::string(4100, 'x');
  struct Case {
    std::string input;
    const char *err;
  } cases[] = {
    {"", "0 entries\n"},
    {std::string(5, '\0'), "0 entries\n"},
    {many, "limit exceeded\n"},
    {long_path, ""},                          // skipped: nothing is left, and no message
  };
  for (auto &c : cases) {
    std::string err;
    std::string root = read_list(s, c.input, nullptr, &err);
    EXPECT_TRUE(root.empty()) << c.err;
    EXPECT_EQ(err, c.err);
  }
  // 65,536 paths are taken; the one beyond 4095 bytes is left out, the others linked.
  many.resize(many.size() - 2 * (s.dir.size() + 3));
  std::string err;
  std::string root = read_list(s, many + long_path + '\0', nullptr, &err);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(link_at(root.c_str(), "/f"), s.dir + "/f");
  remove_tree();
}

TEST(ListMode, InputBeyondTheSizeLimit)
{
  Scratch s;
  std::string path = s.dir + "/big";
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(ftruncate(fd, off_t(256) << 20), 0);     // NULs, held sparse
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_path_list(fd, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "limit exceeded\n");
  close(fd);
}

TEST(ListMode, ListedDirectoriesAreNotEnteredWhileTheTreeIsMade)
{
  // A listed directory is a link in the tree; a path below it must not be
  // made through that link inside the real directory.
  Scratch s;
  s.file("real/kept");
  std::string err;
  std::string input = s.dir + "/real" + '\0' + s.dir + "/real/kept" + '\0';
  std::string root = read_list(s, input, nullptr, &err);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(link_at(root.c_str(), "/real"), s.dir + "/real");
  struct stat st;
  ASSERT_EQ(lstat((s.dir + "/real/kept").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  remove_tree();
}
