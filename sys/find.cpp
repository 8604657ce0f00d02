// find: walk file trees and evaluate an expression for every file.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <libgen.h>
#include <pwd.h>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "accounts.h"
#include "command.h"
#include "messages.h"
#include "numbers.h"
#include "walk.h"


namespace {

// Token types of the expression.
enum : int {
    TOK_PRIMARY = 0,
    TOK_OPEN = 1,
    TOK_CLOSE = 2,
    TOK_NOT = 3,
    TOK_AND = 4,
    TOK_OR = 5,
    TOK_END = 6,
};

enum FollowMode { FOLLOW_NONE, FOLLOW_H, FOLLOW_L };

struct EntryArgs;
struct ExprNode;

struct FindPrimary {
    const char *name;
    bool argument;
    // Parses the primary's argument (words from position at); returns the last word used.
    int (*parse)(ExprNode &node, char **words, int count, int at);
    bool (*test)(EntryArgs &entry);
    void (*release)(ExprNode &node);
    bool needsstatus; // the test looks at the file's status
};

struct FindOperator {
    const char *name;
    int type;
    int precedence;
    int operands;
    bool leftassoc;
};

struct NumberTest {
    char relation; // '+', '-' or '='
    long long value;
};

struct PermTest {
    bool allbits;
    mode_t mode;
};

struct SizeTest {
    NumberTest number;
    bool bytes;
};

struct ExecArgs {
    long long fixedcost = 0;
    long long namecost = 0;
    long long room = 0; // the argument space left for the words, taken at the first file
    int fixedcount = 0;
    int count = 0;
    int capacity = 0;
    char **argv = nullptr;
    std::vector<int> braces; // positions of "{}" words in the ";" form
    bool batch = false;
};

union PrimaryArg {
    const char *pattern;
    NumberTest *number;
    SizeTest *size;
    PermTest *perm;
    uid_t uid;
    gid_t gid;
    char type;
    time_t newer;
    ExecArgs *exec;
};

struct ExprNode {
    ExprNode *left = nullptr;
    ExprNode *right = nullptr;
    PrimaryArg arg{};
    const FindPrimary *primary = nullptr;
    const FindOperator *op = nullptr;
    int type = TOK_END;
};

struct EntryArgs {
    const char *path;
    const struct stat *status;
    PrimaryArg arg;
};

// Process-wide state of one run.
FollowMode followmode = FOLLOW_NONE;
time_t starttime = 0;
bool pruneflag = false;
int failed = 0; // a failed batch command or a warning
int printneeded = 1;
bool xdevflag = false;
bool depthflag = false;
bool statusneeded = false; // some primary looks at the status of every file
std::vector<ExprNode> postfix;
ExprNode *root = nullptr;

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-H | -L] path ... [expression ...]\n", progname);
}

// --- parse steps --------------------------------------------------------

int keepword(ExprNode &node, char **words, int, int at)
{
    node.arg.pattern = words[at];
    return at;
}

NumberTest *parsenumber(const char *word)
{
    NumberTest *n = new NumberTest{'=', 0};
    if (*word == '+' || *word == '-')
        n->relation = *word++;
    char *end;
    errno = 0;
    long value = strtol(word, &end, 10);
    if (end == word || *end != '\0')
        fatalmsg("bad number '%s'\n", word);
    n->value = value;
    return n;
}

int parselinks(ExprNode &node, char **words, int, int at)
{
    node.arg.number = parsenumber(words[at]);
    return at;
}

int parsesize(ExprNode &node, char **words, int, int at)
{
    std::string word = words[at];
    bool bytes = !word.empty() && word.back() == 'c';
    if (bytes)
        word.pop_back();
    NumberTest *n = parsenumber(word.c_str());
    node.arg.size = new SizeTest{*n, bytes};
    delete n;
    return at;
}

