// MD5 (RFC 1321) and SHA-1, SHA-224/256, SHA-384/512 and SHA-512/t (FIPS 180-4):
// one buffering scheme for all, portable compression for every processor and,
// chosen once at run time, compression with the processor's SHA instructions.
#include "hashes.h"

#include <cstring>

#include "cpufeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
// Guards the functions built on processor-specific instructions and their selection in fastest();
// without it the portable routines are the whole choice.
#define KOREL_X86 1
#endif

namespace {

// The standards' constants: MD5's sine table, the cube-root round constants of
// SHA-256 and SHA-512, and each digest's own initial chaining values.
constexpr uint32_t md5sines[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu, 0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};
// Indexed by round number. sha256shani loads four neighbours at a time, so the order and the
// contiguous layout both matter.
constexpr uint32_t sha256roots[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};
// One constant for each of the 80 rounds; the upper halves of the first 64 are the entries of
// sha256roots.
constexpr uint64_t sha512roots[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};
// These are the lower halves of the SHA-384 values below. All eight words take part in the
// compression, although the digest leaves out the last one.
constexpr uint32_t sha224initial[8] = {
    0xc1059ed8u, 0x367cd507u, 0x3070dd17u, 0xf70e5939u, 0xffc00b31u, 0x68581511u, 0x64f98fa7u, 0xbefa4fa4u,
};
// The upper halves of the SHA-512 initial values.
constexpr uint32_t sha256initial[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};
// SHA-384 runs the same rounds as SHA-512; these starting values and the shorter output set it
// apart.
constexpr uint64_t sha384initial[8] = {
    0xcbbb9d5dc1059ed8ull, 0x629a292a367cd507ull, 0x9159015a3070dd17ull, 0x152fecd8f70e5939ull,
    0x67332667ffc00b31ull, 0x8eb44a8768581511ull, 0xdb0c2e0d64f98fa7ull, 0x47b5481dbefa4fa4ull,
};
constexpr uint64_t sha512initial[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};
// Separate starting values keep a SHA-512/224 digest from being a mere prefix of the SHA-512
// digest of the same input.
constexpr uint64_t sha512t224initial[8] = {
    0x8c3d37c819544da2ull, 0x73e1996689dcd4d6ull, 0x1dfab7ae32ff9c82ull, 0x679dd514582f9fcfull,
    0x0f6d2b697bd44da8ull, 0x77e36f7304c48942ull, 0x3f9d85a86a1d36c8ull, 0x1112e6ad91d692a1ull,
};
constexpr uint64_t sha512t256initial[8] = {
    0x22312194fc2bf72cull, 0x9f555fa3c84c64c2ull, 0x2393b86b6f53b151ull, 0x963877195940eabdull,
    0x96283ee2a88effe3ull, 0xbe5e1e2553863992ull, 0x2b0199fc2c85b8aaull, 0x0eb72ddc81c52ca2ull,
};
// Stored little-endian, these words are the bytes 01 23 45 67 89 ab cd ef and then the same bytes
// in reverse order.
constexpr uint32_t md5initial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
constexpr uint32_t sha1initial[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};

// count is the total of bytes taken so far, and count % 64 tells how many bytes at the start of
// block await compression; the rest of block is stale. words holds the chaining values. absorb and
// pad are templates that reach these members by name, so the state types must keep the names
// alike.
struct Md5State {
    uint64_t count;
    uint32_t words[4];
    unsigned char block[64];
};

struct Sha1State {
    uint64_t count;
    uint32_t words[5];
    unsigned char block[64];
};

struct Sha256State {
    uint64_t count;
    uint32_t words[8];
    unsigned char block[64];
};

// Same scheme with 64-bit words and 128-byte blocks, so the pending bytes number count % 128.
struct Sha512State {
    uint64_t count;
    uint64_t words[8];
    unsigned char block[128];
};

// One static state per algorithm: two digests of the same algorithm cannot be in progress at once,
// while different algorithms, even SHA-224 and SHA-256, can be interleaved.
Md5State md5state;
Sha1State sha1state;
Sha256State sha224state, sha256state;
Sha512State sha384state, sha512state, sha512t224state, sha512t256state;

// memcpy permits any alignment of p and breaks no aliasing rule. The bytes are taken in the
// processor's order, so the result is little-endian on a little-endian processor.
inline uint32_t load32le(const unsigned char *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The bytes 12 34 56 78 load as 0x78563412 and swap to 0x12345678.
inline uint32_t load32be(const unsigned char *p)
{
    return __builtin_bswap32(load32le(p));
}

inline uint64_t load64be(const unsigned char *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// n must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t rol32(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t ror32(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Here n must lie between 1 and 63, for the same reason.
inline uint64_t ror64(uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}

// ---------------------------------------------------------------- MD5

// The body is inlined twice: once for every processor, once where BMI2's
// rotations without flags let the rounds overlap better.
__attribute__((always_inline)) inline void md5body(uint32_t *words, const unsigned char *p,
                                                   size_t blocks)
{
    // The chaining values live in locals across all blocks and are written back once at the end;
    // with zero blocks words keeps its values.
    uint32_t a = words[0], b = words[1], c = words[2], d = words[3];
    const uint32_t *t = md5sines;
    for (; blocks > 0; blocks--, p += 64) {
        uint32_t x[16];
        for (int i = 0; i < 16; i++)
            x[i] = load32le(p + 4 * i);
        // The values at the start of the block are added to the result of its 64 steps, so they
        // have to be kept.
        uint32_t aa = a, bb = b, cc = c, dd = d;
        // The word and the constant go into a first, off the chain through b (the
        // newest value); each function takes b last. F(b,c,d) = (b & c) | (~b & d)
        // written with one fewer operation; G's halves share no bit, so they add.
#define MD5F(a, b, c, d, k, s, i) a += x[k] + t[i]; a += d ^ (b & (c ^ d)); a = rol32(a, s) + b;
#define MD5G(a, b, c, d, k, s, i) a += x[k] + t[i]; a += c & ~d; a += b & d; a = rol32(a, s) + b;
#define MD5H(a, b, c, d, k, s, i) a += x[k] + t[i]; a += (c ^ d) ^ b; a = rol32(a, s) + b;
#define MD5I(a, b, c, d, k, s, i) a += x[k] + t[i]; a += c ^ (b | ~d); a = rol32(a, s) + b;
        // Each step changes just its first argument, and the next step names that variable second,
        // so no values are moved. The numbers are the message word, the rotation and the index of
        // the sine constant. The message words run 0, 1, 2 in the first round, then advance by 5
        // from 1, by 3 from 5 and by 7 from 0, each modulo 16. After four steps the letters are
        // back in their places.
        MD5F(a, b, c, d, 0, 7, 0) MD5F(d, a, b, c, 1, 12, 1) MD5F(c, d, a, b, 2, 17, 2) MD5F(b, c, d, a, 3, 22, 3)
        MD5F(a, b, c, d, 4, 7, 4) MD5F(d, a, b, c, 5, 12, 5) MD5F(c, d, a, b, 6, 17, 6) MD5F(b, c, d, a, 7, 22, 7)
        MD5F(a, b, c, d, 8, 7, 8) MD5F(d, a, b, c, 9, 12, 9) MD5F(c, d, a, b, 10, 17, 10) MD5F(b, c, d, a, 11, 22, 11)
        MD5F(a, b, c, d, 12, 7, 12) MD5F(d, a, b, c, 13, 12, 13) MD5F(c, d, a, b, 14, 17, 14) MD5F(b, c, d, a, 15, 22, 15)
        MD5G(a, b, c, d, 1, 5, 16) MD5G(d, a, b, c, 6, 9, 17) MD5G(c, d, a, b, 11, 14, 18) MD5G(b, c, d, a, 0, 20, 19)
        MD5G(a, b, c, d, 5, 5, 20) MD5G(d, a, b, c, 10, 9, 21) MD5G(c, d, a, b, 15, 14, 22) MD5G(b, c, d, a, 4, 20, 23)
        MD5G(a, b, c, d, 9, 5, 24) MD5G(d, a, b, c, 14, 9, 25) MD5G(c, d, a, b, 3, 14, 26) MD5G(b, c, d, a, 8, 20, 27)
        MD5G(a, b, c, d, 13, 5, 28) MD5G(d, a, b, c, 2, 9, 29) MD5G(c, d, a, b, 7, 14, 30) MD5G(b, c, d, a, 12, 20, 31)
        MD5H(a, b, c, d, 5, 4, 32) MD5H(d, a, b, c, 8, 11, 33) MD5H(c, d, a, b, 11, 16, 34) MD5H(b, c, d, a, 14, 23, 35)
        MD5H(a, b, c, d, 1, 4, 36) MD5H(d, a, b, c, 4, 11, 37) MD5H(c, d, a, b, 7, 16, 38) MD5H(b, c, d, a, 10, 23, 39)
        MD5H(a, b, c, d, 13, 4, 40) MD5H(d, a, b, c, 0, 11, 41) MD5H(c, d, a, b, 3, 16, 42) MD5H(b, c, d, a, 6, 23, 43)
        MD5H(a, b, c, d, 9, 4, 44) MD5H(d, a, b, c, 12, 11, 45) MD5H(c, d, a, b, 15, 16, 46) MD5H(b, c, d, a, 2, 23, 47)
        MD5I(a, b, c, d, 0, 6, 48) MD5I(d, a, b, c, 7, 10, 49) MD5I(c, d, a, b, 14, 15, 50) MD5I(b, c, d, a, 5, 21, 51)
        MD5I(a, b, c, d, 12, 6, 52) MD5I(d, a, b, c, 3, 10, 53) MD5I(c, d, a, b, 10, 15, 54) MD5I(b, c, d, a, 1, 21, 55)
        MD5I(a, b, c, d, 8, 6, 56) MD5I(d, a, b, c, 15, 10, 57) MD5I(c, d, a, b, 6, 15, 58) MD5I(b, c, d, a, 13, 21, 59)
        MD5I(a, b, c, d, 4, 6, 60) MD5I(d, a, b, c, 11, 10, 61) MD5I(c, d, a, b, 2, 15, 62) MD5I(b, c, d, a, 9, 21, 63)
#undef MD5F
#undef MD5G
#undef MD5H
#undef MD5I
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
}

void md5portable(uint32_t *words, const unsigned char *p, size_t blocks)
{
    md5body(words, p, blocks);
}

#ifdef KOREL_X86
// The target attribute applies to the inlined body as well, so the compiler may use BMI
// instructions throughout. Calling this on a processor without them would fault, hence the test in
// fastest().
__attribute__((target("bmi,bmi2"))) void md5bmi2(uint32_t *words, const unsigned char *p, size_t blocks)
{
    md5body(words, p, blocks);
}
#endif

// ---------------------------------------------------------------- SHA-1

void sha1portable(uint32_t *words, const unsigned char *p, size_t blocks)
{
    // These carry the chaining values from block to block; a to e are the working copies of one
    // block.
    uint32_t h0 = words[0], h1 = words[1], h2 = words[2], h3 = words[3], h4 = words[4];
    for (; blocks > 0; blocks--, p += 64) {
        // A ring of the last 16 schedule words stands in for the full 80, since no round looks
        // back further than 16.
        uint32_t w[16];
        for (int i = 0; i < 16; i++)
            w[i] = load32be(p + 4 * i);
        uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
        for (int t = 0; t < 80; t++) {
            uint32_t wt;
            if (t < 16) {
                wt = w[t];
            } else {
                // Modulo 16 the offsets 13, 8, 2 and 0 mean the words 3, 8, 14 and 16 rounds back.
                // Round 16 combines slots 13, 8, 2 and 0 and stores into slot 0, whose old word no
                // later round needs.
                wt = rol32(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = wt;
            }
            uint32_t f, k;
            if (t < 20) {
                // Picks the bit of c where b has a 1 and the bit of d where it has a 0, without
                // needing ~b.
                f = d ^ (b & (c ^ d));
                k = 0x5a827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1u;
            } else if (t < 60) {
                // The majority of the three bits: 1 where at least two of b, c and d have a 1.
                f = (b & c) | (d & (b | c));
                k = 0x8f1bbcdcu;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6u;
            }
            // Computed before the shifting below, which overwrites e and a. The moves then run
            // from e back to a, so that each reads a value not yet replaced.
            uint32_t temp = rol32(a, 5) + f + e + k + wt;
            e = d;
            d = c;
            c = rol32(b, 30);
            b = a;
            a = temp;
        }
        h0 += a;
        h1 += b;
        h2 += c;
        h3 += d;
        h4 += e;
    }
    words[0] = h0;
    words[1] = h1;
    words[2] = h2;
    words[3] = h3;
    words[4] = h4;
}

#ifdef KOREL_X86
// The words of group g (rounds 4g to 4g + 3); from group 4 on, they follow from
// the four groups before it.
__attribute__((target("sha,sse4.1,ssse3"))) inline __m128i sha1words(__m128i *w, int g)
{
    // w is a ring of four groups. For g = 4, slots 0, 1 and 2 are mixed, slot 3 completes the
    // result, and slot 0 receives words 16 to 19 in place of words 0 to 3. Each group from 4 on
    // must therefore be asked for exactly once and in rising order.
    if (g >= 4) {
        __m128i x = _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]);
        w[g & 3] = _mm_sha1msg2_epu32(x, w[(g + 3) & 3]);
    }
    return w[g & 3];
}

// Four rounds per instruction; the state sits as A, B, C, D from the top lane down,
// E alone in the top lane of its register, the message words big-endian.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1shani(uint32_t *words, const unsigned char *p,
                                                          size_t blocks)
{
    // Reverses all 16 bytes, which makes the words big-endian and also puts the first word in the
    // top lane, where the SHA-1 instructions expect it.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // 0x1b reverses the four lanes, moving A from the lowest lane, where the load put it, to the
    // top.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(words)), 0x1b);
    __m128i e0 = _mm_set_epi32(static_cast<int>(words[4]), 0, 0, 0);
    for (; blocks > 0; blocks--, p += 64) {
        __m128i savedabcd = abcd, savede = e0;
        __m128i w[4];
        for (int i = 0; i < 4; i++)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i)), reverse);
        // The first group stands apart because its E is at hand and is simply added. Later groups
        // derive E from the A of four rounds before, which sha1nexte rotates by 30 and adds to the
        // message words.
        __m128i previous = abcd;
        __m128i e = _mm_add_epi32(e0, w[0]);
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
#pragma GCC unroll 4
        // Groups 1 to 4 are rounds 4 to 19; the last operand 0 selects the function and constant
        // of the first twenty rounds.
        for (int g = 1; g < 5; g++) {
            e = _mm_sha1nexte_epu32(previous, sha1words(w, g));
            // Must be saved before the rounds replace abcd, because the next group takes its E
            // from here.
            previous = abcd;
            abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        }
#pragma GCC unroll 5
        // Rounds 20 to 39, with selector 1; the schedule carries on in the same ring.
        for (int g = 5; g < 10; g++) {
            e = _mm_sha1nexte_epu32(previous, sha1words(w, g));
            previous = abcd;
            abcd = _mm_sha1rnds4_epu32(abcd, e, 1);
        }
#pragma GCC unroll 5
        // Rounds 40 to 59, with selector 2, the majority function.
        for (int g = 10; g < 15; g++) {
            e = _mm_sha1nexte_epu32(previous, sha1words(w, g));
            previous = abcd;
            abcd = _mm_sha1rnds4_epu32(abcd, e, 2);
        }
#pragma GCC unroll 5
        // Rounds 60 to 79, with selector 3. After the loop previous holds the state before the
        // last four rounds, from which the final E is taken.
        for (int g = 15; g < 20; g++) {
            e = _mm_sha1nexte_epu32(previous, sha1words(w, g));
            previous = abcd;
            abcd = _mm_sha1rnds4_epu32(abcd, e, 3);
        }
        // The last E is A of four rounds before, rotated, plus the saved E.
        e0 = _mm_sha1nexte_epu32(previous, savede);
        abcd = _mm_add_epi32(abcd, savedabcd);
    }
    // The same lane reversal again restores the order A, B, C, D in memory; E comes out of the top
    // lane.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(words), _mm_shuffle_epi32(abcd, 0x1b));
    words[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#endif

// ---------------------------------------------------------------- SHA-256

inline uint32_t bigsigma0(uint32_t x) { return ror32(x, 2) ^ ror32(x, 13) ^ ror32(x, 22); }
// These work on 32-bit words. The 64-bit overloads further down bear the same names, so sha2body
// gets the right set from the type of its words.
inline uint32_t bigsigma1(uint32_t x) { return ror32(x, 6) ^ ror32(x, 11) ^ ror32(x, 25); }
// The last term is a shift, not a rotation, so its upper bits are zero; the big sigmas rotate in
// all three terms.
inline uint32_t smallsigma0(uint32_t x) { return ror32(x, 7) ^ ror32(x, 18) ^ (x >> 3); }
inline uint32_t smallsigma1(uint32_t x) { return ror32(x, 17) ^ ror32(x, 19) ^ (x >> 10); }

#ifdef KOREL_X86
// Two rounds per instruction on the state halves ABEF and CDGH; the message
// schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256shani(uint32_t *words, const unsigned char *p,
                                                            size_t blocks)
{
    // Reverses the bytes inside each 32-bit word but leaves the words in order, with the first in
    // the lowest lane, unlike the mask in sha1shani.
    const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(words + 4));
    // Read from the top lane down, the first shuffle gives C D A B and the second E F G H. The
    // alignment then joins A B with E F, and the blend joins C D with G H, the two halves that the
    // round instruction works on.
    __m128i badc = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(badc, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, badc, 0xf0);
    for (; blocks > 0; blocks--, p += 64) {
        // Kept for the addition at the end of the block, which is done on the rearranged halves;
        // the order of the words is restored once, after the last block.
        __m128i savedabef = abef, savedcdgh = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; i++)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i)), swap);
