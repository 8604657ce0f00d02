// Input in large blocks through its stream: lines in place, characters decoded as the
// rune reader decodes them; output through a large stream buffer in known lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "utf8.h"

// One input stream and the block it is read into. Lines and bytes handed out point
// into the block and stay valid until the next call on the same reader.
struct BlockReader {
    FILE *stream = nullptr;
    char *buffer = nullptr;
    size_t capacity = 0;
    size_t start = 0;       // the first byte not yet handed out
    size_t end = 0;         // the end of the bytes read
    uint64_t consumed = 0;  // bytes handed out since the reader was opened
    bool regular = false;   // a regular file: read in whole blocks without waiting
    bool ended = false;     // the stream gave its end or an error

    BlockReader() = default;
    BlockReader(const BlockReader &) = delete;
    BlockReader &operator=(const BlockReader &) = delete;
    ~BlockReader();
};

// The block size the readers start with; a longer line grows its reader's block.
constexpr size_t BLOCKSIZE = 128 * 1024;

// Ties the reader to a stream that nothing has read from yet; blocksize is for tests.
void blockopen(BlockReader &reader, FILE *stream, size_t blocksize = BLOCKSIZE);
// Moves the bytes not handed out to the front and reads more; false when nothing
// more came (end of stream, or an error: see the stream's error indicator).
bool blockfill(BlockReader &reader);
// The next line with its newline; a last line without one comes as it is.
// False at the end of the stream (the caller looks at ferror).
bool blocklineslow(BlockReader &reader, const char **line, size_t *length);
// The next character as fgetrune reads it: bytes used, 0 at the end, -1 on an error.
int blockruneslow(BlockReader &reader, CodePoint *out);

inline bool blockline(BlockReader &reader, const char **line, size_t *length)
{
    const char *p = reader.buffer + reader.start;
    size_t n = reader.end - reader.start;
    const char *newline = n > 0 ? static_cast<const char *>(memchr(p, '\n', n)) : nullptr;
    if (newline == nullptr)
        return blocklineslow(reader, line, length);
    size_t size = static_cast<size_t>(newline - p) + 1;
    *line = p;
    *length = size;
    reader.start += size;
    reader.consumed += size;
    return true;
}

inline int blockrune(BlockReader &reader, CodePoint *out)
{
    if (reader.start < reader.end) {
        unsigned char c = static_cast<unsigned char>(reader.buffer[reader.start]);
        if (c < 0x80) {
            *out = c;
            reader.start++;
            reader.consumed++;
            return 1;
        }
    }
    return blockruneslow(reader, out);
}


// Every byte read and not yet handed out, at least one unless the stream has ended;
// false at the end. The bytes are handed out by the call.
bool blockbytes(BlockReader &reader, const char **bytes, size_t *length);

// The character at bytes: its length, or 0 when it is cut off by the end of a block
// that is not the stream's last; at the end a cut-off sequence is one U+FFFD.
inline size_t blockdecode(CodePoint *cp, const char *bytes, size_t length, bool atend)
{
    size_t used = charntorune(cp, bytes, length);
    if (used == 0 && atend) {
        *cp = RUNEERROR;
        used = length;
    }
    return used;
}

struct BlockWriter;

// Hands every byte of the stream to each, block by block. each returns how many
// bytes it used: what it leaves, a character cut by the block's end, comes again at
// the start of the next block, or with atend set at the end of the stream. A read
// error ends the program with "fgetrune %s: %s" as the rune reader's does, after
// pending (when given) is written.
void blockchunks(BlockReader &reader, const char *name, BlockWriter *pending,
                 const std::function<size_t(const char *bytes, size_t length, bool atend)> &each);

// Hands back the last bytes handed out (at most what is still in the block), so
// that the next call sees them again.
inline void blockunread(BlockReader &reader, size_t count)
{
    reader.start -= count;
    reader.consumed -= count;
}

// Runs each operand (none: standard input alone) through each with its reader and
// name; "-" is standard input ("<stdin>"), one reader for every mention. A file that
// cannot be opened gets the warning "fopen %s:" and is passed over; each opened file
// is closed with closecheck. 1 when an open or a closing check failed, else 0.
int blockinputs(int count, char **operands,
                const std::function<void(BlockReader &reader, const char *name)> &each);
