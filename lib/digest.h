// The checksum core: digesting descriptors, printing digest lines and verifying
// check lists of the same format ("<2N hex digits>  <name>").
#pragma once

#include <cstddef>
#include <cstdio>

#include "hashes.h"

// Digests the descriptor up to its end: 0, or 1 after "%s: read error:" (no digest).
int digestfd(const DigestOps *ops, int fd, const char *name, unsigned char *digest);
// One digest line: lower-case hexadecimal, two blanks, the name.
void digestprint(const unsigned char *digest, const char *name, size_t length);
// Prints the digest of each operand ("-" and none: standard input); the status.
int digestsummain(int count, char **operands, const DigestOps *ops, unsigned char *digest, size_t length);
// Verifies the check lists named (none: standard input); the status.
int digestcheckmain(int count, char **operands, const DigestOps *ops, unsigned char *digest, size_t length);

struct DigestCounts {
    int malformed = 0;
    int unreadable = 0;
    int mismatched = 0;
};

// Verifies every line of one list; false when reading the list itself failed.
bool digestchecklist(FILE *list, const DigestOps *ops, unsigned char *digest, size_t length,
                     DigestCounts &counts);
// The text against the digest, pair by pair: -1 malformed, 0 different, 1 equal.
int digesthexcmp(const char *text, const unsigned char *digest, size_t length);