#pragma GCC unroll 16
        // Each pass does four rounds, so 16 passes make the 64 rounds.
        for (int g = 0; g < 16; g++) {
            if (g >= 4) {
                // sha256msg1 adds smallsigma0 of the words 15 back to the words 16 back, and the
                // alignment supplies the words 7 back. For g = 4 it spans slots 3 and 2 shifted by
                // one word, giving words 9 to 12. sha256msg2 then adds smallsigma1 of the words 2
                // back, including the two it has just produced.
                __m128i x = _mm_add_epi32(_mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]),
                                          _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                w[g & 3] = _mm_sha256msg2_epu32(x, w[(g + 3) & 3]);
            }
            // Pass g uses constants 4g to 4g + 3, so g = 2 loads entries 8 to 11.
            __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sha256roots + 4 * g));
            __m128i wk = _mm_add_epi32(w[g & 3], k);
            // The instruction returns the new ABEF, while the old ABEF is by definition the new
            // CDGH. After this line the two variables have thus swapped roles, and the next line
            // swaps them back, so their names hold again after four rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            // 0x0e brings the upper two sums into the low lanes, the ones the instruction reads.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
        }
        abef = _mm_add_epi32(abef, savedabef);
        cdgh = _mm_add_epi32(cdgh, savedcdgh);
    }
    // Undoes the arrangement made before the loop: the blend gives D C B A from the top lane down
    // and the alignment H G F E, so the words are stored from A to H.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(words), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(words + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

