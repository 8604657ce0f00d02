// grep: write the lines of files that match any of a list of patterns.
//
// usage: grep [-EFHchilnqsvwx] [-e pattern] [-f file] [pattern] [file ...]
//
//   -E          extended expressions (the last of -E and -F wins)
//   -F          fixed strings
//   -H, -h      always, never name the file before a line (the last wins)
//   -c          write the count of selected lines of each input
//   -l          write the names of inputs with a selected line
//   -n          number the lines written
//   -q          write nothing; exit 0 at the first selected line
//   -i          ignore the case of ASCII letters
//   -s          no message about an input that cannot be opened
//   -v          select the lines that do not match
//   -w          a match must be whole words
//   -x          a match must be the whole line
//   -e pattern  the lines of the text are patterns
//   -f file     the lines of the file are patterns
// Of -c, -l, -n and -q the last given wins. -e and -f build their patterns with
// the -E, -F, -w and -x given before them; the pattern operand with all of them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex.h>
#include <stdio_ext.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "grep.h"
#include "linedfa.h"
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "patterns.h"

namespace {

constexpr size_t READSIZE = 256 * 1024;
constexpr size_t OUTSIZE = 256 * 1024;

enum Mode { MODE_LINES, MODE_COUNT, MODE_LIST, MODE_NUMBER, MODE_QUIET };

struct GrepPattern {
    std::string text; // as built: wrapped for -w, the empty expression made "^"
    bool whole = false; // a match must span the line (-x)
    regex_t re;
    bool compiled = false;
    // Plain text (maybe anchored) is decided by the search alone; otherwise
    // `required` is text every match contains. Lower case under -i.
    bool literal = false;
    bool anchorstart = false;
    bool anchorend = false;
    std::string required;
    size_t pivot = 0;
    const char *nexthit = nullptr; // the next occurrence of `required` in the block
};

struct Grep {
    bool extended = false, fixed = false;
    bool withnames = false, nonames = false;
    Mode mode = MODE_LINES;
    bool icase = false, silent = false, invert = false, words = false, whole = false;
    bool given = false;   // -e or -f supplied patterns
    bool several = false; // more than one input operand
    std::vector<GrepPattern> patterns;
    bool matchall = false;  // some pattern matches every line
    bool prefilter = false; // every pattern has text a match must contain
    bool allliteral = false; // every pattern is decided by a text search
    bool hitdecides = false; // every pattern is a text found anywhere in the line
    LineDfa dfa;
    bool usedfa = false;    // the automaton decides every line
    bool sandbox = false;   // inside the process: nothing exits, output is captured
    GrepEngine engine = GREP_FAST;
    std::string *capture = nullptr;
    std::vector<char> buffer;
    ~Grep()
    {
        for (GrepPattern &p : patterns)
            if (p.compiled)
                regfree(&p.re);
    }
};

// One input being read.
struct Scan {
    const char *name;
    long lineno = 0;
    long count = 0;
    bool selected = false;
    bool stop = false;
};

[[noreturn]] void usage()
{
    fatalmsgst(2, "usage: %s [-EFHchilnqsvwx] [-e pattern] [-f file] [pattern] [file ...]\n", progname);
}

bool isescaped(std::string_view p, size_t at)
{
    size_t slashes = 0;
    while (at > slashes && p[at - 1 - slashes] == '\\')
        slashes++;
    return slashes % 2 == 1;
}

// Walks the tokens of an expression outside bracket expressions, calling
// visit(position, token length, group depth) for each.
template <typename Visit>
void eachtoken(std::string_view p, bool extended, Visit visit)
{
    int depth = 0;
    for (size_t i = 0; i < p.size();) {
        size_t length = 1;
        if (p[i] == '\\') {
            length = i + 1 < p.size() ? 2 : 1;
            if (!extended && length == 2 && p[i + 1] == ')')
                depth--;
        } else if (p[i] == '[') {
            size_t end = bracketclose(p, i);
            length = (end == std::string_view::npos ? p.size() : end) - i;
        } else if (extended && p[i] == ')') {
            depth--;
        }
        visit(i, length, depth);
        if (p[i] == '\\' && !extended && length == 2 && p[i + 1] == '(')
            depth++;
        else if (extended && p[i] == '(')
            depth++;
        i += length;
    }
}

bool toplevelalternation(std::string_view p, bool extended)
{
    bool found = false;
    eachtoken(p, extended, [&](size_t at, size_t length, int depth) {
        if (depth == 0 && ((extended && length == 1 && p[at] == '|') ||
                           (!extended && length == 2 && p[at] == '\\' && p[at + 1] == '|')))
            found = true;
    });
    return found;
}

// The pattern with every back-reference moved up by one, to sit inside a new group.
std::string renumber(std::string_view p, bool extended)
{
    std::string out;
    eachtoken(p, extended, [&](size_t at, size_t length, int) {
        if (length == 2 && p[at] == '\\' && p[at + 1] >= '1' && p[at + 1] <= '8') {
            out += '\\';
            out += static_cast<char>(p[at + 1] + 1);
        } else {
            out.append(p.substr(at, length));
        }
    });
    return out;
}

// -w: the match must begin at a word start and end at a word end. The group is
// added only where the pattern needs one to stay whole under the two anchors.
std::string wrapwords(std::string_view p, bool extended)
{
    std::string front, back;
    if (!p.empty() && p[0] == '^') {
        front = "^";
        p.remove_prefix(1);
    }
    if (!p.empty() && p.back() == '$' && !isescaped(p, p.size() - 1)) {
        back = "$";
        p.remove_suffix(1);
    }
    bool leadingrepeat = !p.empty() && (p[0] == '*' || (extended && strchr("+?{", p[0]) != nullptr) ||
                                        (!extended && p.size() > 1 && p[0] == '\\' && strchr("{+?", p[1]) != nullptr));
    bool trailingslash = !p.empty() && p.back() == '\\' && !isescaped(p, p.size() - 1);
    if (!toplevelalternation(p, extended) && !leadingrepeat && !trailingslash)
        return front + "\\<" + std::string(p) + "\\>" + back;
    return front + "\\<" + (extended ? "(" : "\\(") + renumber(p, extended) + (extended ? ")" : "\\)") + "\\>" + back;
}

// One pattern, built with the settings in force now.
void storepattern(Grep &g, std::string text)
{
    GrepPattern p;
    if (!g.fixed && text.empty())
        text.assign(1, '^');
    if (!g.fixed && g.whole)
        p.whole = true;
    else if (!g.fixed && g.words)
        text = wrapwords(text, g.extended);
    p.text = std::move(text);
    g.patterns.push_back(std::move(p));
}

// An -e text or the pattern operand: every piece between newlines is a pattern,
// the last one too, even when empty.
void readtext(Grep &g, const char *text)
{
    std::string_view rest = text;
    for (;;) {
        size_t newline = rest.find('\n');
        storepattern(g, std::string(rest.substr(0, newline)));
        if (newline == std::string_view::npos)
            break;
        rest.remove_prefix(newline + 1);
    }
}

void readfile(Grep &g, const char *name)
{
    FILE *f = fopen(name, "r");
    if (f == nullptr)
        fatalmsgst(2, "fopen %s:", name);
    char *line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, f) != -1)
        storepattern(g, std::string(line, strcspn(line, "\n")));
    free(line);
    if (ferror(f))
        fatalmsgst(2, "read error:");
    closecheckst(2, f, name);
}

