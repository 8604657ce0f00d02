// Block reading of streams: lines, characters and raw bytes; large output buffers.
#include "blocks.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if !defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "messages.h"

namespace {

// Bytes the stream holds in its own buffer, readable without waiting.
size_t readahead(FILE *stream)
{
#if defined(__GLIBC__)
    return static_cast<size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
#else
    return __freadahead(stream);
#endif
}

// A pipe or terminal gives what it has: wait for one byte, then take what came with
// it, so a line typed or written slowly is seen at once instead of after a block.
// The writer of the chunk loop that is running, if any.
BlockWriter *pendingwriter = nullptr;

// Whether standard output goes where a reader may be waiting: a pipe, a socket or
// a terminal. A file or device is left to its buffer and its closing check.
bool outputwaitedfor()
{
    static int waited = -1;
    if (waited < 0) {
        struct stat st;
        waited = fstat(1, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(1));
    }
    return waited == 1;
}

// Before waiting for a pipe or terminal, what has been made so far goes out, so a
// pipeline fed slowly shows each piece as it passes instead of after a block.
void flushbeforewait(int fd)
{
    if (!outputwaitedfor())
        return;
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 0) == 1)
        return;
    if (pendingwriter != nullptr)
        blockflush(*pendingwriter);
    fflush(stdout);
}

size_t readsome(BlockReader &reader, char *into, size_t room)
{
    if (reader.regular)
        return fread_unlocked(into, 1, room, reader.stream);
    size_t got = 0;
    if (readahead(reader.stream) == 0) {
        int fd = fileno(reader.stream);
        if (fd >= 0)
            flushbeforewait(fd);
        int c = getc_unlocked(reader.stream);
        if (c == EOF)
            return 0;
        into[got++] = static_cast<char>(c);
    }
    size_t more = readahead(reader.stream);
    if (more > room - got)
        more = room - got;
    if (more > 0)
        got += fread_unlocked(into + got, 1, more, reader.stream);
    return got;
}

void handout(BlockReader &reader, size_t count)
{
    reader.start += count;
    reader.consumed += count;
}

} // namespace

BlockReader::~BlockReader()
{
    free(buffer);
}

void blockopen(BlockReader &reader, FILE *stream, size_t blocksize)
{
    reader.stream = stream;
    if (reader.buffer == nullptr) {
        reader.buffer = static_cast<char *>(needmalloc(blocksize));
        reader.capacity = blocksize;
    }
    reader.start = reader.end = 0;
    reader.consumed = 0;
    reader.ended = false;
    struct stat st;
    int fd = fileno(stream);
    reader.regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The stream's own buffer sets the size of each read from a pipe; kept for the
    // process, since the stream may be closed after the reader is gone.
    if (!reader.regular && fd >= 0) {
        static std::vector<char *> *kept = new std::vector<char *>;
        char *streambuffer = static_cast<char *>(needmalloc(blocksize));
        if (setvbuf(stream, streambuffer, _IOFBF, blocksize) == 0)
            kept->push_back(streambuffer);
        else
            free(streambuffer);
    }
}

bool blockfill(BlockReader &reader)
{
    if (reader.ended)
        return false;
    size_t keep = reader.end - reader.start;
    if (reader.start > 0) {
        memmove(reader.buffer, reader.buffer + reader.start, keep);
        reader.start = 0;
        reader.end = keep;
    }
    if (reader.end == reader.capacity) {
        reader.capacity *= 2;
        reader.buffer = static_cast<char *>(needrealloc(reader.buffer, reader.capacity));
    }
    size_t got = readsome(reader, reader.buffer + reader.end, reader.capacity - reader.end);
    if (got == 0) {
        reader.ended = true;
        return false;
    }
    reader.end += got;
    return true;
}

