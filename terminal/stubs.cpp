// Placeholder bodies until the core is filled in.
#include "core.h"

// Defines the shared state objects and gives the core, selection, decoding and printing calls
// bodies that do nothing or return a fixed value, so callers link and run without any terminal
// behaviour behind them.
ScreenState term;
int ALT_SCREEN_ALLOWED = 1;
SelectionSpan sel;
CsiArgs csi;
StringSeq strseq;

void terminit(int, int) {}
void tresize(int, int) {}
void fullreset() {}
void markdirty(int, int) {}
void markalldirty() {}
void swapscreens() {}
void cursorto(int, int) {}
void cursororigin(int, int) {}
void cursorsave(int) {}
void putcell(uint32_t, const Cell *, int, int) {}
void setregion(int, int) {}
void tabmove(int) {}
void blankregion(int, int, int, int) {}
void regionup(int, int, int) {}
void regiondown(int, int, int) {}
void linefeed(int) {}
int linelength(int) { return 0; }
void viewup(int) {}
void viewdown(int) {}
// False keeps the event loop out of its blink branch, so after a frame it waits without a time
// limit.
bool anyattr(CellAttr) { return false; }
void dirtyattr(CellAttr) {}
Cell *viewline(int) { return nullptr; }

void spaninit() {}
bool spanhas(int, int) { return false; }
void spandrop() {}
void spanbegin(int, int, int) {}
void spanextend(int, int, int, int) {}
void spannorm() {}
void spansnap(int *, int *, int) {}
void spanscroll(int, int) {}
// Null is the documented answer for no selection, so the caller has nothing to free.
char *spantext() { return nullptr; }

// Claims the whole input as used, so readchunk carries nothing over: 10 bytes read give used 10
// and kept 0.
size_t feedbytes(const char *, size_t len, int) { return len; }
void putcode(uint32_t) {}
int utf8class(uint8_t, uint32_t *) { return UTF8_NONE; }
size_t utf8get(const char *, size_t, uint32_t *) { return 0; }
size_t utf8fix(uint32_t *, size_t) { return 1; }
size_t utf8put(uint32_t, char *) { return 0; }
int charwidth(uint32_t) { return 1; }
void csidump() {}
void escreport(const char *, ...) {}
void setrendition(const int32_t *, int) {}
int64_t parseextcolor(const int32_t *, int *, int) { return -1; }
void setmodes(int, int, const int32_t *, int) {}
void seqbegin(uint32_t) {}
void seqappend(const char *, size_t) {}
void seqdispatch() {}

void printline(int) {}
void printall() {}
void printspan() {}
