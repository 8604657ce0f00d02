// Sessions: a round trip of the four contexts, and damaged files refused with nothing changed.
#include "zaq.h"
#include "wholefile.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the view contexts to a session file, reads them back, and feeds the reader damaged copies
// that it must refuse. The fixture points config_dir at a fresh directory with a sessions folder,
// and restores it and options afterwards. Each test begins with save_good, which fills two
// contexts, saves them and returns the file's bytes; the damaged versions are cut or patched from
// those bytes. Array indexes start at 0 while the comments count contexts from 1, so contexts[2]
// is context 3.
struct SessionFixture : ::testing::Test {
  std::string dir;
  char *saved_config = nullptr;
  OptionBits saved_options;

  void SetUp() override
  {
    char t[] = "/tmp/zaq-session-XXXXXX";
    dir = mkdtemp(t);
    mkdir((dir + "/sessions").c_str(), 0700);
    saved_config = config_dir;
    // Must come from the heap, since TearDown frees it before putting the old pointer back.
    config_dir = strdup(dir.c_str());
    saved_options = options;
    entry_count = 0;
    memset(contexts, 0, sizeof contexts);
  }
  void TearDown() override
  {
    free(config_dir);
    config_dir = saved_config;
    options = saved_options;
    memset(contexts, 0, sizeof contexts);
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }

  void set_context(int i, const char *path, const char *last, const char *name, const char *filter)
  {
    ViewContext &c = contexts[i];
    OptionBits b = option_bits(DEFAULT_OPTIONS);
    b.ctx_active = 1;
    // Each context's word names its own index, so copying a word into options also makes that
    // context the current one.
    b.cur_context = uint32_t(i);
    // Makes the two saved option words differ in a setting as well as in the index, so a mix-up of
    // contexts shows.
    b.detail = i == 2;
    c.options = option_word(b);
    c.colour = uint32_t(10 + i);
    copy_bounded(c.path, path, PATH_SIZE);
    copy_bounded(c.last, last, PATH_SIZE);
    copy_bounded(c.name, name, NAME_SIZE);
    memcpy(c.filter, filter, strlen(filter) + 1);
  }

  std::string file(const char *name) const { return dir + "/sessions/" + name; }

  std::string bytes(const char *name) const { return read_whole(file(name)); }

  void put(const char *name, const std::string &data) const
  {
    int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
  }

  // A session with contexts 1 and 3 in use, saved under "good".
  std::string save_good()
  {
    std::string long_name(255, 'n');
    set_context(0, "/usr/share", "/usr", long_name.c_str(), "/doc");
    set_context(2, "/etc", "", "passwd", "/");
    // A cleared filter: the first character kept in the last byte.
    contexts[2].filter[47] = 'p';
    // Makes contexts[2] current; the round trip expects cur_context 2 after loading.
    options = option_bits(contexts[2].options);
    EXPECT_TRUE(write_session_file("good", nullptr));
    return bytes("good");
  }
};

TEST_F(SessionFixture, RoundTrip)
{
  std::string data = save_good();
  size_t c1 = 8 + 256 + 5 + 5 + 11;        // options, colour, name, last, filter, path
  // The filter counts 2 bytes, "/" and its NUL; the character kept in its last byte lies beyond
  // the NUL and adds nothing.
  size_t c3 = 8 + 7 + 1 + 2 + 5;
  // 136 bytes of header, 4 of options, 285 for context 1, 23 for context 3 and 8 for each inactive
  // one: 464 in all.
  EXPECT_EQ(data.size(), 136 + 4 + c1 + 8 + c3 + 8);   // inactive contexts: 8 bytes each
  uint64_t version;
  memcpy(&version, data.data(), 8);
  EXPECT_EQ(version, 1u);
  struct stat st;
  ASSERT_EQ(stat(file("good").c_str(), &st), 0);
  // umask can be read only by setting it, so the old value goes back at once. With a mask of 022
  // the file must be 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  ViewContext before[4];
  memcpy(before, contexts, sizeof before);
  // Wiped so that the values compared below can come only from the file.
  memset(contexts, 0, sizeof contexts);
  options = option_bits(DEFAULT_OPTIONS);
  char *p_path = nullptr, *p_last = nullptr, *p_name = nullptr;
  ASSERT_EQ(read_session_file("good", &p_path, &p_last, &p_name, false), 1);
  EXPECT_EQ(options.cur_context, 2u);
  // The pointer leads into the context itself and is not a separate copy, so it must not be freed.
  EXPECT_EQ(p_path, contexts[2].path);
  for (int i : {0, 2}) {
    EXPECT_STREQ(contexts[i].path, before[i].path);
    EXPECT_STREQ(contexts[i].last, before[i].last);
    EXPECT_STREQ(contexts[i].name, before[i].name);
    EXPECT_STREQ(contexts[i].filter, before[i].filter);
    EXPECT_EQ(contexts[i].options, before[i].options);
    EXPECT_EQ(contexts[i].colour, before[i].colour);
  }
  EXPECT_EQ(strlen(contexts[0].name), 255u);
  EXPECT_FALSE(option_bits(contexts[1].options).ctx_active);
  EXPECT_FALSE(option_bits(contexts[3].options).ctx_active);
}