// ---------------------------------------------------------------- SHA-512

inline uint64_t bigsigma0(uint64_t x) { return ror64(x, 28) ^ ror64(x, 34) ^ ror64(x, 39); }
// The 64-bit counterparts, with rotation and shift counts of their own; the 32-bit counts would
// give wrong digests here.
inline uint64_t bigsigma1(uint64_t x) { return ror64(x, 14) ^ ror64(x, 18) ^ ror64(x, 41); }
inline uint64_t smallsigma0(uint64_t x) { return ror64(x, 1) ^ ror64(x, 8) ^ (x >> 7); }
inline uint64_t smallsigma1(uint64_t x) { return ror64(x, 19) ^ ror64(x, 61) ^ (x >> 6); }

// ---------------------------------------------------------------- SHA-2 rounds

inline uint32_t loadbe(const unsigned char *p, uint32_t) { return load32be(p); }
// The second parameter carries no value: sha2body passes Word{} so that its type picks the load of
// the right width.
inline uint64_t loadbe(const unsigned char *p, uint64_t) { return load64be(p); }

// The rounds SHA-256 and SHA-512 share, on words of their width with their
// count of rounds and their constants; inlined into each caller so that every
// one is unrolled for its own words.
template <typename Word, int rounds, const Word *roots>
__attribute__((always_inline)) inline void sha2body(Word *words, const unsigned char *p, size_t blocks)
{
    // The compression works on a local copy and writes it back once, so the compiler need not
    // assume that storing a word changes the input bytes.
    Word s[8];
    memcpy(s, words, sizeof s);
    for (; blocks > 0; blocks--, p += 16 * sizeof(Word)) {
        // Schedule ring of 16 words, overwritten in place from round 16 on.
        Word w[16];
        for (int i = 0; i < 16; i++)
            w[i] = loadbe(p + sizeof(Word) * i, Word{});
        Word a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
        // Eight rounds per pass with the letters renamed instead of moved.
#define SHA2ROUND(a, b, c, d, e, f, g, h, t)                                                       \
    {                                                                                          \
        Word wt;                                                                               \
        if ((t) < 16) {                                                                        \
            wt = w[(t) & 15];                                                                  \
        } else {                                                                               \
            wt = w[(t) & 15] += smallsigma1(w[((t) + 14) & 15]) + w[((t) + 9) & 15] +          \
                                 smallsigma0(w[((t) + 1) & 15]);                               \
        }                                                                                      \
        Word t1 = h + bigsigma1(e) + (g ^ (e & (f ^ g))) + roots[t] + wt;                      \
        Word t2 = bigsigma0(a) + ((a & b) | (c & (a | b)));                                    \
        d += t1;                                                                               \
        h = t1 + t2;                                                                           \
    }
#pragma GCC unroll 10
        // rounds must be a multiple of 8, as 64 and 80 are, so that the renamed letters are back
        // in their own places after each pass. Ten unrolled passes cover the longer case, 80 / 8,
        // and let the test for the first 16 rounds be settled at compile time.
        for (int t = 0; t < rounds; t += 8) {
            // A round writes to just two letters: d becomes the new e, and h the new a. The next
            // line therefore passes h first. From round 16 on, the slot's old word is the one 16
            // back: round 16 adds to slot 0 the sigmas of slots 14 and 1 and the plain slot 9.
            SHA2ROUND(a, b, c, d, e, f, g, h, t)
            SHA2ROUND(h, a, b, c, d, e, f, g, t + 1)
            SHA2ROUND(g, h, a, b, c, d, e, f, t + 2)
            SHA2ROUND(f, g, h, a, b, c, d, e, t + 3)
            SHA2ROUND(e, f, g, h, a, b, c, d, t + 4)
            SHA2ROUND(d, e, f, g, h, a, b, c, t + 5)
            SHA2ROUND(c, d, e, f, g, h, a, b, t + 6)
            SHA2ROUND(b, c, d, e, f, g, h, a, t + 7)
        }
#undef SHA2ROUND
        // The block's starting values are still in s, so adding the working letters completes the
        // chaining step.
        s[0] += a;
        s[1] += b;
        s[2] += c;
        s[3] += d;
        s[4] += e;
        s[5] += f;
        s[6] += g;
        s[7] += h;
    }
    memcpy(words, s, sizeof s);
}

