// zaq's parsers of outside text: the colour variables and the title sanitizer.
#include "zaq.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool once = (setlocale(LC_ALL, "C.UTF-8"), true);
  (void)once;
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, strnlen(text.c_str(), text.size()));

  int colours[17] = {}, context[5] = {};
  if (parse_file_colours(text.c_str(), colours))
    for (int n = 5; n <= 16; n++)
      if (colours[n] < 0 || colours[n] > 255)
        abort();
  for (bool eight : {false, true})
    if (parse_context_colours(text.c_str(), eight, context, colours))
      for (int n = 1; n <= 4; n++)
        if (context[n] < 0 || context[n] > 255)
          abort();

  // A buffer of any size is filled up to its end and never past it.
  char small[40];
  size_t small_size = size % 32 + 1;
  memset(small, 'Z', sizeof small);
  safe_title_text(text.c_str(), small, small_size);
  if (small[small_size] != 'Z' || strlen(small) >= small_size)
    abort();

  // No control byte, raw or encoded as a C1 character, may come out.
  char out[PATH_SIZE];
  safe_title_text(text.c_str(), out, sizeof out);
  size_t len = strlen(out);
  if (len >= sizeof out)
    abort();
  for (size_t i = 0; i < len; i++) {
    unsigned char c = (unsigned char)out[i];
    if (c < 32 || c == 127)
      abort();
    if (c == 0xc2 && i + 1 < len && (unsigned char)out[i + 1] >= 0x80 && (unsigned char)out[i + 1] <= 0x9f)
      abort();
  }
  return 0;
}
