// The directory walk: depth limit, follow modes, loops, trailing slashes, flags.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "walk.h"

namespace {

// One call of the callback. The path is copied, because the context it comes from is used again
// for later entries.
struct Visit {
    int depth;
    std::string path;
    char type; // d directory, l link, f anything else
    ino_t inode; // 0 for an entry handed over with its type alone
};

// Shared by the callbacks and the tests. SetUp empties it, and a test that walks a second time
// clears it where old entries would mislead.
std::vector<Visit> visits;

// Records each call and, like the tree utilities, descends into a directory entry.
void record(int dirfd, const char *name, const struct stat *st, void *, WalkContext *ctx)
{
    char type = S_ISDIR(st->st_mode) ? 'd' : S_ISLNK(st->st_mode) ? 'l' : 'f';
    visits.push_back({ctx->depth, ctx->path, type, st->st_ino});
    // The visit is stored before the descent, so a directory comes before its contents. Depth 0 is
    // the operand, whose contents walkpath goes through without help; descending from here would
    // start the same walk again.
    if (type == 'd' && ctx->depth > 0)
        walkpath(dirfd, name, nullptr, ctx);
}

// Gives each test a new tree in a temporary directory of its own and makes that the working
// directory, so the tests can use short relative names: t holds a, which holds the directory b,
// the file f and the link up, and lt is a link to t.
class Walk : public testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/korel-walk-XXXXXX";
        // mkdtemp replaces the X characters in place, so the template must be a writable array.
        ASSERT_NE(mkdtemp(templ), nullptr);
        top = templ;
        ASSERT_EQ(chdir(top.c_str()), 0);
        ASSERT_EQ(mkdir("t", 0755), 0);
        ASSERT_EQ(mkdir("t/a", 0755), 0);
        ASSERT_EQ(mkdir("t/a/b", 0755), 0);
        int fd = open("t/a/f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        // Seen from t/a, ".." is t, so this link leads back to a directory above it and would make
        // a careless walk loop.
        ASSERT_EQ(symlink("..", "t/a/up"), 0);
        ASSERT_EQ(symlink("t", "lt"), 0);
        visits.clear();
        // walkstatus is global, and the 1 left by a failed walk would carry over into the next
        // test.
        walkstatus = 0;
    }
    void TearDown() override
    {
        // Leave the tree before removing it. remove_all deletes links themselves and does not go
        // through them.
        ASSERT_EQ(chdir("/"), 0);
        std::filesystem::remove_all(top);
    }
    // A maxdepth of 0 sets no limit.
    WalkContext *context(int follow, int maxdepth = 0, int flags = 0)
    {
        // There is one context for all calls, so a second call changes the one handed out before.
        // A test that wants another callback has to set it after this call, which puts record
        // back.
        static WalkContext ctx;
        // Directories noted during an earlier walk must not count as already visited in the next
        // one.
        ctx.visited.clear();
        ctx.callback = record;
        ctx.follow = follow;
        ctx.maxdepth = maxdepth;
        ctx.flags = flags;
        ctx.depth = 0;
        return &ctx;
    }
    std::string top;
};

bool seen(const std::string &path, char type)
{
    for (const Visit &v : visits)
        if (v.path == path && v.type == type)
            return true;
    return false;
}

TEST_F(Walk, OperandAloneWithDepthOne)
{
    walkpath(AT_FDCWD, "t", nullptr, context('P', 1));
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].path, "t");
    EXPECT_EQ(visits[0].depth, 0);
}

TEST_F(Walk, WholeTreeOperandLast)
{
    walkpath(AT_FDCWD, "t", nullptr, context('P'));
    EXPECT_TRUE(seen("t/a", 'd'));
    EXPECT_TRUE(seen("t/a/b", 'd'));
    EXPECT_TRUE(seen("t/a/f", 'f'));
    EXPECT_TRUE(seen("t/a/up", 'l'));
    ASSERT_FALSE(visits.empty());
    // Contents come before the operand, the order that removal depends on: a directory has to be
    // empty before it can go.
    EXPECT_EQ(visits.back().path, "t");
    EXPECT_EQ(visits.back().depth, 0);
    EXPECT_EQ(walkstatus, 0);
}

TEST_F(Walk, PrevisitPutsOperandFirst)
{
    walkpath(AT_FDCWD, "t", nullptr, context('P', 0, WALK_PREVISIT));
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits.front().path, "t");
    EXPECT_EQ(visits.front().type, 'd');
    // The flag moves the visit of the operand to the front and does not add a second one.
    EXPECT_EQ(std::count_if(visits.begin(), visits.end(), [](const Visit &v) { return v.path == "t"; }), 1);
}

TEST_F(Walk, FollowOperandOnlyWithH)
{
    walkpath(AT_FDCWD, "lt", nullptr, context('H'));
    EXPECT_TRUE(seen("lt/a/f", 'f'));
    // 'H' follows the link given as operand, while a link met inside the tree is still reported as
    // a link.
    EXPECT_TRUE(seen("lt/a/up", 'l'));
    visits.clear();
    walkpath(AT_FDCWD, "lt", nullptr, context('P'));
    EXPECT_TRUE(seen("lt", 'l'));
    EXPECT_FALSE(seen("lt/a", 'd'));
}

