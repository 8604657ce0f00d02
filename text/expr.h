// expr's evaluation, reachable without a process of its own.
#pragma once

// Evaluates the arguments (argv[0] is the name) inside the process: the result is
// written to /dev/null and a fatal error ends this call with its status instead of
// the process. Returns the exit status expr would have.
int exprsandbox(int argc, char **argv);
