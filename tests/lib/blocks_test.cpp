// The block reader against getline and fgetrune: random bytes, delivered by a stream
// in random piece sizes, give the same lines and the same characters.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "blocks.h"
#include "utf8.h"

namespace {

// A stream that gives its bytes in pieces of random size, like a slow pipe.
struct Pieces {
    std::string data;
    // Index of the next byte to deliver; it cannot pass data.size(), because each read is capped
    // by what is left.
    size_t at = 0;
    std::mt19937 rng;
};

// The draw is at least 1, so with room in the buffer a result of 0 means the data is used up,
// which stdio takes as end of file. The other two caps keep memcpy inside both the data and the
// caller's buffer.
ssize_t piecesread(void *cookie, char *into, size_t size)
{
    Pieces *p = static_cast<Pieces *>(cookie);
    size_t left = p->data.size() - p->at;
    size_t n = std::uniform_int_distribution<size_t>(1, 9)(p->rng);
    n = std::min({n, left, size});
    memcpy(into, p->data.data() + p->at, n);
    p->at += n;
    return static_cast<ssize_t>(n);
}

FILE *openpieces(Pieces &p)
{
    // There are no write, seek or close functions: the stream can just be read forward, and fclose
    // leaves the Pieces object alone. The cookie is a pointer to p, so p must outlive the stream.
    cookie_io_functions_t io = {piecesread, nullptr, nullptr, nullptr};
    return fopencookie(&p, "r", io);
}

// Whole pieces are appended until the size is reached, so the result may run up to two bytes over:
// 399 bytes plus a three-byte piece make 402. A size of 0 gives an empty string.
std::string randombytes(std::mt19937 &rng, size_t size)
{
    // Newlines, NULs, ASCII, lead and continuation bytes, and whole characters.
    static const char *pieces[] = {"\n", "(NUL)", "a", "b ", "\xc3", "\xa9",
                                   "\xe2\x82\xac", "\xf0\x9f\x98", "\x80", "\xff", "\xef\xbf\xbd"};
    std::string out;
    std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    while (out.size() < size) {
        size_t i = pick(rng);
        // Entry 1 is a placeholder: appending a C string stops at its NUL, so a real NUL byte has
        // to be pushed by itself.
        if (i == 1)
            out.push_back('\0');
        else
            out += pieces[i];
    }
    return out;
}

// The reference result for lines. Each keeps its newline, if it had one, and any NUL bytes,
// because the length comes from getline and not from strlen. The const_cast is sound as mode "r"
// never writes to the buffer.
std::vector<std::string> bygetline(const std::string &data)
{
    std::vector<std::string> lines;
    FILE *f = fmemopen(const_cast<char *>(data.data()), data.size(), "r");
    char *line = nullptr;
    size_t size = 0;
    ssize_t n;
    while ((n = getline(&line, &size, f)) > 0)
        lines.emplace_back(line, static_cast<size_t>(n));
    // getline reuses and grows one buffer for all the lines, so it is freed once, after the loop.
    free(line);
    fclose(f);
    return lines;
}

// The byte count is kept beside each code point, so two readers that agree on the characters but
// split malformed bytes differently still compare unequal.
std::vector<std::pair<CodePoint, int>> byfgetrune(const std::string &data)
{
    std::vector<std::pair<CodePoint, int>> runes;
    FILE *f = fmemopen(const_cast<char *>(data.data()), data.size(), "r");
    CodePoint cp;
    int n;
    while ((n = fgetrune(&cp, f)) > 0)
        runes.emplace_back(cp, n);
    fclose(f);
    return runes;
}

TEST(BlockReader, LinesAsGetlineInRandomPieces)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; round++) {
        std::string data = randombytes(rng, std::uniform_int_distribution<size_t>(0, 400)(rng));
        // fmemopen may refuse a size of zero, so empty input is left to a test of its own.
        if (data.empty())
            continue;
        // The pieces have their own generator, seeded with the round, so the number of reads a
        // stream needs does not change the data drawn for later rounds.
        Pieces p{data, 0, std::mt19937(round)};
        FILE *f = openpieces(p);
        // Blocks of 1 to 64 bytes against data of up to about 400 make lines straddle block ends
        // often.
        size_t blocksize = std::uniform_int_distribution<size_t>(1, 64)(rng);
        std::vector<std::string> lines;
        {
            BlockReader reader;
            blockopen(reader, f, blocksize);
            const char *line;
            size_t length;
            while (blockline(reader, &line, &length))
                lines.emplace_back(line, length);
            EXPECT_EQ(reader.consumed, data.size());
            fclose(f);
        }
        EXPECT_EQ(lines, bygetline(data)) << "round " << round;
    }
}

