// nl's options and numbering, reachable without a process of its own.
#pragma once

#include <cstddef>
#include <string>

// Runs nl with the options of argv (argv[0] the name, no operands) over the input,
// read in blocks of blocksize bytes, into output: 0, or the status of the fatal
// message that ended it (the output written before it is kept).
int nlsandbox(int argc, char **argv, const char *input, size_t length, size_t blocksize,
              std::string *output);