// Also serves SHA-224, which differs in its starting values and output length.
void sha256portable(uint32_t *words, const unsigned char *p, size_t blocks)
{
    sha2body<uint32_t, 64, sha256roots>(words, p, blocks);
}

void sha512portable(uint64_t *words, const unsigned char *p, size_t blocks)
{
    sha2body<uint64_t, 80, sha512roots>(words, p, blocks);
}

#ifdef KOREL_X86
// The same rounds compiled with BMI2 allowed, whose rotation instruction writes its result to
// another register and leaves the flags alone. fastest() must have seen the feature before this is
// called.
__attribute__((target("bmi2"))) void sha512bmi2(uint64_t *words, const unsigned char *p, size_t blocks)
{
    sha2body<uint64_t, 80, sha512roots>(words, p, blocks);
}
#endif

// ---------------------------------------------------------------- the chosen routines

using Blocks32 = void (*)(uint32_t *, const unsigned char *, size_t);
using Blocks64 = void (*)(uint64_t *, const unsigned char *, size_t);

// One compression routine per family: SHA-224 goes through sha256, and SHA-384 and both SHA-512/t
// variants through sha512. The routines of one family take and leave words in the same form, so
// they can replace one another.
struct Routines {
    Blocks32 md5;
    Blocks32 sha1;
    Blocks32 sha256;
    Blocks64 sha512;
};

