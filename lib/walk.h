// The recursive directory walk shared by the tree utilities, and the removal callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <unordered_set>

struct WalkContext;

// Called for each path the walk reaches: the descriptor of the directory that holds
// it (AT_FDCWD for an operand), its name there, its status, the caller's data.
using WalkCallback = void (*)(int dirfd, const char *name, const struct stat *st, void *data,
                              WalkContext *ctx);

constexpr int WALK_ONEFS = 1;    // skip entries on another device than their directory
constexpr int WALK_PREVISIT = 2; // an operand directory goes to the callback before its entries
constexpr int WALK_QUIET = 4;    // no warnings and no status for names that do not exist
// Entries that the directory says are no directories reach the callback with only
// their type in st_mode, unexamined; off while links are followed or with WALK_ONEFS.
constexpr int WALK_TYPEONLY = 8;

// One directory entered during the walk of an operand.
struct VisitedDir {
    dev_t device;
    ino_t inode;
    bool operator==(const VisitedDir &other) const = default;
};

struct VisitedDirHash {
    size_t operator()(const VisitedDir &d) const noexcept
    {
        uint64_t h = static_cast<uint64_t>(d.inode) * 0x9e3779b97f4a7c15ull;
        return static_cast<size_t>(h ^ (static_cast<uint64_t>(d.device) + (h >> 29)));
    }
};

using VisitedSet = std::unordered_set<VisitedDir, VisitedDirHash>;

// One per utility run: value-initialise it (WalkContext ctx{}), then fill it.
struct WalkContext {
    WalkCallback callback;
    char path[4096];  // full path of the current entry
    size_t pathlen;
    VisitedSet visited; // directories entered during the walk of the current operand
    int depth;        // 0 for the operand, 1 for its entries, ...
    int maxdepth;     // 0: no limit; else a directory at depth d is read only when d + 1 < maxdepth
    int follow;       // 'P' never follow symbolic links, 'H' the operand only, 'L' all
    int flags;        // WALK_ONEFS, WALK_PREVISIT, WALK_QUIET, WALK_TYPEONLY
    // The entry being handed to the callback, so that its descent does not examine it again.
    int entrydirfd;
    const char *entryname;
    const struct stat *entrystat;
};

// Process-wide error flags: start at 0, only ever set to 1.
extern int walkstatus;
extern int removestatus;

// Walks one path relative to dirfd: AT_FDCWD for an operand, the descriptor of the
// directory being read when a callback descends into one of its entries.
void walkpath(int dirfd, const char *name, void *data, WalkContext *ctx);

// The removal callback of rm and of mv's fallback: with maxdepth 0 a directory's
// contents go first, then the directory; otherwise a plain unlink.
void removeentry(int dirfd, const char *name, const struct stat *st, void *data, WalkContext *ctx);
