// List mode: a list of NUL-separated paths shown as a directory, through a
// temporary tree of directories and symbolic links that mirrors them below
// their deepest common directory.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

char *list_root;
char list_prefix[PATH_SIZE];

namespace {

constexpr size_t PIECE = 512 * 1024;
constexpr size_t MAX_PIECES = 510;
constexpr size_t MAX_PATHS = 65536;

void list_message(const char *text)
{
  if (curses_on) {
    show_message(text);
    struct timespec pause = {0, 350 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  } else {
    fprintf(stderr, "%s\n", text);
  }
}

// The absolute, normal form of path: "." and empty components dropped, ".."
// removing the last one (never above "/"). False when it would not fit a
// path buffer: cut short it would name another file.
bool normal_form(const char *base, const char *path, std::string &out)
{
  out.clear();
  std::string whole = path[0] == '/' ? std::string(path) : std::string(base) + "/" + path;
  for (size_t at = 0; at < whole.size();) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos)
      end = whole.size();
    size_t len = end - at;
    if (len == 0 || (len == 1 && whole[at] == '.')) {
      // nothing
    } else if (len == 2 && whole[at] == '.' && whole[at + 1] == '.') {
      size_t slash = out.rfind('/');
      out.resize(slash == std::string::npos ? 0 : slash);
    } else {
      out += '/';
      out.append(whole, at, len);
    }
    at = end + 1;
  }
  if (out.empty())
    out.push_back('/');
  return out.size() < PATH_SIZE;
}

// The directory part of an absolute path: "/" for a path in the root.
std::string directory_of(const std::string &path)
{
  size_t slash = path.rfind('/');
  return path.substr(0, slash == 0 ? 1 : slash);
}

// Cuts prefix back to what it shares with dir, at a component boundary.
void fold_prefix(std::string &prefix, const std::string &dir)
{
  size_t n = 0, limit = prefix.size() < dir.size() ? prefix.size() : dir.size();
  while (n < limit && prefix[n] == dir[n])
    n++;
  auto boundary = [](const std::string &s, size_t at) { return at == s.size() || s[at] == '/'; };
  if (!(boundary(prefix, n) && boundary(dir, n))) {
    while (n > 0 && prefix[n - 1] != '/')
      n--;
  }
  // A match that ends on a slash keeps it only for the root itself.
  while (n > 1 && prefix[n - 1] == '/')
    n--;
  prefix.resize(n < 1 ? 1 : n);
}

// Makes the directories of rel (its part before the last "/") below root and
// the link to target. Every directory on the way must be one of the tree's
// own: a link met there (a listed directory) would lead outside the tree.
void make_link(const std::string &root, const std::string &rel, const std::string &target)
{
  std::string at = root;
  size_t start = 1;
  for (;;) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos)
      break;
    at += rel.substr(start - 1, slash - start + 1);
    if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
      return;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return;
    start = slash + 1;
  }
  at += rel.substr(start - 1);
  if (symlink(target.c_str(), at.c_str()) != 0)
    return;      // two paths that mirror to one name: the first stays
}

} // namespace

char *read_path_list(int fd, const char *base)
{
  char base_dir[PATH_SIZE];
  if (base)
    copy_bounded(base_dir, base, sizeof base_dir);
  else if (!getcwd(base_dir, sizeof base_dir))
    return nullptr;

  // One buffer with a piece free behind the data; paths are split as they arrive.
  std::vector<char> data(PIECE);
  std::vector<size_t> starts;
  size_t used = 0, path_start = 0;
  bool over = false;
  for (;;) {
    if (data.size() - used < PIECE)
      data.resize(used + PIECE);
    ssize_t n = read(fd, data.data() + used, PIECE);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return nullptr;
    }
    if (n == 0)
      break;
    if (used + size_t(n) > MAX_PIECES * PIECE) {
      over = true;
      break;
    }
    for (size_t i = used; i < used + size_t(n); i++) {
      if (data[i] != '\0')
        continue;
      if (i > path_start)
        starts.push_back(path_start);
      path_start = i + 1;
    }
    used += size_t(n);
    if (starts.size() > MAX_PATHS) {
      over = true;
      break;
    }
  }
  if (!over && used > path_start) {
    // The last path may end without a NUL.
    if (data.size() == used)
      data.push_back('\0');
    data[used] = '\0';
    starts.push_back(path_start);
  }
  if (over || starts.size() > MAX_PATHS) {
    list_message("limit exceeded");
    return nullptr;
  }
  if (starts.empty()) {
    list_message("0 entries");
    return nullptr;
  }

  std::vector<std::string> paths;
  std::string prefix, form;
  for (size_t s : starts) {
    const char *p = data.data() + s;
    if (p[0] == '\n' || strcmp(p, ".") == 0 || strcmp(p, "..") == 0)
      continue;
    if (!normal_form(base_dir, p, form))
      continue;
    std::string dir = directory_of(form);
    if (paths.empty())
      prefix = dir;
    else
      fold_prefix(prefix, dir);
    paths.push_back(form);
  }
  if (paths.empty())
    return nullptr;

  char root[PATH_SIZE];
  if (!temp_name(root, sizeof root, "/zaqXXXXXX") || !mkdtemp(root))
    return nullptr;
  copy_bounded(list_prefix, prefix.c_str(), sizeof list_prefix);
  size_t strip = prefix.size() == 1 ? 0 : prefix.size();
  std::string tree = root;
  for (const std::string &p : paths) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 && errno == ENOENT)
      continue;
    make_link(tree, p.substr(strip), p);
  }
  free(list_root);
  list_root = dup_string(root);
  return list_root;
}

void remove_list_tree()
{
  if (!list_root)
    return;
  run_program("rm -rf", list_root, nullptr, nullptr, SPLIT_WORDS | QUIET);
  free(list_root);
  list_root = nullptr;
}