TEST_F(SessionFixture, DamagedFilesChangeNothing)
{
  std::string good = save_good();
  auto with_word = [&](size_t index, uint64_t value) {
    std::string d = good;
    // The header is a row of 8-byte words: word 0 is the version, and word 9 starts at byte 72.
    memcpy(&d[index * 8], &value, 8);
    return d;
  };
  std::string bad_context = good;
  {
    uint32_t word;
    memcpy(&word, &bad_context[136], 4);
    OptionBits b = option_bits(word);
    b.cur_context = 5;
    word = option_word(b);
    memcpy(&bad_context[136], &word, 4);
  }
  std::string no_nul = good;
  // 136 bytes of header, 4 of options, 8 for the context's options and colour, then 255 characters
  // of name: the NUL is byte 403.
  no_nul[140 + 8 + 255] = 'x';               // the hovered name's NUL
  std::string no_path = good;
  {
    // Context 3 active with a path of length 1 (its NUL alone).
    uint64_t one = 1;
    // Word 3 holds the length of context 3's path, with the NUL counted.
    memcpy(&no_path[3 * 8], &one, 8);
  }
  std::string inactive_with_text = good;
  {
    uint64_t len = 2;
    memcpy(&inactive_with_text[2 * 8], &len, 8);   // context 2 is inactive
  }
  const struct {
    const char *what;
    std::string data;
  } cases[] = {
    {"short header", good.substr(0, 100)},
    {"version 2", with_word(0, 2)},
    {"length beyond its field", with_word(9, 257)},
    {"context number 5", bad_context},
    {"missing NUL", no_nul},
    {"active context without a path", no_path},
    {"inactive context with a string", inactive_with_text},
    {"cut inside a string", good.substr(0, good.size() - 3)},
  };
  for (const auto &c : cases) {
    put("bad", c.data);
    memset(contexts, 0, sizeof contexts);
    // Sets up a state unlike the saved one, so even a partly applied load would show in the
    // comparisons.
    set_context(1, "/tmp", "/", "x", "/");
    options = option_bits(contexts[1].options);
    ViewContext before[4];
    memcpy(before, contexts, sizeof before);
    uint32_t word = option_word(options);
    char keep[] = "unchanged";
    char *p_path = keep, *p_last = keep, *p_name = keep;
    EXPECT_EQ(read_session_file("bad", &p_path, &p_last, &p_name, false), 0) << c.what;
    // Compares every byte, including what lies behind the strings' NULs.
    EXPECT_EQ(memcmp(before, contexts, sizeof before), 0) << c.what;
    EXPECT_EQ(option_word(options), word) << c.what;
    EXPECT_EQ(p_path, keep) << c.what;
  }
}

TEST_F(SessionFixture, RestoreRemovesTheAutomaticSession)
{
  save_good();
  // "@" is the file that a null name with a final argument of true reads and then deletes.
  ASSERT_EQ(rename(file("good").c_str(), file("@").c_str()), 0);
  char *p_path, *p_last, *p_name;
  // The pointers have no value until the read succeeds, so a failure has to end the test here.
  ASSERT_EQ(read_session_file(nullptr, &p_path, &p_last, &p_name, true), 1);
  EXPECT_NE(access(file("@").c_str(), F_OK), 0);
  EXPECT_STREQ(p_path, "/etc");
}

} // namespace
