// Lines in memory, sizes, searching, bounded strings, tokens, words and copying.
#include "lines.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"

// Holds lines in memory, orders and searches text, builds and splits bounded strings, and moves
// bytes between descriptors. The functions are mostly independent; needstrlcpy and needstrlcat
// build on strlcpy and strlcat, and copyfd sends each piece it reads through writefull. The size
// text, the first-word flag and the copy buffer are static and shared by the whole process, so
// they outlive a call. Exhausted memory, or a string too long for a need function, ends the run,
// while descriptor errors go back to the caller.
void readlines(FILE *stream, LineList *list)
{
    // getline reuses and grows this one buffer, so each line is copied out of it and it is freed
    // once at the end.
    char *buffer = nullptr;
    size_t buffersize = 0;
    size_t before = list->count;
    ssize_t length;
    while ((length = getline(&buffer, &buffersize, stream)) > 0) {
        if (list->count == list->capacity) {
            // Geometric growth keeps millions of lines linear; 512 is the smallest step.
            size_t capacity = list->capacity < 512 ? list->capacity + 512 : list->capacity * 2;
            list->items = static_cast<TextLine *>(
                needreallocarray(list->items, capacity, sizeof(TextLine)));
            list->capacity = capacity;
        }
        // The extra byte is for the NUL that getline stores after the line. The length comes from
        // getline, so NUL bytes inside a line survive.
        char *data = static_cast<char *>(needmalloc(static_cast<size_t>(length) + 1));
        memcpy(data, buffer, static_cast<size_t>(length) + 1);
        list->items[list->count].data = data;
        list->items[list->count].length = static_cast<size_t>(length);
        list->count++;
    }
    free(buffer);
    // Without new lines the last entry belongs to an earlier stream, or there is none, and must
    // stay untouched.
    if (list->count > before) {
        TextLine &last = list->items[list->count - 1];
        if (last.data[last.length - 1] != '\n') {
            last.data = static_cast<char *>(needrealloc(last.data, last.length + 2));
            last.data[last.length++] = '\n';
            last.data[last.length] = '\0';
        }
    }
}

// The newline takes part in the comparison: "a\tb\n" sorts before "a\n", because the tab (9) is
// less than the newline (10).
int textlinecmp(const TextLine *a, const TextLine *b)
{
    size_t shorter = a->length < b->length ? a->length : b->length;
    int result = memcmp(a->data, b->data, shorter);
    if (result != 0)
        return result;
    if (a->length == b->length)
        return 0;
    return a->length < b->length ? -1 : 1;
}

namespace {
// Room for the 20 digits of a negative size shown unsigned, which 16 bytes would cut.
char sizebuffer[24];
// One flag for all streams: the first word on a second stream also gets a blank before it.
bool firstword = true;
} // namespace

// Each division by 1024 moves one unit letter on: 1536 becomes 1.5 after one step, "1.5K". A
// negative size skips the loop and is printed as an unsigned integer. The largest int64_t stops at
// index 6, 'E', so the index stays inside the letters.
const char *fmtsize(int64_t size)
{
    double value = static_cast<double>(size);
    int unit = 0;
    while (value >= 1024 && unit < 7) {
        value /= 1024;
        unit++;
    }
    if (unit == 0)
        snprintf(sizebuffer, sizeof sizebuffer, "%ju", static_cast<uintmax_t>(size));
    else
        snprintf(sizebuffer, sizeof sizebuffer, "%.1f%c", value, "BKMGTPE"[unit]);
    return sizebuffer;
}

const char *memfind(const char *buffer, size_t length, const char *sought, size_t count)
{
    if (count == 0)
        return buffer;
    if (length < count)
        return nullptr;
    if (count == 1)
        return static_cast<const char *>(memchr(buffer, sought[0], length));
    // memchr finds each candidate first byte far faster than a byte loop.
    const char *last = buffer + (length - count);
    // last is the final place where all sought bytes still fit: offset 7 for 3 bytes in 10.
    // Searching no further keeps memcmp inside the buffer.
    for (const char *p = buffer; p <= last;) {
        p = static_cast<const char *>(memchr(p, sought[0], static_cast<size_t>(last - p) + 1));
        if (p == nullptr)
            return nullptr;
        if (memcmp(p + 1, sought + 1, count - 1) == 0)
            return p;
        p++;
    }
    return nullptr;
}

// An empty sought matches at the first character, but an empty text gives null whatever is sought,
// as the loop never runs.
const char *strfindcase(const char *text, const char *sought)
{
    size_t length = strlen(sought);
    for (const char *p = text; *p != '\0'; p++)
        if (strncasecmp(p, sought, length) == 0)
            return p;
    return nullptr;
}

