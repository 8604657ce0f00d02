// xargs's tokenizer, reachable without a process of its own.
#pragma once

#include <cstddef>

// Splits the bytes into tokens as xargs reads its input, with eofstr (or null)
// as the -E string: the number of tokens, or -1 when the input is refused
// (an unterminated quote, a backslash at the end).
long xargstokens(const char *bytes, size_t length, const char *eofstr);