// Starts from the portable set and replaces entries the processor can do faster, so an absent
// feature leaves a working routine in place.
Routines fastest()
{
    Routines r{md5portable, sha1portable, sha256portable, sha512portable};
#ifdef KOREL_X86
    const CpuFeatures &cpu = cpufeatures();
    if (cpu.bmi2) {
        r.md5 = md5bmi2;
        r.sha512 = sha512bmi2;
    }
    // All three are required because the two functions are compiled for all of them: the byte
    // shuffles and alignments need SSSE3, the blend and the lane extraction SSE4.1.
    if (cpu.sha && cpu.sse41 && cpu.ssse3) {
        r.sha1 = sha1shani;
        r.sha256 = sha256shani;
    }
#endif
    return r;
}

// Chosen at the first use, so that no other utility pays for the probe at start-up.
Routines current{};

// A null md5 pointer means that nothing was chosen yet. This works because both fastest() and
// hashpath() fill that entry, so a choice forced by hashpath() is not overridden here.
const Routines &routines()
{
    if (current.md5 == nullptr)
        current = fastest();
    return current;
}

// ---------------------------------------------------------------- buffering and padding

// Adds bytes: fills a partial block first, then compresses whole blocks straight
// from the caller's buffer and keeps the rest.
template <size_t B, typename State, typename Blocks>
void absorb(State &s, const unsigned char *bytes, size_t count, Blocks blocks)
{
    // The number of pending bytes must be taken before count grows. With 100 bytes already taken
    // and 100 more in blocks of 64, r is 36: 28 bytes complete the block, 64 are compressed
    // directly, and 8 are kept, which agrees with 200 % 64.
    size_t r = s.count % B;
    s.count += count;
    if (r != 0) {
        // Strictly less: input that exactly fills the block is compressed at once. So fewer than B
        // bytes are pending between calls, and pad relies on that.
        if (count < B - r) {
            memcpy(s.block + r, bytes, count);
            return;
        }
        memcpy(s.block + r, bytes, B - r);
        blocks(s.words, s.block, 1);
        bytes += B - r;
        count -= B - r;
    }
    // Whole blocks are handed over in one call without copying, which is why the compression
    // routines must accept input at any alignment.
    if (count >= B) {
        blocks(s.words, bytes, count / B);
        bytes += count / B * B;
        count %= B;
    }
    // The block is free at this point, either because nothing was pending or because it has just
    // been compressed, so the rest goes to its start.
    if (count > 0)
        memcpy(s.block, bytes, count);
}

