// uudecode's header parse and decoders, reachable without a process of its own.
#pragma once

#include <cstddef>
#include <string>

// Decodes the text (header, data and footer) into output, in memory and without
// touching any file; a decoding error ends this call with status 1 instead of the
// process. Returns the status uudecode would have.
int uudecodesandbox(const char *text, size_t length, std::string *output);
