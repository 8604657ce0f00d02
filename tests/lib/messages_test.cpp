// The message core's formatting and the allocation helpers.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

#include "messages.h"

namespace {

// Checks the text that warnmsg builds and how the allocation and closing helpers fail. reportof
// sets errno last, right before the call, so that starting the capture cannot change the error
// being reported. progname is shared and outlives a test, so each test that matches a prefix sets
// its own.
std::string reportof(const char *name, const char *format, int error)
{
    progname = name;
    testing::internal::CaptureStderr();
    errno = error;
    warnmsg(format, "x");
    return testing::internal::GetCapturedStderr();
}

TEST(Messages, PrefixErrorTextAndUsage)
{
    // A format ending in a colon gets the errno text and a newline added; one ending in a newline
    // gets neither. A leading "usage:" drops the program name.
    EXPECT_EQ(reportof("cat", "open %s:", ENOENT), "cat: open x: No such file or directory\n");
    EXPECT_EQ(reportof("/bin/cat", "bad %s\n", ENOENT), "/bin/cat: bad x\n");
    EXPECT_EQ(reportof("cat", "usage: %s file\n", 0), "usage: x file\n");
    EXPECT_EQ(reportof(nullptr, "no prefix %s\n", 0), "no prefix x\n");
    EXPECT_EQ(reportof("cat", "zero %s:", 0), "cat: zero x: Success\n");
    progname = nullptr;
}

TEST(Messages, ReallocarrayBounds)
{
    errno = 0;
    // Three times this value does not fit size_t. volatile keeps the compiler from seeing the
    // constant.
    volatile size_t huge = SIZE_MAX / 2;
    EXPECT_EQ(reallocarray(nullptr, huge, 3), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    // A count of 0 still gives a usable block rather than a null "failure".
    void *p = reallocarray(nullptr, 0, 8);
    ASSERT_NE(p, nullptr);
    p = reallocarray(p, 4, 8);
    ASSERT_NE(p, nullptr);
    p = reallocarray(p, 0, 8);
    EXPECT_NE(p, nullptr);
    free(p);
}

TEST(Messages, NeedReallocarrayOverflowExits)
{
    progname = "t";
    volatile size_t huge = SIZE_MAX;
    EXPECT_EXIT(needreallocarray(nullptr, huge, 2), testing::ExitedWithCode(1),
                "^t: reallocarray: out of memory\n$");
    EXPECT_EXIT(needreallocarrayst(2, nullptr, huge, 2), testing::ExitedWithCode(2),
                "reallocarray: out of memory");
}

TEST(Messages, CloseCheckReportsOnlyFerror)
{
    progname = "t";
    FILE *f = fopen("/dev/full", "w");
    ASSERT_NE(f, nullptr);
    // The bytes wait in the stream's buffer, so the device's error appears only inside closecheck.
    fputs("data", f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(closecheck(f, "<full>"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: ferror <full>: No space left on device\n");
}

} // namespace