int parseperm(ExprNode &node, char **words, int, int at)
{
    const char *word = words[at];
    bool allbits = *word == '-';
    if (allbits)
        word++;
    node.arg.perm = new PermTest{allbits, modeparse(word, 0, 0)};
    return at;
}

int parsetype(ExprNode &node, char **words, int, int at)
{
    char letter = words[at][0];
    if (letter != '\0' && strchr("bcdlpfs", letter) == nullptr)
        fatalmsg("invalid type %c for -type primary\n", letter);
    node.arg.type = letter;
    return at;
}

bool wholenumber(const char *word, long long &value)
{
    char *end;
    errno = 0;
    value = strtoll(word, &end, 10);
    return end != word && *end == '\0' && errno == 0;
}

// The id of a name the account files know, else the whole word as a base-10 number.
long long accountid(const char *word, const char *kind, bool named, long long id)
{
    if (named)
        return id;
    long long value;
    if (!wholenumber(word, value))
        fatalmsg("unknown %s '%s'\n", kind, word);
    return value;
}

int parseuser(ExprNode &node, char **words, int, int at)
{
    struct passwd *pw = lookupusername(words[at]);
    node.arg.uid = static_cast<uid_t>(accountid(words[at], "user", pw != nullptr, pw ? pw->pw_uid : 0));
    return at;
}

int parsegroup(ExprNode &node, char **words, int, int at)
{
    struct group *gr = lookupgroupname(words[at]);
    node.arg.gid = static_cast<gid_t>(accountid(words[at], "group", gr != nullptr, gr ? gr->gr_gid : 0));
    return at;
}

int parsenewer(ExprNode &node, char **words, int, int at)
{
    struct stat st;
    if (stat(words[at], &st) != 0)
        fatalmsg("failed to stat '%s':", words[at]);
    node.arg.newer = st.st_mtim.tv_sec;
    return at;
}

int parsexdev(ExprNode &, char **, int, int at)
{
    xdevflag = true;
    return at;
}

int parsedepth(ExprNode &, char **, int, int at)
{
    depthflag = true;
    return at;
}

int parseprint(ExprNode &, char **, int, int at)
{
    printneeded = 0;
    return at;
}

// The positions of the "{}" words, where each evaluation stores the path.
void markbraces(ExecArgs &e, char **words, int at, int end)
{
    for (int i = at; i < end; i++)
        if (strcmp(words[i], "{}") == 0)
            e.braces.push_back(i - at);
}

int parseexec(ExprNode &node, char **words, int count, int at)
{
    int end = at;
    bool batch = false;
    for (; end < count; end++) {
        if (strcmp(words[end], ";") == 0)
            break;
        // A "{}" that is the command itself does not start a batch.
        if (strcmp(words[end], "+") == 0 && end - 1 > at && strcmp(words[end - 1], "{}") == 0) {
            batch = true;
            break;
        }
    }
    if (end >= count)
        fatalmsg("no terminating ; or {} + for -exec primary\n");
    // No command word at all would leave nothing to run.
    if (end == at)
        fatalmsg("no argument for primary %s\n", words[at - 1]);
    words[end] = nullptr;
    ExecArgs *e = new ExecArgs;
    e->batch = batch;
    if (batch) {
        words[end - 1] = nullptr;
        e->fixedcount = e->count = end - 1 - at;
        e->capacity = 2 * (end - at);
        e->argv = static_cast<char **>(needreallocarray(nullptr, e->capacity, sizeof(char *)));
        for (int i = 0; i < e->fixedcount; i++) {
            e->argv[i] = words[at + i];
            e->fixedcost += wordcost(words[at + i]);
        }
    } else {
        e->argv = words + at;
        markbraces(*e, words, at, end);
    }
    node.arg.exec = e;
    printneeded = 0;
    return end;
}

