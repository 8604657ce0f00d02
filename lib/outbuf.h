// A large output block for one stream, for utilities that format by hand.
#pragma once

#include <cstddef>
#include <cstdio>

// Bytes gathered in one block and written whole. After a failed write it takes
// nothing more; the stream keeps its error for the closing check.
struct OutputBuffer {
    static constexpr size_t size = 128 * 1024;
    // Room past `size` that a caller may write into after reserve(), so that short
    // fields can be copied with fixed-size moves.
    static constexpr size_t slack = 256;

    FILE *stream;
    char *buffer;
    size_t length = 0;
    bool failed = false;

    explicit OutputBuffer(FILE *out);
    ~OutputBuffer();
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    // Writes what is gathered and flushes the stream.
    void flush();
    void append(const char *bytes, size_t count);
    // The place for `count` more bytes (at most `size`), flushing first when the
    // block is full; the caller adds what it wrote to `length`.
    char *reserve(size_t count)
    {
        if (length + count > size)
            flush();
        return buffer + length;
    }
};