void lowerascii(std::string &s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}

// Compiles the patterns and works out how each is searched; false after a
// bad expression in the sandbox.
bool finishpatterns(Grep &g)
{
    int flags = (g.extended ? REG_EXTENDED : 0) | (g.icase ? REG_ICASE : 0);
    bool allhavetext = !g.patterns.empty();
    g.allliteral = true;
    g.hitdecides = true;
    for (GrepPattern &p : g.patterns) {
        if (g.fixed) {
            p.literal = true;
            p.whole = g.whole;
            p.required = p.text;
        } else {
            int compileflags = flags | (p.whole ? 0 : REG_NOSUB);
            if (!g.sandbox)
                needregcompst(2, &p.re, p.text.c_str(), compileflags);
            else if (regcomp(&p.re, p.text.c_str(), compileflags) != 0)
                return false;
            p.compiled = true;
            PlainText plain;
            if (plaintext(p.text, g.extended, plain)) {
                p.literal = true;
                p.anchorstart = plain.anchorstart;
                p.anchorend = plain.anchorend;
                p.required = std::move(plain.text);
            } else {
                p.required = requiredtext(p.text, g.extended);
            }
        }
        if (g.icase)
            lowerascii(p.required);
        p.pivot = choosepivot(p.required);
        if (p.literal && p.required.empty() && !p.whole && !(p.anchorstart && p.anchorend))
            g.matchall = true;
        if (p.required.empty())
            allhavetext = false;
        if (!p.literal)
            g.allliteral = false;
        if (!p.literal || p.whole || p.anchorstart || p.anchorend)
            g.hitdecides = false;
    }
    g.prefilter = allhavetext;
    // A few texts are found fastest by their own search; anything else by the
    // automaton, when it takes every pattern.
    bool few = g.allliteral && g.patterns.size() <= 3;
    if (g.engine == GREP_AUTOMATON || (g.engine == GREP_FAST && !few && !g.matchall)) {
        bool taken = !g.patterns.empty();
        for (const GrepPattern &p : g.patterns) {
            if (!taken)
                break;
            taken = g.fixed ? dfaaddfixed(g.dfa, p.text, g.icase, p.whole)
                            : dfaaddregex(g.dfa, p.text, g.extended, g.icase, p.whole);
        }
        if (taken) {
            dfafinish(g.dfa);
            g.usedfa = true;
        }
    }
    return true;
}