int parseok(ExprNode &node, char **words, int count, int at)
{
    int end = at;
    while (end < count && strcmp(words[end], ";") != 0)
        end++;
    if (end >= count)
        fatalmsg("no terminating ; for -ok primary\n");
    if (end == at)
        fatalmsg("no argument for primary %s\n", words[at - 1]);
    words[end] = nullptr;
    ExecArgs *e = new ExecArgs;
    e->argv = words + at;
    markbraces(*e, words, at, end);
    node.arg.exec = e;
    printneeded = 0;
    return end;
}

// --- tests ----------------------------------------------------------------

bool numbermatches(const NumberTest &n, long long value)
{
    switch (n.relation) {
    case '+':
        return value > n.value;
    case '-':
        return value < n.value;
    default:
        return value == n.value;
    }
}

bool testname(EntryArgs &e)
{
    // The base name as basename() gives it; only a path with trailing slashes needs a copy.
    const char *path = e.path;
    size_t end = strlen(path);
    if (end == 0)
        return fnmatch(e.arg.pattern, ".", 0) == 0;
    if (path[end - 1] != '/') {
        const char *slash = strrchr(path, '/');
        return fnmatch(e.arg.pattern, slash != nullptr ? slash + 1 : path, 0) == 0;
    }
    std::string copy = path;
    return fnmatch(e.arg.pattern, basename(copy.data()), 0) == 0;
}

bool testpath(EntryArgs &e)
{
    return fnmatch(e.arg.pattern, e.path, 0) == 0;
}

bool testnouser(EntryArgs &e)
{
    return lookupuserid(e.status->st_uid) == nullptr;
}

bool testnogroup(EntryArgs &e)
{
    return lookupgroupid(e.status->st_gid) == nullptr;
}

bool testtrue(EntryArgs &)
{
    return true;
}

bool testprune(EntryArgs &)
{
    pruneflag = true;
    return true;
}

bool testperm(EntryArgs &e)
{
    mode_t bits = e.status->st_mode & 07777;
    const PermTest &p = *e.arg.perm;
    return p.allbits ? (bits & p.mode) == p.mode : bits == p.mode;
}

bool testtype(EntryArgs &e)
{
    mode_t m = e.status->st_mode;
    switch (e.arg.type) {
    case 'b':
        return S_ISBLK(m);
    case 'c':
        return S_ISCHR(m);
    case 'd':
        return S_ISDIR(m);
    case 'f':
        return S_ISREG(m);
    case 'l':
        return S_ISLNK(m);
    case 'p':
        return S_ISFIFO(m);
    case 's':
        return S_ISSOCK(m);
    default:
        return false;
    }
}

bool testlinks(EntryArgs &e)
{
    return numbermatches(*e.arg.number, static_cast<long long>(e.status->st_nlink));
}

bool testuser(EntryArgs &e)
{
    return e.status->st_uid == e.arg.uid;
}

bool testgroup(EntryArgs &e)
{
    return e.status->st_gid == e.arg.gid;
}

bool testsize(EntryArgs &e)
{
    long long size = e.status->st_size;
    if (!e.arg.size->bytes)
        size = size / 512 + (size % 512 != 0);
    return numbermatches(e.arg.size->number, size);
}

long long agedays(time_t when)
{
    return (static_cast<long long>(starttime) - when) / 86400;
}

bool testatime(EntryArgs &e)
{
    return numbermatches(*e.arg.number, agedays(e.status->st_atim.tv_sec));
}

bool testctime(EntryArgs &e)
{
    return numbermatches(*e.arg.number, agedays(e.status->st_ctim.tv_sec));
}

bool testmtime(EntryArgs &e)
{
    return numbermatches(*e.arg.number, agedays(e.status->st_mtim.tv_sec));
}

bool testnewer(EntryArgs &e)
{
    return e.status->st_mtim.tv_sec > e.arg.newer;
}

bool testprint(EntryArgs &e)
{
    if (fputs_unlocked(e.path, stdout) == EOF || putc_unlocked('\n', stdout) == EOF)
        fatalmsg("puts failed:");
    return true;
}