// A result of size or more means the copy was cut: "hello" into 4 bytes stores "hel" and returns
// 5. With size 0 nothing is written, not even the NUL.
extern "C" size_t strlcpy(char *destination, const char *source, size_t size) noexcept
{
    size_t length = strlen(source);
    if (size != 0) {
        size_t n = length < size - 1 ? length : size - 1;
        memcpy(destination, source, n);
        destination[n] = '\0';
    }
    return length;
}

extern "C" size_t strlcat(char *destination, const char *source, size_t size) noexcept
{
    size_t sourcelength = strlen(source);
    // A destination with no NUL within size is left unchanged, and the result is then at least
    // size, which reads as not fitting.
    const char *nul = static_cast<const char *>(memchr(destination, '\0', size));
    if (nul == nullptr)
        return size + sourcelength;
    size_t length = static_cast<size_t>(nul - destination);
    // One byte is kept for the NUL: with size 8, "abc" leaves room for 4, so "defgh" adds "defg"
    // and the result is 8.
    size_t room = size - length - 1;
    size_t n = sourcelength < room ? sourcelength : room;
    memcpy(destination + length, source, n);
    destination[length + n] = '\0';
    return length + sourcelength;
}

size_t needstrlcpy(char *destination, const char *source, size_t size)
{
    size_t result = strlcpy(destination, source, size);
    if (result >= size)
        fatalmsg("strlcpy: input string too long\n");
    return result;
}

size_t needstrlcat(char *destination, const char *source, size_t size)
{
    size_t result = strlcat(destination, source, size);
    if (result >= size)
        fatalmsg("strlcat: input string too long\n");
    return result;
}

// Cuts the caller's string in place, so it must be writable and outlive the tokens. Every
// delimiter ends a token: "a,,b" gives "a", "" and "b".
char *nexttoken(char **cursor, const char *delimiters)
{
    char *token = *cursor;
    if (token == nullptr)
        return nullptr;
    char *end = token + strcspn(token, delimiters);
    if (*end == '\0') {
        *cursor = nullptr;
    } else {
        *end = '\0';
        *cursor = end + 1;
    }
    return token;
}

void wordout(FILE *stream, const char *word)
{
    if (!firstword)
        putc(' ', stream);
    fputs(word, stream);
    firstword = false;
}

namespace {
// Large pieces keep the system-call count low (measured fastest for files at 1 MiB);
// the size is not observable.
constexpr size_t copypiece = 1024 * 1024;
} // namespace

int copyfd(int in, const char *inname, int out, const char *outname)
{
    // Page-aligned: the kernel copies into an aligned buffer several times faster.
    static char *buffer = static_cast<char *>(aligned_alloc(4096, copypiece));
    if (buffer == nullptr)
        fatalmsg("malloc: out of memory\n");
    // Into a pipe, pieces of its capacity keep writer and reader in step; larger
    // ones make each write wait for several rounds of the reader.
    size_t piece = copypiece;
    struct stat st;
    if (fstat(out, &st) == 0 && S_ISFIFO(st.st_mode)) {
        int capacity = fcntl(out, F_GETPIPE_SZ);
        // A failed query gives -1, which fails this test and keeps the full piece; a capacity of
        // 65536 lowers the piece to that.
        if (capacity >= 4096 && static_cast<size_t>(capacity) < piece)
            piece = static_cast<size_t>(capacity);
    }
    for (;;) {
        ssize_t got = read(in, buffer, piece);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            warnmsg("read %s:", inname);
            return -1;
        }
        // A write that accepts nothing would leave the data unwritten: a failure.
        ssize_t put = writefull(out, buffer, static_cast<size_t>(got));
        if (put <= 0) {
            // The message format ends in a colon, which makes warnmsg add the text for errno, and
            // a write returning 0 has set none.
            if (put == 0)
                errno = EIO;
            warnmsg("write %s:", outname);
            return -2;
        }
    }
}

int abovestdfd(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    // Takes the lowest free number from 3 up. The moved descriptor is close-on-exec; one returned
    // unchanged keeps its flags.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // close may change errno, and the caller needs the reason fcntl failed.
    int saved = errno;
    close(fd);
    errno = saved;
    return moved;
}

ssize_t writefull(int fd, const void *buffer, size_t length)
{
    const char *p = static_cast<const char *>(buffer);
    size_t done = 0;
    // A short write only advances done and the rest is tried again. A length of 0 returns 0
    // without writing, which copyfd would take for a failure, but it passes only positive lengths.
    while (done < length) {
        ssize_t put = write(fd, p + done, length - done);
        if (put <= 0) {
            if (put < 0 && errno == EINTR)
                continue;
            return put;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

ssize_t readretry(int fd, void *buffer, size_t count)
{
    for (;;) {
        ssize_t n = read(fd, buffer, count);
        // A short count is returned as it is; only an interrupted read repeats.
        if (n >= 0 || errno != EINTR)
            return n;
    }
}
