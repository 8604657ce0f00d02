// The stream editor's in-process entry for the fuzz targets.
#pragma once

#include <cstddef>

// Compiles the script and, unless compileonly, runs it over the input, inside
// the process and without touching any file: output and w files go to
// /dev/null, r files read nothing, and a script error ends this call with
// status 1 instead of ending the process. Runs are cut short after a fixed
// number of commands or when a buffer grows large, so that scripts that loop
// forever end. Returns the exit status sed would have.
int sedsandbox(const char *script, size_t scriptlength, const char *input, size_t inputlength,
               bool extended, bool quiet, bool compileonly);