// Runs argv[0] with argv and waits; the wait status.
int runcommand(char **argv)
{
    pid_t pid = fork();
    if (pid < 0)
        fatalmsg("fork:");
    if (pid == 0) {
        execvp(argv[0], argv);
        warnmsg("exec %s failed:", argv[0]);
        _exit(1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            warnmsg("waitpid:");
            return -1;
        }
    }
    return status;
}

void runbatch(ExecArgs &e)
{
    e.argv[e.count] = nullptr;
    if (runcommand(e.argv) != 0)
        failed = 1;
    for (int i = e.fixedcount; i < e.count; i++)
        free(e.argv[i]);
    e.count = e.fixedcount;
    e.namecost = 0;
}

bool testexec(EntryArgs &e)
{
    ExecArgs &x = *e.arg.exec;
    if (!x.batch) {
        for (int at : x.braces)
            x.argv[at] = const_cast<char *>(e.path);
        return runcommand(x.argv) == 0;
    }
    size_t len = strlen(e.path);
    if (x.room == 0)
        x.room = argumentroom(x.argv[0]);
    if (x.fixedcost + wordcost(len) + x.namecost > x.room && x.count > x.fixedcount)
        runbatch(x);
    if (x.count + 1 >= x.capacity) {
        x.capacity *= 2;
        x.argv = static_cast<char **>(needreallocarray(x.argv, x.capacity, sizeof(char *)));
    }
    x.argv[x.count++] = needstrdup(e.path);
    x.namecost += wordcost(len);
    return true;
}

// The error of a failed answer read, for the closing check long after it.
int stdinerror = 0;

bool testok(EntryArgs &e)
{
    ExecArgs &x = *e.arg.exec;
    fprintf(stderr, "%s: %s ? ", x.argv[0], e.path);
    int answer = getchar();
    if (answer != '\n' && answer != EOF) {
        int c;
        while ((c = getchar()) != '\n' && c != EOF) {
        }
    }
    if (ferror(stdin) && stdinerror == 0)
        stdinerror = errno;
    if (feof(stdin))
        clearerr(stdin);
    if (answer != 'y' && answer != 'Y')
        return false;
    for (int at : x.braces)
        x.argv[at] = const_cast<char *>(e.path);
    return runcommand(x.argv) == 0;
}

// --- release steps ----------------------------------------------------------

void releasenumber(ExprNode &node)
{
    delete node.arg.number;
}

void releasesize(ExprNode &node)
{
    delete node.arg.size;
}

void releaseperm(ExprNode &node)
{
    delete node.arg.perm;
}

void releaseexec(ExprNode &node)
{
    ExecArgs *e = node.arg.exec;
    if (e->batch) {
        if (e->count > e->fixedcount)
            runbatch(*e);
        free(e->argv);
    }
    delete e;
}

const FindPrimary primaries[] = {
    {"-name", true, keepword, testname, nullptr, false},
    {"-path", true, keepword, testpath, nullptr, false},
    {"-nouser", false, nullptr, testnouser, nullptr, true},
    {"-nogroup", false, nullptr, testnogroup, nullptr, true},
    {"-xdev", false, parsexdev, testtrue, nullptr, false},
    {"-prune", false, nullptr, testprune, nullptr, false},
    {"-perm", true, parseperm, testperm, releaseperm, true},
    {"-type", true, parsetype, testtype, nullptr, false}, // the directory entry's type suffices
    {"-links", true, parselinks, testlinks, releasenumber, true},
    {"-user", true, parseuser, testuser, nullptr, true},
    {"-group", true, parsegroup, testgroup, nullptr, true},
    {"-size", true, parsesize, testsize, releasesize, true},
    {"-atime", true, parselinks, testatime, releasenumber, true},
    {"-ctime", true, parselinks, testctime, releasenumber, true},
    {"-mtime", true, parselinks, testmtime, releasenumber, true},
    {"-exec", true, parseexec, testexec, releaseexec, false},
    {"-ok", true, parseok, testok, releaseexec, false},
    {"-print", false, parseprint, testprint, nullptr, false},
    {"-newer", true, parsenewer, testnewer, nullptr, true},
    {"-depth", false, parsedepth, testtrue, nullptr, false},
    {nullptr, false, nullptr, nullptr, nullptr, false},
};

