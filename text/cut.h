// cut's list parsing and line cutting, reachable without a process of its own.
#pragma once

#include <cstddef>
#include <string>

// Parses the list for the unit ('b', 'c' or 'f') and cuts each line of the input
// into output: 0, or 1 when the list is refused. Aborts when the range list it
// built is not sorted and apart.
int cutsandbox(const char *list, char unit, bool whole, const char *delimiter,
               size_t delimiterlength, const char *input, size_t length, std::string *output);