// The one input operand of a utility: standard input ("<stdin>") for null or "-",
// else the file opened for reading; one that cannot be opened ends the program
// ("fopen %s:") with the status. *name (when given) is what messages call it.
FILE *openoperand(const char *operand, const char **name, int status = 1);
// The reader of standard input that blockinputs uses, opened on first use.
BlockReader &stdinblocks();

// The two inputs of the comparers. "-" is standard input; named twice it is one
// reader (shared), whose lines the two sides take in turn.
struct BlockPair {
    BlockReader *reader[2];
    FILE *stream[2];
    const char *name[2];
    bool shared = false;
    BlockReader own[2];
};

// Opens both operands in order; one that cannot be opened ends the program
// ("fopen %s:").
void blockopenpair(BlockPair &pair, char *const operands[2]);
// Closes both with closecheck, a shared stream once, both checks always run:
// 1 when one failed.
int blockclosepair(BlockPair &pair);

// Gives the stream a large buffer when it is not a terminal; call before any output.
void blockoutput(FILE *stream);
// Writes one character through the stream, exiting 1 with "fputrune %s: %s" on failure.
[[noreturn]] void mustputrunefailed(const char *name);
inline void mustputrune(CodePoint cp, FILE *stream, const char *name)
{
    if (cp >= 0 && cp < 0x80) {
        if (putc_unlocked(cp, stream) == EOF)
            mustputrunefailed(name);
        return;
    }
    char bytes[4];
    size_t length = runetoutf8(bytes, cp);
    if (length != 0 && fwrite_unlocked(bytes, 1, length, stream) != length)
        mustputrunefailed(name);
}
// Writes bytes as the rune writer writes the characters they decode to: every
// sequence that does not decode as U+FFFD. The bytes must end where a character ends.
void putdecoded(const char *bytes, size_t length, FILE *stream, const char *name);
// How many times the byte occurs in the bytes, sixteen at a time.
size_t countbyte(const char *bytes, size_t length, char byte);
// The length of the leading run of printable ASCII (0x20 to 0x7E), sixteen at a time.
size_t printablerun(const char *bytes, size_t length);
// The length of the leading run of bytes below 0x80.
size_t asciirun(const char *bytes, size_t length);
// Writes bytes through the stream, exiting 1 with "fputrune %s: %s" on failure.
inline void mustputbytes(const char *bytes, size_t length, FILE *stream, const char *name)
{
    if (length != 0 && fwrite_unlocked(bytes, 1, length, stream) != length)
        mustputrunefailed(name);
}

// Output gathered in a large block and written through its stream in one piece:
// for utilities that write many small pieces. A failed write ends the program
// with "fputrune %s: %s", as the rune writer's would.
struct BlockWriter {
    FILE *stream = stdout;
    const char *name = "<stdout>";
    size_t length = 0;
    char buffer[128 * 1024];
};

void blockflush(BlockWriter &writer);
// Room for count more bytes at buffer + length (count at most the buffer's size).
inline char *blockroom(BlockWriter &writer, size_t count)
{
    if (count > sizeof writer.buffer - writer.length)
        blockflush(writer);
    return writer.buffer + writer.length;
}
inline void blockput(BlockWriter &writer, const char *bytes, size_t count)
{
    if (count > sizeof writer.buffer - writer.length) {
        blockflush(writer);
        if (count > sizeof writer.buffer) {
            mustputbytes(bytes, count, writer.stream, writer.name);
            return;
        }
    }
    memcpy(writer.buffer + writer.length, bytes, count);
    writer.length += count;
}
inline void blockputrune(BlockWriter &writer, CodePoint cp)
{
    char *at = blockroom(writer, 4);
    if (cp >= 0 && cp < 0x80) {
        *at = static_cast<char>(cp);
        writer.length++;
    } else {
        writer.length += runetoutf8(at, cp);
    }
}
// count blanks.
void blockblanks(BlockWriter &writer, uint64_t count);
