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
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "accounts.h"
#include "messages.h"
#include "numbers.h"

extern char **environ;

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
long long argumentlimit = 4096;
long long environmentcost = 0;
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

// Each word's cost against the argument space: its bytes, the NUL and its pointer.
long long wordcost(const char *word)
{
    return static_cast<long long>(strlen(word)) + 9;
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
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
    // What execve needs beyond the words: the command path copied once more,
    // the two terminating pointers, and some headroom for the loader's own data.
    long long len = static_cast<long long>(strlen(e.path));
    long long extra = wordcost(x.argv[0]) + 16 + 2048;
    if (x.fixedcost + len + 9 + x.namecost + environmentcost + extra > argumentlimit &&
        x.count > x.fixedcount)
        runbatch(x);
    if (x.count + 1 >= x.capacity) {
        x.capacity *= 2;
        x.argv = static_cast<char **>(needreallocarray(x.argv, x.capacity, sizeof(char *)));
    }
    x.argv[x.count++] = needstrdup(e.path);
    x.namecost += len + 1 + 8;
    return true;
}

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

struct AncestorDir {
    const AncestorDir *parent;
    const char *path;
    dev_t dev;
    ino_t ino;
};

// Holds a directory stream open for the walk of one directory.
struct DirHolder {
    DIR *dir = nullptr;
    ~DirHolder()
    {
        if (dir != nullptr)
            closedir(dir);
    }
};

void findwalk(const char *path, const AncestorDir *parent, int dirfd, const char *name,
              unsigned char dtype);

void evaluate(const char *path, const struct stat *status)
{
    EntryArgs entry{path, status, {}};
    evalnode(root, entry);
}

// Opens the directory whose status was just taken, refusing one that was
// swapped (for a link or another directory) since then.
DIR *opendirectory(const char *path, int dirfd, const char *name, bool follow,
                   const struct stat &st)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    int fd = dirfd >= 0 ? openat(dirfd, name, flags) : open(path, flags);
    if (fd < 0)
        return nullptr;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(fd);
        errno = ENOTDIR;
        return nullptr;
    }
    DIR *dir = fdopendir(fd);
    if (dir == nullptr)
        close(fd);
    return dir;
}

void walkdirectory(const char *path, const struct stat &st, const AncestorDir *parent,
                   int dirfd, const char *name, bool follow)
{
    for (const AncestorDir *a = parent; a != nullptr; a = a->parent) {
        if (a->dev == st.st_dev && a->ino == st.st_ino) {
            warnmsg("loop detected '%s' is '%s'\n", path, a->path);
            failed = 1;
            return;
        }
    }
    AncestorDir self{parent, path, st.st_dev, st.st_ino};
    DirHolder holder;
    holder.dir = opendirectory(path, dirfd, name, follow, st);
    if (holder.dir == nullptr) {
        warnmsg("failed to opendir %s:", path);
        failed = 1;
    } else {
        int fd = ::dirfd(holder.dir);
        size_t length = strlen(path);
        bool slash = length > 0 && path[length - 1] == '/';
        std::string child(path, length);
        if (!slash)
            child += '/';
        size_t base = child.size();
        for (;;) {
            errno = 0;
            struct dirent *d = readdir(holder.dir);
            if (d == nullptr)
                break;
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            child.resize(base);
            child += n;
            findwalk(child.c_str(), &self, fd, n, d->d_type);
        }
        if (errno != 0) {
            warnmsg("readdir %s:", path);
            failed = 1;
            return;
        }
    }
    if (depthflag)
        evaluate(path, &st);
}

void findwalk(const char *path, const AncestorDir *parent, int dirfd, const char *name,
              unsigned char dtype)
{
    bool follow = followmode == FOLLOW_L || (followmode == FOLLOW_H && parent == nullptr);
    struct stat st;
    // Without a test that looks at the status, a file that is known from its
    // directory entry to be no directory (nor a link to follow) is not examined.
    bool known = dtype != DT_UNKNOWN && dtype != DT_DIR && !(follow && dtype == DT_LNK);
    if (!statusneeded && parent != nullptr && known) {
        memset(&st, 0, sizeof st);
        st.st_mode = DTTOIF(dtype);
        pruneflag = false;
        evaluate(path, &st);
        return;
    }
    int r;
    if (dirfd >= 0)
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
    bool otherfs = xdevflag && parent != nullptr && st.st_dev != parent->dev;
    if (!directory || !depthflag || otherfs)
        evaluate(path, &st);
    if (!directory || pruneflag || otherfs)
        return;
    walkdirectory(path, st, parent, dirfd, name, follow);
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

    for (char **e = environ; *e != nullptr; e++)
        environmentcost += wordcost(*e);
    long limit = sysconf(_SC_ARG_MAX);
    argumentlimit = limit == -1 ? 4096 : limit;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        warnmsg("clock_gettime() failed:");
        failed = 1;
    } else
        starttime = now.tv_sec;

    static char outbuffer[1 << 16];
    setvbuf(stdout, outbuffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof outbuffer);
    for (int p = first; p < paths; p++)
        findwalk(argv[p], nullptr, -1, argv[p], DT_UNKNOWN);
    for (ExprNode &t : postfix)
        if (t.type == TOK_PRIMARY && t.primary->release != nullptr)
            t.primary->release(t);
    postfix.clear();
    int status = closecheck(stdin, "<stdin>");
    status |= closecheck(stdout, "<stdout>");
    return status | failed;
}
