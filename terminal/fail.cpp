// lumo's fatal exit and the allocation that cannot fail.
#include "fail.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

void failexit(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  exit(1);
}

void *mustalloc(size_t size)
{
  void *block = malloc(size ? size : 1);
  if (!block)
    failexit("malloc: %s\n", strerror(errno));
  return block;
}

void *mustrealloc(void *block, size_t size)
{
  void *grown = realloc(block, size ? size : 1);
  if (!grown)
    failexit("realloc: %s\n", strerror(errno));
  return grown;
}

char *mustdup(const char *text)
{
  char *copy = strdup(text);
  if (!copy)
    failexit("strdup: %s\n", strerror(errno));
  return copy;
}

namespace {

// Containers allocate through operator new: a failure there ends lumo as a
// failed mustalloc does, never by an uncaught exception.
void outofmemory()
{
  failexit("malloc: %s\n", strerror(ENOMEM));
}

} // namespace

void failonnew()
{
  std::set_new_handler(outofmemory);
}
