// zaq's list-mode reader on any input: the tree it builds holds only directories
// and links, every link names an absolute path below the common directory, and
// the tree is all it makes.
#include "zaq.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nftw passes its callback no user pointer, so the prefix reaches check through this variable.
std::string prefix_seen;
std::string scratch;

// rmdir removes nothing but an empty directory, so the inner one has to go first.
void remove_scratch()
{
  rmdir((scratch + "/base").c_str());
  rmdir(scratch.c_str());
}

int check(const char *path, const struct stat *st, int type, struct FTW *)
{
  if (type == FTW_SL) {
    char target[PATH_SIZE + 1];
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0 || target[0] != '/')
      abort();
    target[n] = '\0';
    size_t len = prefix_seen.size();
    // A prefix of "/" skips this test, since in "/etc" the byte after the prefix is 'e', not '/'.
    // For "/a", the target "/a/b" passes and "/ab" aborts.
    if (len > 1 && (strncmp(target, prefix_seen.c_str(), len) != 0 || target[len] != '/'))
      abort();
  } else if (!S_ISDIR(st->st_mode)) {
    abort();
  }
  return 0;
}

int remove_one(const char *path, const struct stat *, int, struct FTW *)
{
  return remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The initializer runs on the first input alone; temp_len counts the terminating NUL as well.
  static std::string base = [] {
    char dir[] = "/tmp/zaq-list-fuzz-XXXXXX";
    std::string b = mkdtemp(dir);
    scratch = b;
    atexit(remove_scratch);
    strcpy(temp_dir, b.c_str());
    temp_len = uint8_t(b.size() + 1);
    mkdir((b + "/base").c_str(), 0700);
    return b + "/base";
  }();
  int fd = memfd_create("list", 0);
  if (fd < 0)
    return 0;
  if (write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  char *root = read_path_list(fd, base.c_str());
  close(fd);
  if (root) {
    prefix_seen = list_prefix;
    if (list_prefix[0] != '/')
      abort();
    nftw(root, check, 16, FTW_PHYS);
    // FTW_DEPTH visits a directory after its contents, so remove finds it empty, and FTW_PHYS
    // keeps the walk from following links out of the tree.
    nftw(root, remove_one, 16, FTW_PHYS | FTW_DEPTH);
    free(list_root);
    list_root = nullptr;
  }
  return 0;
}
