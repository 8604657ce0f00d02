// The UTF-8 codec: every kind of bad input, encoding, counting and rune streams.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "messages.h"
#include "utf8.h"

namespace {

// A std::string carries its own length, so a case can hold a zero byte; that case has to be built
// with a count, since a bare literal would be cut at the zero. used is the number of bytes the
// decoder must consume.
struct DecodeCase {
    std::string bytes;
    CodePoint cp;
    size_t used;
};

TEST(Charntorune, GoodAndBadSequences)
{
    // Bad input still consumes at least one byte, so a caller can go on behind it. In e2 82 41 the
    // lead byte asks for two more, 82 fits and 41 does not: 2 bytes are used and 'A' remains. e0
    // 9f bf has the right shape but spells 0x7FF, which fits in two bytes, so all 3 are consumed
    // as one error.
    const DecodeCase cases[] = {
        {"A", 'A', 1},
        {std::string(1, '\0'), 0, 1},
        {"\x7f", 0x7F, 1},
        {"\xc3\xa9", 0xE9, 2},
        {"\xe2\x82\xac", 0x20AC, 3},
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xf4\x8f\xbf\xbd", 0x10FFFD, 4},
        {"\xef\xbf\xbd", 0xFFFD, 3},
        // Lone continuation bytes and the bytes that never start a sequence.
        {"\x80", RUNEERROR, 1},
        {"\xbf", RUNEERROR, 1},
        {"\xfe", RUNEERROR, 1},
        {"\xff", RUNEERROR, 1},
        // A byte that does not continue the sequence is left for the next call.
        {"\xc3\x41", RUNEERROR, 1},
        {"\xe2\x82\x41", RUNEERROR, 2},
        {"\xf0\x9f\x98\xc3", RUNEERROR, 3},
        {"\xe2\xc3\xa9", RUNEERROR, 1},
        // Overlong forms.
        {"\xc0\x80", RUNEERROR, 2},
        {"\xc1\xbf", RUNEERROR, 2},
        {"\xe0\x80\x80", RUNEERROR, 3},
        {"\xe0\x9f\xbf", RUNEERROR, 3},
        {"\xf0\x8f\xbf\xbf", RUNEERROR, 4},
        // Surrogates, noncharacters and beyond U+10FFFF.
        {"\xed\xa0\x80", RUNEERROR, 3},
        {"\xed\xbf\xbf", RUNEERROR, 3},
        {"\xef\xbf\xbe", RUNEERROR, 3},
        {"\xef\xbf\xbf", RUNEERROR, 3},
        {"\xef\xb7\x90", RUNEERROR, 3},
        {"\xef\xb7\xaf", RUNEERROR, 3},
        {"\xf0\x9f\xbf\xbe", RUNEERROR, 4},
        {"\xf4\x8f\xbf\xbf", RUNEERROR, 4},
        {"\xf4\x90\x80\x80", RUNEERROR, 4},
        {"\xf7\xbf\xbf\xbf", RUNEERROR, 4},
        // The old 5- and 6-byte forms are skipped whole.
        {"\xf8\x88\x80\x80\x80", RUNEERROR, 5},
        {"\xfb\xbf\xbf\xbf\xbf", RUNEERROR, 5},
        {"\xfc\x84\x80\x80\x80\x80", RUNEERROR, 6},
        {"\xfd\xbf\xbf\xbf\xbf\xbf", RUNEERROR, 6},
        {"\xfc\x84\x80\x80\x80\x41", RUNEERROR, 5},
    };
    for (const DecodeCase &c : cases) {
        // A value that no case expects, so an output left unwritten shows up in the comparison.
        CodePoint cp = -7;
        EXPECT_EQ(charntorune(&cp, c.bytes.data(), c.bytes.size()), c.used) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cp, c.cp) << testing::PrintToString(c.bytes);
    }
}

// More bytes could still complete each of these beginnings. The result 0 says so, and differs from
// the 1 or more of a real error; the output must stay as it was so that the caller can retry with
// more input.
TEST(Charntorune, CutOffLeavesOutputAlone)
{
    const std::string cut[] = {"\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xf8\x88\x80\x80", "\xfc"};
    for (const std::string &bytes : cut) {
        CodePoint cp = -7;
        EXPECT_EQ(charntorune(&cp, bytes.data(), bytes.size()), 0u) << testing::PrintToString(bytes);
        EXPECT_EQ(cp, -7);
        EXPECT_EQ(utf8complete(bytes.data(), bytes.size()), 0);
    }
    CodePoint cp = -7;
    // With a length of 0 the 'A' must not be looked at.
    EXPECT_EQ(charntorune(&cp, "A", 0), 0u);
    EXPECT_EQ(cp, -7);
    EXPECT_EQ(utf8complete("A", 0), 0);
    // utf8complete tells whether a decision is possible, not whether the bytes are valid: c3 41 is
    // broken, and that is already certain.
    EXPECT_EQ(utf8complete("\xc3\x41", 2), 1);
    EXPECT_EQ(utf8complete("\x80", 1), 1);
    EXPECT_EQ(utf8complete("\xc3\xa9", 2), 1);
    // Never reads past what is available, even for the longest forms.
    std::vector<char> exact = {'\xfc', '\x84', '\x80'};
    // The vector holds exactly three bytes on the heap, so a read of a fourth would leave the
    // allocation, where a memory checker can notice it.
    EXPECT_EQ(charntorune(&cp, exact.data(), exact.size()), 0u);
}

