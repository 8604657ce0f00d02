// The ustar header reader over arbitrary blocks: the checks never change the
// block, names and numbers stay inside their fields, and a header the writer's
// checksum fills passes the checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ustar.h"

namespace {

void require(bool condition)
{
    if (!condition)
        abort();
}

constexpr TarField numeric[] = {TAR_MODE, TAR_UID, TAR_GID, TAR_SIZE, TAR_MTIME, TAR_CHKSUM,
                                TAR_DEVMAJOR, TAR_DEVMINOR};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char block[TARBLOCK] = {};
    memcpy(block, data, size < TARBLOCK ? size : TARBLOCK);
    char before[TARBLOCK];
    memcpy(before, block, TARBLOCK);

    const char *reason = checkheader(block);
    require(memcmp(before, block, TARBLOCK) == 0);

    blankstonul(block);
    for (size_t i = 0; i < TARBLOCK; i++) {
        bool innumber = false;
        for (const TarField &f : numeric)
            innumber = innumber || (i >= f.offset && i < f.offset + f.length);
        require(innumber ? block[i] != ' ' && (block[i] == before[i] || before[i] == ' ')
                         : block[i] == before[i]);
    }
    for (const TarField &f : numeric) {
        uint64_t value;
        if (readoctal(block, f, &value)) {
            // A value read back is one the field's digits can hold.
            require(f.length - 1 >= 22 || (value >> (3 * f.length)) == 0);
        }
    }
    char name[TARNAMEMAX + 1];
    size_t n = membername(block, name);
    require(n <= TARNAMEMAX && strlen(name) == n);

    // Whatever the rest holds, a header with a name, the magic and the writer's
    // checksum passes.
    memcpy(block, before, TARBLOCK);
    if (block[0] == '\0')
        block[0] = 'n';
    memcpy(block + TAR_MAGIC.offset, "ustar", 6);
    setchecksum(block);
    require(checkheader(block) == nullptr);
    (void)reason;

    // Numbers written are read back.
    uint64_t value = 0;
    for (size_t i = 0; i < 8 && i < size; i++)
        value = value << 8 | data[i];
    char header[TARBLOCK] = {};
    for (const TarField &f : numeric) {
        if (putoctal(header, f, value)) {
            uint64_t back;
            require(readoctal(header, f, &back) && back == value);
        } else {
            require(f.length - 1 < 22 && (value >> (3 * (f.length - 1))) != 0);
        }
    }
    return 0;
}
