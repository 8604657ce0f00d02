// The session reader on arbitrary bytes: it accepts or refuses, and whatever
// it accepts holds terminated strings that fit their fields.
#include "zaq.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static ViewContext out[4];
  uint32_t word;
  if (!decode_session(reinterpret_cast<const char *>(data), size, &word, out))
    return 0;
  if (option_bits(word).cur_context > 3)
    abort();
  for (const ViewContext &c : out) {
    if (!memchr(c.path, 0, sizeof c.path) || !memchr(c.last, 0, sizeof c.last) ||
        !memchr(c.name, 0, sizeof c.name) || !memchr(c.filter, 0, sizeof c.filter))
      abort();
  }
  return 0;
}