TEST_F(Walk, LinkToAncestorSkippedWithL)
{
    walkpath(AT_FDCWD, "t", nullptr, context('L'));
    // t/a/up leads to t, which is being walked already, so nothing below it may appear. Skipping
    // it is no error, and the status stays 0.
    EXPECT_FALSE(seen("t/a/up/a", 'd'));
    EXPECT_TRUE(seen("t/a/f", 'f'));
    EXPECT_EQ(walkstatus, 0);
}

TEST_F(Walk, TrailingSlashGivesOneSeparator)
{
    walkpath(AT_FDCWD, "t/", nullptr, context('P'));
    EXPECT_TRUE(seen("t/a", 'd'));
    EXPECT_TRUE(seen("t/a/f", 'f'));
    EXPECT_EQ(visits.back().path, "t");
    visits.clear();
    // A depth of 2 stops at the entries of the root directory.
    walkpath(AT_FDCWD, "/", nullptr, context('P', 2));
    EXPECT_TRUE(seen("/tmp", 'd'));
    // The trailing slash is taken off the operand, which leaves nothing of "/"; the separator put
    // before a name then gives "/tmp" and not "//tmp".
    EXPECT_EQ(visits.back().path, "");
}

TEST_F(Walk, MissingOperand)
{
    testing::internal::CaptureStderr();
    // With WALK_QUIET a missing operand gives no message and leaves the status alone; without it
    // both change.
    walkpath(AT_FDCWD, "nope", nullptr, context('P', 0, WALK_QUIET));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(walkstatus, 0);
    testing::internal::CaptureStderr();
    walkpath(AT_FDCWD, "nope", nullptr, context('P'));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "stat nope: No such file or directory\n");
    EXPECT_EQ(walkstatus, 1);
    EXPECT_TRUE(visits.empty());
}

TEST_F(Walk, OtherDevicesSkippedWithOneFs)
{
    struct stat root, proc;
    // The test needs a mount point directly below the root; where /proc is on the same device
    // there is nothing to skip.
    if (stat("/", &root) != 0 || stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "/proc is not a file system of its own here";
    walkpath(AT_FDCWD, "/", nullptr, context('P', 2, WALK_ONEFS));
    EXPECT_FALSE(seen("/proc", 'd'));
    EXPECT_FALSE(visits.empty());
}

TEST_F(Walk, RemovalOfATree)
{
    WalkContext *ctx = context('P');
    ctx->callback = removeentry;
    walkpath(AT_FDCWD, "t", nullptr, ctx);
    struct stat st;
    EXPECT_NE(lstat("t", &st), 0);
    // lstat looks at the link itself, so lt is still found although its target is gone.
    EXPECT_EQ(lstat("lt", &st), 0);
    EXPECT_EQ(removestatus, 0);
}

TEST_F(Walk, TypeOnlyExaminesDirectoriesAlone)
{
    walkpath(AT_FDCWD, "t", nullptr, context('P', 0, WALK_TYPEONLY));
    for (const Visit &v : visits) {
        // A file and a link can be told apart by their type alone, so they come without an inode
        // number, while the directories are still examined.
        if (v.path == "t/a/f" || v.path == "t/a/up")
            EXPECT_EQ(v.inode, 0u) << v.path;
        else
            EXPECT_NE(v.inode, 0u) << v.path;
    }
    EXPECT_TRUE(seen("t/a/up", 'l'));
    // Following links needs each entry examined.
    visits.clear();
    walkpath(AT_FDCWD, "t", nullptr, context('L', 0, WALK_TYPEONLY));
    for (const Visit &v : visits)
        EXPECT_NE(v.inode, 0u) << v.path;
}

// Swaps t/a for a link to a directory outside just before the walk descends.
void swapbeforedescent(int dirfd, const char *name, const struct stat *st, void *, WalkContext *ctx)
{
    visits.push_back({ctx->depth, ctx->path, S_ISDIR(st->st_mode) ? 'd' : 'f', st->st_ino});
    if (!S_ISDIR(st->st_mode) || ctx->depth == 0)
        return;
    if (std::string(ctx->path) == "t/a") {
        // The callback has already been told that t/a is a directory, so the swap falls between
        // that examination and the descent.
        ASSERT_EQ(rename("t/a", "aside"), 0);
        // The target is resolved from t, where the link lies, and so names the directory outside
        // next to t.
        ASSERT_EQ(symlink("../outside", "t/a"), 0);
    }
    walkpath(dirfd, name, nullptr, ctx);
}

TEST_F(Walk, DirectorySwappedForALinkIsNotEntered)
{
    ASSERT_EQ(mkdir("outside", 0755), 0);
    int fd = open("outside/k", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    // 'L' is left out because it follows links within the tree; with these two a link below the
    // operand must not be entered.
    for (int follow : {'P', 'H'}) {
        WalkContext *ctx = context(follow);
        ctx->callback = swapbeforedescent;
        testing::internal::CaptureStderr();
        walkpath(AT_FDCWD, "t", nullptr, ctx);
        std::string messages = testing::internal::GetCapturedStderr();
        // A search limited to position 0 is a test for how the message begins; the reason after
        // the colon is left open.
        EXPECT_EQ(messages.rfind("open t/a:", 0), 0u) << messages;
        EXPECT_FALSE(seen("t/a/k", 'f'));
        EXPECT_EQ(walkstatus, 1);
        // Puts the real directory back in place of the link, so the second round starts from the
        // same tree.
        ASSERT_EQ(unlink("t/a"), 0);
        ASSERT_EQ(rename("aside", "t/a"), 0);
        visits.clear();
        walkstatus = 0;
    }
}

} // namespace
