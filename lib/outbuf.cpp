// The output block: one fwrite per block, nothing after a failure.
#include "outbuf.h"

#include <cstdlib>
#include <cstring>

#include "messages.h"

OutputBuffer::OutputBuffer(FILE *out)
    : stream(out), buffer(static_cast<char *>(needmalloc(size + slack)))
{
}

// Does not write: bytes still gathered are lost unless flush ran before.
OutputBuffer::~OutputBuffer()
{
    free(buffer);
}

void OutputBuffer::flush()
{
    if (length > 0 && !failed && fwrite(buffer, 1, length, stream) != length)
        failed = true;
    if (!failed && fflush(stream) != 0)
        failed = true;
    // Emptied even after a failure, so later bytes are dropped at each flush rather than
    // overrunning the block.
    length = 0;
}

void OutputBuffer::append(const char *bytes, size_t count)
{
    if (length + count > size) {
        flush();
        // A piece larger than the block goes straight to the stream, after the earlier bytes.
        if (count > size) {
            if (!failed && fwrite(bytes, 1, count, stream) != count)
                failed = true;
            return;
        }
    }
    memcpy(buffer + length, bytes, count);
    length += count;
}
