// lumo's fatal exit and the allocation that cannot fail.
#pragma once

#include <cstddef>

[[noreturn]] void failexit(const char *format, ...) __attribute__((format(printf, 1, 2)));
void *mustalloc(size_t size);
void *mustrealloc(void *block, size_t size);
char *mustdup(const char *text);
// Makes a failed operator new end lumo like a failed mustalloc.
void failonnew();
