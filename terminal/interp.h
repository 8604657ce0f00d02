// lumo's escape-sequence interpreter: UTF-8 decoding, C0 and C1 controls,
// ESC and CSI sequences, string sequences, rendition and modes, printing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen.h"

constexpr ParserFlags PF_ESC = 0x1;        // an ESC was seen
constexpr ParserFlags PF_CSI = 0x2;        // collecting a CSI sequence
constexpr ParserFlags PF_STRING = 0x4;     // collecting a string sequence
constexpr ParserFlags PF_CHARSET = 0x8;    // after ESC ( ) * or +
constexpr ParserFlags PF_STRING_END = 0x10; // a string ended and may be dispatched
constexpr ParserFlags PF_TEST = 0x20;      // after ESC #
constexpr ParserFlags PF_UTF8SEL = 0x40;   // after ESC %

constexpr int CSI_BUF_SIZE = 512;
constexpr int CSI_ARG_MAX = 16;

struct CsiArgs {
  char buf[CSI_BUF_SIZE]; // bytes after ESC [, each code point's low byte
  int len;
  int privmark; // the first byte was "?"
  int32_t args[CSI_ARG_MAX];
  int narg;
  int final;
  int next; // the byte after the final one, 0 when none was collected
};

extern CsiArgs csi;

// What the terminal answers to identification requests.
constexpr char IDENT_ANSWER[] = "\033[?6c";

// Feeds what the child wrote (or, with showctrl, the user's typing for local
// echo). Returns the bytes used; an incomplete UTF-8 character at the end is
// left for the caller to keep and pass again with the next bytes.
size_t feedbytes(const char *bytes, size_t len, int showctrl);
void putcode(uint32_t u);

// UTF-8 classes of utf8class: the payload is in the low bits of the result.
constexpr int UTF8_CONT = 0;
constexpr int UTF8_NONE = -1;
// Class of a byte: 0 continuation, 1 ASCII, 2..4 lead of that length, UTF8_NONE other; payload in *payload.
int utf8class(uint8_t byte, uint32_t *payload);
// Decodes one code point: bytes used, 0 when avail is 0 or the sequence is incomplete.
size_t utf8get(const char *bytes, size_t avail, uint32_t *codepoint);
// Validates a decoded code point of the given sequence length (0: any); returns its encoded length.
size_t utf8fix(uint32_t *codepoint, size_t length);
// Writes the UTF-8 encoding (1 to 4 bytes) of a validated code point.
size_t utf8put(uint32_t codepoint, char *out);

// Width of a printable code point on the grid: 0, 1 or 2.
int charwidth(uint32_t u);

// Writes "ESC[" and the collected CSI bytes, escaped, to the error report.
void csidump();
// "erresc: unknown str " and the string sequence's first argument, escaped.
void strdump();
// One "erresc" or other interpreter message, formatted like printf.
void escreport(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Rendition, modes and string sequences, dispatched by the interpreter.

struct StringSeq {
  char type;  // "]" OSC, "P" DCS, "^" PM, "_" APC, "k" title
  char *buf;  // owned, grows while collecting
  size_t size;
  size_t len;
  char *args[16];
  int narg;
};

extern StringSeq strseq;

// Longest string sequence kept; later bytes are dropped until its terminator.
constexpr size_t STRING_MAX = 1 << 20;

// CSI "m": applies each argument to the pen.
void setrendition(const int32_t *args, int narg);
// 38/48 colour forms at args[*index]: a ColorRef or -1; *index moves past what it used.
int64_t parseextcolor(const int32_t *args, int *index, int narg);
// CSI "h" and "l".
void setmodes(int priv, int set, const int32_t *args, int narg);
void seqbegin(uint32_t code);
void seqappend(const char *bytes, size_t n);
void seqdispatch();
