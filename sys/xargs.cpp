// xargs: run a command with arguments read from standard input, in batches.
//
// usage: xargs [-rtx] [-E eofstr] [-n num] [-s num] [cmd [arg ...]]
//   -E eofstr  a token equal to eofstr ends the input
//   -n num     at most num tokens per command line
//   -r         accepted (a command never runs without a token)
//   -s num     at most num bytes per command line
//   -t         write each command line to standard error before running it
//   -x         end when a token alone does not fit the byte limit
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "command.h"
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "xargs.h"

namespace {

// The command, its arguments and the tokens of one batch take at most this
// many strings (the vector's last slot holds the terminating null).
constexpr size_t SLOTS = 10000;

struct Settings {
    const char *eofstr = nullptr;
    long long count = 0; // -n, 0 when not given
    long long limit = 0; // bytes per command line, counted as strlen + 1 per word
    bool trace = false;
    bool exact = false; // -x
};

Settings settings;

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-rtx] [-E eofstr] [-n num] [-s num] [cmd [arg ...]]\n", progname);
}

// ---------------------------------------------------------------- tokens

// Standard input in large blocks; the tokenizer takes runs of plain bytes at once.
struct Input {
    char buffer[1 << 16];
    size_t at = 0, end = 0;
    bool ended = false;
};

Input input;

// Refills the buffer; false at the end of input.
bool refill()
{
    if (input.ended)
        return false;
    ssize_t got;
    do
        got = read(STDIN_FILENO, input.buffer, sizeof input.buffer);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        fatalmsg("getc <stdin>:");
    if (got == 0) {
        input.ended = true;
        return false;
    }
    input.at = 0;
    input.end = static_cast<size_t>(got);
    return true;
}

int nextbyte()
{
    if (input.at == input.end && !refill())
        return EOF;
    return static_cast<unsigned char>(input.buffer[input.at++]);
}

// Bytes that end a run of plain ones: the separators, the quotes and the backslash.
constexpr bool special(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"' || c == '\\';
}