const char *findrequired(const Grep &g, const GrepPattern &p, const char *s, size_t n)
{
    return g.icase ? findtextfold(p.required, p.pivot, s, n) : findtext(p.required, p.pivot, s, n);
}

bool sametext(const Grep &g, const GrepPattern &p, const char *s)
{
    return g.icase ? equalfold(s, p.required) : memcmp(s, p.required.data(), p.required.size()) == 0;
}

// Whether the pattern matches the line's text (up to its first NUL, no newline).
bool patternmatches(const Grep &g, const GrepPattern &p, const char *s, size_t n)
{
    size_t count = p.required.size();
    if (g.engine == GREP_REFERENCE) {
        // The plain string calls and regexec, with no search of our own.
        if (g.fixed && p.whole)
            return (g.icase ? strcasecmp(s, p.text.c_str()) : strcmp(s, p.text.c_str())) == 0;
        // An empty text is in every line, the empty one too, with or without -i.
        if (g.fixed)
            return p.text.empty() || (g.icase ? strfindcase(s, p.text.c_str()) : strstr(s, p.text.c_str())) != nullptr;
        regmatch_t m[1];
        if (regexec(&p.re, s, 1, m, 0) != 0)
            return false;
        return !p.whole || (m[0].rm_so == 0 && static_cast<size_t>(m[0].rm_eo) == n);
    }
    if (p.literal) {
        if (p.whole || (p.anchorstart && p.anchorend))
            return n == count && sametext(g, p, s);
        if (p.anchorstart)
            return n >= count && sametext(g, p, s);
        if (p.anchorend)
            return n >= count && sametext(g, p, s + n - count);
        return findrequired(g, p, s, n) != nullptr;
    }
    if (count != 0 && findrequired(g, p, s, n) == nullptr)
        return false;
    regmatch_t m[1];
    m[0].rm_so = 0;
    m[0].rm_eo = static_cast<regoff_t>(n);
    if (regexec(&p.re, s, 1, m, REG_STARTEND) != 0)
        return false;
    return !p.whole || (m[0].rm_so == 0 && static_cast<size_t>(m[0].rm_eo) == n);
}