TEST(Utf8torune, StopsAtTheTerminator)
{
    CodePoint cp;
    EXPECT_EQ(utf8torune(&cp, "\xe2\x82\xac!"), 3u);
    EXPECT_EQ(cp, 0x20AC);
    // No length is given here, so the terminating zero is what breaks the sequence: an error of 2
    // bytes, where charntorune with a length of 2 would give 0 and wait.
    EXPECT_EQ(utf8torune(&cp, "\xe2\x82"), 2u);
    EXPECT_EQ(cp, RUNEERROR);
    // The terminator itself decodes as code point 0 with length 1. A loop over a string has to
    // test the code point for its end, because the result is not 0 there.
    EXPECT_EQ(utf8torune(&cp, ""), 1u);
    EXPECT_EQ(cp, 0);
}

TEST(Runeutf8len, ValidAndInvalid)
{
    // A length of 0 means the value cannot be encoded: surrogates, 0xFDD0 to 0xFDEF, the last two
    // code points of a plane, and whatever lies outside 0 to 0x10FFFF.
    for (CodePoint bad : {-1, 0xD800, 0xDFFF, 0xFDD0, 0xFDEF, 0xFFFE, 0xFFFF, 0x1FFFF, 0x10FFFF, 0x110000})
        EXPECT_EQ(runeutf8len(bad), 0u) << std::hex << bad;
    EXPECT_EQ(runeutf8len(0), 1u);
    EXPECT_EQ(runeutf8len(0x7F), 1u);
    // The lengths change where the bits run out: 7 bits fit in one byte, 11 in two and 16 in
    // three, hence the steps after 0x7F, 0x7FF and 0xFFFF.
    EXPECT_EQ(runeutf8len(0x80), 2u);
    EXPECT_EQ(runeutf8len(0x7FF), 2u);
    EXPECT_EQ(runeutf8len(0x800), 3u);
    // 0xFFFE and 0xFFFF are refused, so 0xFFFD is the highest value that takes three bytes.
    EXPECT_EQ(runeutf8len(0xFFFD), 3u);
    EXPECT_EQ(runeutf8len(0x10000), 4u);
    EXPECT_EQ(runeutf8len(0x10FFFD), 4u);
}

TEST(Runetoutf8, RoundTrip)
{
    // Room for the longest encoding and no terminator, so a string made from it needs the length
    // given.
    char buffer[4];
    EXPECT_EQ(runetoutf8(buffer, 0xD800), 0u);
    EXPECT_EQ(runetoutf8(buffer, 0x110000), 0u);
    for (CodePoint cp = 0; cp <= 0x10FFFF; cp++) {
        size_t length = runetoutf8(buffer, cp);
        // ASSERT instead of EXPECT ends the test at the first mismatch; the loop has more than a
        // million rounds.
        ASSERT_EQ(length, runeutf8len(cp));
        // Nothing was encoded, so there is nothing to decode back.
        if (length == 0)
            continue;
        CodePoint back = -1;
        ASSERT_EQ(charntorune(&back, buffer, length), length) << cp;
        ASSERT_EQ(back, cp);
    }
    EXPECT_EQ(runetoutf8(buffer, 0x20AC), 3u);
    EXPECT_EQ(std::string(buffer, 3), "\xe2\x82\xac");
}

TEST(Utf8count, Strings)
{
    EXPECT_EQ(utf8count(""), 0u);
    EXPECT_EQ(utf8count("a\xc3\xa9\xe2\x82\xac"), 3u);
    // The lone lead byte counts as one error character and the 'A' behind it as another.
    EXPECT_EQ(utf8count("\xc3\x41"), 2u);
    EXPECT_EQ(utf8count("\xe2\x82"), 1u);
    EXPECT_EQ(utf8count("\xf0\x9f\x98"), 1u);
    // The first function stops at a zero byte even within the given length, and the second counts
    // it like any other character.
    EXPECT_EQ(utf8ncount("a\0b", 3), 1u);
    EXPECT_EQ(utf8memcount("a\0b", 3), 3u);
    // A sequence cut off by the length is not counted, whereas one cut off by the terminator
    // counts as one in utf8count above.
    EXPECT_EQ(utf8ncount("ab\xc3", 3), 2u);
    EXPECT_EQ(utf8memcount("ab\xc3", 3), 2u);
    EXPECT_EQ(utf8memcount("\xc3\x41", 2), 2u);
    EXPECT_EQ(utf8ncount("", 0), 0u);
}

