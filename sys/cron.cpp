// cron: the scheduling daemon. Wakes at every full minute, checks each minute
// once and starts the due commands of its crontab through /bin/sh, one copy
// per command text, as the crontab's owner.
//
// usage: cron [-f file] [-n]
#include "crontab.h"
#include "messages.h"
#include "options.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace {

constexpr char PIDFILE[] = "/var/run/crond.pid";

struct RunningJob {
    char *command;
    pid_t pid;
    RunningJob *next;
    RunningJob **link;
};

RunningJob *jobs;
RunningJob **jobstail = &jobs;

volatile sig_atomic_t reloadflag, quitflag, reapflag;
// The mask cron started with, given back to every job, and the one it waits
// under: the same with the three signals let through.
sigset_t startmask, waitmask;

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-f file] [-n]\n", progname);
}

void cronsignal(int signal)
{
    if (signal == SIGHUP)
        reloadflag = 1;
    else if (signal == SIGTERM)
        quitflag = 1;
    else if (signal == SIGCHLD)
        reapflag = 1;
}

void reloadcrontab()
{
    freecrontab();
    if (loadcrontab() != 0)
        logwarn("warning: discarding old crontab entries\n");
}

// In the job's child: the crontab's owner when cron runs as root and the
// crontab is another user's. False when a switch failed: the job never runs.
bool becomeowner()
{
    if (geteuid() != 0 || crontabowner.uid == 0 || crontabowner.name == nullptr)
        return true;
    const CronOwner &owner = crontabowner;
    if (setgroups(owner.groups.size(), owner.groups.data()) != 0 || setgid(owner.gid) != 0 ||
        setuid(owner.uid) != 0)
        return false;
    // No way back to root once the switch is made.
    if (setuid(0) == 0 || geteuid() != owner.uid || getegid() != owner.gid)
        return false;
    setenv("HOME", owner.home, 1);
    setenv("USER", owner.name, 1);
    setenv("LOGNAME", owner.name, 1);
    return true;
}

// now: the time the minute was checked at, so that the lines of one minute
// carry it even when starting its jobs runs into the next.
void runjob(const char *command, time_t now)
{
    for (RunningJob *job = jobs; job != nullptr; job = job->next) {
        if (strcmp(job->command, command) == 0) {
            loginfo("already running %s pid: %d at %s", command, static_cast<int>(job->pid), ctime(&now));
            return;
        }
    }
    pid_t pid = fork();
    if (pid < 0) {
        logerr("error: failed to fork job: %s time: %s", command, ctime(&now));
        return;
    }
    if (pid == 0) {
        setsid();
        sigprocmask(SIG_SETMASK, &startmask, nullptr);
        if (becomeowner()) {
            loginfo("run: %s pid: %d at %s", command, static_cast<int>(getpid()), ctime(&now));
            execl("/bin/sh", "/bin/sh", "-c", command, static_cast<char *>(nullptr));
        }
        logerr("error: failed to execute job: %s time: %s", command, ctime(&now));
        _exit(1);
    }
    RunningJob *job = static_cast<RunningJob *>(needmalloc(sizeof *job));
    job->command = needstrdup(command);
    job->pid = pid;
    job->next = nullptr;
    job->link = jobstail;
    *jobstail = job;
    jobstail = &job->next;
}

void forgetjob(pid_t pid)
{
    for (RunningJob *job = jobs; job != nullptr; job = job->next) {
        if (job->pid != pid)
            continue;
        *job->link = job->next;
        if (job->next != nullptr)
            job->next->link = job->link;
        else
            jobstail = job->link;
        free(job->command);
        free(job);
        return;
    }
}

