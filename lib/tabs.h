// Tab lists of expand and unexpand: one stop N is a stop at every multiple of N,
// several are explicit columns.
#pragma once

#include <cstdint>
#include <vector>

// Parses the -t text: stops split at blanks and commas, each 1 to 2^63 - 1, strictly
// ascending. Ends the program with "tablist cannot be empty", "empty field in
// tablist" or "tablist must be ascending", or the number parser's message.
std::vector<uint64_t> parsetablist(const char *text);
// The column a tab at column moves to, or 0 when it lies at or past the last of
// several stops.
uint64_t nexttabstop(const std::vector<uint64_t> &stops, uint64_t column);
