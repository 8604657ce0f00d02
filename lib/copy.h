// The copy core of cp and mv, the pairing of sources with destinations, and makepath.
#pragma once

#include <sys/types.h>

// Set once by cp (or mv's fallback across file systems) before the first copy.
struct CopyOptions {
    int archive;   // special files as nodes; keep times, owner and permissions
    int force;     // remove a destination that cannot be created, or before a link or node
    int preserve;  // keep times, owner and permissions
    int recursive; // copy directories
    int verbose;   // print each pair
    int status;    // 1 after any failure
    int follow;    // 'P' never follow symbolic links, 'H' the operands only, 'L' all
    int hardlinks; // a file met again under another name is linked to its first copy
};

extern CopyOptions copyoptions;

// An operation on one source and destination pair; negative on failure.
using CopyOperation = int (*)(const char *src, const char *dst, int depth);

// Copies src to dst (depth 0 for an operand); always 0, failures go to copyoptions.status.
int copyentry(const char *src, const char *dst, int depth);

// Pairs the operands: two of them (the second no directory) as source and destination,
// else each source with the last operand (or "."), "/" and its base name.
void sourcesinto(int count, char **operands, CopyOperation operation);

// Ends the program when src and dst are one file or when the operation fails.
void checkedapply(const char *src, const char *dst, CopyOperation operation, int depth);

// Makes path and its missing parents: 0, or -1 after a warning.
int makepath(const char *path, mode_t mode, mode_t parentmode);
