// A file read whole, for the unit tests that look at what zaq wrote.
#pragma once

#include <fcntl.h>
#include <string>
#include <unistd.h>

// The file's bytes; empty when it cannot be opened.
inline std::string read_whole(const std::string &file)
{
  std::string out;
  int fd = open(file.c_str(), O_RDONLY);
  char buf[4096];
  ssize_t n;
  while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0)
    out.append(buf, size_t(n));
  if (fd >= 0)
    close(fd);
  return out;
}
