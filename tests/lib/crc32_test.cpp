// cksum's CRC: the check value, and the three paths against a bit-by-bit model.
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "crc32.h"

namespace {

// The register one bit at a time, straight from the polynomial.
uint32_t model(uint32_t crc, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

using Path = uint32_t (*)(uint32_t, const unsigned char *, size_t);
const Path paths[] = {crcportable, crcclmul, crcvclmul, crcupdate};

TEST(Crc, CheckValue)
{
    auto text = reinterpret_cast<const unsigned char *>("123456789");
    for (Path path : paths)
        EXPECT_EQ(crcfinish(path(0, text, 9), 9), 930766865u);
    EXPECT_EQ(crcfinish(0, 0), 4294967295u);
}

TEST(Crc, PathsAgreeWithModel)
{
    std::mt19937 random(7);
    std::vector<unsigned char> data(70000);
    for (auto &b : data)
        b = static_cast<unsigned char>(random());
    // Every length to 600 crosses the folding paths' thresholds and tails.
    for (size_t length = 0; length <= 600; length++) {
        uint32_t start = static_cast<uint32_t>(random());
        uint32_t expected = model(start, data.data() + 3, length);
        for (Path path : paths)
            EXPECT_EQ(path(start, data.data() + 3, length), expected) << length;
    }
    for (int round = 0; round < 50; round++) {
        size_t length = random() % data.size();
        size_t offset = random() % (data.size() - length + 1);
        uint32_t expected = model(0, data.data() + offset, length);
        for (Path path : paths) {
            // In random pieces, the register carried from piece to piece.
            uint32_t crc = 0;
            size_t at = 0;
            while (at < length) {
                size_t piece = std::min<size_t>(length - at, random() % 5000);
                crc = path(crc, data.data() + offset + at, piece);
                at += piece;
            }
            EXPECT_EQ(crc, expected) << length;
        }
    }
}

} // namespace
