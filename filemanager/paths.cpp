// Path and string helpers: joining, cutting, bounded copies, HOME abbreviation, tree creation.
#include "zaq.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

size_t join_path(const char *dir, const char *name, char *out)
{
  size_t len;
  if (name[0] == '/') {
    len = copy_bounded(out, name, PATH_SIZE);
  } else if (dir[0] == '/' && dir[1] == '\0') {
    out[0] = '/';
    len = 1 + copy_bounded(out + 1, name, PATH_SIZE - 1);
  } else {
    // dir may be out itself (joining in place), so measure before writing.
    size_t dlen = strnlen(dir, PATH_SIZE - 1);
    if (out != dir)
      memmove(out, dir, dlen);
    if (dlen >= PATH_SIZE - 1) {
      out[PATH_SIZE - 1] = '\0';
      return PATH_SIZE;
    }
    out[dlen] = '/';
    len = dlen + 1 + copy_bounded(out + dlen + 1, name, PATH_SIZE - dlen - 1);
  }
  return len;
}

const char *base_name(const char *path)
{
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void cut_to_dir(char *path)
{
  char *slash = strrchr(path, '/');
  if (!slash)
    return;
  if (slash == path)
    slash[1] = '\0';
  else
    *slash = '\0';
}

size_t copy_bounded(char *dst, const char *src, size_t size)
{
  if (size == 0)
    return 0;
  size_t len = strnlen(src, size);
  if (len == size) {
    memcpy(dst, src, size - 1);
    dst[size - 1] = '\0';
    return size;
  }
  memcpy(dst, src, len + 1);
  return len + 1;
}

bool ends_with(const char *text, const char *suffix)
{
  size_t tlen = strlen(text), slen = strlen(suffix);
  return slen <= tlen && memcmp(text + tlen - slen, suffix, slen) == 0;
}

char *dup_string(const char *text)
{
  return strdup(text);
}

// Length of HOME without trailing slashes; 0 when HOME is unusable for
// abbreviation (unset, empty or the root itself).
size_t home_length()
{
  if (!home_dir)
    return 0;
  size_t len = strlen(home_dir);
  while (len > 0 && home_dir[len - 1] == '/')
    len--;
  return len;
}

// HOME matches only a whole leading path component sequence, so that with
// HOME=/root the path /rootfs is left alone.
bool home_prefix(const char *path)
{
  size_t len = home_length();
  return len > 0 && strncmp(path, home_dir, len) == 0 &&
         (path[len] == '/' || path[len] == '\0');
}

int abbreviate_home(char *path, char *saved)
{
  if (!home_prefix(path))
    return 0;
  size_t len = home_length();
  *saved = path[len - 1];
  path[len - 1] = '~';
  return 1;
}

int can_open_dir(const char *path)
{
  DIR *dir = opendir(path);
  if (dir) {
    closedir(dir);
    return 1;
  }
  if (curses_on)
    show_message(strerror(errno));
  else
    fprintf(stderr, "%s\n", strerror(errno));
  return 0;
}

bool create_tree(const char *path, bool as_directory)
{
  if (!path || !*path)
    return false;
  // Cut to a path buffer, the tree would be made somewhere else.
  if (strnlen(path, PATH_SIZE) == PATH_SIZE) {
    errno = ENAMETOOLONG;
    return false;
  }
  char buf[PATH_SIZE];
  copy_bounded(buf, path, sizeof buf);
  for (char *p = buf + 1; *p; p++) {
    if (*p != '/')
      continue;
    *p = '\0';
    if (mkdir(buf, 0777) != 0 && errno != EEXIST)
      return false;
    *p = '/';
  }
  if (as_directory)
    return mkdir(buf, 0777) == 0 || errno == EEXIST;
  int fd = open(buf, O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return false;
  close(fd);
  return true;
}

char *absolute_path(const char *path)
{
  if (path[0] == '/')
    return dup_string(path);
  char cwd[PATH_SIZE];
  if (!getcwd(cwd, sizeof cwd))
    return dup_string(path);
  std::string out = strcmp(cwd, "/") == 0 ? "" : cwd;
  // "." and empty components would only lengthen the shown path.
  for (const char *p = path; *p;) {
    const char *end = strchrnul(p, '/');
    size_t len = size_t(end - p);
    if (len && !(len == 1 && p[0] == '.')) {
      out += '/';
      out.append(p, len);
    }
    p = *end ? end + 1 : end;
  }
  return dup_string(out.empty() ? "/" : out.c_str());
}
