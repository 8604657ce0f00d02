// The cksum CRC three ways: slice-by-8 tables for every processor, and folding
// by carry-less multiplication on 128- or 256-bit registers where they exist.
#include "crc32.h"

#include <array>
#include <cstring>

#include "cpufeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KOREL_X86 1
#endif

namespace {

constexpr uint32_t polynomial = 0x04c11db7u;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table k holds each byte's effect when k zero bytes follow it.
constexpr Tables maketables()
{
    Tables t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t r = i << 24;
        for (int bit = 0; bit < 8; bit++)
            r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
        t[0][i] = r;
    }
    for (int k = 1; k < 8; k++)
        for (int i = 0; i < 256; i++)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr Tables tables = maketables();

inline uint32_t load32be(const unsigned char *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// x to the n modulo the polynomial, bit i standing for x to the i.
constexpr uint64_t xpower(int n)
{
    uint32_t r = 1;
    for (int i = 0; i < n; i++)
        r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
    return r;
}

#ifdef KOREL_X86
// A register of 128 message bits holds the polynomial with the first byte's top bit
// as its highest power (bytes reversed on loading). Folding it over d more bits
// multiplies its halves by x^(d+64) and x^d modulo the polynomial, which keeps it
// congruent to the message; at the end its 16 bytes go through the tables.

__attribute__((target("pclmul,sse4.1,ssse3"))) inline __m128i fold128(__m128i x, __m128i k, __m128i data)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                         data);
}

__attribute__((target("pclmul,sse4.1,ssse3"))) uint32_t foldrest(__m128i *lanes, const unsigned char *p,
                                                                 size_t n)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(xpower(192)), static_cast<long long>(xpower(128)));
    __m128i x = lanes[0];
    for (int i = 1; i < 8; i++)
        x = fold128(x, k128, lanes[i]);
    for (; n >= 16; n -= 16, p += 16)
        x = fold128(x, k128, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), reverse));
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes), _mm_shuffle_epi8(x, reverse));
    return crcportable(crcportable(0, bytes, 16), p, n);
}

__attribute__((target("pclmul,sse4.1,ssse3"))) uint32_t clmulbody(uint32_t crc, const unsigned char *p,
                                                                  size_t n)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k1024 = _mm_set_epi64x(static_cast<long long>(xpower(1088)), static_cast<long long>(xpower(1024)));
    __m128i lanes[8];
    for (int i = 0; i < 8; i++)
        lanes[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i)), reverse);
    // The register so far counts as the message's first 32 bits.
    lanes[0] = _mm_xor_si128(lanes[0], _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    for (p += 128, n -= 128; n >= 128; p += 128, n -= 128) {
        for (int i = 0; i < 8; i++)
            lanes[i] = fold128(lanes[i], k1024,
                               _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i)), reverse));
    }
    return foldrest(lanes, p, n);
}

__attribute__((target("vpclmulqdq,pclmul,avx2,sse4.1,ssse3"))) inline __m256i fold256(__m256i x, __m256i k,
                                                                                       __m256i data)
{
    return _mm256_xor_si256(
        _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), data);
}

__attribute__((target("vpclmulqdq,pclmul,avx2,sse4.1,ssse3"))) uint32_t vclmulbody(uint32_t crc,
                                                                                   const unsigned char *p,
                                                                                   size_t n)
{
    const __m256i reverse = _mm256_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4,
                                            5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i k1024 = _mm256_set_epi64x(static_cast<long long>(xpower(1088)), static_cast<long long>(xpower(1024)),
                                            static_cast<long long>(xpower(1088)), static_cast<long long>(xpower(1024)));
    __m256i lanes[4];
    for (int i = 0; i < 4; i++)
        lanes[i] = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * i)), reverse);
    lanes[0] = _mm256_xor_si256(lanes[0], _mm256_set_epi32(0, 0, 0, 0, static_cast<int>(crc), 0, 0, 0));
    for (p += 128, n -= 128; n >= 128; p += 128, n -= 128) {
        for (int i = 0; i < 4; i++)
            lanes[i] = fold256(lanes[i], k1024,
                               _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * i)),
                                                   reverse));
    }
    __m128i narrow[8];
    for (int i = 0; i < 4; i++) {
        narrow[2 * i] = _mm256_castsi256_si128(lanes[i]);
        narrow[2 * i + 1] = _mm256_extracti128_si256(lanes[i], 1);
    }
    return foldrest(narrow, p, n);
}
#endif

// Below this the tables are as quick as setting up the registers.
constexpr size_t foldminimum = 256;

using Update = uint32_t (*)(uint32_t, const unsigned char *, size_t);

Update fastest()
{
    const CpuFeatures &cpu = cpufeatures();
    if (cpu.vpclmul && cpu.sse41 && cpu.ssse3)
        return crcvclmul;
    if (cpu.pclmul && cpu.sse41 && cpu.ssse3)
        return crcclmul;
    return crcportable;
}

// Chosen at the first use, so that no other utility pays for the probe at start-up.
Update chosen()
{
    static const Update update = fastest();
    return update;
}

} // namespace

uint32_t crcportable(uint32_t crc, const unsigned char *p, size_t n)
{
    for (; n >= 8; n -= 8, p += 8) {
        uint32_t hi = crc ^ load32be(p), lo = load32be(p + 4);
        crc = tables[7][hi >> 24] ^ tables[6][(hi >> 16) & 255] ^ tables[5][(hi >> 8) & 255] ^
              tables[4][hi & 255] ^ tables[3][lo >> 24] ^ tables[2][(lo >> 16) & 255] ^
              tables[1][(lo >> 8) & 255] ^ tables[0][lo & 255];
    }
    for (; n > 0; n--, p++)
        crc = (crc << 8) ^ tables[0][(crc >> 24) ^ *p];
    return crc;
}

uint32_t crcclmul(uint32_t crc, const unsigned char *bytes, size_t count)
{
#ifdef KOREL_X86
    const CpuFeatures &cpu = cpufeatures();
    if (count >= foldminimum && cpu.pclmul && cpu.sse41 && cpu.ssse3)
        return clmulbody(crc, bytes, count);
#endif
    return crcportable(crc, bytes, count);
}

uint32_t crcvclmul(uint32_t crc, const unsigned char *bytes, size_t count)
{
#ifdef KOREL_X86
    const CpuFeatures &cpu = cpufeatures();
    if (count >= foldminimum && cpu.vpclmul && cpu.sse41 && cpu.ssse3)
        return vclmulbody(crc, bytes, count);
#endif
    return crcclmul(crc, bytes, count);
}

uint32_t crcupdate(uint32_t crc, const unsigned char *bytes, size_t count)
{
    return chosen()(crc, bytes, count);
}

uint32_t crcfinish(uint32_t crc, uint64_t length)
{
    for (; length != 0; length >>= 8) {
        unsigned char b = static_cast<unsigned char>(length);
        crc = (crc << 8) ^ tables[0][(crc >> 24) ^ b];
    }
    return ~crc;
}
