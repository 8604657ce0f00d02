// The program runner: word splitting, results, output capture, temporary files, what children inherit.
#include "zaq.h"
#include "wholefile.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs real child processes and checks their return values, their output and the files they leave
// behind. Scratch gives a test its own directory under /tmp and deletes it with its contents on
// destruction, while put writes the script that stands in for the pager. The capture and temporary
// file tests first point the globals temp_dir and temp_len at such a directory, with temp_len one
// more than the path's length. State shared by the process, such as the working directory, the
// pager, the file limit and the SIGPIPE handling, is put back at the end of the test that changes
// it.
struct Scratch {
  std::string path;
  Scratch()
  {
    char t[] = "/tmp/zaq-runner-XXXXXX";
    // mkdtemp writes the six final characters into t itself, so t must be a writable array; path
    // copies the result before t goes away.
    path = mkdtemp(t);
  }
  ~Scratch()
  {
    std::string cmd = "rm -rf '" + path + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string at(const std::string &name) const { return path + "/" + name; }
};

void put(const std::string &file, const std::string &text, mode_t mode = 0644)
{
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  // A failed ASSERT returns from put alone; the calling test carries on.
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  // open's mode is reduced by the umask and ignored for an existing file, so chmod sets the exact
  // bits. The pager stub needs its 0755 to be executable.
  chmod(file.c_str(), mode);
}

struct SplitCase {
  const char *command;
  std::vector<std::string> words;   // empty: the split fails
  // Filled in even when the split fails: seven words report 7 along with a null copy.
  int count;
};

TEST(SplitCommand, EdgeCases)
{
  const SplitCase cases[] = {
    {"sh -c", {"sh", "-c"}, 2},
    {"vi", {"vi"}, 1},
    {"a\tb", {"a", "b"}, 2},
    {"a  b", {"a", " b"}, 2},          // the second blank begins the next word
    {"a   b", {"a", " ", "b"}, 3},
    {"a ", {"a"}, 1},
    {"1 2 3 4 5 6", {"1", "2", "3", "4", "5", "6"}, 6},
    {"1 2 3 4 5 6 7", {}, 7},
  };
  for (const SplitCase &c : cases) {
    char *words[MAX_WORDS];
    int count = 0;
    char *copy = split_command(c.command, words, &count);
    EXPECT_EQ(count, c.count) << c.command;
    if (c.words.empty()) {
      EXPECT_EQ(copy, nullptr) << c.command;
      continue;
    }
    ASSERT_NE(copy, nullptr) << c.command;
    // The strings are copied out of words before copy is freed.
    std::vector<std::string> got(words, words + count);
    EXPECT_EQ(got, c.words) << c.command;
    free(copy);
  }
}

TEST(RunProgram, Results)
{
  Scratch s;
  std::string mark = s.at("ran");
  // The flag splits the command alone: "exit 3" reaches sh as one argument. Split in two, the
  // shell would run a bare exit and the result would be 0.
  EXPECT_EQ(run_program("sh -c", "exit 3", nullptr, nullptr, SPLIT_WORDS), 3);
  // Death by a signal yields the bare signal number, 9, where a shell would report 128 + 9 = 137.
  EXPECT_EQ(run_program("sh -c", "kill -9 $$", nullptr, nullptr, SPLIT_WORDS), 9);
  EXPECT_EQ(run_program("sh", "-c", "exit 0", nullptr, 0), 0);
  EXPECT_EQ(run_program(nullptr, nullptr, nullptr, nullptr, 0), 0xffff);
  EXPECT_EQ(run_program("", nullptr, nullptr, nullptr, 0), 0xffff);
  EXPECT_EQ(run_program("no-such-program-here", nullptr, nullptr, nullptr, 0), 1);
  // Seven words: nothing runs.
  std::string seven = "touch " + mark + " 3 4 5 6 7";
  EXPECT_EQ(run_program(seven.c_str(), nullptr, nullptr, nullptr, SPLIT_WORDS), -1);
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
  // A null first argument lets the second move up.
  EXPECT_EQ(run_program("sh -c", nullptr, "exit 4", nullptr, SPLIT_WORDS), 4);
  // Detached: the result never says how the program did.
  EXPECT_EQ(run_program("sh -c", "exit 0", nullptr, nullptr, SPLIT_WORDS | DETACH | QUIET), 0xffff);
  // Arguments are never shell text.
  char here[PATH_SIZE];
  ASSERT_TRUE(getcwd(here, sizeof here));
  // In this directory a stray "touch ran" would create the very file that mark names, so the
  // access check below would notice it.
  ASSERT_EQ(chdir(s.path.c_str()), 0);
  EXPECT_EQ(run_program("touch", "a b;$(touch ran)`touch ran`", nullptr, nullptr, 0), 0);
  EXPECT_EQ(access("a b;$(touch ran)`touch ran`", F_OK), 0);
  EXPECT_NE(access(mark.c_str(), F_OK), 0);
  ASSERT_EQ(chdir(here), 0);
}

TEST(CaptureOutput, Modes)
{
  Scratch s;
  ASSERT_TRUE(copy_bounded(temp_dir, s.path.c_str(), sizeof temp_dir));
  // The cast keeps one byte, so the path's length plus one must stay within 255.
  temp_len = uint8_t(s.path.size() + 1);

  // Buffer mode.
  EXPECT_EQ(capture_output("echo hello there", nullptr, nullptr, -1, true, false), 1);
  EXPECT_STREQ(path_buffer, "hello there\n");
  // No output gives 0 and also empties path_buffer, so the text of the previous call does not
  // linger.
  EXPECT_EQ(capture_output("true", nullptr, nullptr, -1, false, false), 0);
  EXPECT_STREQ(path_buffer, "");
  // Standard error is captured too.
  EXPECT_EQ(capture_output("sh -c", "echo oops >&2", nullptr, -1, true, false), 1);
  EXPECT_STREQ(path_buffer, "oops\n");

  // Descriptor mode.
  std::string out = s.at("out");
  int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // printf has one argument for two %s and prints the missing one as nothing, hence "a-".
  EXPECT_EQ(capture_output("printf", "%s-%s", "a", fd, false, false), 1);
  close(fd);
  EXPECT_EQ(read_whole(out), "a-");

  // Pager mode: the pager gets a temporary file, which is gone afterwards.
  std::string stub = s.at("pager.sh"), copied = s.at("paged");
  put(stub, "#!/bin/sh\ncp \"$1\" " + copied + "\necho \"$1\" > " + copied + ".name\n", 0755);
  const char *saved_pager = pager;
  pager = stub.c_str();
  EXPECT_EQ(capture_output("echo paged text", nullptr, nullptr, -1, true, true), 1);
  EXPECT_EQ(read_whole(copied), "paged text\n");
  std::string name = read_whole(copied + ".name");
  ASSERT_FALSE(name.empty());
  // Drops the newline written by echo; pop_back on an empty string is undefined, so the check
  // above has to come first.
  name.pop_back();
  EXPECT_EQ(name.rfind(s.path + "/.zaq", 0), 0u) << name;
  EXPECT_NE(access(name.c_str(), F_OK), 0);

  // Output beyond the pipe's capacity is dropped; the child is never blocked.
  out = s.at("big");
  fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The shell writes the file "end" after head has finished, so its presence shows that a full
  // pipe did not hold the child up.
  std::string line = "head -c 300000 /dev/zero; echo done > " + s.at("end");
  EXPECT_EQ(capture_output("sh -c", line.c_str(), nullptr, fd, true, false), 1);
  close(fd);
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  EXPECT_LT(st.st_size, 300000);
  EXPECT_EQ(read_whole(s.at("end")), "done\n");
  // pager points into stub, which is destroyed when the test returns.
  pager = saved_pager;
}

TEST(MakeTempFile, LongTempDir)
{
  Scratch s;
  std::string dir = s.path + "/";
  // The scratch path with its slash has 23 characters, so 37 are added to reach 60.
  while (dir.size() < 60)
    dir += 'd';
  ASSERT_EQ(dir.size(), 60u);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  copy_bounded(temp_dir, dir.c_str(), sizeof temp_dir);
  temp_len = uint8_t(dir.size() + 1);
  int fd = make_temp_file();
  ASSERT_GE(fd, 0);
  std::string name = temp_file_name;
  // The 11 are "/.zaq", five characters, and the six that replace XXXXXX: 60 + 11 = 71.
  EXPECT_EQ(name.size(), dir.size() + 11);
  EXPECT_EQ(name.rfind(dir + "/.zaq", 0), 0u);
  EXPECT_EQ(name.find("XXXXXX"), std::string::npos);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close(fd);
  unlink(name.c_str());
}

// A child starts with the limit of open files zaq found and with SIGPIPE at its default.
TEST(Children, LimitAndSigpipe)
{
  struct rlimit start;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &start), 0);
  // Has to run before setrlimit below, or the changed limit would be the one recorded.
  record_file_limit();
  struct rlimit raised = start;
  // Any value other than the starting one will do: a soft limit of 1024 becomes 1025 if the hard
  // limit is higher, otherwise 1023.
  raised.rlim_cur = start.rlim_max > start.rlim_cur ? start.rlim_cur + 1 : start.rlim_cur - 1;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
  // An ignored signal stays ignored across exec, unlike one with a handler, so the child shows
  // whether it was reset.
  auto old_pipe = signal(SIGPIPE, SIG_IGN);

  ASSERT_EQ(capture_output("sh -c", "ulimit -n", nullptr, -1, true, false), 1);
  EXPECT_EQ(std::stoul(path_buffer), start.rlim_cur);
  ASSERT_EQ(capture_output("sh -c", "grep SigIgn /proc/self/status", nullptr, -1, true, false), 1);
  unsigned long long ignored = std::stoull(strchr(path_buffer, ':') + 1, nullptr, 16);
  // Signal n is bit n - 1 of the mask: SIGPIPE is 13 on Linux, so the bit is 0x1000.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << path_buffer;

  Scratch s;
  std::string file = s.at("limit");
  std::string line = "ulimit -n > " + file + "; grep SigIgn /proc/self/status >> " + file;
  EXPECT_EQ(run_program("sh -c", line.c_str(), nullptr, nullptr, SPLIT_WORDS), 0);
  std::string text = read_whole(file);
  EXPECT_EQ(std::stoul(text), start.rlim_cur);
  // The first line is a plain number, so the first colon in the file belongs to SigIgn.
  ignored = std::stoull(text.substr(text.find(':') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << text;

  setrlimit(RLIMIT_NOFILE, &start);
  signal(SIGPIPE, old_pipe);
}

} // namespace
