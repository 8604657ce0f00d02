// The accelerated digests and CRC against the portable ones: the input whole on
// one side, cut at split points taken from its first bytes on the other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crc32.h"
#include "hashes.h"

namespace {

// Hashes one body twice per algorithm, whole on the portable path and in pieces on the fastest,
// and aborts on any difference. The first byte sets how many of the following bytes steer the
// cuts; the rest is the body. The same cuts then drive three CRC functions, checked against one
// portable call.
const DigestOps *const algorithms[] = {&md5algo, &sha1algo, &sha224algo, &sha256algo,
                                       &sha384algo, &sha512algo, &sha512t224algo, &sha512t256algo};

// Piece lengths from the head bytes, cycling, up to the end of the data.
std::vector<size_t> pieces(const uint8_t *head, size_t headsize, size_t total)
{
    std::vector<size_t> out;
    size_t at = 0, i = 0;
    while (at < total) {
        size_t piece = headsize == 0 ? total : head[i++ % headsize] * 7u + head[(i + 1) % headsize] % 5u;
        piece = std::min(piece, total - at);
        out.push_back(piece);
        at += piece;
        // Zero pieces stay in the list as empty updates; once i passes the limit, all that is left
        // goes out as one piece, so a head of zeros still ends.
        if (piece == 0 && ++i > 4 * headsize + 8) {
            out.push_back(total - at);
            at = total;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t headsize = std::min<size_t>(data[0] % 16, size - 1);
    const uint8_t *head = data + 1;
    const uint8_t *body = data + 1 + headsize;
    size_t bodysize = size - 1 - headsize;
    std::vector<size_t> cuts = pieces(head, headsize, bodysize);

    for (const DigestOps *ops : algorithms) {
        // Zeroed so that all 64 bytes can be compared, whatever the digest's length.
        unsigned char portable[64] = {}, fastest[64] = {};
        hashpath(HASH_PORTABLE);
        ops->init(ops->state);
        ops->update(ops->state, body, bodysize);
        ops->finish(ops->state, portable);
        hashpath(HASH_FASTEST);
        // Both runs share ops->state, so the first digest must be finished before this restarts
        // it.
        ops->init(ops->state);
        size_t at = 0;
        for (size_t piece : cuts) {
            ops->update(ops->state, body + at, piece);
            at += piece;
        }
        ops->finish(ops->state, fastest);
        if (memcmp(portable, fastest, 64) != 0)
            abort();
    }

    uint32_t expected = crcportable(0, body, bodysize);
    for (auto path : {crcclmul, crcvclmul, crcupdate}) {
        uint32_t crc = 0;
        size_t at = 0;
        for (size_t piece : cuts) {
            // Each result seeds the next call; an empty body leaves 0.
            crc = path(crc, body + at, piece);
            at += piece;
        }
        if (crc != expected)
            abort();
    }
    return 0;
}
