// The CRC of POSIX cksum: polynomial 0x04C11DB7, most significant bit first,
// a 32-bit register that starts at 0.
#pragma once

#include <cstddef>
#include <cstdint>

// The register after the bytes, on the fastest path this processor has.
uint32_t crcupdate(uint32_t crc, const unsigned char *bytes, size_t count);
// The same on each path by name; the folding paths fall back to the portable
// one where the processor lacks their instructions.
uint32_t crcportable(uint32_t crc, const unsigned char *bytes, size_t count);
uint32_t crcclmul(uint32_t crc, const unsigned char *bytes, size_t count);
uint32_t crcvclmul(uint32_t crc, const unsigned char *bytes, size_t count);
// cksum's value: the length fed least significant byte first (no byte for 0),
// then the complement.
uint32_t crcfinish(uint32_t crc, uint64_t length);
