// Whole streams as lines, line comparison, human sizes, byte and text search,
// bounded string building, splitting, word output and descriptor copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

// One line in memory: its bytes with the newline, then a NUL the length does not count.
struct TextLine {
    char *data;
    size_t length;
};

// Lines of one or more streams; start it zeroed. The caller owns the array and the lines.
struct LineList {
    TextLine *items;
    size_t count;
    size_t capacity;
};

// Appends every line of the stream; a last line without a newline gets one.
void readlines(FILE *stream, LineList *list);
// Byte-wise order of two lines, the shorter first when one is a prefix of the other.
int textlinecmp(const TextLine *a, const TextLine *b);
// A size in human units ("1023", "1.5K"), in one buffer overwritten by each call.
const char *fmtsize(int64_t size);
// The first occurrence of the sought bytes in the buffer, or null.
const char *memfind(const char *buffer, size_t length, const char *sought, size_t count);
// The first occurrence of sought in text ignoring case, or null.
const char *strfindcase(const char *text, const char *sought);
// Bounded copy; returns the source's length.
extern "C" size_t strlcpy(char *destination, const char *source, size_t size) noexcept;
// Bounded append; returns the length of the string it tried to create.
extern "C" size_t strlcat(char *destination, const char *source, size_t size) noexcept;
// strlcpy that exits 1 ("strlcpy: input string too long") when the result does not fit.
size_t needstrlcpy(char *destination, const char *source, size_t size);
// strlcat that exits 1 ("strlcat: input string too long") when the result does not fit.
size_t needstrlcat(char *destination, const char *source, size_t size);
// The next token at *cursor, cut at the first delimiter character; null when done.
char *nexttoken(char **cursor, const char *delimiters);
// Writes a word, after one blank unless it is the process's first word.
void wordout(FILE *stream, const char *word);
// Copies in to out until end of input: 0, -1 after a read error, -2 after a write error.
int copyfd(int in, const char *inname, int out, const char *outname);
// A descriptor that took the number of a closed standard stream (0 to 2), moved above
// them so that the stream stays closed; -1 (descriptor closed) when that fails.
int abovestdfd(int fd);
// One read, taken again when a signal interrupts it: its result.
ssize_t readretry(int fd, void *buffer, size_t count);
// Writes the whole buffer: the length, or the result (0 or -1) of the write that failed.
ssize_t writefull(int fd, const void *buffer, size_t length);
