// The UTF-8 codec and the rune streams.
#include "utf8.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Converts between UTF-8 bytes and code points, in memory and on streams. Decoding goes through
// charntorune, whose 0 means that more bytes are needed: the bounded loops stop there, while
// fgetrune reads another byte. Encoding takes its length from runeutf8len. Both directions refuse
// values outside 0 to 0x10FFFF, surrogates, 0xFDD0 to 0xFDEF and the last two values of each
// plane, such as 0x1FFFE.
bool runevalid(CodePoint cp)
{
    if (cp < 0 || cp > 0x10FFFF)
        return false;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false;
    if (cp >= 0xFDD0 && cp <= 0xFDEF)
        return false;
    return (cp & 0xFFFE) != 0xFFFE;
}

} // namespace

// A return of 0 leaves out unwritten, so callers test the length before the character.
size_t charntorune(CodePoint *out, const char *bytes, size_t n)
{
    if (n == 0)
        return 0;
    unsigned char lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        *out = lead;
        return 1;
    }
    size_t length;
    CodePoint value;
    // Continuation bytes (0x80 to 0xBF) cannot lead, nor can 0xFE and 0xFF; each is one bad
    // character.
    if (lead < 0xC0 || lead > 0xFD) {
        *out = RUNEERROR;
        return 1;
    } else if (lead < 0xE0) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead < 0xF0) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead < 0xF8) {
        length = 4;
        value = lead & 0x07;
    } else if (lead < 0xFC) {
        length = 5;
        value = lead & 0x03;
    } else {
        length = 6;
        value = lead & 0x01;
    }
    size_t available = length < n ? length : n;
    // Each byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9. The bytes
    // present are checked before the length, so a broken sequence is reported even when it is also
    // short.
    for (size_t i = 1; i < available; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) != 0x80) {
            *out = RUNEERROR;
            // The offending byte is not consumed: E2 41 uses one byte, and the 41 decodes next as
            // a letter.
            return i;
        }
        // Unsigned so that the old 6-byte forms (31 bits) cannot overflow.
        value = static_cast<CodePoint>((static_cast<uint32_t>(value) << 6) | (c & 0x3F));
    }
    if (available < length)
        return 0;
    // Comparing lengths rejects overlong forms: C0 80 gives 0, which needs one byte, not two.
    // Sequences of 5 and 6 bytes fail as well, since runeutf8len never exceeds 4. The whole
    // sequence is consumed.
    if (!runevalid(value) || runeutf8len(value) != length)
        value = RUNEERROR;
    *out = value;
    return length;
}

size_t utf8torune(CodePoint *out, const char *string)
{
    // A NUL is never a continuation byte, so the decoder stops before passing it.
    return charntorune(out, string, UTF8MAXBYTES);
}

size_t runeutf8len(CodePoint cp)
{
    if (!runevalid(cp))
        return 0;
    if (cp < 0x80)
        return 1;
    if (cp < 0x800)
        return 2;
    if (cp <= 0xFFFF)
        return 3;
    return 4;
}