void reapjobs()
{
    time_t now = time(nullptr);
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG | WUNTRACED)) > 0) {
        forgetjob(pid);
        if (WIFEXITED(status))
            loginfo("complete: pid: %d returned: %d time: %s", static_cast<int>(pid), WEXITSTATUS(status),
                    ctime(&now));
        else if (WIFSIGNALED(status))
            loginfo("complete: pid: %d terminated by signal: %s time: %s", static_cast<int>(pid),
                    strsignal(WTERMSIG(status)), ctime(&now));
        else if (WIFSTOPPED(status))
            loginfo("complete: pid: %d stopped by signal: %s time: %s", static_cast<int>(pid),
                    strsignal(WSTOPSIG(status)), ctime(&now));
    }
}

// Sleeps until just past the next full minute, or until one of the three
// signals comes; they are blocked everywhere else, so one that arrives
// between the look at the flags and the wait still ends the wait. When a
// minute is due already (checking the last one ran past its end) it only
// takes the pending signals: sleeping on would lose that minute.
void sleepminute(long long lastchecked)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long left = (60 - now.tv_sec % 60) * 1000000000LL - now.tv_nsec + 1000000LL;
    if (minutetocheck(lastchecked, now.tv_sec) >= 0)
        left = 0;
    timespec wait = {static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
    ppoll(nullptr, 0, &wait, &waitmask);
}

// The pid file, locked so that only one daemon runs: -1 when it cannot be
// opened (cron goes on without it); ends cron when another holds it.
int lockpidfile()
{
    int fd = open(PIDFILE, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            fatalmsg("another cron holds %s\n", PIDFILE);
        close(fd);
        return -1;
    }
    return fd;
}

void writepid(int fd)
{
    if (fd < 0)
        return;
    char text[32];
    int n = snprintf(text, sizeof text, "%d\n", static_cast<int>(getpid()));
    if (ftruncate(fd, 0) == 0 && pwrite(fd, text, n, 0) == n)
        return;
}

} // namespace

int cronmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    for (int c; (c = nextoption(scan, "f:n")) != -1;) {
        if (c == 'f')
            crontabpath = scan.value;
        else if (c == 'n')
            cronforeground = true;
        else
            usage();
    }
    if (scan.index < argc)
        usage();

    int pidfd = -1;
    if (!cronforeground) {
        openlog(nullptr, LOG_CONS | LOG_PID, LOG_CRON);
        pidfd = lockpidfile();
        if (daemon(1, 0) != 0) {
            logerr("error: failed to daemonize %s\n", strerror(errno));
            return 1;
        }
        writepid(pidfd);
    }

    struct sigaction action {};
    action.sa_handler = cronsignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t steered;
    sigemptyset(&steered);
    for (int sig : {SIGCHLD, SIGHUP, SIGTERM}) {
        sigaction(sig, &action, nullptr);
        sigaddset(&steered, sig);
    }
    sigprocmask(SIG_BLOCK, &steered, &startmask);
    // The wait lets the three through even when cron was started with them blocked.
    waitmask = startmask;
    for (int sig : {SIGCHLD, SIGHUP, SIGTERM})
        sigdelset(&waitmask, sig);

    loadcrontab();

    // The minute cron starts in has begun already: the first one checked is the next.
    long long lastchecked = static_cast<long long>(time(nullptr)) / 60;
    for (;;) {
        sleepminute(lastchecked);
        if (quitflag)
            break;
        if (reloadflag) {
            reloadflag = 0;
            reloadcrontab();
        }
        if (reapflag) {
            reapflag = 0;
            reapjobs();
        }
        time_t now = time(nullptr);
        long long minute = minutetocheck(lastchecked, now);
        if (minute < 0)
            continue;
        lastchecked = minute;
        struct tm local = *localtime(&now);
        for (CronEntry *entry = crontab; entry != nullptr; entry = entry->next)
            if (entrymatches(entry, &local))
                runjob(entry->command, now);
    }

    if (!cronforeground) {
        unlink(PIDFILE);
        if (pidfd >= 0)
            close(pidfd);
    }
    freecrontab();
    if (!cronforeground)
        closelog();
    return 0;
}