bool blocklineslow(BlockReader &reader, const char **line, size_t *length)
{
    // Bytes before this offset from the start are known to hold no newline.
    size_t scanned = reader.end - reader.start;
    for (;;) {
        if (!blockfill(reader)) {
            size_t rest = reader.end - reader.start;
            if (rest == 0)
                return false;
            *line = reader.buffer + reader.start;
            *length = rest;
            handout(reader, rest);
            return true;
        }
        const char *p = reader.buffer + reader.start;
        const char *newline = static_cast<const char *>(
            memchr(p + scanned, '\n', reader.end - reader.start - scanned));
        if (newline != nullptr) {
            *line = p;
            *length = static_cast<size_t>(newline - p) + 1;
            handout(reader, *length);
            return true;
        }
        scanned = reader.end - reader.start;
    }
}

int blockruneslow(BlockReader &reader, CodePoint *out)
{
    for (;;) {
        size_t n = reader.end - reader.start;
        if (n > 0) {
            size_t used = charntorune(out, reader.buffer + reader.start, n);
            if (used > 0) {
                handout(reader, used);
                return static_cast<int>(used);
            }
        }
        if (!blockfill(reader)) {
            n = reader.end - reader.start;
            if (ferror(reader.stream))
                return -1;
            if (n == 0)
                return 0;
            // A sequence cut off by the end of the stream is one bad character.
            *out = RUNEERROR;
            handout(reader, n);
            return static_cast<int>(n);
        }
    }
}


bool blockbytes(BlockReader &reader, const char **bytes, size_t *length)
{
    if (reader.start == reader.end && !blockfill(reader))
        return false;
    *bytes = reader.buffer + reader.start;
    *length = reader.end - reader.start;
    handout(reader, *length);
    return true;
}

void blockoutput(FILE *stream)
{
    static char buffer[128 * 1024];
    if (!isatty(fileno(stream)))
        setvbuf(stream, buffer, _IOFBF, sizeof buffer);
}

void mustputrunefailed(const char *name)
{
    fprintf(stderr, "fputrune %s: %s\n", name, strerror(errno));
    exit(1);
}

size_t asciirun(const char *bytes, size_t length)
{
    size_t i = 0;
    // Eight bytes at a time: any high bit ends the run.
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            break;
    }
    while (i < length && static_cast<unsigned char>(bytes[i]) < 0x80)
        i++;
    return i;
}

void putdecoded(const char *bytes, size_t length, FILE *stream, const char *name)
{
    static const char replacement[] = "\xef\xbf\xbd";
    size_t run = 0;
    size_t i = 0;
    while (i < length) {
        i += asciirun(bytes + i, length - i);
        if (i == length)
            break;
        CodePoint cp;
        size_t used = charntorune(&cp, bytes + i, length - i);
        if (used == 0) {
            used = length - i;
            cp = RUNEERROR;
        }
        if (cp == RUNEERROR && !(used == 3 && memcmp(bytes + i, replacement, 3) == 0)) {
            mustputbytes(bytes + run, i - run, stream, name);
            mustputbytes(replacement, 3, stream, name);
            run = i + used;
        }
        i += used;
    }
    mustputbytes(bytes + run, length - run, stream, name);
}

size_t countbyte(const char *bytes, size_t length, char byte)
{
    typedef unsigned char vector16 __attribute__((vector_size(16)));
    size_t total = 0;
    size_t i = 0;
    vector16 wanted = {};
    wanted += static_cast<unsigned char>(byte);
    while (length - i >= 16) {
        // A match is all ones in its lane; subtracting it adds one, and 255
        // rounds cannot overflow a lane.
        vector16 sums = {};
        size_t rounds = (length - i) / 16;
        if (rounds > 255)
            rounds = 255;
        for (size_t r = 0; r < rounds; r++, i += 16) {
            vector16 chunk;
            memcpy(&chunk, bytes + i, 16);
            sums -= reinterpret_cast<vector16>(chunk == wanted);
        }
        for (int lane = 0; lane < 16; lane++)
            total += sums[lane];
    }
    for (; i < length; i++)
        total += bytes[i] == byte;
    return total;
}

FILE *openoperand(const char *operand, const char **name, int status)
{
    if (operand == nullptr || strcmp(operand, "-") == 0) {
        if (name != nullptr)
            *name = "<stdin>";
        return stdin;
    }
    FILE *stream = fopen(operand, "r");
    if (stream == nullptr)
        fatalmsgst(status, "fopen %s:", operand);
    if (name != nullptr)
        *name = operand;
    return stream;
}

