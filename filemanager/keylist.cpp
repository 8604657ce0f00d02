// Key lists: the bookmarks of ZAQ_BMS and the plugin keys of ZAQ_PLUG, as
// key, ":" and value pairs separated by ";".
#include "zaq.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Splits a key list into an array of keys and offsets into one private copy of the text, and later
// finds a key's value through that array. The copies are also remembered in this file, and
// lookup_key tells from the array pointer which of them the offsets belong to. A list therefore
// has to be parsed before a key can be looked up in it.
KeyListItem *bookmark_keys, *plugin_keys;
uint8_t bookmark_count, plugin_count;

namespace {

// The pair count is returned in a uint8_t, so this limit must stay below 256. Pairs after the
// hundredth are ignored without an error.
constexpr int MAX_PAIRS = 100;
char *bookmark_copy, *plugin_copy;

} // namespace

bool parse_key_list(const char *text, KeyListItem **items, uint8_t *count, char **copy)
{
  *items = nullptr;
  *count = 0;
  *copy = nullptr;
  if (!text || !*text)
    return true;
  bool bookmarks = items == &bookmark_keys;
  char *s = strdup(text);
  if (!s) {
    perror(bookmarks ? "3677" : "3689");
    return false;
  }
  KeyListItem *list = nullptr;
  int n = 0;
  size_t at = 0, len = strlen(s);
  while (at < len && n < MAX_PAIRS) {
    unsigned char key = (unsigned char)s[at];
    if (s[at + 1] != ':' || s[at + 2] == '\0' || s[at + 2] == ';') {
      free(list);
      free(s);
      return false;
    }
    // Room is added for eight items at n = 0, 8, 16 and so on. The old block stays in list until
    // realloc has succeeded, so that a failure can still free it.
    if (n % 8 == 0) {
      auto *grown = static_cast<KeyListItem *>(realloc(list, sizeof(KeyListItem) * size_t(n + 8)));
      if (!grown) {
        perror(bookmarks ? "3677" : "3689");
        free(list);
        free(s);
        return false;
      }
      list = grown;
    }
    list[n].key = key;
    list[n].offset = int32_t(at + 2);
    n++;
    char *end = strchr(s + at + 2, ';');
    if (!end)
      break;
    *end = '\0';
    // In "a:/x;b:/y" the first value starts at 2, its ";" at 4 becomes the NUL that ends it, and
    // the next pair starts at 5.
    at = size_t(end - s) + 1;
  }
  *items = list;
  *count = uint8_t(n);
  *copy = s;
  (bookmarks ? bookmark_copy : plugin_copy) = s;
  return true;
}

const char *lookup_key(KeyListItem *items, char *out, int key, int count, int type)
{
  if (!items)
    return nullptr;
  const char *base = items == bookmark_keys ? bookmark_copy : plugin_copy;
  for (int i = 0; i < count && items[i].key; i++) {
    // The first pair with the key decides, even when its path cannot be resolved.
    if (items[i].key != key)
      continue;
    const char *value = base + items[i].offset;
    if (type == 2)
      return value;
    char expanded[PATH_SIZE];
    if (value[0] == '~') {
      if (!home_dir)
        return nullptr;
      int n = snprintf(expanded, sizeof expanded, "%s%s", home_dir, value + 1);
      if (n < 0 || size_t(n) >= sizeof expanded)
        return nullptr;
    } else {
      copy_bounded(expanded, value, sizeof expanded);
    }
    return realpath(expanded, out);
  }
  return nullptr;
}