// The line's text runs to its newline at s[n], or to an earlier NUL.
bool linematches(const Grep &g, char *s, size_t n, bool maynul)
{
    if (maynul) {
        const char *nul = static_cast<const char *>(memchr(s, '\0', n));
        if (nul != nullptr)
            n = static_cast<size_t>(nul - s);
    }
    // regexec is told the length, but the text is still made a string for it.
    char newline = s[n];
    s[n] = '\0';
    bool matched = false;
    for (const GrepPattern &p : g.patterns)
        if (patternmatches(g, p, s, n)) {
            matched = true;
            break;
        }
    s[n] = newline;
    return matched;
}

size_t countlines(const char *from, const char *to)
{
    size_t lines = 0;
    while (from < to) {
        const char *nl = static_cast<const char *>(memchr(from, '\n', static_cast<size_t>(to - from)));
        if (nl == nullptr)
            break;
        lines++;
        from = nl + 1;
    }
    return lines;
}

void writenumber(long value)
{
    char digits[24];
    char *at = digits + sizeof digits;
    unsigned long v = static_cast<unsigned long>(value);
    do {
        *--at = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    fwrite_unlocked(at, 1, static_cast<size_t>(digits + sizeof digits - at), stdout);
}

// Lines [from, to), each ending in a newline, that are all selected or all not.
// lines: their count when the caller knows it.
void region(const Grep &g, Scan &scan, const char *from, const char *to, bool selected, long lines = -1)
{
    if (from == to)
        return;
    if (!selected) {
        if (g.mode == MODE_NUMBER)
            scan.lineno += lines >= 0 ? lines : static_cast<long>(countlines(from, to));
        return;
    }
    scan.selected = true;
    switch (g.mode) {
    case MODE_QUIET:
        if (!g.sandbox)
            exit(0);
        scan.stop = true;
        return;
    case MODE_LIST:
        fputs_unlocked(scan.name, stdout);
        putc_unlocked('\n', stdout);
        scan.stop = true;
        return;
    case MODE_COUNT:
        scan.count += lines >= 0 ? lines : static_cast<long>(countlines(from, to));
        return;
    default:
        break;
    }
    bool named = !g.nonames && (g.withnames || g.several);
    if (g.capture != nullptr) {
        g.capture->append(from, static_cast<size_t>(to - from));
        return;
    }
    if (!named && g.mode != MODE_NUMBER) {
        fwrite_unlocked(from, 1, static_cast<size_t>(to - from), stdout);
        return;
    }
    while (from < to) {
        const char *end = static_cast<const char *>(memchr(from, '\n', static_cast<size_t>(to - from))) + 1;
        if (named) {
            fputs_unlocked(scan.name, stdout);
            putc_unlocked(':', stdout);
        }
        if (g.mode == MODE_NUMBER) {
            writenumber(++scan.lineno);
            putc_unlocked(':', stdout);
        }
        fwrite_unlocked(from, 1, static_cast<size_t>(end - from), stdout);
        from = end;
    }
}

// The earliest occurrence at or after from of any pattern's required text.
const char *findany(Grep &g, const char *from, const char *to)
{
    if (g.patterns.size() == 1)
        return findrequired(g, g.patterns[0], from, static_cast<size_t>(to - from));
    const char *best = to;
    for (GrepPattern &p : g.patterns) {
        // An earlier search from further back still gives the first occurrence here.
        if (p.nexthit == nullptr || p.nexthit < from) {
            const char *hit = findrequired(g, p, from, static_cast<size_t>(to - from));
            p.nexthit = hit == nullptr ? to : hit;
        }
        if (p.nexthit < best)
            best = p.nexthit;
    }
    return best == to ? nullptr : best;
}

// Complete lines [from, to), the last ending in a newline.
void scanblock(Grep &g, Scan &scan, char *from, char *to)
{
    if (g.matchall && g.engine != GREP_REFERENCE) {
        region(g, scan, from, to, !g.invert);
        return;
    }
    bool maynul = memchr(from, '\0', static_cast<size_t>(to - from)) != nullptr;
    // A text search first, then the automaton on the lines it finds, is faster
    // than the automaton alone only when the texts are few and not too short.
    bool searchfirst = g.prefilter && g.patterns.size() <= 3;
    for (const GrepPattern &p : g.patterns)
        if (p.required.size() < 2 && !p.literal)
            searchfirst = false;
    if (g.usedfa && !searchfirst) {
        while (from < to && !scan.stop) {
            const char *hit = dfanextmatch(g.dfa, from, to);
            if (hit == nullptr) {
                region(g, scan, from, to, g.invert);
                return;
            }
            char *start = static_cast<char *>(memrchr(from, '\n', static_cast<size_t>(hit - from)));
            start = start == nullptr ? from : start + 1;
            char *end = static_cast<char *>(memchr(from + (hit - from), '\n', static_cast<size_t>(to - hit)));
            region(g, scan, from, start, g.invert);
            if (scan.stop)
                return;
            region(g, scan, start, end + 1, !g.invert);
            from = end + 1;
        }
        return;
    }
    if (!g.prefilter || g.engine == GREP_REFERENCE) {
        while (from < to && !scan.stop) {
            char *end = static_cast<char *>(memchr(from, '\n', static_cast<size_t>(to - from)));
            bool matched = linematches(g, from, static_cast<size_t>(end - from), maynul);
            region(g, scan, from, end + 1, matched != g.invert);
            from = end + 1;
        }
        return;
    }
    for (GrepPattern &p : g.patterns)
        p.nexthit = nullptr;
    while (from < to && !scan.stop) {
        const char *hit = findany(g, from, to);
        if (hit == nullptr) {
            region(g, scan, from, to, g.invert);
            return;
        }
        char *end = static_cast<char *>(memchr(from + (hit - from), '\n', static_cast<size_t>(to - hit)));
        bool decided = g.hitdecides && !maynul;
        if (decided && !g.invert && g.mode != MODE_LINES && g.mode != MODE_NUMBER) {
            // Counting, listing or quiet: the line's start does not matter.
            region(g, scan, hit, end + 1, true, 1);
            from = end + 1;
            continue;
        }
        char *start = static_cast<char *>(memrchr(from, '\n', static_cast<size_t>(hit - from)));
        start = start == nullptr ? from : start + 1;
        region(g, scan, from, start, g.invert);
        if (scan.stop)
            return;
        bool matched = decided || (g.usedfa ? dfanextmatch(g.dfa, start, end + 1) != nullptr
                                            : linematches(g, start, static_cast<size_t>(end - start), maynul));
        region(g, scan, start, end + 1, matched != g.invert, 1);
        from = end + 1;
    }
}

// Reads one input to its end in large blocks: 0 when a line was selected, 1
// when none was, 2 after a read error.
int grepstream(Grep &g, int fd, const char *name)
{
    Scan scan{name};
    std::vector<char> &buffer = g.buffer;
    size_t have = 0;
    int result = -1;
    while (result == -1 && !scan.stop) {
        if (have == buffer.size())
            buffer.resize(buffer.size() * 2);
        ssize_t got = read(fd, buffer.data() + have, buffer.size() - have);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            warnmsg("%s: read error:", name);
            result = 2;
            break;
        }
        if (got == 0) {
            // A last line without a newline is given one.
            if (have > 0) {
                buffer[have++] = '\n';
                scanblock(g, scan, buffer.data(), buffer.data() + have);
            }
            break;
        }
        have += static_cast<size_t>(got);
        const char *last = static_cast<const char *>(memrchr(buffer.data(), '\n', have));
        if (last == nullptr)
            continue;
        size_t done = static_cast<size_t>(last - buffer.data()) + 1;
        scanblock(g, scan, buffer.data(), buffer.data() + done);
        memmove(buffer.data(), buffer.data() + done, have - done);
        have -= done;
    }
    if (g.mode == MODE_COUNT && result != 2) {
        writenumber(scan.count);
        putc_unlocked('\n', stdout);
    }
    if (result == 2)
        return 2;
    return scan.selected ? 0 : 1;
}

