// printf's formatting, reachable without a process of its own.
#pragma once

// Formats the arguments (argv[1] is the format) inside the process: output goes to
// /dev/null and a fatal error ends this call with its status instead of the process.
// Returns the exit status printf would have, the closing check left out.
int printfsandbox(int argc, char **argv);