const FindOperator operators[] = {
    {"(", TOK_OPEN, 0, 0, false},
    {")", TOK_CLOSE, 0, 0, false},
    {"!", TOK_NOT, 3, 1, false},
    {"-a", TOK_AND, 2, 2, true},
    {"-o", TOK_OR, 1, 2, true},
};

const FindPrimary *findprimary(const char *word)
{
    for (const FindPrimary *p = primaries; p->name != nullptr; p++)
        if (strcmp(p->name, word) == 0)
            return p;
    return nullptr;
}

const FindOperator *findoperator(const char *word)
{
    for (const FindOperator &op : operators)
        if (strcmp(op.name, word) == 0)
            return &op;
    return nullptr;
}

ExprNode operatornode(const char *name)
{
    ExprNode node;
    node.op = findoperator(name);
    node.type = node.op->type;
    return node;
}

void parseexpr(int count, char **words)
{
    printneeded = 1;
    std::vector<ExprNode> tokens;
    tokens.reserve(2 * static_cast<size_t>(count) + 1);
    int previous = -1;
    for (int i = 0; i < count; i++) {
        const char *word = words[i];
        bool joins = previous == TOK_PRIMARY || previous == TOK_CLOSE;
        if (const FindPrimary *p = findprimary(word)) {
            if (joins)
                tokens.push_back(operatornode("-a"));
            ExprNode node;
            node.primary = p;
            node.type = TOK_PRIMARY;
            if (p->argument) {
                if (i + 1 >= count)
                    fatalmsg("no argument for primary %s\n", word);
                i = p->parse(node, words, count, i + 1);
            } else if (p->parse != nullptr) {
                i = p->parse(node, words, count, i);
            }
            statusneeded = statusneeded || p->needsstatus;
            tokens.push_back(node);
            previous = TOK_PRIMARY;
            continue;
        }
        const FindOperator *op = findoperator(word);
        if (op == nullptr)
            fatalmsg("paths must precede expression: %s\n", word);
        if (op->type == TOK_CLOSE && previous == TOK_OPEN)
            fatalmsg("empty parens\n");
        if (joins && (op->type == TOK_NOT || op->type == TOK_OPEN))
            tokens.push_back(operatornode("-a"));
        ExprNode node;
        node.op = op;
        node.type = op->type;
        tokens.push_back(node);
        previous = op->type;
    }
    if (printneeded == 1 && count > 0)
        printneeded = 2;

    // Postfix order by precedence.
    std::vector<ExprNode> stack;
    for (const ExprNode &t : tokens) {
        if (t.type == TOK_PRIMARY) {
            postfix.push_back(t);
        } else if (t.type == TOK_OPEN) {
            stack.push_back(t);
        } else if (t.type == TOK_CLOSE) {
            while (!stack.empty() && stack.back().type != TOK_OPEN) {
                postfix.push_back(stack.back());
                stack.pop_back();
            }
            if (stack.empty())
                fatalmsg("extra )\n");
            stack.pop_back();
        } else {
            while (!stack.empty() && stack.back().type != TOK_OPEN) {
                int top = stack.back().op->precedence;
                if (t.op->leftassoc ? top < t.op->precedence : top <= t.op->precedence)
                    break;
                postfix.push_back(stack.back());
                stack.pop_back();
            }
            stack.push_back(t);
        }
    }
    while (!stack.empty()) {
        if (stack.back().type == TOK_OPEN)
            fatalmsg("extra (\n");
        postfix.push_back(stack.back());
        stack.pop_back();
    }
    if (printneeded != 0) {
        ExprNode print;
        print.primary = findprimary("-print");
        print.type = TOK_PRIMARY;
        postfix.push_back(print);
        if (printneeded == 2)
            postfix.push_back(operatornode("-a"));
    }

    // The tree; the postfix array does not move from here on.
    std::vector<ExprNode *> nodes;
    for (ExprNode &t : postfix) {
        if (t.type != TOK_PRIMARY) {
            if (static_cast<int>(nodes.size()) < t.op->operands)
                fatalmsg("insufficient arguments for operator %s\n", t.op->name);
            t.right = nodes.back();
            nodes.pop_back();
            if (t.op->operands == 2) {
                t.left = nodes.back();
                nodes.pop_back();
            }
        }
        nodes.push_back(&t);
    }
    if (nodes.size() != 1)
        fatalmsg("extra arguments\n");
    root = nodes.back();
}

