// The ustar archive format: the header layout, its numbers, checksum and names.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t TARBLOCK = 512;

// One field of the header: where it starts and how long it is.
struct TarField {
    size_t offset;
    size_t length;
};

constexpr TarField TAR_NAME{0, 100};
constexpr TarField TAR_MODE{100, 8};
constexpr TarField TAR_UID{108, 8};
constexpr TarField TAR_GID{116, 8};
constexpr TarField TAR_SIZE{124, 12};
constexpr TarField TAR_MTIME{136, 12};
constexpr TarField TAR_CHKSUM{148, 8};
constexpr TarField TAR_TYPEFLAG{156, 1};
constexpr TarField TAR_LINKNAME{157, 100};
constexpr TarField TAR_MAGIC{257, 6};
constexpr TarField TAR_VERSION{263, 2};
constexpr TarField TAR_UNAME{265, 32};
constexpr TarField TAR_GNAME{297, 32};
constexpr TarField TAR_DEVMAJOR{329, 8};
constexpr TarField TAR_DEVMINOR{337, 8};
constexpr TarField TAR_PREFIX{345, 155};

// The longest member name a header holds: prefix, "/", name.
constexpr size_t TARNAMEMAX = 155 + 1 + 100;

// Writes value as zero-padded octal digits filling all but the field's last byte,
// then a NUL; false (field untouched) when it needs more digits than that.
bool putoctal(char *block, TarField field, uint64_t value);
// The sum of bytes 0 to 499 as unsigned bytes, the chksum field counted as blanks.
unsigned headersum(const char *block);
// Fills the chksum field from the block's sum.
void setchecksum(char *block);
// Null when the header passes its checks, else the reason it fails them.
const char *checkheader(const char *block);
// In the eight numeric fields every blank becomes a NUL, so each number ends at its first blank.
void blankstonul(char *block);
// A field copied into text (at least length + 1 bytes), ending at its first NUL.
void fieldtext(const char *block, TarField field, char *text);
// A numeric field read as the C library's base-8 strtol reads its text: false
// when the value is negative or anything but its ending NUL follows the digits.
bool readoctal(const char *block, TarField field, uint64_t *value);
// The member's full name (prefix, "/", name when there is a prefix) into name
// (TARNAMEMAX + 1 bytes); its length.
size_t membername(const char *block, char *name);
