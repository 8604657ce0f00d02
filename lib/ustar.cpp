// The ustar header: numbers, checksum, checks and names.
#include "ustar.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Reads and writes the fields of a ustar header in place, in a raw block addressed by offset and
// length. Numbers are octal text: putoctal writes them and parseoctal reads them for both the
// checksum test and readoctal. Text fields may fill their whole length without a NUL, so reads are
// bounded by the field.
constexpr TarField numericfields[] = {TAR_MODE,  TAR_UID,      TAR_GID,     TAR_SIZE,
                                      TAR_MTIME, TAR_CHKSUM,   TAR_DEVMAJOR, TAR_DEVMINOR};

// Reads the octal number of a terminated field text as strtol does.
bool parseoctal(const char *text, uint64_t *value)
{
    char *end;
    errno = 0;
    long long v = strtoll(text, &end, 8);
    // Empty text passes as 0, because strtoll then leaves end on the NUL.
    if (errno != 0 || v < 0 || *end != '\0')
        return false;
    *value = static_cast<uint64_t>(v);
    return true;
}

} // namespace

bool putoctal(char *block, TarField field, uint64_t value)
{
    size_t digits = field.length - 1;
    // An 8-byte field has 7 digits, so 2097151 is the largest value that fits. From 22 digits on
    // any value fits, and the shift would exceed 64 bits.
    if (digits < 22 && (value >> (3 * digits)) != 0)
        return false;
    char *p = block + field.offset;
    // Lowest digit goes in last place: 420 in 7 digits becomes 0000644.
    for (size_t i = digits; i-- > 0;) {
        p[i] = static_cast<char>('0' + (value & 7));
        value >>= 3;
    }
    p[digits] = '\0';
    return true;
}

unsigned headersum(const char *block)
{
    const unsigned char *b = reinterpret_cast<const unsigned char *>(block);
    unsigned sum = 0;
    for (size_t i = 0; i < 500; i++)
        sum += b[i];
    // Trades each stored checksum byte for a blank, so the result does not depend on what the
    // field holds. Unsigned wraparound in a single step cancels out in the total.
    for (size_t i = 0; i < TAR_CHKSUM.length; i++)
        sum += ' ' - b[TAR_CHKSUM.offset + i];
    return sum;
}

void setchecksum(char *block)
{
    // Call this after the other fields are filled, since they enter the sum. At most 500 * 255 =
    // 127500, it fits the 7 digits.
    putoctal(block, TAR_CHKSUM, headersum(block));
}

void fieldtext(const char *block, TarField field, char *text)
{
    const char *p = block + field.offset;
    size_t n = strnlen(p, field.length);
    memcpy(text, p, n);
    text[n] = '\0';
}

const char *checkheader(const char *block)
{
    if (block[TAR_NAME.offset] == '\0' && block[TAR_PREFIX.offset] == '\0')
        return "empty filename";
    const char *magic = block + TAR_MAGIC.offset;
    // An empty magic is accepted, and bytes after the five letters are not compared.
    if (magic[0] != '\0' && memcmp(magic, "ustar", 5) != 0)
        return "not ustar format";
    char text[TAR_CHKSUM.length + 1];
    fieldtext(block, TAR_CHKSUM, text);
    // Ends the number at its first blank. A leading blank leaves 0, which cannot match: the eight
    // blanks alone sum to 256.
    for (char *p = text; *p != '\0'; p++) {
        if (*p == ' ') {
            *p = '\0';
            break;
        }
    }
    uint64_t stored;
    if (!parseoctal(text, &stored))
        return "invalid checksum";
    if (stored != headersum(block))
        return "incorrect checksum";
    return nullptr;
}

// Changes bytes that the checksum covers (a blank counts 32, a NUL 0), so checkheader has to run
// before this.
void blankstonul(char *block)
{
    for (const TarField &f : numericfields) {
        for (size_t i = 0; i < f.length; i++) {
            if (block[f.offset + i] == ' ')
                block[f.offset + i] = '\0';
        }
    }
}

bool readoctal(const char *block, TarField field, uint64_t *value)
{
    char text[TAR_SIZE.length + 1];
    // The buffer is sized for the 12-byte fields, so longer ones are refused before the copy.
    if (field.length > TAR_SIZE.length)
        return false;
    fieldtext(block, field, text);
    return parseoctal(text, value);
}

size_t membername(const char *block, char *name)
{
    size_t n = 0;
    const char *prefix = block + TAR_PREFIX.offset;
    if (prefix[0] != '\0') {
        n = strnlen(prefix, TAR_PREFIX.length);
        memcpy(name, prefix, n);
        name[n++] = '/';
    }
    size_t rest = strnlen(block + TAR_NAME.offset, TAR_NAME.length);
    memcpy(name + n, block + TAR_NAME.offset, rest);
    n += rest;
    name[n] = '\0';
    return n;
}