int combine(int status, int result)
{
    if (status == 2 || result == 2)
        return 2;
    return result == 0 ? 0 : status;
}

} // namespace

int grepmain(int argc, char **argv)
{
    progname = argv[0];
    allocstatus = 2;
    Grep g;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "EFHce:f:hilnqsvwx")) != -1) {
        switch (letter) {
        case 'E': g.extended = true; g.fixed = false; break;
        case 'F': g.fixed = true; g.extended = false; break;
        case 'H': g.withnames = true; g.nonames = false; break;
        case 'h': g.nonames = true; g.withnames = false; break;
        case 'c': g.mode = MODE_COUNT; break;
        case 'l': g.mode = MODE_LIST; break;
        case 'n': g.mode = MODE_NUMBER; break;
        case 'q': g.mode = MODE_QUIET; break;
        case 'i': g.icase = true; break;
        case 's': g.silent = true; break;
        case 'v': g.invert = true; break;
        case 'w': g.words = true; break;
        case 'x': g.whole = true; break;
        case 'e': g.given = true; readtext(g, scan.value); break;
        case 'f': g.given = true; readfile(g, scan.value); break;
        default: usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (!g.given) {
        if (argc == 0)
            usage();
        readtext(g, argv[0]);
        argc--;
        argv++;
    }
    finishpatterns(g);
    g.several = argc > 1;
    g.buffer.resize(READSIZE);
    static char outbuffer[OUTSIZE];
    setvbuf(stdout, outbuffer, _IOFBF, sizeof outbuffer);

    int status = 1;
    if (argc == 0)
        status = combine(status, grepstream(g, 0, "<stdin>"));
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-") == 0) {
            status = combine(status, grepstream(g, 0, "<stdin>"));
            continue;
        }
        // With a standard stream closed, the file must not take its place.
        int fd = abovestdfd(open(argv[i], O_RDONLY));
        if (fd < 0) {
            if (!g.silent)
                warnmsg("fopen %s:", argv[i]);
            status = 2;
            continue;
        }
        status = combine(status, grepstream(g, fd, argv[i]));
        if (close(fd) != 0) {
            warnmsg("fclose %s:", argv[i]);
            status = 2;
        }
    }
    if (closecheck(stdin, "<stdin>") | closecheck(stdout, "<stdout>"))
        status = 2;
    return status;
}

int grepsandbox(const char *patterns, size_t length, const char *input, size_t inputlength, unsigned flags,
                GrepEngine engine, std::string &selected)
{
    Grep g;
    g.sandbox = true;
    g.engine = engine;
    g.capture = &selected;
    g.extended = (flags & GREP_EXTENDED) != 0;
    g.fixed = (flags & GREP_FIXED) != 0;
    g.icase = (flags & GREP_ICASE) != 0;
    g.invert = (flags & GREP_INVERT) != 0;
    g.words = (flags & GREP_WORDS) != 0;
    g.whole = (flags & GREP_WHOLE) != 0;
    std::string text(patterns, strnlen(patterns, length));
    readtext(g, text.c_str());
    if (!finishpatterns(g))
        return 2;
    std::string copy(input, inputlength);
    if (copy.empty() || copy.back() != '\n')
        copy += '\n';
    Scan scan{"<stdin>"};
    scanblock(g, scan, copy.data(), copy.data() + copy.size());
    return scan.selected ? 0 : 1;
}
