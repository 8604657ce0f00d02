// tsort's reading and printing, reachable without a process of its own.
#pragma once

#include <cstddef>
#include <string>

// Orders the pairs of the input into output, one name a line, without loop reports:
// 0, 1 when a loop was broken, 2 for an odd number of tokens.
int tsortsandbox(const char *input, size_t length, std::string *output);