// The next token into token; false at the end of input or at the -E string.
bool readtoken(std::string &token)
{
    token.clear();
    int c;
    do
        c = nextbyte();
    while (c == ' ' || c == '\t' || c == '\n');
    if (c == EOF)
        return false;
    for (; c != EOF && c != ' ' && c != '\t' && c != '\n'; c = nextbyte()) {
        if (c == '\'' || c == '"') {
            for (int quote = c;;) {
                c = nextbyte();
                if (c == EOF)
                    fatalmsg(quote == '\'' ? "unterminated single quote\n" : "unterminated double quote\n");
                if (c == quote)
                    break;
                if (c != '\n')
                    token += static_cast<char>(c);
            }
        } else if (c == '\\') {
            c = nextbyte();
            if (c == EOF)
                fatalmsg("backslash at EOF\n");
            token += static_cast<char>(c);
        } else {
            // This byte and the plain ones after it in the buffer.
            size_t from = input.at - 1, to = input.at;
            while (to < input.end && !special(static_cast<unsigned char>(input.buffer[to])))
                to++;
            token.append(input.buffer + from, to - from);
            input.at = to;
        }
    }
    if (settings.eofstr != nullptr && token == settings.eofstr) {
        input.ended = true; // nothing after it is read
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- commands

// The batch being built: the command and its arguments, then the tokens, whose
// bytes lie in one arena for the batch.
struct Batch {
    std::vector<char *> fixed;
    long long fixedbytes = 0; // the byte count of the command and its arguments
    long long fixedcost = 0;  // what they take of the kernel's argument space
    long long room = 0;       // the argument space left for the words
    std::string arena;        // the tokens, each ended by a NUL
    std::vector<size_t> starts;
    long long bytes = 0, cost = 0;
};

int failures = 0; // commands that exited with 1 to 125 or 128 to 254

// The path execve will be given: the command itself, or the longest it can
// become through PATH, since the kernel copies that path into the argument space.
std::string longestpath(const char *command)
{
    if (strchr(command, '/') != nullptr)
        return command;
    const char *path = getenv("PATH");
    size_t longest = 0;
    for (const char *p = path != nullptr ? path : ""; *p != '\0';) {
        const char *colon = strchr(p, ':');
        size_t length = colon != nullptr ? size_t(colon - p) : strlen(p);
        if (length > longest)
            longest = length;
        p += length + (colon != nullptr);
    }
    return std::string(longest + 1, 'x') + command;
}

void trace(char *const *words)
{
    std::string line;
    for (char *const *w = words; *w != nullptr; w++) {
        if (w != words)
            line += ' ';
        line += *w;
    }
    line += '\n';
    writefull(STDERR_FILENO, line.data(), line.size());
}

// Runs the batch and waits for it; a status that ends xargs at once ends it here.
void run(Batch &batch)
{
    std::vector<char *> words(batch.fixed);
    for (size_t start : batch.starts)
        words.push_back(batch.arena.data() + start);
    words.push_back(nullptr);
    if (settings.trace)
        trace(words.data());
    pid_t pid = fork();
    if (pid < 0)
        fatalmsg("fork:");
    if (pid == 0) {
        // The command must not read the tokens xargs has not read yet.
        int null = open("/dev/null", O_RDONLY);
        if (null > 0) {
            dup2(null, STDIN_FILENO);
            close(null);
        } else if (null < 0) {
            close(STDIN_FILENO);
        }
        execvp(words[0], words.data());
        execfailed(words[0]);
    }
    int status = waitforchild(pid);
    if (WIFSIGNALED(status))
        exit(125);
    int code = WEXITSTATUS(status);
    if (code == 255)
        exit(124);
    if (code == 126 || code == 127)
        exit(code);
    if (code != 0)
        failures++;
}

void startbatch(Batch &batch)
{
    batch.arena.clear();
    batch.starts.clear();
    batch.bytes = batch.fixedbytes;
    batch.cost = batch.fixedcost;
}

// Whether a token of this length joins the batch: by the byte count and the
// slots, and by the kernel's own count, so that no command line is refused.
bool fits(const Batch &batch, size_t length)
{
    long long len = static_cast<long long>(length);
    return batch.bytes + len < settings.limit && batch.fixed.size() + batch.starts.size() <= SLOTS - 2 &&
           batch.cost + wordcost(length) <= batch.room && length < ARGSTRINGMAX;
}

bool fitsalone(const Batch &batch, size_t length)
{
    Batch fresh;
    fresh.fixed = batch.fixed;
    fresh.bytes = batch.fixedbytes;
    fresh.cost = batch.fixedcost;
    fresh.room = batch.room;
    return fits(fresh, length);
}

void append(Batch &batch, const std::string &token)
{
    batch.starts.push_back(batch.arena.size());
    batch.arena.append(token.data(), token.size() + 1);
    batch.bytes += static_cast<long long>(token.size()) + 1;
    batch.cost += wordcost(token.size());
}

// A token that does not fit even a command line of its own ends xargs, after
// the batch before it, instead of being retried or dropped.
[[noreturn]] void nospace(Batch &batch)
{
    if (!batch.starts.empty())
        run(batch);
    warnmsg("insufficient argument space\n");
    exit(1);
}

} // namespace

long xargstokens(const char *bytes, size_t length, const char *eofstr)
{
    if (length > sizeof input.buffer)
        length = sizeof input.buffer;
    memcpy(input.buffer, bytes, length);
    input.at = 0;
    input.end = length;
    input.ended = true; // nothing more than these bytes
    settings.eofstr = eofstr;
    static long count;
    count = 0;
    int status = catchfatal([](void *) {
        std::string token;
        while (readtoken(token))
            count++;
        return 0;
    }, nullptr);
    settings.eofstr = nullptr;
    return status == 0 ? count : -1;
}

int xargsmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    long limit = sysconf(_SC_ARG_MAX);
    settings.limit = limit == -1 ? 0 : limit - 4096;
    for (int c; (c = nextoption(scan, "E:n:rs:tx")) != -1;) {
        switch (c) {
        case 'E': settings.eofstr = scan.value; break;
        case 'n': settings.count = needstrtonum(scan.value, 1, LLONG_MAX); break;
        case 'r': break;
        case 's': settings.limit = needstrtonum(scan.value, 1, LLONG_MAX); break;
        case 't': settings.trace = true; break;
        case 'x': settings.exact = true; break;
        default: usage();
        }
    }
    // Inherited as ignored, SIGCHLD would leave no status to wait for.
    signal(SIGCHLD, SIG_DFL);

    Batch batch;
    static char echo[] = "/bin/echo";
    if (scan.index < argc)
        batch.fixed.assign(argv + scan.index, argv + argc);
    else
        batch.fixed.push_back(echo);
    for (char *word : batch.fixed) {
        batch.fixedbytes += static_cast<long long>(strlen(word)) + 1;
        batch.fixedcost += wordcost(word);
    }
    batch.room = argumentroom(longestpath(batch.fixed[0]).c_str());

    std::string token;
    bool pending = false, ended = false;
    while (!ended) {
        startbatch(batch);
        for (;;) {
            if (!pending && !readtoken(token)) {
                ended = true;
                break;
            }
            pending = false;
            if (fits(batch, token.size())) {
                append(batch, token);
                if (settings.count != 0 && static_cast<long long>(batch.starts.size()) == settings.count)
                    break;
                continue;
            }
            if (settings.exact && static_cast<long long>(token.size()) >= settings.limit) {
                warnmsg("insufficient argument space\n");
                return 1;
            }
            if (!fitsalone(batch, token.size()))
                nospace(batch);
            pending = true;
            break;
        }
        if (!batch.starts.empty())
            run(batch);
    }
    if (failures > 0)
        return 123;
    int failed = closecheck(stdin, "<stdin>");
    failed |= closecheck(stdout, "<stdout>");
    return failed ? 123 : 0;
}