bool evalnode(const ExprNode *node, EntryArgs &entry)
{
    if (node == nullptr)
        return false;
    if (node->type == TOK_PRIMARY) {
        entry.arg = node->arg;
        return node->primary->test(entry);
    }
    bool left = node->type == TOK_NOT ? false : evalnode(node->left, entry);
    bool result = left;
    if (node->type == TOK_NOT || (node->type == TOK_AND && left) || (node->type == TOK_OR && !left))
        result = evalnode(node->right, entry);
    return node->type == TOK_NOT ? !result : result;
}

// --- the walk -----------------------------------------------------------------

// One directory being walked. Its entries are read whole when it is entered, so
// that a frame holds only a descriptor and its names: the walk keeps no stack of
// its own calls and its memory grows with the depth, not with depth times path.
struct WalkFrame {
    int fd;
    dev_t dev;
    ino_t ino;
    size_t pathlength; // its path is pathbuffer[0, pathlength)
    struct stat status;
    std::string names; // per entry: its d_type byte, its name, a NUL
    size_t next = 0;
    int readerror = 0;
};

// The path of the file being examined; every path the walk builds is cut back from it.
std::string pathbuffer;
std::vector<WalkFrame> frames;
// The directories on the frame stack by device and inode, for the loop check.
std::unordered_map<VisitedDir, size_t, VisitedDirHash> ancestors;
std::vector<char> entrybuffer;
size_t closedframes = 0; // frames[0, closedframes) gave up their descriptors

void evaluate(const char *path, const struct stat *status)
{
    EntryArgs entry{path, status, {}};
    evalnode(root, entry);
}

// Opens the directory whose status was just taken, refusing one that was
// swapped (for a link or another directory) since then.
int opendirectory(const char *path, int dirfd, const char *name, bool follow, const struct stat &st)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = dirfd >= 0 ? openat(dirfd, name, flags) : open(path, flags);
    if (fd < 0)
        return -1;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(fd);
        errno = ENOTDIR;
        return -1;
    }
    return fd;
}

// Reads every entry but "." and ".." into the frame; an error is kept for the
// end of the frame, after the entries read before it have been walked.
void readentries(WalkFrame &frame)
{
    if (entrybuffer.empty())
        entrybuffer.resize(1 << 16);
    for (;;) {
        ssize_t got = getdents64(frame.fd, entrybuffer.data(), entrybuffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            frame.readerror = errno;
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const struct dirent64 *d = reinterpret_cast<const struct dirent64 *>(entrybuffer.data() + at);
            at += d->d_reclen;
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            frame.names += static_cast<char>(d->d_type);
            frame.names.append(n, strlen(n) + 1);
        }
    }
}

// Gives up the descriptor of the shallowest directory that still holds one, so
// that a tree deeper than the descriptor limit can still be entered; the
// innermost directory keeps its own. Closed frames are always the outermost ones.
bool releaseshallowest()
{
    if (closedframes + 1 >= frames.size())
        return false;
    close(frames[closedframes].fd);
    frames[closedframes].fd = -1;
    closedframes++;
    return true;
}