// The 0x80 byte, zeros and the length in bits in the last eight bytes of the block;
// the SHA-512 family's 128-bit length field has zeros for its upper half.
template <size_t B, typename State, typename Blocks>
void pad(State &s, bool littleendian, Blocks blocks)
{
    // r is less than B, so there is room for the 0x80 byte even when the length no longer fits.
    size_t r = s.count % B;
    s.block[r++] = 0x80;
    size_t field = B == 64 ? 8 : 16;
    // With 64-byte blocks, 55 pending bytes give r = 56, and the length just fits; 56 give r = 57,
    // so this block is filled with zeros and compressed, and the length goes into another one.
    // With 128-byte blocks the limit is 111 pending bytes.
    if (r > B - field) {
        memset(s.block + r, 0, B - r);
        blocks(s.words, s.block, 1);
        r = 0;
    }
    // r is at most B - field here, so the size cannot go below zero. With 128-byte blocks the
    // zeros include the upper half of the length field.
    memset(s.block + r, 0, B - 8 - r);
    // The length is that of the message alone, since padding does not change count. Three bytes
    // give 24: 0x18 is the last of the eight bytes in big-endian order and the first in MD5's
    // little-endian order.
    uint64_t bits = s.count * 8;
    for (int i = 0; i < 8; i++)
        s.block[B - 8 + i] = static_cast<unsigned char>(littleendian ? bits >> (8 * i) : bits >> (56 - 8 * i));
    blocks(s.words, s.block, 1);
}

