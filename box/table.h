// The dispatcher's table of utilities, in the order of comparison.
#pragma once

#include <cstddef>

struct Utility {
    const char *name;
    int (*entry)(int argc, char **argv);
};

extern const Utility utilities[];
extern const size_t utilitycount;
