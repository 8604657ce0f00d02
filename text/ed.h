// The line editor's in-process entry for the fuzz target.
#pragma once

#include <cstddef>

// Runs the script as ed's standard input on an empty buffer, inside the
// process: the scratch file lives in TMPDIR as usual, but no other file is
// read or written, no shell command runs and output goes nowhere; a run ends
// when the buffer grows past a fixed number of lines or bytes, a line grows
// past a fixed length or the lines looked up pass a fixed count. Returns the
// status ed would exit with.
int edsandbox(const char *script, size_t length);
