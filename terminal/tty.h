// lumo's side towards the hosted program: the pseudo-terminal or serial line,
// the child and the output copy file. No X here.
#pragma once

#include <csignal>
#include <cstddef>

#define LUMO_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Opens the output file, then the serial line or the pseudo-terminal and the
// child; returns the terminal descriptor.
int ttyopen(const char *line, const char *defaultshell, const char *outfile, char **cmd);
void runstty(char **args);
size_t readfromchild();
// Writes what the terminal takes at once; the rest is kept, in order, for
// ttyflush, which the event loop calls when the terminal is writable.
void writetochild(const char *bytes, size_t n);
void ttyflush();
// Input for the child is waiting to be written.
bool ttypending();
void sendtochild(const char *bytes, size_t n, int mayecho);
void ttysize(int pixelwidth, int pixelheight);
void ttyhup();

// The SIGCHLD handler only records; the event loop calls childcheck.
void onchild(int signal);
// When the child has ended: drains what it wrote, reaps it and ends lumo.
void childcheck();
// The signal mask to wait with: everything lumo blocks, with SIGCHLD let through.
const sigset_t *waitmask();
// The terminal descriptor to wait on, -1 once the other side has closed.
int ttywatch();

void breakkey();
void printmodekey();
void printallkey();
void printspankey();

// Writes to the output copy file; a write error turns printing off for good.
void outwrite(const char *bytes, size_t n);
