// Disk-usage workers: four threads that sum the trees below the subdirectories
// of the shown directory while it is read in a disk-usage order.
//
// The reader queues each subdirectory without waiting; a worker walks it and
// hands the sum back. Only the main thread writes `entries` and the totals, so
// the screen may be drawn (and entry flags set) while the workers run.
#include "zaq.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <curses.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void (*du_progress)();

namespace {

constexpr int WORKERS = 4;
constexpr size_t BITMAP_WORDS = size_t(1) << 18;     // one bit per inode number modulo 2^24
constexpr long REDRAW_NS = 100 * 1000 * 1000;

struct Job {
  size_t path;          // offset of the NUL-terminated path in Pool::paths
  int entry;            // -1: the tree counts only toward the totals
  bool other_device;
};

struct Result {
  int entry;
  bool other_device;
  uint64_t sum;
  uint64_t count;
};

// Everything the threads share. It is made once and never freed: the workers
// live until the process ends, and no destructor may run under them at exit.
struct Pool {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;   // guards all below
  pthread_cond_t work;                                // a job was queued
  pthread_cond_t done;                                // a result was handed back
  std::vector<char> paths;                            // queued paths, back to back
  std::vector<Job> jobs;
  size_t next_job = 0;
  int busy = 0;                                       // walks running
  std::vector<Result> results;
  int threads = 0;
};

Pool *pool;
std::atomic<uint64_t> *inode_bitmap;
bool apparent;                  // the unit of the current read: bytes, else blocks
const char *shown_dir;
struct timespec last_redraw;

uint64_t usage(const struct stat &st)
{
  return apparent ? uint64_t(st.st_size) : uint64_t(st.st_blocks);
}

bool mark_inode(ino_t ino)
{
  uint64_t n = uint64_t(ino) & ((uint64_t(1) << 24) - 1);
  uint64_t bit = uint64_t(1) << (n & 63);
  return !(inode_bitmap[(n >> 6) % BITMAP_WORDS].fetch_or(bit, std::memory_order_relaxed) & bit);
}

// One directory on a walk's stack: its descriptor, identity, the usage its
// post-order visit adds, and its subdirectories still to be walked.
struct Level {
  int fd;
  dev_t dev;
  ino_t ino;
  uint64_t usage;
  size_t begin, next, end;     // its subdirectory names in Walker::names
};

// A walk holds one descriptor per level and the names of the subdirectories
// still to be walked, never a directory stream per level.
struct Walker {
  static constexpr size_t BUFFER = 64 * 1024;
  char *buffer = new char[BUFFER];     // kept for the life of the thread
  std::vector<char> names;
  std::vector<Level> stack;
  dev_t root_dev = 0;
  uint64_t sum = 0, count = 0;

  // A file, link or other non-directory as fts reports it.
  void count_other(const struct stat &st)
  {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return;          // devices, FIFOs, sockets: not counted
    count++;
    uint64_t u = usage(st);
    if (u == 0)
      return;
    if (st.st_nlink <= 1 || mark_inode(st.st_ino) || !S_ISREG(st.st_mode))
      sum += u;
  }

  // Reads a directory whole: everything but its subdirectories is counted at
  // once, the subdirectories' names are kept for later.
  void enter(int fd, const struct stat &st)
  {
    Level level{fd, st.st_dev, st.st_ino, usage(st), names.size(), names.size(), 0};
    for (;;) {
      ssize_t n = getdents64(fd, buffer, BUFFER);
      if (n <= 0)
        break;
      for (ssize_t at = 0; at < n;) {
        auto *d = reinterpret_cast<struct dirent64 *>(buffer + at);
        at += d->d_reclen;
        const char *nm = d->d_name;
        if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0')))
          continue;
        if (d->d_type != DT_DIR) {
          struct stat cst;
          if (fstatat(fd, nm, &cst, AT_SYMLINK_NOFOLLOW) != 0) {
            count++;
            continue;
          }
          if (!S_ISDIR(cst.st_mode)) {
            count_other(cst);
            continue;
          }
        }
        names.insert(names.end(), nm, nm + strlen(nm) + 1);
      }
    }
    level.end = names.size();
    stack.push_back(level);
  }

