// Lines in memory, sizes, searching, bounded strings, tokens, words and copying.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "lines.h"
#include "messages.h"

namespace {

// Runs line reading, comparison, size formatting, searches, bounded copies, tokens, words and
// descriptor copying on small fixed inputs. streamof wraps a string as a readable stream without
// copying it, so the string must outlive the stream. readlines appends to a LineList whose lines
// and array are heap blocks of the caller, released by freelines. Calls that end the process run
// in a child through EXPECT_EXIT, and tests that match a message prefix set the shared progname
// first.
FILE *streamof(const std::string &text)
{
    return fmemopen(const_cast<char *>(text.data()), text.size(), "r");
}

// The lines go first because they are reached through the array. The list keeps its old pointers
// and count, so it must not be used again without being cleared.
void freelines(LineList &list)
{
    for (size_t i = 0; i < list.count; i++)
        free(list.items[i].data);
    free(list.items);
}

TEST(Readlines, LastLineGetsNewline)
{
    // readlines adds to what the list already holds, so the first call needs a zeroed one.
    LineList list{};
    std::string text = "a\nb";
    FILE *f = streamof(text);
    readlines(f, &list);
    fclose(f);
    // Fatal on a mismatch, because the next lines index the items up to this count.
    ASSERT_EQ(list.count, 2u);
    // The length counts the newline but not the terminator: "a\n" has length 2.
    EXPECT_EQ(std::string(list.items[0].data, list.items[0].length), "a\n");
    EXPECT_EQ(std::string(list.items[1].data, list.items[1].length), "b\n");
    EXPECT_EQ(list.items[1].data[list.items[1].length], '\0');

    // An empty stream adds nothing and leaves the last line alone.
    f = fopen("/dev/null", "r");
    readlines(f, &list);
    fclose(f);
    EXPECT_EQ(list.count, 2u);

    // A second stream appends; NUL bytes stay inside their line.
    std::string more("x\0y\nz\n", 6);
    f = streamof(more);
    readlines(f, &list);
    fclose(f);
    ASSERT_EQ(list.count, 4u);
    // The expected string needs its explicit length of 4, or it would end at the NUL. Index 2
    // shows that the first stream's two lines stayed in place.
    EXPECT_EQ(std::string(list.items[2].data, list.items[2].length), std::string("x\0y\n", 4));
    EXPECT_EQ(std::string(list.items[3].data, list.items[3].length), "z\n");
    freelines(list);
}

TEST(Readlines, ManyLines)
{
    std::string text;
    for (int i = 0; i < 100000; i++)
        text += std::to_string(i) + "\n";
    LineList list{};
    FILE *f = streamof(text);
    readlines(f, &list);
    fclose(f);
    ASSERT_EQ(list.count, 100000u);
    EXPECT_GE(list.capacity, list.count);
    // Built without the length, so this also relies on the terminator after the line.
    EXPECT_EQ(std::string(list.items[99999].data), "99999\n");
    freelines(list);
}

TEST(Textlinecmp, NewlineTakesPart)
{
    char ab[] = "ab\n", abc[] = "abc\n", ab2[] = "ab\n", abx[] = "ab";
    TextLine a{ab, 3}, b{abc, 4}, c{ab2, 3}, d{abx, 2};
    // The third byte decides: the newline is 10 and 'c' is 99.
    EXPECT_LT(textlinecmp(&a, &b), 0);
    EXPECT_GT(textlinecmp(&b, &a), 0);
    EXPECT_EQ(textlinecmp(&a, &c), 0);
    // Without its newline the line is a prefix of the other, and the shorter one sorts first.
    EXPECT_LT(textlinecmp(&d, &a), 0);
    EXPECT_GT(textlinecmp(&a, &d), 0);
    // The byte 0xff has to compare as 255, above 'a'. Taken as a signed char it would be -1 and
    // sort first.
    char hi[] = "\xff\n";
    TextLine e{hi, 2};
    EXPECT_GT(textlinecmp(&e, &a), 0);
}

TEST(Fmtsize, Units)
{
    // Units start at 1024, and 1536 / 1024 gives 1.5K. INT64_MAX is one less than 8 times 2^60 and
    // rounds to 8.0E. A negative size is printed as its unsigned value, in plain digits.
    const struct {
        int64_t size;
        const char *text;
    } cases[] = {
        {0, "0"},           {1023, "1023"},       {1024, "1.0K"},
        {1536, "1.5K"},     {1048576, "1.0M"},    {INT64_C(1) << 30, "1.0G"},
        {INT64_C(1) << 40, "1.0T"}, {INT64_C(1) << 50, "1.0P"}, {INT64_MAX, "8.0E"},
        {-1, "18446744073709551615"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(fmtsize(c.size), c.text) << c.size;
}

TEST(Memfind, Positions)
{
    const char buffer[] = "abcabd\0x";
    // Counts the NUL at index 6 and the x after it, but not the literal's own terminator.
    size_t length = 8;
    EXPECT_EQ(memfind(buffer, length, "", 0), buffer);
    EXPECT_EQ(memfind(buffer, length, "c", 1), buffer + 2);
    EXPECT_EQ(memfind(buffer, length, "abd", 3), buffer + 3);
    EXPECT_EQ(memfind(buffer, length, "\0x", 2), buffer + 6);
    EXPECT_EQ(memfind(buffer, length, "abe", 3), nullptr);
    EXPECT_EQ(memfind(buffer, 2, "abc", 3), nullptr);
    // The match at index 3 needs the bytes up to index 5, so a length of 5 cuts it off and 6 just
    // admits it.
    EXPECT_EQ(memfind(buffer, 5, "abd", 3), nullptr);
    EXPECT_EQ(memfind(buffer, 6, "abd", 3), buffer + 3);
    EXPECT_EQ(memfind(buffer, length, "z", 1), nullptr);
}

TEST(Strfindcase, IgnoringCase)
{
    const char *text = "Hello World";
    EXPECT_EQ(strfindcase(text, "WORLD"), text + 6);
    EXPECT_EQ(strfindcase(text, "hello"), text);
    EXPECT_EQ(strfindcase(text, ""), text);
    // An empty needle is found at the start of a text, but not in an empty text.
    EXPECT_EQ(strfindcase("", ""), nullptr);
    EXPECT_EQ(strfindcase(text, "worlds"), nullptr);
}

TEST(Strl, CopyAndAppend)
{
    char buffer[8];
    EXPECT_EQ(strlcpy(buffer, "abc", sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    // The result is the full source length, so a value not below the buffer size, here 10 against
    // 8, tells the caller that the copy was cut.
    EXPECT_EQ(strlcpy(buffer, "abcdefghij", sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "abcdefg");
    buffer[0] = 'q';
    // With size 0 nothing is written, not even a terminator, yet the source length is still
    // returned.
    EXPECT_EQ(strlcpy(buffer, "zz", 0), 2u);
    EXPECT_EQ(buffer[0], 'q');

    strlcpy(buffer, "ab", sizeof buffer);
    EXPECT_EQ(strlcat(buffer, "cd", sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "abcd");
    // The result is the length the whole string would have had: 4 + 6.
    EXPECT_EQ(strlcat(buffer, "efghij", sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "abcdefg");
    // There is no terminator within the size, so strlcat takes the full 4 as the old length,
    // returns 4 + 2 and writes nothing.
    char full[4] = {'x', 'y', 'z', 'w'};
    EXPECT_EQ(strlcat(full, "ab", sizeof full), 6u);
    EXPECT_EQ(full[3], 'w');

    progname = "t";
    // Seven characters and the terminator fill the buffer exactly; one more makes the function
    // exit with 1.
    EXPECT_EQ(needstrlcpy(buffer, "1234567", sizeof buffer), 7u);
    EXPECT_EXIT(needstrlcpy(buffer, "12345678", sizeof buffer), testing::ExitedWithCode(1),
                "^t: strlcpy: input string too long\n$");
    strlcpy(buffer, "1234", sizeof buffer);
    EXPECT_EQ(needstrlcat(buffer, "567", sizeof buffer), 7u);
    EXPECT_EXIT(needstrlcat(buffer, "8", sizeof buffer), testing::ExitedWithCode(1),
                "^t: strlcat: input string too long\n$");
}

TEST(Nexttoken, EmptyTokensAndEnd)
{
    char text[] = "a,,b";
    char *cursor = text;
    EXPECT_STREQ(nexttoken(&cursor, ","), "a");
    EXPECT_STREQ(nexttoken(&cursor, ","), "");
    EXPECT_STREQ(nexttoken(&cursor, ","), "b");
    // The last token sets the cursor to null, and a null cursor ends the walk on the next call.
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(nexttoken(&cursor, ","), nullptr);

    // A separator at the end is followed by one more, empty token, so this text gives three.
    char trailing[] = "x y\t";
    cursor = trailing;
    EXPECT_STREQ(nexttoken(&cursor, " \t"), "x");
    EXPECT_STREQ(nexttoken(&cursor, " \t"), "y");
    EXPECT_STREQ(nexttoken(&cursor, " \t"), "");
    EXPECT_EQ(nexttoken(&cursor, " \t"), nullptr);
}

// The blank before z shows that the flag belongs to no single stream: z is the first word in its
// own stream but the third of the process. It ends in exit because the caller checks an exit
// status.
[[noreturn]] void wordsintwostreams()
{
    char one[64] = {}, two[64] = {};
    FILE *a = fmemopen(one, sizeof one, "w");
    FILE *b = fmemopen(two, sizeof two, "w");
    wordout(a, "x");
    wordout(a, "y");
    wordout(b, "z");
    // The words reach the arrays only when the streams are flushed, so both are closed before
    // printing.
    fclose(a);
    fclose(b);
    fprintf(stderr, "[%s][%s]", one, two);
    exit(0);
}

TEST(Wordout, BlankBetweenWordsOfTheProcess)
{
    // The flag is process-wide: run in a child so other tests cannot have used it.
    EXPECT_EXIT(wordsintwostreams(), testing::ExitedWithCode(0), "^\\[x y\\]\\[ z\\]$");
}

// Closes both ends when the scope ends, also when a failed ASSERT leaves the test early.
struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
};

TEST(Copyfd, CopiesAndReports)
{
    progname = "t";
    // Empty input: 0, nothing written.
    int empty = open("/dev/null", O_RDONLY);
    Pipe out;
    EXPECT_EQ(copyfd(empty, "in", out.fds[1], "out"), 0);
    close(empty);
    // The write end is still open, so a blocking read on the empty pipe would wait forever. Now it
    // returns -1 at once.
    fcntl(out.fds[0], F_SETFL, O_NONBLOCK);
    char c;
    EXPECT_EQ(read(out.fds[0], &c, 1), -1);

    // Data larger than one piece arrives whole.
    char path[] = "/tmp/korel-copyfd-XXXXXX";
    int tmp = mkstemp(path);
    ASSERT_GE(tmp, 0);
    // The file lives on until its descriptor is closed, so no name stays behind when a later check
    // ends the test.
    unlink(path);
    std::string data;
    for (int i = 0; i < 300000; i++)
        data += static_cast<char>('a' + i % 26);
    ASSERT_EQ(writefull(tmp, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // Writing left the offset at the end, where copyfd would find nothing to read.
    lseek(tmp, 0, SEEK_SET);
    char copypath[] = "/tmp/korel-copyfd-XXXXXX";
    int copy = mkstemp(copypath);
    unlink(copypath);
    EXPECT_EQ(copyfd(tmp, "in", copy, "out"), 0);
    // One byte longer than the data, so that surplus output would show up as a larger count from
    // pread.
    std::string back(data.size() + 1, '\0');
    EXPECT_EQ(pread(copy, back.data(), back.size(), 0), static_cast<ssize_t>(data.size()));
    back.resize(data.size());
    EXPECT_EQ(back, data);
    close(copy);

    // A failed write: -2 and the message names the output.
    lseek(tmp, 0, SEEK_SET);
    // Every write to this device fails with ENOSPC.
    int full = open("/dev/full", O_WRONLY);
    testing::internal::CaptureStderr();
    EXPECT_EQ(copyfd(tmp, "in", full, "<stdout>"), -2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: write <stdout>: No space left on device\n");
    close(full);

    // A failed read: -1 and the message names the input.
    int wronly = open("/dev/null", O_WRONLY);
    testing::internal::CaptureStderr();
    EXPECT_EQ(copyfd(wronly, "<stdin>", tmp, "out"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "t: read <stdin>: Bad file descriptor\n");
    close(wronly);
    close(tmp);
}

TEST(Writefull, ResultOfFailingWrite)
{
    int full = open("/dev/full", O_WRONLY);
    EXPECT_EQ(writefull(full, "abc", 3), -1);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
    int null = open("/dev/null", O_WRONLY);
    EXPECT_EQ(writefull(null, "abc", 3), 3);
    EXPECT_EQ(writefull(null, "", 0), 0);
    close(null);
}

} // namespace
