// lumo's pseudo-terminal or serial line, the child it runs, and the output copy.
#include "tty.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "core.h"

namespace {

constexpr char STTY_WORDS[] = "stty raw pass8 nl -echo -iexten -cstopb 38400";
constexpr char TERM_TYPE[] = "lumo-256color";
constexpr size_t STTY_MAX = 4095;
// Large enough for all the pseudo-terminal holds at once, so a burst of
// output costs few wake-ups.
constexpr size_t READ_SIZE = 65536;

int ttyfd = -1;
pid_t childpid = -1;
int outfd = 1;
// Bytes of an incomplete UTF-8 character stay at the front between reads.
char readbuf[READ_SIZE];
size_t kept;
// Set when reading hits the end: the other side has closed.
bool ttyended;
volatile sig_atomic_t childexited;
// Input for the child that the terminal has not taken yet, from outdone on.
std::string outqueue;
size_t outdone;
sigset_t waitset;
// After the other side closed, the child has this long to end and have its
// status reported; one that keeps running without its terminal does not hold
// lumo open (lumo's exit hangs it up).
constexpr long CLOSE_GRACE_MS = 2000;
volatile sig_atomic_t graceover;

// The text area's pixel size as last told.
int textpixels[2];

winsize ttywinsize()
{
    winsize size {};
    size.ws_row = term.rows;
    size.ws_col = term.cols;
    size.ws_xpixel = textpixels[0];
    size.ws_ypixel = textpixels[1];
    return size;
}

void ongrace(int)
{
    graceover = 1;
}

// In the child after fork: the message goes to the pseudo-terminal; no exit
// processing of the parent's state runs.
[[noreturn]] LUMO_PRINTF(1, 2) void childfail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vdprintf(2, format, args);
    va_end(args);
    _exit(1);
}

void openoutput(const char *outfile)
{
    term.flags |= TF_PRINT;
    if (strcmp(outfile, "-") == 0) {
        outfd = 1;
        return;
    }
    // Appending keeps an existing file whole and never leaves its old tail
    // inside the new text.
    outfd = open(outfile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (outfd < 0)
        fprintf(stderr, "Error opening %s:%s\n", outfile, strerror(errno));
}

[[noreturn]] void runchild(int master, int slave, const char *defaultshell, char **cmd)
{
    if (outfd > 2)
        close(outfd);
    setsid();
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (ioctl(slave, TIOCSCTTY, nullptr) < 0)
        childfail("ioctl TIOCSCTTY failed: %s\n", strerror(errno));
    // The slave or master may already sit on 0-2; those now carry the terminal.
    if (slave > 2)
        close(slave);
    if (master > 2)
        close(master);

    errno = 0;
    const passwd *pw = getpwuid(getuid());
    if (pw == nullptr) {
        if (errno != 0)
            childfail("getpwuid: %s\n", strerror(errno));
        childfail("who are you?\n");
    }
    const char *shell = getenv("SHELL");
    if (shell == nullptr)
        shell = pw->pw_shell != nullptr && pw->pw_shell[0] != '\0' ? pw->pw_shell : defaultshell;
    const char *program = shell;
    char *shellonly[] = {const_cast<char *>(shell), nullptr};
    char **argv = shellonly;
    if (cmd != nullptr && cmd[0] != nullptr) {
        program = cmd[0];
        argv = cmd;
    }

    unsetenv("COLUMNS");
    unsetenv("LINES");
    unsetenv("TERMCAP");
    setenv("LOGNAME", pw->pw_name, 1);
    setenv("USER", pw->pw_name, 1);
    setenv("SHELL", shell, 1);
    setenv("HOME", pw->pw_dir, 1);
    setenv("TERM", TERM_TYPE, 1);

    for (int sig : {SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGPIPE})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    execvp(program, argv);
    _exit(1);
}

// The other side closed: a serial line ends lumo; with a child lumo waits for
// its end to report its status.
void ttyclosed()
{
    if (childpid <= 0)
        exit(0);
    if (ttyended)
        return;
    ttyended = true;
    // The timer's signal, like SIGCHLD, comes through only while lumo waits.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_BLOCK, &alarm, nullptr);
    sigdelset(&waitset, SIGALRM);
    struct sigaction action {};
    action.sa_handler = ongrace;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval grace {};
    grace.it_value.tv_sec = CLOSE_GRACE_MS / 1000;
    grace.it_value.tv_usec = CLOSE_GRACE_MS % 1000 * 1000;
    setitimer(ITIMER_REAL, &grace, nullptr);
}

// One read into the buffer after the kept bytes, fed to the interpreter:
// the count read, 0 when nothing was there, -1 once the other side closed.
long readchunk()
{
    errno = 0;
    ssize_t got = read(ttyfd, readbuf + kept, READ_SIZE - kept);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN)
            return 0;
        // The last close of the slave shows as EIO on the master.
        if (errno != EIO)
            failexit("couldn't read from shell: %s\n", strerror(errno));
        got = 0;
    }
    if (got == 0) {
        ttyclosed();
        return -1;
    }
    size_t total = kept + got;
    size_t used = feedbytes(readbuf, total, 0);
    kept = total - used;
    memmove(readbuf, readbuf + used, kept);
    return got;
}

