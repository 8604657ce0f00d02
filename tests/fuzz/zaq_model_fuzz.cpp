// zaq's directory model over arbitrary names: the sorted order must be the one
// the entry comparator gives, in every sort setting, and filtering keeps it.
#include "zaq.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

std::string dir;

// The names are collected before anything is deleted, so the directory does not change under
// readdir. unlink fails on a directory, and rmdir then takes it.
void empty_dir()
{
  DIR *d = opendir(dir.c_str());
  if (!d)
    abort();
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
      names.push_back(e->d_name);
  closedir(d);
  for (auto &n : names) {
    std::string p = dir + "/" + n;
    if (unlink(p.c_str()) != 0)
      rmdir(p.c_str());
  }
}

void check_sorted()
{
  // Neighbours may compare equal. The bound i + 1 leaves an empty or one-entry list without a
  // comparison.
  for (int i = 0; i + 1 < entry_count; i++)
    if (entry_compare(&entries[i], &entries[i + 1]) > 0)
      abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (dir.empty()) {
    setlocale(LC_ALL, "C.UTF-8");
    char t[] = "/tmp/zaq-model-fuzz-XXXXXX";
    if (!mkdtemp(t))
      abort();
    dir = t;
    atexit([] {
      empty_dir();
      rmdir(dir.c_str());
    });
    alloc_model();
  }
  if (size < 2)
    return 0;
  uint8_t settings = data[0], keys = data[1];
  data += 2;
  size -= 2;

  // Names are separated by "/"; each gets a size, a time and a kind from its bytes.
  std::vector<std::string> names;
  std::string cur;
  // The extra step at i == size ends the last name, which has no "/" after it. NUL bytes are
  // dropped from names.
  for (size_t i = 0; i <= size && names.size() < 24; i++) {
    if (i == size || data[i] == '/') {
      if (!cur.empty() && cur != "." && cur != ".." && cur.size() <= 255)
        names.push_back(cur);
      cur.clear();
    } else if (data[i]) {
      cur += char(data[i]);
    }
  }
  for (auto &n : names) {
    std::string p = dir + "/" + n;
    unsigned char h = (unsigned char)n[0];
    // The first byte picks the kind: 'F' (70) makes a directory, 'X' (88) a link to its own name,
    // 'a' (97) a file. For "ab" the file gets 2 * (97 % 5) = 4 bytes and the time 1000, so ties in
    // size and time are common.
    if (h % 7 == 0) {
      mkdir(p.c_str(), 0755);
    } else if (h % 11 == 0) {
      if (symlink(n.c_str(), p.c_str()) != 0) {
      }
    } else {
      int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) {
        if (ftruncate(fd, off_t(n.size() * (h % 5))) != 0) {
        }
        close(fd);
      }
      struct timeval tv[2] = {{long(h % 3) * 1000, 0}, {long(h % 3) * 1000, 0}};
      utimes(p.c_str(), tv);
    }
  }

  options = option_bits(DEFAULT_OPTIONS);
  entry_compare = compare_entries;
  name_compare = compare_names_numeric;
  options.show_hidden = settings & 1;
  options.time_type = (settings >> 1) % 3;
  static const char menu[] = "estrvc\024";
  // Three keys are applied in turn, so later ones act on the state left by earlier ones. With keys
  // = 10 they are 10 % 7 = 3 ('r'), 1 ('s') and 0 ('e').
  for (int k = 0; k < 3; k++)
    apply_sort_key(menu[(keys >> (k * 3)) % 7]);
  if (settings & 0x10)
    apply_sort_key('r');

  int n = read_directory(dir.c_str());
  sort_entries();
  check_sorted();
  // Two bytes may cut a multi-byte character in half, so the filter also meets malformed text.
  std::string text = names.empty() ? std::string() : names[0].substr(0, 2);
  int kept = filter_and_sort(text.c_str());
  if (kept < 0 || kept > n)
    abort();
  check_sorted();
  empty_dir();
  return 0;
}
