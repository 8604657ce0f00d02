// The inotify watch on the shown directory: the idle tick's look for changes,
// and the upkeep that keeps one watch on what the path names now.
#include "zaq.h"

#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t WATCH_MASK = 0xfc2;   // modify, moves, create, delete, delete self, move self
// The watch no longer follows the shown path: the directory is gone, was
// renamed (the watch follows it), or its file system went away.
constexpr uint32_t WATCH_LOST = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

dev_t watched_dev;
ino_t watched_ino;

// Scans n bytes of events; true when one asks for a reload. A lost watch is let go
// here, so that the next read of the directory adds a fresh one.
bool scan_events(const char *buf, ssize_t n)
{
  bool change = false;
  for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
    auto *ev = reinterpret_cast<const struct inotify_event *>(buf + at);
    if (ev->wd == 0)
      break;
    if (ev->wd == dir_watch && (ev->mask & WATCH_LOST)) {
      // The kernel has dropped an ignored watch already; a moved one it keeps.
      if (!(ev->mask & IN_IGNORED))
        inotify_rm_watch(inotify_fd, dir_watch);
      dir_watch = -1;
    }
    // Every event read is looked at: a lost watch behind the first change
    // would otherwise go unnoticed.
    if (ev->mask & WATCH_MASK)
      change = true;
    at += ssize_t(sizeof(struct inotify_event) + ev->len);
  }
  return change;
}

// Everything queued is discarded: the read that follows covers it. Without
// this a burst of changes costs one reload per tick for minutes.
void drain()
{
  if (inotify_fd < 0)
    return;
  alignas(struct inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = read(inotify_fd, buf, sizeof buf);
    if (n <= 0)
      return;
    scan_events(buf, n);
  }
}

} // namespace

void watch_add(const char *path)
{
  if (dir_watch >= 0 || inotify_fd < 0)
    return;
  dir_watch = inotify_add_watch(inotify_fd, path, WATCH_MASK);
  if (dir_watch < 0) {
    dir_watch = -1;
    return;
  }
  struct stat st;
  if (stat(path, &st) == 0) {
    watched_dev = st.st_dev;
    watched_ino = st.st_ino;
  }
}

void watch_drop()
{
  if (dir_watch >= 0)
    inotify_rm_watch(inotify_fd, dir_watch);
  dir_watch = -1;
  drain();
}

void watch_before_read(const char *path)
{
  drain();
  // A directory mounted over, or replaced between two reads, sends no event
  // that names our watch; its identity shows it.
  struct stat st;
  if (dir_watch >= 0 && (stat(path, &st) != 0 || st.st_dev != watched_dev || st.st_ino != watched_ino)) {
    inotify_rm_watch(inotify_fd, dir_watch);
    dir_watch = -1;
    drain();
  }
}

bool watch_reports_change()
{
  alignas(struct inotify_event) char buf[512];
  memset(buf, 0, sizeof buf);
  ssize_t n = read(inotify_fd, buf, sizeof buf);
  if (n <= 0)
    return false;
  return scan_events(buf, n);
}