// Byte 5 of 32-bit words comes from word 1 shifted right by 16. length may stop inside a word: 28
// bytes of 64-bit words end with the upper half of word 3.
template <typename Word>
void putbigendian(const Word *words, unsigned char *digest, size_t length)
{
    for (size_t i = 0; i < length; i++)
        digest[i] = static_cast<unsigned char>(words[i / sizeof(Word)] >> (8 * (sizeof(Word) - 1 - i % sizeof(Word))));
}

// The block need not be cleared: a count of zero marks it as empty.
void md5init(void *state)
{
    auto &s = *static_cast<Md5State *>(state);
    s.count = 0;
    memcpy(s.words, md5initial, sizeof s.words);
}

void md5update(void *state, const unsigned char *bytes, size_t count)
{
    absorb<64>(*static_cast<Md5State *>(state), bytes, count, routines().md5);
}

// MD5 stores both the length and the digest little-endian, hence the true and a loop of its own:
// byte 5 is word 1 shifted right by 8. The padding has gone into the chaining values, so the state
// needs an init before it is used again.
void md5finish(void *state, unsigned char *digest)
{
    auto &s = *static_cast<Md5State *>(state);
    pad<64>(s, true, routines().md5);
    for (int i = 0; i < 16; i++)
        digest[i] = static_cast<unsigned char>(s.words[i / 4] >> (8 * (i % 4)));
}

void sha1init(void *state)
{
    auto &s = *static_cast<Sha1State *>(state);
    s.count = 0;
    memcpy(s.words, sha1initial, sizeof s.words);
}

void sha1update(void *state, const unsigned char *bytes, size_t count)
{
    absorb<64>(*static_cast<Sha1State *>(state), bytes, count, routines().sha1);
}