// Takes what the child left on the terminal before it ended; the descriptor
// does not block, and end of file or EIO ends the draining. A program the
// child left behind that keeps writing cannot hold lumo here for ever.
// Writes what the terminal takes now, in pieces of at most 256 bytes (or the
// size of the last read), reading in between so that the child does not
// block on its own output while lumo writes; the count written. The rest
// waits for the event loop, which handles X meanwhile.
size_t writepieces(const char *bytes, size_t n)
{
    size_t limit = 256, done = 0;
    while (done < n && !ttyended) {
        ssize_t put = write(ttyfd, bytes + done, n - done < limit ? n - done : limit);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN)
                break;
            failexit("write error on tty: %s\n", strerror(errno));
        }
        done += put;
        if (done < n) {
            size_t got = readfromchild();
            if (got > 0)
                limit = got;
        }
    }
    return done;
}

void drain()
{
    size_t taken = 0;
    while (!ttyended && taken < 1024 * READ_SIZE) {
        long got = readchunk();
        if (got <= 0 && errno != EINTR)
            break;
        taken += got > 0 ? got : 0;
    }
}

} // namespace

int ttyopen(const char *line, const char *defaultshell, const char *outfile, char **cmd)
{
    if (outfile != nullptr)
        openoutput(outfile);

    if (line != nullptr) {
        // A serial line must not become lumo's controlling terminal.
        ttyfd = open(line, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (ttyfd < 0)
            failexit("open line '%s' failed: %s\n", line, strerror(errno));
        dup2(ttyfd, 0);
        runstty(cmd);
        sigprocmask(SIG_SETMASK, nullptr, &waitset);
        return ttyfd;
    }

    // The child starts with the terminal's size, pixels included; else it
    // could ask before the first resize and be told 0 by 0, or be told of a
    // change that never happened.
    int master, slave;
    winsize size = ttywinsize();
    if (openpty(&master, &slave, nullptr, nullptr, &size) < 0)
        failexit("openpty failed: %s\n", strerror(errno));

    // The handler is in place before the child exists, and SIGCHLD is let
    // through only while lumo waits, so its end is never missed.
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &waitset);
    sigdelset(&waitset, SIGCHLD);
    struct sigaction action {};
    action.sa_handler = onchild;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, nullptr);

    pid_t pid = fork();
    if (pid < 0)
        failexit("fork failed: %s\n", strerror(errno));
    if (pid == 0)
        runchild(master, slave, defaultshell, cmd);
    childpid = pid;
    close(slave);
    ttyfd = master;
    fcntl(ttyfd, F_SETFD, FD_CLOEXEC);
    // Asking for SIGIO on the master, and ignoring it, gives the kernel's
    // flush of the child's output a little more to do per batch, so one wake-up
    // of its worker carries more lines: a stream of short lines comes through
    // about a tenth faster. Nothing is delivered; the child was forked first.
    signal(SIGIO, SIG_IGN);
    fcntl(ttyfd, F_SETOWN, getpid());
    fcntl(ttyfd, F_SETFL, fcntl(ttyfd, F_GETFL) | O_NONBLOCK | O_ASYNC);
    return ttyfd;
}