// Where the name of frames[i] starts in pathbuffer.
size_t componentstart(size_t i)
{
    size_t end = frames[i - 1].pathlength;
    return end > 0 && pathbuffer[end - 1] == '/' ? end : end + 1;
}

// Opens frames[k] again, which gave up its descriptor, from its child's "..";
// failing that (a directory reached through a link), down from the operand by
// names. Every step checks it reached the same directory as before.
int reopenframe(size_t k, int childfd)
{
    const WalkFrame &frame = frames[k];
    auto same = [](int fd, const WalkFrame &f) {
        struct stat st;
        return fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino;
    };
    int fd = openat(childfd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (same(fd, frame))
        return fd;
    if (fd >= 0)
        close(fd);
    std::string operand = pathbuffer.substr(0, frames[0].pathlength);
    fd = open(operand.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 1; i <= k && same(fd, frames[i - 1]); i++) {
        size_t start = componentstart(i);
        std::string name = pathbuffer.substr(start, frames[i].pathlength - start);
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followmode == FOLLOW_L ? 0 : O_NOFOLLOW);
        int next = openat(fd, name.c_str(), flags);
        close(fd);
        fd = next;
    }
    if (same(fd, frame))
        return fd;
    if (fd >= 0)
        close(fd);
    errno = ENOENT;
    return -1;
}

// Examines the file at pathbuffer (name within dirfd, or the operand itself when
// dirfd is -1), evaluates the expression for it and pushes a directory to enter.
// name may lie in the parent's frame, which the push can move: it is not used after.
void visit(int dirfd, const char *name, unsigned char dtype)
{
    const char *path = pathbuffer.c_str();
    bool operand = dirfd < 0;
    bool follow = followmode == FOLLOW_L || (followmode == FOLLOW_H && operand);
    struct stat st;
    // Without a test that looks at the status, a file that is known from its
    // directory entry to be no directory (nor a link to follow) is not examined.
    bool known = dtype != DT_UNKNOWN && dtype != DT_DIR && !(follow && dtype == DT_LNK);
    if (!statusneeded && !operand && known) {
        memset(&st, 0, sizeof st);
        st.st_mode = DTTOIF(dtype);
        pruneflag = false;
        evaluate(path, &st);
        return;
    }
    int r;
    if (!operand)
        r = fstatat(dirfd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
    else
        r = follow ? stat(path, &st) : lstat(path, &st);
    if (r != 0) {
        warnmsg("failed to stat %s:", path);
        failed = 1;
        return;
    }
    pruneflag = false;
    bool directory = S_ISDIR(st.st_mode);
    bool otherfs = xdevflag && !operand && st.st_dev != frames.back().dev;
    if (!directory || !depthflag || otherfs)
        evaluate(path, &st);
    if (!directory || pruneflag || otherfs)
        return;
    auto ancestor = ancestors.find(VisitedDir{st.st_dev, st.st_ino});
    if (ancestor != ancestors.end()) {
        std::string earlier = pathbuffer.substr(0, frames[ancestor->second].pathlength);
        warnmsg("loop detected '%s' is '%s'\n", path, earlier.c_str());
        failed = 1;
        return;
    }
    int fd = opendirectory(path, dirfd, name, follow, st);
    while (fd < 0 && (errno == EMFILE || errno == ENFILE) && releaseshallowest())
        fd = opendirectory(path, dirfd, name, follow, st);
    if (fd < 0) {
        warnmsg("failed to opendir %s:", path);
        failed = 1;
        if (depthflag)
            evaluate(path, &st);
        return;
    }
    frames.push_back(WalkFrame{fd, st.st_dev, st.st_ino, pathbuffer.size(), st, {}});
    ancestors.emplace(VisitedDir{st.st_dev, st.st_ino}, frames.size() - 1);
    readentries(frames.back());
}

void walkoperand(const char *operand)
{
    pathbuffer.assign(operand);
    visit(-1, operand, DT_UNKNOWN);
    while (!frames.empty()) {
        WalkFrame &top = frames.back();
        pathbuffer.resize(top.pathlength);
        if (top.next < top.names.size()) {
            unsigned char type = static_cast<unsigned char>(top.names[top.next]);
            const char *name = top.names.c_str() + top.next + 1;
            size_t length = strlen(name);
            top.next += length + 2;
            if (pathbuffer.empty() || pathbuffer.back() != '/')
                pathbuffer += '/';
            pathbuffer.append(name, length);
            visit(top.fd, name, type);
            continue;
        }
        size_t k = frames.size() - 1;
        if (k > 0 && k - 1 < closedframes) {
            WalkFrame &parent = frames[k - 1];
            parent.fd = reopenframe(k - 1, top.fd);
            closedframes = k - 1;
            if (parent.fd < 0) {
                // Its remaining entries cannot be reached any more.
                std::string where = pathbuffer.substr(0, parent.pathlength);
                warnmsg("failed to opendir %s:", where.c_str());
                failed = 1;
                parent.next = parent.names.size();
                closedframes = k;
            }
        }
        if (top.fd >= 0)
            close(top.fd);
        ancestors.erase(VisitedDir{top.dev, top.ino});
        int readerror = top.readerror;
        struct stat st = top.status;
        frames.pop_back();
        if (readerror != 0) {
            errno = readerror;
            warnmsg("readdir %s:", pathbuffer.c_str());
            failed = 1;
        } else if (depthflag) {
            evaluate(pathbuffer.c_str(), &st);
        }
    }
}

bool onlyoptionletters(const char *word)
{
    if (word[0] != '-' || word[1] == '\0')
        return false;
    for (const char *p = word + 1; *p != '\0'; p++)
        if (*p != 'H' && *p != 'L')
            return false;
    return true;
}

} // namespace