TEST(Utf8decode, StringsAndMemory)
{
    CodePoint out[8];
    // The result leaves out the terminator, but the terminator is stored, as the check of out[3]
    // shows.
    EXPECT_EQ(utf8decodestr("a\xc3\xa9\x80", out), 3u);
    EXPECT_EQ(out[0], 'a');
    EXPECT_EQ(out[1], 0xE9);
    EXPECT_EQ(out[2], RUNEERROR);
    EXPECT_EQ(out[3], 0);
    // The 7 bytes are 1 for 'x', 1 for the zero, 3 for U+20AC and 2 of an unfinished sequence,
    // which is left out of the count.
    EXPECT_EQ(utf8decodemem("x\0\xe2\x82\xac\xe2\x82", 7, out), 3u);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0x20AC);
}

struct StreamRead {
    CodePoint cp;
    int count;
};

// Reads a stream to its end and keeps the last, unsuccessful read as well, so the tests can check
// how the end is reported.
std::vector<StreamRead> readall(const std::string &bytes)
{
    // fmemopen takes a pointer to non-const memory, but mode "r" does not write through it.
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    std::vector<StreamRead> reads;
    for (;;) {
        CodePoint cp = -7;
        int count = fgetrune(&cp, f);
        reads.push_back({cp, count});
        if (count <= 0)
            break;
    }
    fclose(f);
    return reads;
}

TEST(Fgetrune, StreamsOfEveryKind)
{
    auto r = readall("");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].count, 0);
    EXPECT_EQ(r[0].cp, -7);

    // At the end of the file no more bytes can come, so the unfinished sequence becomes an error
    // character first and the end is reported by the next read.
    r = readall("\xc3");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].count, 1);
    EXPECT_EQ(r[0].cp, RUNEERROR);

    // The byte that breaks a sequence is read again as the next character.
    r = readall("\xc3\x41");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].cp, RUNEERROR);
    EXPECT_EQ(r[0].count, 1);
    EXPECT_EQ(r[1].cp, 'A');
    EXPECT_EQ(r[1].count, 1);

    // c3 breaks the first sequence after 2 bytes and then starts one of its own with a9. The last
    // two bytes are an error caused by the end of the file, which makes five characters and the
    // end.
    r = readall("\xe2\x82\xc3\xa9z\xf0\x9f\x98\x80\xe2\x82");
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].cp, RUNEERROR);
    EXPECT_EQ(r[0].count, 2);
    EXPECT_EQ(r[1].cp, 0xE9);
    EXPECT_EQ(r[1].count, 2);
    EXPECT_EQ(r[2].cp, 'z');
    EXPECT_EQ(r[3].cp, 0x1F600);
    EXPECT_EQ(r[3].count, 4);
    EXPECT_EQ(r[4].cp, RUNEERROR);
    EXPECT_EQ(r[4].count, 2);
    EXPECT_EQ(r[5].count, 0);

    // The literal is split because 'b' is a hexadecimal digit and would be taken into the escape
    // before it.
    r = readall("\xfc\x84\x80\x80\x80\x80" "b");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].count, 6);
    EXPECT_EQ(r[1].cp, 'b');

    // A zero byte in a stream is an ordinary character with a count of 1, not the end.
    r = readall(std::string("\0\xff", 2));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].cp, 0);
    EXPECT_EQ(r[1].cp, RUNEERROR);
}

TEST(Fgetrune, ErrorIndicator)
{
    progname = "t";
    // The stream is open for writing, so reading from it fails with EBADF, which gives the text of
    // the message below.
    FILE *f = fopen("/dev/null", "w");
    CodePoint cp;
    EXPECT_EQ(fgetrune(&cp, f), -1);
    // The exit happens in a child process, so f is still open here and has to be closed
    // afterwards.
    EXPECT_EXIT(mustfgetrune(&cp, f, "<stdin>"), testing::ExitedWithCode(1),
                "^fgetrune <stdin>: Bad file descriptor\n$");
    fclose(f);
}

TEST(Fputrune, WritesAndFails)
{
    char buffer[16] = {};
    FILE *f = fmemopen(buffer, sizeof buffer, "w");
    EXPECT_EQ(fputrune(0x20AC, f), 3);
    EXPECT_EQ(fputrune('x', f), 1);
    // A surrogate writes no byte and is no failure: the result is 0, and -1 is kept for a write
    // that went wrong.
    EXPECT_EQ(fputrune(0xD800, f), 0);
    EXPECT_EQ(mustfputrune(0x1F600, f, "out"), 4);
    // Closing flushes the stream into buffer, so it has to come before the comparison.
    fclose(f);
    EXPECT_STREQ(buffer, "\xe2\x82\xacx\xf0\x9f\x98\x80");

    progname = "t";
    FILE *in = fopen("/dev/null", "r");
    // Without a buffer the byte cannot be held back in the stream, so the failure belongs to this
    // very call.
    setvbuf(in, nullptr, _IONBF, 0);
    EXPECT_EQ(fputrune('a', in), -1);
    EXPECT_EXIT(mustfputrune('a', in, "<stdout>"), testing::ExitedWithCode(1),
                "^fputrune <stdout>: Bad file descriptor\n$");
    fclose(in);
}

} // namespace