size_t runetoutf8(char *buffer, CodePoint cp)
{
    // An invalid code point has length 0, so the switch writes nothing.
    size_t length = runeutf8len(cp);
    unsigned char *b = reinterpret_cast<unsigned char *>(buffer);
    uint32_t u = static_cast<uint32_t>(cp);
    switch (length) {
    case 1:
        b[0] = static_cast<unsigned char>(u);
        break;
    case 2:
        b[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
        b[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        break;
    case 3:
        // RUNEERROR, 0xFFFD, comes out as EF BF BD.
        b[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
        b[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        break;
    case 4:
        b[0] = static_cast<unsigned char>(0xF0 | (u >> 18));
        b[1] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        b[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        break;
    default:
        break;
    }
    return length;
}

int utf8complete(const char *bytes, size_t n)
{
    CodePoint ignored;
    // A malformed sequence counts as complete, because more bytes would not mend it.
    return charntorune(&ignored, bytes, n) > 0 ? 1 : 0;
}

size_t utf8count(const char *string)
{
    size_t count = 0;
    CodePoint cp;
    while (*string != '\0') {
        // Moves at least one byte, as the six-byte limit never cuts a sequence short.
        string += utf8torune(&cp, string);
        count++;
    }
    return count;
}

size_t utf8ncount(const char *bytes, size_t n)
{
    size_t count = 0;
    CodePoint cp;
    for (;;) {
        size_t used = charntorune(&cp, bytes, n);
        // Only a real NUL byte gives 0 here, since the overlong C0 80 decodes to RUNEERROR.
        if (used == 0 || cp == 0)
            return count;
        bytes += used;
        n -= used;
        count++;
    }
}

size_t utf8memcount(const char *bytes, size_t n)
{
    size_t count = 0;
    CodePoint cp;
    for (;;) {
        size_t used = charntorune(&cp, bytes, n);
        if (used == 0)
            return count;
        bytes += used;
        n -= used;
        count++;
    }
}

size_t utf8decodestr(const char *string, CodePoint *out)
{
    size_t count = 0;
    for (;;) {
        CodePoint cp;
        string += utf8torune(&cp, string);
        // Stored before the test, so the ending 0 reaches out but is left out of the count.
        out[count] = cp;
        if (cp == 0)
            return count;
        count++;
    }
}

size_t utf8decodemem(const char *bytes, size_t n, CodePoint *out)
{
    size_t count = 0;
    for (;;) {
        CodePoint cp;
        size_t used = charntorune(&cp, bytes, n);
        if (used == 0)
            return count;
        // Each character uses at least one byte, so n slots are enough. NULs are stored like any
        // other character.
        out[count++] = cp;
        bytes += used;
        n -= used;
    }
}

// Grows the sequence a byte at a time and decodes it afresh after each, until the decoder has a
// character. At the end of the stream with nothing read, out keeps its old value.
int fgetrune(CodePoint *out, FILE *stream)
{
    char bytes[UTF8MAXBYTES];
    size_t count = 0;
    while (count < UTF8MAXBYTES) {
        // Takes no lock, so no other thread may use the stream meanwhile.
        int c = getc_unlocked(stream);
        if (c == EOF) {
            // A sequence cut off by the end of the stream is one bad character.
            if (count > 0)
                *out = RUNEERROR;
            break;
        }
        bytes[count++] = static_cast<char>(c);
        size_t used = charntorune(out, bytes, count);
        if (used == 0)
            continue;
        // Shorter prefixes all returned 0, so only the last byte can have broken the sequence.
        // Pushing back one byte is therefore enough, and is what the C library guarantees.
        if (used < count) {
            // The byte that broke the sequence starts the next character.
            ungetc(c, stream);
            count = used;
        }
        break;
    }
    // The error flag is sticky: until it is cleared, an earlier failure gives -1 even when a
    // character was read.
    if (ferror(stream))
        return -1;
    return static_cast<int>(count);
}

int mustfgetrune(CodePoint *out, FILE *stream, const char *name)
{
    int result = fgetrune(out, stream);
    if (result == -1) {
        fprintf(stderr, "fgetrune %s: %s\n", name, strerror(errno));
        exit(1);
    }
    return result;
}

int fputrune(CodePoint cp, FILE *stream)
{
    char buffer[4];
    size_t length = runetoutf8(buffer, cp);
    if (length == 0)
        return 0;
    // Success means that the stream took the bytes; with buffering, a write error may surface only
    // at a later flush.
    if (fwrite(buffer, 1, length, stream) != length)
        return -1;
    return static_cast<int>(length);
}

int mustfputrune(CodePoint cp, FILE *stream, const char *name)
{
    int result = fputrune(cp, stream);
    // A 0 for an invalid code point goes back to the caller and does not end the program.
    if (result == -1) {
        fprintf(stderr, "fputrune %s: %s\n", name, strerror(errno));
        exit(1);
    }
    return result;
}