int findmain(int argc, char **argv)
{
    progname = argv[0];
    // Inherited as ignored, SIGCHLD would leave no status to wait for.
    signal(SIGCHLD, SIG_DFL);
    int i = 1;
    // Options end at the first word that is not made only of H and L letters,
    // so that an expression word such as -name is never taken for options.
    for (; i < argc; i++) {
        const char *word = argv[i];
        if (strcmp(word, "--") == 0) {
            i++;
            break;
        }
        if (word[0] != '-' || word[1] == '\0')
            break;
        if (!onlyoptionletters(word)) {
            if (findprimary(word) == nullptr && findoperator(word) == nullptr)
                usage();
            break;
        }
        for (const char *p = word + 1; *p != '\0'; p++)
            followmode = *p == 'H' ? FOLLOW_H : FOLLOW_L;
    }
    int first = i;
    while (i < argc && argv[i][0] != '-' && strcmp(argv[i], "!") != 0 && strcmp(argv[i], "(") != 0)
        i++;
    if (i == first)
        fatalmsg("must specify a path\n");
    int paths = i;
    parseexpr(argc - paths, argv + paths);

    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        warnmsg("clock_gettime() failed:");
        failed = 1;
    } else
        starttime = now.tv_sec;

    static char outbuffer[1 << 16];
    setvbuf(stdout, outbuffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof outbuffer);
    for (int p = first; p < paths; p++)
        walkoperand(argv[p]);
    for (ExprNode &t : postfix)
        if (t.type == TOK_PRIMARY && t.primary->release != nullptr)
            t.primary->release(t);
    postfix.clear();
    // -print's output leaves the buffer here at the latest; its failure is -print's.
    if (fflush(stdout) == EOF)
        fatalmsg("puts failed:");
    if (stdinerror != 0)
        errno = stdinerror;
    int status = closecheck(stdin, "<stdin>");
    status |= closecheck(stdout, "<stdout>");
    return status | failed;
}
