// test's evaluation, reachable without a process of its own.
#pragma once

// Evaluates the arguments (argv[0] is the name, "test" or "[") inside the
// process: a fatal error ends this call with its status instead of the process.
// Returns the exit status test would have.
int testsandbox(int argc, char **argv);
