// Owner and group changes of files and trees, the common core of chown and chgrp.
#pragma once

#include "options.h"

#include <sys/types.h>

struct OwnerOptions {
    int maxdepth = 1;           // 0 with -R: whole trees
    int follow = 'P';           // the last of -H, -L, -P
    bool nooperandlink = false; // -h: an operand link is changed itself
};

// Scans the options: -h, -R (and -r when letters hold it), -H, -L and -P; the
// first letter that is none of those, or -1 at the end.
int scanowneroptions(OptionScan &scan, const char *letters, OwnerOptions &options);
// Changes the owner and group ((uid_t)-1 and (gid_t)-1: unchanged) of each operand
// and, with -R, of everything below it. The exit status.
int changeowners(char **operands, int count, uid_t uid, gid_t gid, const OwnerOptions &options);