  void subdirectory(size_t top, const char *nm)
  {
    int fd = stack[top].fd;
    struct stat st;
    if (fstatat(fd, nm, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      count++;
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      count_other(st);
      return;
    }
    // Another file system, a cycle, or a directory that cannot be read: the
    // directory itself counts, its contents do not.
    bool walk_in = st.st_dev == root_dev;
    for (const Level &up : stack)
      if (up.ino == st.st_ino && up.dev == st.st_dev)
        walk_in = false;
    int cfd = walk_in ? openat(fd, nm, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (cfd < 0) {
      count++;
      sum += usage(st);
      return;
    }
    enter(cfd, st);
  }

  void run(const char *path)
  {
    sum = 0;
    count = 0;
    struct stat st;
    if (lstat(path, &st) != 0) {
      count = 1;
      return;
    }
    if (!S_ISDIR(st.st_mode)) {
      count_other(st);
      return;
    }
    root_dev = st.st_dev;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      count = 1;
      sum = usage(st);
      return;
    }
    enter(fd, st);
    while (!stack.empty()) {
      size_t top = stack.size() - 1;
      Level &level = stack[top];
      if (level.next == level.end) {
        close(level.fd);
        count++;
        sum += level.usage;
        names.resize(level.begin);
        stack.pop_back();
        continue;
      }
      size_t at = level.next;
      level.next += strlen(names.data() + at) + 1;
      // The name is copied: entering a subdirectory may grow the names.
      char nm[NAME_SIZE];
      copy_bounded(nm, names.data() + at, sizeof nm);
      subdirectory(top, nm);
    }
  }
};

// The tree below path, counted as an fts walk with no directory changes, no
// links followed and no file-system crossing would report it: a directory is
// counted after its contents; one on another device, one that cannot be read
// and one that closes a cycle are counted without their contents; a name that
// cannot be examined adds one file and nothing else; devices, FIFOs and
// sockets are not counted. Hard-linked files count once per read.
Result walk(Walker &w, const Job &job, const char *path)
{
  w.run(path);
  return {job.entry, job.other_device, w.sum, w.count};
}

void *worker(void *)
{
  // Made once and never freed, like the pool: the thread ends with the process.
  Walker &walker = *new Walker;
  std::vector<char> &path = *new std::vector<char>;
  pthread_mutex_lock(&pool->lock);
  for (;;) {
    while (pool->next_job == pool->jobs.size())
      pthread_cond_wait(&pool->work, &pool->lock);
    Job job = pool->jobs[pool->next_job++];
    const char *p = pool->paths.data() + job.path;
    path.assign(p, p + strlen(p) + 1);
    pool->busy++;
    pthread_mutex_unlock(&pool->lock);

    Result r = walk(walker, job, path.data());

    pthread_mutex_lock(&pool->lock);
    pool->results.push_back(r);
    pool->busy--;
    pthread_cond_signal(&pool->done);
  }
  return nullptr;
}

void start_pool()
{
  pool = new Pool;
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&pool->work, nullptr);
  pthread_cond_init(&pool->done, &attr);
  pthread_condattr_destroy(&attr);
  inode_bitmap = new std::atomic<uint64_t>[BITMAP_WORDS]();
  // The walks hold one directory open per level.
  struct rlimit rl;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  // Signals stay with the main thread, which owns curses: the workers
  // inherit a mask that blocks them all.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t detached;
  pthread_attr_init(&detached);
  pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
  for (int i = 0; i < WORKERS; i++) {
    pthread_t t;
    if (pthread_create(&t, &detached, worker, nullptr) == 0)
      pool->threads++;
  }
  pthread_attr_destroy(&detached);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The finished sums go onto their entries and into the totals; a tree on
// another device shows on its entry and adds one file, no usage.
void apply_results_locked()
{
  for (const Result &r : pool->results) {
    if (r.entry >= 0 && r.entry < entry_capacity)
      entries[r.entry].blocks = saturate_blocks(r.sum);
    if (r.other_device) {
      du_files++;
    } else {
      du_total += r.sum;
      du_files += r.count;
    }
  }
  pool->results.clear();
}

long elapsed_ns(const struct timespec &from, const struct timespec &to)
{
  return (to.tv_sec - from.tv_sec) * 1000000000L + (to.tv_nsec - from.tv_nsec);
}

// About every 100 ms of a read the screen shows the sums so far.
void redraw_if_due(bool force)
{
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (!force && elapsed_ns(last_redraw, now) < REDRAW_NS)
    return;
  last_redraw = now;
  if (du_progress)
    du_progress();
  if (curses_on && shown_dir) {
    draw_screen(shown_dir);
    show_message("^C aborts");
  }
}

} // namespace

void du_prepare_read(const char *dir)
{
  process_flags.du_ready = 1;
  if (!pool)
    start_pool();
  apparent = options.apparent_du;
  shown_dir = dir;
  clock_gettime(CLOCK_MONOTONIC, &last_redraw);
  // No walk runs between reads, so the bitmap can be cleared without a lock.
  for (size_t i = 0; i < BITMAP_WORDS; i++)
    inode_bitmap[i].store(0, std::memory_order_relaxed);
}

bool du_hand_over(const char *dir, int index, bool other_device)
{
  if (pool->threads == 0) {
    // No worker could be started: the reader walks the tree itself.
    static Walker &own = *new Walker;
    Result r = walk(own, Job{0, index, other_device}, dir);
    pthread_mutex_lock(&pool->lock);
    pool->results.push_back(r);
    apply_results_locked();
    pthread_mutex_unlock(&pool->lock);
    redraw_if_due(false);
    return true;
  }
  pthread_mutex_lock(&pool->lock);
  apply_results_locked();
  size_t at = pool->paths.size();
  pool->paths.insert(pool->paths.end(), dir, dir + strlen(dir) + 1);
  pool->jobs.push_back({at, index, other_device});
  pthread_cond_signal(&pool->work);
  pthread_mutex_unlock(&pool->lock);
  redraw_if_due(false);
  return true;
}

// Queued jobs never wait for a free worker.
void du_wait_slot() {}

void du_wait_idle()
{
  pthread_mutex_lock(&pool->lock);
  for (;;) {
    // After ^C no further tree is walked; the running ones finish.
    if (interrupted) {
      pool->jobs.resize(pool->next_job);
    }
    apply_results_locked();
    if (pool->next_job == pool->jobs.size() && pool->busy == 0)
      break;
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += REDRAW_NS;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec++;
      until.tv_nsec -= 1000000000L;
    }
    pthread_cond_timedwait(&pool->done, &pool->lock, &until);
    pthread_mutex_unlock(&pool->lock);
    redraw_if_due(false);
    pthread_mutex_lock(&pool->lock);
  }
  pool->jobs.clear();
  pool->paths.clear();
  pool->next_job = 0;
  pthread_mutex_unlock(&pool->lock);
}

void du_collect()
{
  pthread_mutex_lock(&pool->lock);
  apply_results_locked();
  pthread_mutex_unlock(&pool->lock);
  shown_dir = nullptr;
}

bool du_mark_inode(ino_t ino)
{
  return mark_inode(ino);
}