// 20 bytes are all five chaining words, written big-endian like the length.
void sha1finish(void *state, unsigned char *digest)
{
    auto &s = *static_cast<Sha1State *>(state);
    pad<64>(s, false, routines().sha1);
    putbigendian(s.words, digest, 20);
}

// SHA-224 uses this too, as its state has the same type; the init call alone decides which of the
// two is computed.
void sha256update(void *state, const unsigned char *bytes, size_t count)
{
    absorb<64>(*static_cast<Sha256State *>(state), bytes, count, routines().sha256);
}

// Pads, then writes the first length bytes of the chaining values.
void sha256finishk(void *state, unsigned char *digest, size_t length)
{
    // length must not exceed the 32 bytes of the eight words.
    auto &s = *static_cast<Sha256State *>(state);
    pad<64>(s, false, routines().sha256);
    putbigendian(s.words, digest, length);
}

void sha224init(void *state)
{
    auto &s = *static_cast<Sha256State *>(state);
    s.count = 0;
    memcpy(s.words, sha224initial, sizeof s.words);
}

void sha256init(void *state)
{
    auto &s = *static_cast<Sha256State *>(state);
    s.count = 0;
    memcpy(s.words, sha256initial, sizeof s.words);
}

// 28 bytes leave out the eighth word; SHA-256 writes all eight.
void sha224finish(void *state, unsigned char *digest) { sha256finishk(state, digest, 28); }
void sha256finish(void *state, unsigned char *digest) { sha256finishk(state, digest, 32); }

// Shared by the four algorithms with 128-byte blocks.
void sha512update(void *state, const unsigned char *bytes, size_t count)
{
    absorb<128>(*static_cast<Sha512State *>(state), bytes, count, routines().sha512);
}

// The digest is cut to length after the padding, so the shorter variants cost as much work as
// SHA-512. length must not exceed 64.
void sha512finishk(void *state, unsigned char *digest, size_t length)
{
    auto &s = *static_cast<Sha512State *>(state);
    pad<128>(s, false, routines().sha512);
    putbigendian(s.words, digest, length);
}

// initial must point to eight words, since the size copied is that of the state's array.
void sha512start(void *state, const uint64_t *initial)
{
    auto &s = *static_cast<Sha512State *>(state);
    s.count = 0;
    memcpy(s.words, initial, sizeof s.words);
}

void sha384init(void *state) { sha512start(state, sha384initial); }
void sha512init(void *state) { sha512start(state, sha512initial); }
void sha512t224init(void *state) { sha512start(state, sha512t224initial); }
void sha512t256init(void *state) { sha512start(state, sha512t256initial); }
void sha384finish(void *state, unsigned char *digest) { sha512finishk(state, digest, 48); }
void sha512finish(void *state, unsigned char *digest) { sha512finishk(state, digest, 64); }
// This length is not a multiple of the 8-byte word, so the digest ends in the middle of the fourth
// word.
void sha512t224finish(void *state, unsigned char *digest) { sha512finishk(state, digest, 28); }
void sha512t256finish(void *state, unsigned char *digest) { sha512finishk(state, digest, 32); }

} // namespace

// The functions cast the void pointer without a check, so each row must pair them with a state of
// the type they expect. The state belongs to the row, and all users of an algorithm share it.
const DigestOps md5algo = {md5init, md5update, md5finish, &md5state};
const DigestOps sha1algo = {sha1init, sha1update, sha1finish, &sha1state};
// The SHA-224 row borrows SHA-256's update but has its own state, init and finish.
const DigestOps sha224algo = {sha224init, sha256update, sha224finish, &sha224state};
const DigestOps sha256algo = {sha256init, sha256update, sha256finish, &sha256state};
const DigestOps sha384algo = {sha384init, sha512update, sha384finish, &sha384state};
const DigestOps sha512algo = {sha512init, sha512update, sha512finish, &sha512state};
const DigestOps sha512t224algo = {sha512t224init, sha512update, sha512t224finish, &sha512t224state};
const DigestOps sha512t256algo = {sha512t256init, sha512update, sha512t256finish, &sha512t256state};

// Takes effect from the next update or finish. A digest in progress stays correct, because the
// routines share one form of chaining values. A path other than HASH_PORTABLE selects by processor
// features again.
void hashpath(HashPath path)
{
    current = path == HASH_PORTABLE ? Routines{md5portable, sha1portable, sha256portable, sha512portable}
                                     : fastest();
}
