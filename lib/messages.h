// Program name, messages, exits, the closing check and checked allocation.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// The utility's argv[0], unchanged; null until the entry stores it.
extern const char *progname;

#define KOREL_PRINTF(f, a) __attribute__((format(printf, f, a)))

void vreport(const char *format, va_list args);
void warnmsg(const char *format, ...) KOREL_PRINTF(1, 2);
[[noreturn]] void fatalmsg(const char *format, ...) KOREL_PRINTF(1, 2);
[[noreturn]] void fatalmsgst(int status, const char *format, ...) KOREL_PRINTF(2, 3);
// For runs inside another process (the fuzz targets' entries): when set, fatalmsg and
// fatalmsgst call it with the status after the message instead of ending the process.
// It must not return; it throws to the entry, which catches.
extern void (*fatalescape)(int status);
// Runs body with fatalescape set so that a fatal message ends body, not the
// process: body's result, or the status of the fatal message.
int catchfatal(int (*body)(void *context), void *context);
// catchfatal for an entry of the form run(argc, argv, out), with out on /dev/null;
// failstatus when /dev/null cannot be opened.
int catchfatalrun(int (*run)(int argc, char **argv, FILE *out), int argc, char **argv, int failstatus);

// Flush, check and close; 1 after reporting a failure, else 0.
int closecheck(FILE *stream, const char *name);
void closecheckst(int status, FILE *stream, const char *name);
void closecheckexit(FILE *stream, const char *name);
// closecheck on standard input ("<stdin>") and then standard output ("<stdout>"),
// both always run: status, with 1 added when either failed.
int closestdio(int status);

// Like the C library's, but part of the support library: ENOMEM and null on overflow.
extern "C" void *reallocarray(void *pointer, size_t count, size_t size) noexcept;

// Allocation that never returns null: failure ends the process with a message.
void *needcalloc(size_t count, size_t size);
void *needmalloc(size_t size);
void *needrealloc(void *pointer, size_t size);
char *needstrdup(const char *string);
char *needstrndup(const char *string, size_t length);
void *needreallocarray(void *pointer, size_t count, size_t size);
void *needcallocst(int status, size_t count, size_t size);
void *needmallocst(int status, size_t size);
void *needreallocst(int status, void *pointer, size_t size);
char *needstrdupst(int status, const char *string);
char *needstrndupst(int status, const char *string, size_t length);
void *needreallocarrayst(int status, void *pointer, size_t count, size_t size);

// The status with which a failed allocation inside C++'s own containers ends the
// process ("malloc: out of memory"); utilities whose trouble status is not 1 set it.
extern int allocstatus;