TEST(BlockReader, RunesAsFgetruneInRandomPieces)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; round++) {
        std::string data = randombytes(rng, std::uniform_int_distribution<size_t>(0, 400)(rng));
        if (data.empty())
            continue;
        Pieces p{data, 0, std::mt19937(round)};
        FILE *f = openpieces(p);
        // Blocks can be shorter than one character, so a three-byte sequence may have to be put
        // together from several reads.
        size_t blocksize = std::uniform_int_distribution<size_t>(1, 16)(rng);
        std::vector<std::pair<CodePoint, int>> runes;
        {
            BlockReader reader;
            blockopen(reader, f, blocksize);
            CodePoint cp;
            int n;
            while ((n = blockrune(reader, &cp)) > 0)
                runes.emplace_back(cp, n);
            // The loop ends on 0 and on a negative result alike; this tells a clean end from a
            // read error.
            EXPECT_EQ(n, 0);
            fclose(f);
        }
        EXPECT_EQ(runes, byfgetrune(data)) << "round " << round;
    }
}

TEST(BlockReader, MixedLinesAndRunesAndBytes)
{
    // Runes, then lines, then raw bytes from one reader: nothing lost or doubled.
    std::string data = "\xc3\xa9x\nline two\n\xe2\x82\xac rest";
    Pieces p{data, 0, std::mt19937(3)};
    FILE *f = openpieces(p);
    BlockReader reader;
    blockopen(reader, f, 4);
    CodePoint cp;
    // The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, and both count as consumed.
    ASSERT_EQ(blockrune(reader, &cp), 2);
    EXPECT_EQ(cp, 0xE9);
    const char *line;
    size_t length;
    // The line starts where the rune ended, so it holds "x\n" without the two bytes already taken.
    ASSERT_TRUE(blockline(reader, &line, &length));
    EXPECT_EQ(std::string(line, length), "x\n");
    ASSERT_TRUE(blockline(reader, &line, &length));
    EXPECT_EQ(std::string(line, length), "line two\n");
    std::string rest;
    const char *bytes;
    while (blockbytes(reader, &bytes, &length))
        rest.append(bytes, length);
    EXPECT_EQ(rest, "\xe2\x82\xac rest");
    // 4 + 9 + 8 = 21 bytes, summed over all three ways of reading.
    EXPECT_EQ(reader.consumed, data.size());
    fclose(f);
}

TEST(BlockReader, EmptyAndErrorStreams)
{
    Pieces p{"", 0, std::mt19937(1)};
    FILE *f = openpieces(p);
    BlockReader reader;
    blockopen(reader, f);
    const char *line;
    size_t length;
    EXPECT_FALSE(blockline(reader, &line, &length));
    // -7 is no code point, so finding it unchanged proves that nothing was stored at the end of
    // input.
    CodePoint cp = -7;
    EXPECT_EQ(blockrune(reader, &cp), 0);
    EXPECT_EQ(cp, -7);
    fclose(f);

    // A directory read through its stream: no line, the error indicator set, -1 for runes.
    FILE *d = fopen("/", "r");
    // On Linux fopen can open a directory for reading; it is the read that fails, which gives a
    // stream error without any special setup.
    ASSERT_NE(d, nullptr);
    BlockReader dirreader;
    blockopen(dirreader, d);
    EXPECT_FALSE(blockline(dirreader, &line, &length));
    EXPECT_TRUE(ferror(d));
    EXPECT_EQ(blockrune(dirreader, &cp), -1);
    fclose(d);
}

TEST(BlockReader, CountByteAndAsciiRun)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 200; round++) {
        size_t size = std::uniform_int_distribution<size_t>(0, 9000)(rng);
        std::string data(size, 'a');
        for (char &c : data)
            c = "\n\n\nab\x80\xff"[std::uniform_int_distribution<int>(0, 6)(rng)];
        // A random start varies the alignment and the tail length; offset == size tests an empty
        // range.
        size_t offset = std::uniform_int_distribution<size_t>(0, size)(rng);
        size_t expected = 0;
        for (size_t i = offset; i < size; i++)
            expected += data[i] == '\n';
        EXPECT_EQ(countbyte(data.data() + offset, size - offset, '\n'), expected);
        size_t run = 0;
        while (offset + run < size && static_cast<unsigned char>(data[offset + run]) < 0x80)
            run++;
        EXPECT_EQ(asciirun(data.data() + offset, size - offset), run);
    }
    for (int round = 0; round < 200; round++) {
        size_t size = std::uniform_int_distribution<size_t>(0, 200)(rng);
        std::string data(size, 'a');
        // Five first draws in seven choose a printable byte (indexes 0 to 2), the rest one that
        // ends the run, so runs are long enough to be worth measuring.
        for (char &c : data)
            c = " ~a\x1f\x7f\x80\t"[std::uniform_int_distribution<int>(0, 6)(rng) < 5 ? std::uniform_int_distribution<int>(0, 2)(rng) : std::uniform_int_distribution<int>(3, 6)(rng)];
        size_t run = 0;
        // The byte 0x80 ends the run whether char is signed or not: it is negative in one case and
        // above 0x7F in the other.
        while (run < size && data[run] >= 0x20 && data[run] < 0x7F)
            run++;
        EXPECT_EQ(printablerun(data.data(), size), run);
    }
    // More than 255 rounds of sixteen matches in one lane.
    std::string newlines(100000, '\n');
    EXPECT_EQ(countbyte(newlines.data(), newlines.size(), '\n'), newlines.size());
}

} // namespace
