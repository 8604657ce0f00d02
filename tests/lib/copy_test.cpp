// The copy core's drivers: pairing of operands, the same-file check, makepath.
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "copy.h"
#include "messages.h"

namespace {

std::vector<std::pair<std::string, std::string>> pairs;

// Stands in for a real copy: it stores both names as strings, so they outlive the caller's
// buffers, and reports success.
int recordpair(const char *src, const char *dst, int)
{
    pairs.emplace_back(src, dst);
    return 0;
}

class CopyCore : public testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/korel-copy-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        top = templ;
        ASSERT_EQ(chdir(top.c_str()), 0);
        ASSERT_EQ(mkdir("dir", 0755), 0);
        pairs.clear();
        progname = "cp";
        // A fixed mask makes the mode checks independent of the caller's; 022 clears no bit of
        // 0755, 0751 or 0700.
        umask(022);
    }
    void TearDown() override
    {
        // The working directory is inside the tree, so the process leaves it before the tree is
        // removed.
        ASSERT_EQ(chdir("/"), 0);
        std::filesystem::remove_all(top);
        progname = nullptr;
    }
    // words is taken by value, which gives sourcesinto writable strings that live until it
    // returns.
    void into(std::vector<std::string> words)
    {
        std::vector<char *> operands;
        for (std::string &w : words)
            operands.push_back(w.data());
        sourcesinto(static_cast<int>(operands.size()), operands.data(), recordpair);
    }
    std::string top;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(CopyCore, SourcesIntoADirectory)
{
    into({"a", "b", "dir/"});
    EXPECT_EQ(pairs, (Pairs{{"a", "dir/a"}, {"b", "dir/b"}}));
    pairs.clear();
    // Trailing slashes are ignored when the last component is taken, yet the source is passed on
    // as written: "/y//" goes to "dir/y".
    into({"x/", "/y//", "dir"});
    EXPECT_EQ(pairs, (Pairs{{"x/", "dir/x"}, {"/y//", "dir/y"}}));
}

TEST_F(CopyCore, TwoOperandsWithANewName)
{
    into({"a", "newname"});
    EXPECT_EQ(pairs, (Pairs{{"a", "newname"}}));
    pairs.clear();
    // A lone operand has the current directory as its destination.
    into({"a"});
    EXPECT_EQ(pairs, (Pairs{{"a", "./a"}}));
}

TEST_F(CopyCore, NameTooLongEndsTheProgram)
{
    // 4090 + 1 + 8 = 4099 characters, past Linux's PATH_MAX of 4096. Three operands make the last
    // one the directory.
    std::string dir(4090, 'd'), name = "abcdefgh";
    std::vector<char *> operands = {name.data(), name.data(), dir.data()};
    EXPECT_EXIT(sourcesinto(3, operands.data(), recordpair), testing::ExitedWithCode(1),
                "/abcdefgh: filename too long\n");
}

TEST_F(CopyCore, SameFileEndsTheProgram)
{
    ASSERT_EQ(close(creat("f", 0644)), 0);
    // A hard link shares the inode, so the names differ but the file is the same. EXPECT_EXIT runs
    // its statement in a child process, which leaves pairs here untouched.
    ASSERT_EQ(link("f", "g"), 0);
    EXPECT_EXIT(checkedapply("f", "g", recordpair, 0), testing::ExitedWithCode(1),
                "cp: f -> g: same file\n");
    checkedapply("f", "h", recordpair, 0);
    EXPECT_EQ(pairs, (Pairs{{"f", "h"}}));
}

TEST_F(CopyCore, MakepathMakesParents)
{
    EXPECT_EQ(makepath("a/b/c", 0700, 0755), 0);
    struct stat st;
    ASSERT_EQ(stat("a/b", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(stat("a/b/c", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A path that already exists as a directory is a success, not an error.
    EXPECT_EQ(makepath("a/b/c", 0700, 0755), 0);
    // With a trailing slash the last named directory counts as a parent, so q gets the third
    // argument's mode, 0751, and not 0700.
    EXPECT_EQ(makepath("p/q/", 0700, 0751), 0);
    ASSERT_EQ(stat("p/q", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0751u);
}

TEST_F(CopyCore, MakepathOnAFile)
{
    ASSERT_EQ(close(creat("f", 0644)), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(makepath("f", 0755, 0755), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cp: f: Not a directory\n");
    testing::internal::CaptureStderr();
    // Here the parent is the regular file, so the failure comes from mkdir and the message names
    // it.
    EXPECT_EQ(makepath("f/x", 0755, 0755), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cp: mkdir f/x: Not a directory\n");
}

} // namespace
