// tr's set parsing and translation, reachable without a process of its own.
#pragma once

#include <cstddef>
#include <string>

// Builds tr's translator from the sets (escapes are decoded) and translates a short
// input into output: 0, or 1 when the sets are refused.
int trsandbox(const char *set1, const char *set2, bool complement, bool remove, bool squeeze,
              const char *input, size_t length, std::string *output);
