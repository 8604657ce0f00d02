// Shared ending of the utilities that run a command.
#pragma once

// After execvp returned: "execvp NAME:" with the error text, then _exit with
// 127 for ENOENT and 126 otherwise, without flushing buffered output.
[[noreturn]] void execfailed(const char *name);