void runstty(char **args)
{
    size_t length = strlen(STTY_WORDS);
    if (length > STTY_MAX)
        failexit("incorrect stty parameters\n");
    size_t count = 0;
    for (char **arg = args; arg != nullptr && *arg != nullptr; arg++) {
        size_t n = strlen(*arg);
        if (n + 1 > STTY_MAX - length)
            failexit("stty parameter length too long\n");
        length += n + 1;
        count++;
    }

    // The fixed words split at blanks, then each argument whole: no shell.
    char words[sizeof STTY_WORDS];
    memcpy(words, STTY_WORDS, sizeof STTY_WORDS);
    char *argv[sizeof STTY_WORDS / 2 + 2];
    size_t argc = 0;
    for (char *word = strtok(words, " "); word != nullptr; word = strtok(nullptr, " "))
        argv[argc++] = word;
    char **full = static_cast<char **>(mustalloc((argc + count + 1) * sizeof *full));
    memcpy(full, argv, argc * sizeof *full);
    for (size_t i = 0; i < count; i++)
        full[argc + i] = args[i];
    full[argc + count] = nullptr;

    int status = -1;
    pid_t pid = fork();
    if (pid == 0) {
        execvp(full[0], full);
        _exit(127);
    }
    if (pid > 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            ;
    }
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        perror("Couldn't call stty");
    free(full);
}

size_t readfromchild()
{
    long got = readchunk();
    return got > 0 ? got : 0;
}

void writetochild(const char *bytes, size_t n)
{
    if (ttyended)
        return;
    // What waits already goes first.
    if (outdone < outqueue.size()) {
        outqueue.append(bytes, n);
        return;
    }
    size_t put = writepieces(bytes, n);
    outqueue.assign(bytes + put, n - put);
    outdone = 0;
}

void ttyflush()
{
    if (ttyended) {
        outqueue.clear();
        outdone = 0;
        return;
    }
    outdone += writepieces(outqueue.data() + outdone, outqueue.size() - outdone);
    if (outdone == outqueue.size()) {
        outqueue.clear();
        outdone = 0;
    } else if (outdone > outqueue.size() / 2) {
        outqueue.erase(0, outdone);
        outdone = 0;
    }
}

bool ttypending()
{
    return outdone < outqueue.size();
}

void sendtochild(const char *bytes, size_t n, int mayecho)
{
    viewdown(term.history.offset);
    if (mayecho && (term.flags & TF_ECHO))
        feedbytes(bytes, n, 1);
    if (!(term.flags & TF_CRLF)) {
        writetochild(bytes, n);
        return;
    }
    while (n > 0) {
        const char *cr = static_cast<const char *>(memchr(bytes, '\r', n));
        if (cr == nullptr) {
            writetochild(bytes, n);
            return;
        }
        if (cr > bytes)
            writetochild(bytes, cr - bytes);
        writetochild("\r\n", 2);
        n -= cr + 1 - bytes;
        bytes = cr + 1;
    }
}

void ttysize(int pixelwidth, int pixelheight)
{
    textpixels[0] = pixelwidth;
    textpixels[1] = pixelheight;
    // Before the terminal is open the size is only kept for its opening.
    if (ttyfd < 0)
        return;
    winsize size = ttywinsize();
    if (ioctl(ttyfd, TIOCSWINSZ, &size) < 0)
        fprintf(stderr, "Couldn't set window size: %s\n", strerror(errno));
}

void ttyhup()
{
    if (childpid > 0)
        kill(childpid, SIGHUP);
}

void onchild(int)
{
    childexited = 1;
}

void childcheck()
{
    if (!childexited) {
        // The terminal is gone and the child has not ended in time: the end
        // of file ends lumo.
        if (graceover)
            exit(0);
        return;
    }
    childexited = 0;
    int status;
    pid_t pid = waitpid(childpid, &status, WNOHANG);
    if (pid < 0)
        failexit("waiting for pid %d failed: %s\n", static_cast<int>(childpid), strerror(errno));
    if (pid != childpid)
        return;
    // Whatever the child wrote before it ended is still interpreted and
    // copied to the output file before lumo reports and exits.
    drain();
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        failexit("child exited with status %d\n", WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        failexit("child terminated due to signal %d\n", WTERMSIG(status));
    _exit(0);
}

const sigset_t *waitmask()
{
    return &waitset;
}

int ttywatch()
{
    return ttyended ? -1 : ttyfd;
}

void breakkey()
{
    if (tcsendbreak(ttyfd, 0) < 0)
        perror("Error sending break");
}

void printmodekey()
{
    term.flags ^= TF_PRINT;
}

void printallkey()
{
    printall();
}

void printspankey()
{
    printspan();
}

void outwrite(const char *bytes, size_t n)
{
    if (outfd < 0)
        return;
    while (n > 0) {
        ssize_t put = write(outfd, bytes, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            perror("Error writing to output file");
            close(outfd);
            outfd = -1;
            return;
        }
        bytes += put;
        n -= put;
    }
}