BlockReader &stdinblocks()
{
    static BlockReader reader;
    if (reader.stream == nullptr)
        blockopen(reader, stdin);
    return reader;
}

int blockinputs(int count, char **operands,
                const std::function<void(BlockReader &reader, const char *name)> &each)
{
    if (count == 0) {
        each(stdinblocks(), "<stdin>");
        return 0;
    }
    int status = 0;
    for (int i = 0; i < count; i++) {
        if (strcmp(operands[i], "-") == 0) {
            each(stdinblocks(), "<stdin>");
            continue;
        }
        FILE *stream = fopen(operands[i], "r");
        if (stream == nullptr) {
            warnmsg("fopen %s:", operands[i]);
            status = 1;
            continue;
        }
        BlockReader reader;
        blockopen(reader, stream);
        each(reader, operands[i]);
        if (closecheck(stream, operands[i]))
            status = 1;
    }
    return status;
}

void blockflush(BlockWriter &writer)
{
    if (writer.length > 0 &&
        fwrite_unlocked(writer.buffer, 1, writer.length, writer.stream) != writer.length)
        mustputrunefailed(writer.name);
    writer.length = 0;
}

void blockblanks(BlockWriter &writer, uint64_t count)
{
    while (count > 0) {
        size_t n = count < 4096 ? static_cast<size_t>(count) : 4096;
        memset(blockroom(writer, n), ' ', n);
        writer.length += n;
        count -= n;
    }
}

void blockchunks(BlockReader &reader, const char *name, BlockWriter *pending,
                 const std::function<size_t(const char *bytes, size_t length, bool atend)> &each)
{
    BlockWriter *outer = pendingwriter;
    pendingwriter = pending;
    const char *bytes;
    size_t length;
    while (blockbytes(reader, &bytes, &length)) {
        size_t used = each(bytes, length, false);
        if (used == length)
            continue;
        blockunread(reader, length - used);
        if (!blockfill(reader)) {
            if (ferror(reader.stream))
                break;
            blockbytes(reader, &bytes, &length);
            each(bytes, length, true);
            break;
        }
    }
    pendingwriter = outer;
    if (ferror(reader.stream)) {
        int saved = errno;
        if (pending != nullptr)
            blockflush(*pending);
        fprintf(stderr, "fgetrune %s: %s\n", name, strerror(saved));
        exit(1);
    }
}

void blockopenpair(BlockPair &pair, char *const operands[2])
{
    for (int i = 0; i < 2; i++) {
        if (strcmp(operands[i], "-") == 0) {
            pair.shared = pair.shared || (i == 1 && pair.stream[0] == stdin);
            pair.reader[i] = &stdinblocks();
            pair.stream[i] = stdin;
            pair.name[i] = "<stdin>";
            continue;
        }
        pair.stream[i] = fopen(operands[i], "r");
        if (pair.stream[i] == nullptr)
            fatalmsg("fopen %s:", operands[i]);
        blockopen(pair.own[i], pair.stream[i]);
        pair.reader[i] = &pair.own[i];
        pair.name[i] = operands[i];
    }
}

int blockclosepair(BlockPair &pair)
{
    int failed = closecheck(pair.stream[0], pair.name[0]);
    if (pair.stream[1] != pair.stream[0])
        failed |= closecheck(pair.stream[1], pair.name[1]);
    return failed;
}

size_t printablerun(const char *bytes, size_t length)
{
    typedef unsigned char vector16 __attribute__((vector_size(16)));
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        vector16 chunk;
        memcpy(&chunk, bytes + i, 16);
        // Printable bytes land below 0x5F once 0x20 is taken off; the others wrap above.
        vector16 outside = reinterpret_cast<vector16>(static_cast<vector16>(chunk - 0x20) > 0x5E);
        uint64_t halves[2];
        memcpy(halves, &outside, 16);
        if ((halves[0] | halves[1]) != 0)
            break;
    }
    while (i < length && static_cast<unsigned char>(bytes[i] - 0x20) < 0x5F)
        i++;
    return i;
}
