// Owner and group changes of files and trees, the common core of chown and chgrp.
#pragma once

#include <sys/types.h>

// Changes the owner and group ((uid_t)-1 and (gid_t)-1: unchanged) of each operand
// and, with maxdepth 0, of everything below it, through the walk with the given
// follow letter; nooperandlink (-h) changes an operand link itself. The exit status.
int changeowners(char **operands, int count, uid_t uid, gid_t gid, int maxdepth, int follow,
                 bool nooperandlink);
