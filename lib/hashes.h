// The eight message digests (MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512,
// SHA-512/224, SHA-512/256) as records for the checksum core.
#pragma once

#include <cstddef>
#include <cstdint>

// One hash algorithm: its three operations and its one static state.
struct DigestOps {
    void (*init)(void *state);
    void (*update)(void *state, const unsigned char *bytes, size_t count);
    // Pads and writes exactly the algorithm's digest length into digest.
    void (*finish)(void *state, unsigned char *digest);
    void *state;
};

extern const DigestOps md5algo;
extern const DigestOps sha1algo;
extern const DigestOps sha224algo;
extern const DigestOps sha256algo;
extern const DigestOps sha384algo;
extern const DigestOps sha512algo;
extern const DigestOps sha512t224algo;
extern const DigestOps sha512t256algo;

// The compression routines behind the records: the fastest this processor runs
// (its SHA instructions, BMI2, AVX2) or the portable ones. Both give the same bits;
// the choice exists so that tests can hold one against the other.
enum HashPath { HASH_FASTEST, HASH_PORTABLE };
void hashpath(HashPath path);
