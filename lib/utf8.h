// The UTF-8 codec: one character from bytes (bad input gives U+FFFD), encoding,
// counting and decoding strings, and one character at a time on streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A Unicode code point.
typedef int32_t CodePoint;

// What every sequence that does not decode becomes.
constexpr CodePoint RUNEERROR = 0xFFFD;
// The longest sequence the decoder takes in one step (the old 6-byte form).
constexpr size_t UTF8MAXBYTES = 6;

// Decodes one character from n bytes: bytes used, 0 when n is 0 or the sequence is cut off.
size_t charntorune(CodePoint *out, const char *bytes, size_t n);
// charntorune on a NUL-terminated string.
size_t utf8torune(CodePoint *out, const char *string);
// Length of the encoding of cp, 1 to 4, or 0 when cp is not a valid code point.
size_t runeutf8len(CodePoint cp);
// Encodes cp into buffer (room for 4 bytes): bytes written, 0 for an invalid code point.
size_t runetoutf8(char *buffer, CodePoint cp);
// 0 when no bytes are given or they hold only the start of a cut-off sequence, else 1.
int utf8complete(const char *bytes, size_t n);
// Characters in a NUL-terminated string.
size_t utf8count(const char *string);
// Characters in n bytes before the first NUL character.
size_t utf8ncount(const char *bytes, size_t n);
// Characters in n bytes, NULs counted; a cut-off sequence at the end is not.
size_t utf8memcount(const char *bytes, size_t n);
// Decodes a string into out (room for count + 1), ending with 0; the count before the 0.
size_t utf8decodestr(const char *string, CodePoint *out);
// Decodes n bytes into out (room for n); the count stored.
size_t utf8decodemem(const char *bytes, size_t n, CodePoint *out);
// Reads one character: bytes read, 0 at end of stream, -1 when the stream has an error.
int fgetrune(CodePoint *out, FILE *stream);
// fgetrune that exits 1 with "fgetrune %s: %s" instead of returning -1.
int mustfgetrune(CodePoint *out, FILE *stream, const char *name);
// Writes one character: bytes written (0 for an invalid one), -1 when the write fails.
int fputrune(CodePoint cp, FILE *stream);
// fputrune that exits 1 with "fputrune %s: %s" instead of returning -1.
int mustfputrune(CodePoint cp, FILE *stream, const char *name);
