// sed: edit a stream of lines by a script of commands.
//
// usage: sed [-nrE] script [file ...]
//        sed [-nrE] -e script [-e script] ... [-f scriptfile] ... [file ...]
//        sed [-nrE] [-e script] ... -f scriptfile [-f scriptfile] ... [file ...]
//
//   -n             do not write the pattern space at the end of each cycle
//   -E, -r         extended regular expressions in the pieces compiled after it
//   -e script      compile the script text
//   -f scriptfile  compile the script file
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <regex.h>
#include <stdio_ext.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "patterns.h"
#include "runes.h"
#include "sed.h"
#include "utf8.h"

namespace {

// Size of the three static stdio buffers below, in bytes: 131072. They are static because setvbuf
// keeps using the memory it is given for as long as the stream is open.
constexpr size_t IOBUFSIZE = 128 * 1024;

// Sandbox limits: the work of one call (each command counts one plus the bytes
// of the pattern and hold spaces), and the size of those spaces.
constexpr size_t SANDBOXWORK = 256 * 1024;
constexpr size_t SANDBOXSPACE = 4 * 1024;

// Thrown only in the sandbox, where a fatal error must not end the process.
struct SedAbort {};

// A compiled expression. Patterns that are plain text (optionally anchored) are
// found by byte search, which gives the same match as regexec in the byte
// locale the box runs in; for the others, `required` is text every match
// contains, so lines without it skip regexec.
struct SedRegex {
    regex_t re;
    // Set after regcomp succeeds. The destructor looks at it, so an object dropped because its
    // pattern failed to compile does not hand an unfilled regex_t to regfree.
    bool compiled = false;
    // The number of groups. It sizes the match array (nsub + 1, with the whole match at 0) and
    // bounds the \1 to \9 a replacement may name.
    size_t nsub = 0;
    // When set, `required` is the whole text to find and search() answers without regexec; the two
    // anchor flags then stand for ^ and $.
    bool literal = false;
    bool anchorstart = false;
    bool anchorend = false;
    std::string required;
    std::vector<std::string> alternatives; // else one of these is in every match
    size_t pivot = 0; // the byte of `required` searched for first, likely the rarest
    ~SedRegex()
    {
        if (compiled)
            regfree(&re);
    }
};

// ADDR_ABSENT means no address was looked for, and it matches no line. ADDR_NONE means one was
// looked for and none was written, and it matches whatever the line. ADDR_EMPTY is an empty
// expression, resolved at run time to the last one used.
enum AddressKind { ADDR_ABSENT, ADDR_NONE, ADDR_LINE, ADDR_LAST, ADDR_REGEX, ADDR_EMPTY };

struct SedAddress {
    AddressKind kind = ADDR_ABSENT;
    size_t line = 0;
    // Borrowed: Sed::regexes owns the expression and outlives the commands' use of it.
    SedRegex *regex = nullptr;
};

// One piece of an s replacement: literal bytes of `literals`, or a group (0 is &).
struct ReplacementPart {
    // -1 marks a literal piece. The offset and length have a meaning just for those; group pieces
    // leave them 0.
    int group;
    size_t offset;
    size_t length;
};

struct Sed;
// A run function returns the index of the command to execute next, so falling through is i + 1 and
// restarting the script is 0. A parse function returns the position in the script line after what
// it consumed.
typedef size_t (*RunFunction)(Sed &s, size_t index);
typedef size_t (*ParseFunction)(Sed &s, size_t index, const char *line, size_t length, size_t pos);

struct CommandKind {
    RunFunction run = nullptr;
    ParseFunction parse = nullptr;
    int maxaddresses = 0;
};

// CMD_INRANGE is run state, changed by commandapplies as lines go by, while CMD_NEGATED is fixed
// at compile time. They share one word, so changes must mask rather than assign.
constexpr unsigned CMD_INRANGE = 1;
constexpr unsigned CMD_NEGATED = 2;

// Commands live by value in one vector that grows during compilation, so they refer to one another
// by index. A pointer or reference to one holds just until the next is added.
struct SedCommand {
    SedAddress first;
    SedAddress second;
    // How many addresses were written: 0, 1 or 2. The range state and the per-line memory below
    // are used with 2.
    int addresses = 0;
    const CommandKind *kind = nullptr;
    char letter = 0;
    unsigned flags = 0;
    std::string text;          // a, c, i text; r and w file name; b, t and : label
    size_t target = 0;         // b, t: the target command; {: its matching }
    FILE *stream = nullptr;    // w, and the w flag of s
    // s
    SedRegex *regex = nullptr; // null: the last expression used
    // Kept in the command because a replacement can go on over several script lines, and the later
    // ones must be scanned for the same delimiter.
    std::string delimiter;     // its UTF-8 bytes
    std::string replacement;   // the replacement text as written, escapes rewritten
    std::string literals;
    std::vector<ReplacementPart> parts;
    size_t occurrence = 1;     // 0: every occurrence
    bool print = false;
    // y
    std::vector<CodePoint> set1, set2;
    bool bytemap = false;      // both sets ASCII: translate byte by byte
    unsigned char map[128] = {};
    // A range's result is computed once per input line and then reused, so a
    // backward branch or D cannot advance the range twice on one line.
    size_t seenline = 0;
    bool seenresult = false;
};

// A NUL-terminated byte string with its length, grown to about twice the need.
// D drops the first line by moving the start forward (`offset` bytes past the
// block) rather than moving the rest, so a long space loses lines in linear time.
struct Space {
    // The block starts at data - offset, and that is the pointer to free or reallocate. Outside
    // the methods data[length] is NUL, so the text can also be passed on as a string.
    char *data = nullptr;
    size_t length = 0;
    size_t capacity = 0; // from data to the end of the block
    size_t offset = 0;
    // 120 bytes plus the NUL fit the smallest block, 128, so data is not null once the object
    // exists.
    Space() { reserve(120); }
    ~Space() { free(data - offset); }
    Space(const Space &) = delete;
    Space &operator=(const Space &) = delete;
    // Back to the start of the block, the text dropped.
    void rewind()
    {
        data -= offset;
        capacity += offset;
        offset = 0;
        length = 0;
        data[0] = '\0';
    }
    // Makes room for need bytes and the NUL after them, keeping the text. The block may move, so
    // pointers into the space are stale afterwards.
    void reserve(size_t need)
    {
        if (need + 1 <= capacity)
            return;
        // When offset equals length, the NUL of the moved text lands on the first byte of the old
        // text, so the two areas can overlap by one byte and memmove is needed.
        if (offset > 0 && offset >= length) {
            // The dropped front is at least as large as the text: moving the
            // text back is paid for by the bytes dropped.
            memmove(data - offset, data, length + 1);
            data -= offset;
            capacity += offset;
            offset = 0;
            if (need + 1 <= capacity)
                return;
        }
        // The size of the whole block, dropped front included, doubled until everything fits. With
        // capacity 128, offset 0 and need 200, 201 bytes are wanted and the block becomes 256.
        size_t grown = capacity + offset < 128 ? 128 : capacity + offset;
        while (grown < need + 1 + offset)
            grown *= 2;
        char *block = static_cast<char *>(needrealloc(data - offset, grown));
        // Capacity is 0 just before the first block: dropfront leaves at least the byte of the
        // NUL. The fresh block is made an empty string here.
        if (capacity == 0)
            block[0] = '\0';
        data = block + offset;
        capacity = grown - offset;
    }
    void clear() { rewind(); }
    // The bytes must not lie in this same space, because reserve can move the block before they
    // are copied.
    void append(const char *bytes, size_t count)
    {
        reserve(length + count);
        memcpy(data + length, bytes, count);
        length += count;
        data[length] = '\0';
    }
    void push(char c)
    {
        reserve(length + 1);
        data[length++] = c;
        data[length] = '\0';
    }
    // The offset stays as it is. With the length at 0, a reserve that lacks room first slides back
    // to the start of the block and grows it just if that is not enough.
    void assign(const Space &other)
    {
        length = 0;
        append(other.data, other.length);
    }
    // Drops the first count bytes.
    void dropfront(size_t count)
    {
        data += count;
        length -= count;
        capacity -= count;
        offset += count;
    }
};

// Exchanges the texts in constant time, whatever their length. The offset has to travel with the
// pointer, since both are needed to find the start of the block.
void swapspaces(Space &a, Space &b)
{
    std::swap(a.data, b.data);
    std::swap(a.length, b.length);
    std::swap(a.capacity, b.capacity);
    std::swap(a.offset, b.offset);
}

// One entry for each distinct name. Commands that write to the same name share the stream, so the
// file is truncated once and their lines keep the order of execution.
struct OutFile {
    std::string name;
    FILE *stream;
    bool owned; // opened by sed, so sed closes it
};

// What the next script line belongs to: a new command, the text of a, c or i, or the replacement
// of an s.
enum Continuation { CONT_NONE, CONT_TEXT, CONT_REPLACEMENT };

// All the state of one sed, from option parsing to the last line. The compiler fills `commands`,
// finishcompile binds them together, and the run functions then work on the spaces and streams.
struct Sed {
    // options
    bool quiet = false;
    bool extended = false;
    // compile state
    size_t linecounter = 0;
    Continuation continuation = CONT_NONE;
    size_t continued = 0; // the command whose text or replacement goes on
    // Command indices: the stack of blocks still open, the labels defined, and the b and t
    // commands waiting for their targets.
    std::vector<size_t> braces, labels, branches;
    std::vector<OutFile> outfiles;
    std::vector<SedCommand> commands;
    std::vector<std::unique_ptr<SedRegex>> regexes;
    // Lets passcommands skip expression addresses when no command could notice which expression
    // was tested last.
    bool usesempty = false; // some command reads the last expression
    // run state
    Space pattern, hold, scratch;
    // What t asks about: set by a successful s, cleared by a t that branches and by the reading of
    // an input line.
    bool substituted = false;
    bool quit = false;
    SedRegex *lastregex = nullptr;
    // The a and r commands that applied, in order, held back until flushqueue writes their output.
    std::vector<size_t> queue;
    // Shared by the s commands and grown to the largest number of groups met, so a substitution
    // seldom allocates.
    std::vector<regmatch_t> match;
    FILE *in = nullptr;
    // The stream that "-" and an empty operand list stand for; the sandbox puts its own input
    // here.
    FILE *stdinstream = stdin;
    FILE *out = stdout;
    char **operands = nullptr;
    int operandcount = 0;
    int nextoperand = 0;
    bool firstcall = true;
    int status = 0;
    // sandbox
    bool sandbox = false;
    // Grows after each command in the sandbox and is checked against SANDBOXWORK, which ends
    // scripts that loop without reading.
    size_t work = 0;
};

char stdoutbuffer[IOBUFSIZE];
char stdinbuffer[IOBUFSIZE];
char filebuffer[IOBUFSIZE]; // one input file is open at a time

[[noreturn]] void usage()
{
    fatalmsg("usage: sed [-nrE] script [file ...]\n"
             "       sed [-nrE] -e script [-e script] ... [-f scriptfile] ... [file ...]\n"
             "       sed [-nrE] [-e script] ... -f scriptfile [-f scriptfile] ... [file ...]\n");
}

[[noreturn]] void sedfatal(Sed &s, const char *format, ...) KOREL_PRINTF(2, 3);

void sedfatal(Sed &s, const char *format, ...)
{
    // The throw comes before the report, so a failing script in the sandbox writes no message.
    // Both ways out leave the caller's remaining code unexecuted.
    if (s.sandbox)
        throw SedAbort{};
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
    exit(1);
}

// A script error numbered by the line counter; err is the error number of the
// failed call it reports, 0 when there is none.
[[noreturn]] void scripterror(Sed &s, const char *message, int err = 0)
{
    if (err != 0)
        sedfatal(s, "%zu: %s: %s\n", s.linecounter, message, strerror(err));
    sedfatal(s, "%zu: %s\n", s.linecounter, message);
}

// Writes by length, so NUL bytes in the text do not cut it. The newline is added here, so a last
// input line that had none is written with one.
void putline(Sed &s, FILE *stream, const char *text, size_t length)
{
    if (fwrite_unlocked(text, 1, length, stream) != length || putc_unlocked('\n', stream) == EOF)
        sedfatal(s, "fputs:");
}

// ---------------------------------------------------------------- compiler

// Decodes the code point at pos; anything that is not valid UTF-8 is a script error.
size_t decode(Sed &s, const char *line, size_t length, size_t pos, CodePoint *cp)
{
    size_t used = charntorune(cp, line + pos, length - pos);
    if (used == 0 || *cp == RUNEERROR)
        scripterror(s, "invalid UTF-8");
    return used;
}

size_t skipspace(Sed &s, const char *line, size_t length, size_t pos)
{
    while (pos < length) {
        CodePoint cp;
        size_t used = decode(s, line, length, pos, &cp);
        if (!runeisspace(cp))
            break;
        pos += used;
    }
    return pos;
}

// Expects pos <= length, as the subtraction is unsigned. Comparing bytes is enough because the
// delimiter is one whole character and pos stands at the start of a character.
bool delimiterat(const char *line, size_t length, size_t pos, const std::string &delimiter)
{
    return length - pos >= delimiter.size() && memcmp(line + pos, delimiter.data(), delimiter.size()) == 0;
}

// The position after a bracket expression that opens at pos, or npos when the line ends first.
size_t bracketend(Sed &s, const char *line, size_t length, size_t pos)
{
    size_t i = pos + 1;
    // A "]" right after the opening, or after "[^", is a member and not the end, so "[]/]" and
    // "[^]/]" are scanned to their last byte.
    if (i < length && line[i] == '^')
        i++;
    if (i < length && line[i] == ']')
        i++;
    while (i < length) {
        if (line[i] == ']')
            return i + 1;
        // "[:", "[." and "[=" run up to their own ":]", ".]" or "=]". In "[[:alpha:]/]" the scan
        // jumps past ":]", takes the slash as a member and ends at the last "]". Without the jump,
        // the class's own "]" would end the bracket and the slash would look like a delimiter.
        if (line[i] == '[' && i + 1 < length && strchr(":.=", line[i + 1]) != nullptr) {
            char close[3] = {line[i + 1], ']', '\0'};
            const char *end = static_cast<const char *>(
                memmem(line + i + 2, length - i - 2, close, 2));
            if (end != nullptr) {
                i = end - line + 2;
                continue;
            }
        }
        CodePoint cp;
        i += decode(s, line, length, i, &cp);
    }
    return std::string::npos;
}

// The position of the delimiter that ends the text starting at pos: not escaped
// by a backslash and, in an expression, not inside a bracket expression.
size_t delimiterend(Sed &s, const char *line, size_t length, size_t pos, const std::string &delimiter,
                    bool expression)
{
    size_t i = pos;
    CodePoint cp;
    while (i < length) {
        // Tested before the backslash and bracket cases, so a "[" chosen as delimiter ends the
        // text rather than opening a bracket. The callers refuse a backslash as delimiter.
        if (delimiterat(line, length, i, delimiter))
            return i;
        if (line[i] == '\\') {
            // The character after a backslash is passed over whole, whatever it is. A backslash
            // that ends the line leaves the loop, and the result is npos.
            i++;
            if (i < length)
                i += decode(s, line, length, i, &cp);
            continue;
        }
        if (expression && line[i] == '[') {
            i = bracketend(s, line, length, i);
            if (i == std::string::npos)
                return i;
            continue;
        }
        i += decode(s, line, length, i, &cp);
    }
    return std::string::npos;
}

// For expressions: in "s/[/]/x/" the slash inside the brackets does not end the pattern.
size_t regexend(Sed &s, const char *line, size_t length, size_t pos, const std::string &delimiter)
{
    return delimiterend(s, line, length, pos, delimiter, true);
}

// For replacements and the sets of y, where "[" is an ordinary character.
size_t plainend(Sed &s, const char *line, size_t length, size_t pos, const std::string &delimiter)
{
    return delimiterend(s, line, length, pos, delimiter, false);
}

// Escapes of expressions and replacements: "\n" is a newline (the letter n when
// n is the delimiter), a backslash before the delimiter goes, the rest stays.
std::string rewriteescapes(std::string_view text, const std::string &delimiter)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            result += text[i++];
            continue;
        }
        std::string_view rest = text.substr(i + 1);
        // The pair is copied as two characters because regcomp or splitreplacement decodes it
        // later. Taking it as a unit also keeps its second backslash from escaping what follows.
        if (rest[0] == '\\') {
            result += "\\\\";
            i += 2;
        } else if (rest.substr(0, delimiter.size()) == delimiter) {
            // Tested before "n", which is how "\n" comes to mean the letter when n is the
            // delimiter. With a comma as delimiter, "a\,b" becomes "a,b".
            result += delimiter;
            i += 1 + delimiter.size();
        } else if (rest[0] == 'n') {
            result += '\n';
            i += 2;
        } else {
            // Escapes that mean something to the later stage, such as "\1", "\(" or "\&", go
            // through untouched.
            result += text.substr(i, 2);
            i += 2;
        }
    }
    return result;
}

SedRegex *compileregex(Sed &s, const std::string &pattern)
{
    auto r = std::make_unique<SedRegex>();
    int flags = s.extended ? REG_EXTENDED : 0;
    // The sandbox calls regcomp itself, so that a bad pattern unwinds by an exception; the
    // unique_ptr then frees the unfinished object.
    if (s.sandbox) {
        if (regcomp(&r->re, pattern.c_str(), flags) != 0)
            throw SedAbort{};
    } else {
        needregcomp(&r->re, pattern.c_str(), flags);
    }
    r->compiled = true;
    r->nsub = r->re.re_nsub;
    PlainText plain;
    // Plain text needs no regexec at all. The else branch looks for one text common to all matches
    // and, failing that, for a set of texts of which a match must hold one.
    if (plaintext(pattern, s.extended, plain)) {
        r->literal = true;
        r->anchorstart = plain.anchorstart;
        r->anchorend = plain.anchorend;
        r->required = std::move(plain.text);
    } else {
        r->required = requiredtext(pattern, s.extended);
        if (r->required.empty())
            r->alternatives = alternativetexts(pattern, s.extended);
    }
    r->pivot = choosepivot(r->required);
    s.regexes.push_back(std::move(r));
    // The address stays good as the vector grows, because the vector moves the owning pointers and
    // not the expressions themselves.
    return s.regexes.back().get();
}

size_t parsenumber(Sed &s, const char *line, size_t pos, size_t *value)
{
    char *end;
    // strtol reports overflow through errno and leaves it alone on success, so an old value has to
    // be cleared first. It stops at the first non-digit or at the NUL that ends the line buffer.
    errno = 0;
    long number = strtol(line + pos, &end, 10);
    if (errno != 0)
        scripterror(s, "strtol", errno);
    // Reached when the caller saw a digit that strtol does not take as one.
    if (end == line + pos)
        scripterror(s, "strtol: invalid number");
    *value = static_cast<size_t>(number);
    return end - line;
}

size_t parseaddress(Sed &s, const char *line, size_t length, size_t pos, SedAddress &address)
{
    address.kind = ADDR_NONE;
    if (pos >= length)
        return pos;
    if (line[pos] == '$') {
        address.kind = ADDR_LAST;
        return pos + 1;
    }
    CodePoint cp;
    size_t used = decode(s, line, length, pos, &cp);
    if (runeisdigit(cp)) {
        address.kind = ADDR_LINE;
        return parsenumber(s, line, pos, &address.line);
    }
    if (cp != '/' && cp != '\\')
        return pos;
    pos += used;
    std::string delimiter = "/";
    // A backslash lets the next character be the delimiter: in "\,a/b,p" it is the comma, and the
    // pattern is "a/b".
    if (cp == '\\') {
        if (pos >= length)
            scripterror(s, "unclosed regex");
        used = decode(s, line, length, pos, &cp);
        if (cp == '\\')
            scripterror(s, "bad delimiter '\\'");
        delimiter.assign(line + pos, used);
        pos += used;
    }
    size_t end = regexend(s, line, length, pos, delimiter);
    if (end == std::string::npos)
        scripterror(s, "unclosed regex");
    std::string pattern = rewriteescapes(std::string_view(line + pos, end - pos), delimiter);
    // An empty expression compiles nothing. It takes the one used last when the address is tested,
    // which depends on the path of execution and not on the order in the script.
    if (pattern.empty()) {
        address.kind = ADDR_EMPTY;
        s.usesempty = true;
    } else {
        address.kind = ADDR_REGEX;
        address.regex = compileregex(s, pattern);
    }
    return end + delimiter.size();
}

// A label or file name: after white space, up to ";" or "}" or the end of the line.
size_t scanname(Sed &s, const char *line, size_t length, size_t pos, std::string &name)
{
    pos = skipspace(s, line, length, pos);
    size_t start = pos;
    CodePoint cp;
    // White space ends nothing here, so blanks inside or after a name are part of it.
    while (pos < length && line[pos] != ';' && line[pos] != '}')
        pos += decode(s, line, length, pos, &cp);
    name.assign(line + start, pos - start);
    return pos;
}

// Opens a file as fopen does, but never on the number of a closed standard
// stream: a w file there would catch the output or the messages meant for it.
FILE *openfile(const char *name, bool write)
{
    int fd = abovestdfd(write ? open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                              : open(name, O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, write ? "w" : "r");
    if (f == nullptr) {
        // close can change errno, and the callers report the reason fdopen failed.
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

FILE *openoutfile(Sed &s, const std::string &name)
{
    // A name seen before gives back its stream. Opening it again would truncate what was written
    // and give the file two independent buffers.
    for (const OutFile &f : s.outfiles)
        if (f.name == name)
            return f.stream;
    OutFile f{name, nullptr, false};
    if (s.sandbox) {
        // Sandboxed scripts create no files: whatever name they give, the output goes to the
        // sandbox's own sink.
        f.stream = s.out;
    } else if (name == "/dev/stdout") {
        // The standard streams already exist; a second open would truncate and reorder.
        f.stream = s.out;
    } else if (name == "/dev/stderr") {
        f.stream = stderr;
    } else {
        errno = 0;
        f.stream = openfile(name.c_str(), true);
        if (f.stream == nullptr)
            scripterror(s, "fopen failed", errno);
        f.owned = true;
    }
    // Borrowed streams are recorded as well, so later look-ups find them; owned stays false and
    // closeoutfiles leaves them open.
    s.outfiles.push_back(f);
    return f.stream;
}

// One line of a, c or i text: a backslash keeps the character after it; a last,
// unpaired backslash becomes a newline and the text goes on with the next line.
void addtextline(Sed &s, SedCommand &cmd, const char *line, size_t length)
{
    // Cleared first and set again by an unpaired last backslash, so the text ends at the first
    // line without one. The lines "one\" and "two" give "one", a newline and "two"; the final
    // newline comes from putline.
    s.continuation = CONT_NONE;
    for (size_t i = 0; i < length; i++) {
        if (line[i] != '\\') {
            cmd.text += line[i];
        } else if (i + 1 < length) {
            cmd.text += line[++i];
        } else {
            cmd.text += '\n';
            s.continuation = CONT_TEXT;
            // The index is kept rather than the address, since the vector of commands may be
            // reallocated. The subtraction works because cmd is an element of that vector.
            s.continued = &cmd - s.commands.data();
        }
    }
}

size_t parsetext(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    SedCommand &cmd = s.commands[index];
    // In the form with the text on the next line, the lone backslash adds nothing. Passed to
    // addtextline, it would put an empty line before the text.
    if (length - pos == 1 && line[pos] == '\\') {
        s.continuation = CONT_TEXT;
        s.continued = index;
    } else {
        addtextline(s, cmd, line + pos, length - pos);
    }
    // The text takes the whole rest of the line, so ";" and "}" in it are text and no command can
    // follow it.
    return length;
}

size_t parsebranch(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    pos = scanname(s, line, length, pos, s.commands[index].text);
    // The label may be defined further down, so the target is looked up in finishcompile when all
    // labels are known.
    s.branches.push_back(index);
    return pos;
}

size_t parselabel(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    pos = scanname(s, line, length, pos, s.commands[index].text);
    if (s.commands[index].text.empty())
        scripterror(s, "no label name");
    s.labels.push_back(index);
    return pos;
}

size_t parseread(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    pos = scanname(s, line, length, pos, s.commands[index].text);
    // Just the name is checked now. The file is opened each time the queued command is flushed, so
    // it may come into being while sed runs.
    if (s.commands[index].text.empty())
        scripterror(s, "no file name");
    return pos;
}

size_t parsewrite(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    SedCommand &cmd = s.commands[index];
    pos = scanname(s, line, length, pos, cmd.text);
    if (cmd.text.empty())
        scripterror(s, "no file name");
    // Opened, and so truncated, while compiling: the file exists even if the command applies to no
    // line.
    cmd.stream = openoutfile(s, cmd.text);
    return pos;
}

size_t parseopenblock(Sed &s, size_t index, const char *, size_t, size_t pos)
{
    // The matching "}" pops this index and stores its own as the target, so nested blocks pair
    // innermost first.
    s.braces.push_back(index);
    return pos;
}

size_t parsecloseblock(Sed &s, size_t index, const char *, size_t, size_t pos)
{
    if (s.braces.empty())
        scripterror(s, "extra }");
    s.commands[s.braces.back()].target = index;
    s.braces.pop_back();
    return pos;
}

// Splits a finished replacement into literal pieces and group references.
void splitreplacement(SedCommand &cmd)
{
    const std::string &r = cmd.replacement;
    // Adds to the last piece when that is literal and ends where `literals` ends, else starts a
    // new one. "a\&b&\1" gives three pieces: the three bytes "a&b", group 0 and group 1.
    auto literal = [&](const char *bytes, size_t count) {
        if (!cmd.parts.empty() && cmd.parts.back().group < 0 &&
            cmd.parts.back().offset + cmd.parts.back().length == cmd.literals.size())
            cmd.parts.back().length += count;
        else
            cmd.parts.push_back({-1, cmd.literals.size(), count});
        cmd.literals.append(bytes, count);
    };
    for (size_t i = 0; i < r.size(); i++) {
        if (r[i] == '&') {
            cmd.parts.push_back({0, 0, 0});
        } else if (r[i] != '\\') {
            literal(&r[i], 1);
        } else if (i + 1 < r.size()) {
            // A backslash with a digit names a group; before another character it leaves just that
            // character. A newline from a continued line is a plain byte by now and goes in as a
            // literal.
            i++;
            if (r[i] >= '0' && r[i] <= '9')
                cmd.parts.push_back({r[i] - '0', 0, 0});
            else
                literal(&r[i], 1);
        }
    }
}

size_t parseflags(Sed &s, SedCommand &cmd, const char *line, size_t length, size_t pos)
{
    pos = skipspace(s, line, length, pos);
    while (pos < length && line[pos] != ';' && line[pos] != '}') {
        char c = line[pos];
        // A number and g set the same field, so the one written last counts.
        if (c >= '0' && c <= '9') {
            pos = parsenumber(s, line, pos, &cmd.occurrence);
        } else if (c == 'g') {
            cmd.occurrence = 0;
            pos++;
        } else if (c == 'p') {
            cmd.print = true;
            pos++;
        } else if (c == 'w') {
            std::string name;
            // The name runs to ";", "}" or the end of the line, so letters after w belong to the
            // name and are not read as flags.
            pos = scanname(s, line, length, pos + 1, name);
            if (name.empty())
                scripterror(s, "no file name");
            cmd.stream = openoutfile(s, name);
        } else {
            CodePoint cp;
            pos += decode(s, line, length, pos, &cp);
        }
    }
    return pos;
}

// The replacement from pos, possibly continued from earlier script lines.
size_t parsereplacement(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    SedCommand &cmd = s.commands[index];
    size_t end = plainend(s, line, length, pos, cmd.delimiter);
    if (end == std::string::npos) {
        // Without a closing delimiter the line has to end in a backslash, which asks for the next
        // script line. The backslash is left out of the stored text and a newline takes its place.
        if (pos >= length || line[length - 1] != '\\')
            scripterror(s, "missing third delimiter or <backslash><newline>");
        cmd.replacement += rewriteescapes(std::string_view(line + pos, length - 1 - pos), cmd.delimiter);
        cmd.replacement += '\n';
        s.continuation = CONT_REPLACEMENT;
        s.continued = index;
        return length;
    }
    s.continuation = CONT_NONE;
    cmd.replacement += rewriteescapes(std::string_view(line + pos, end - pos), cmd.delimiter);
    // With an empty expression the number of groups is unknown until the command runs, so
    // runsubstitute makes this check instead.
    if (cmd.regex != nullptr) {
        const std::string &r = cmd.replacement;
        for (size_t i = 0; i + 1 < r.size(); i++) {
            if (r[i] != '\\')
                continue;
            // Steps over the escaped character, so in an escaped backslash followed by 1 the digit
            // is not taken for a group.
            i++;
            if (r[i] >= '0' && r[i] <= '9' && static_cast<size_t>(r[i] - '0') > cmd.regex->nsub)
                scripterror(s, "back reference number greater than number of groups");
        }
    }
    // Done once, when the last line of the replacement is in: the pieces index into the complete
    // literal text.
    splitreplacement(cmd);
    return parseflags(s, cmd, line, length, end + cmd.delimiter.size());
}

size_t parsesubstitute(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    if (pos >= length || line[pos] == '\\')
        scripterror(s, "bad delimiter");
    CodePoint cp;
    size_t used = decode(s, line, length, pos, &cp);
    std::string delimiter(line + pos, used);
    pos += used;
    size_t end = regexend(s, line, length, pos, delimiter);
    if (end == std::string::npos)
        scripterror(s, "missing second delimiter");
    std::string pattern = rewriteescapes(std::string_view(line + pos, end - pos), delimiter);
    SedRegex *regex = nullptr;
    // The null pointer is what tells runsubstitute to use the last expression.
    if (pattern.empty())
        s.usesempty = true;
    else
        regex = compileregex(s, pattern);
    SedCommand &cmd = s.commands[index];
    cmd.regex = regex;
    cmd.delimiter = std::move(delimiter);
    // The local delimiter has been moved from, so its size is taken from the command.
    return parsereplacement(s, index, line, length, end + cmd.delimiter.size());
}

// One set of y: "\n" a newline, "\\" a backslash, a backslash before the delimiter goes.
std::vector<CodePoint> parseset(std::string_view text, const std::string &delimiter)
{
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i++];
            continue;
        }
        std::string_view rest = text.substr(i + 1);
        // Tested before the delimiter, unlike in rewriteescapes: here "\n" is a newline even when
        // n is the delimiter.
        if (rest[0] == 'n') {
            bytes += '\n';
            i += 2;
        } else if (rest[0] == '\\') {
            // One backslash, not two, because no later stage decodes the set again.
            bytes += '\\';
            i += 2;
        } else if (rest.substr(0, delimiter.size()) == delimiter) {
            bytes += delimiter;
            i += 1 + delimiter.size();
        } else {
            bytes += text.substr(i, 2);
            i += 2;
        }
    }
    // A character takes at least one byte, so the byte count is room enough for the code points.
    // The vector is then cut to the number decoded.
    std::vector<CodePoint> set(bytes.size());
    set.resize(utf8decodemem(bytes.data(), bytes.size(), set.data()));
    return set;
}

size_t parsetransliterate(Sed &s, size_t index, const char *line, size_t length, size_t pos)
{
    if (pos >= length || line[pos] == '\\')
        scripterror(s, "bad delimiter");
    CodePoint cp;
    size_t used = decode(s, line, length, pos, &cp);
    std::string delimiter(line + pos, used);
    pos += used;
    size_t middle = plainend(s, line, length, pos, delimiter);
    if (middle == std::string::npos)
        scripterror(s, "unclosed y set");
    size_t end = plainend(s, line, length, middle + delimiter.size(), delimiter);
    if (end == std::string::npos)
        scripterror(s, "unclosed y set");
    SedCommand &cmd = s.commands[index];
    cmd.set1 = parseset(std::string_view(line + pos, middle - pos), delimiter);
    size_t start2 = middle + delimiter.size();
    cmd.set2 = parseset(std::string_view(line + start2, end - start2), delimiter);
    // Characters pair up by position, and runtransliterate indexes set 2 with a position found in
    // set 1, so the sizes must agree.
    if (cmd.set1.size() != cmd.set2.size())
        scripterror(s, "different set lengths");
    cmd.bytemap = true;
    for (size_t i = 0; i < cmd.set1.size(); i++)
        if (cmd.set1[i] >= 0x80 || cmd.set2[i] >= 0x80)
            cmd.bytemap = false;
    if (cmd.bytemap) {
        // Starts from the identity, so bytes outside set 1 map to themselves. For y/aab/xyz/ the
        // loop below stores b to z, a to y, then a to x, and a ends as x.
        for (int c = 0; c < 128; c++)
            cmd.map[c] = static_cast<unsigned char>(c);
        // The first occurrence in set 1 counts, so fill from the back.
        for (size_t i = cmd.set1.size(); i-- > 0;)
            cmd.map[cmd.set1[i]] = static_cast<unsigned char>(cmd.set2[i]);
    }
    return end + delimiter.size();
}

// Forward declarations of the run functions for the table.
size_t runopenblock(Sed &s, size_t i);
size_t runnothing(Sed &s, size_t i);
size_t runlinenumber(Sed &s, size_t i);
size_t rundeletefirst(Sed &s, size_t i);
size_t runappendhold(Sed &s, size_t i);
size_t runholdappend(Sed &s, size_t i);
size_t runnextappend(Sed &s, size_t i);
size_t runprintfirst(Sed &s, size_t i);
size_t runqueue(Sed &s, size_t i);
size_t runbranch(Sed &s, size_t i);
size_t runchange(Sed &s, size_t i);
size_t rundelete(Sed &s, size_t i);
size_t runget(Sed &s, size_t i);
size_t runhold(Sed &s, size_t i);
size_t runinsert(Sed &s, size_t i);
size_t runlist(Sed &s, size_t i);
size_t runnext(Sed &s, size_t i);
size_t runprint(Sed &s, size_t i);
size_t runquit(Sed &s, size_t i);
size_t runsubstitute(Sed &s, size_t i);
size_t runtest(Sed &s, size_t i);
size_t runwrite(Sed &s, size_t i);
size_t runexchange(Sed &s, size_t i);
size_t runtransliterate(Sed &s, size_t i);
size_t endofcycle(Sed &s, size_t i);

// Indexed by the command letter. A null run function marks a letter that is no command, and a null
// parse function a command without arguments. The last number is the most addresses allowed.
constexpr std::array<CommandKind, 128> commandtable = [] {
    std::array<CommandKind, 128> t{};
    t['{'] = {runopenblock, parseopenblock, 2};
    t['}'] = {runnothing, parsecloseblock, 0};
    t[':'] = {runnothing, parselabel, 0};
    t['='] = {runlinenumber, nullptr, 1};
    t['D'] = {rundeletefirst, nullptr, 2};
    t['G'] = {runappendhold, nullptr, 2};
    t['H'] = {runholdappend, nullptr, 2};
    t['N'] = {runnextappend, nullptr, 2};
    t['P'] = {runprintfirst, nullptr, 2};
    t['a'] = {runqueue, parsetext, 1};
    t['b'] = {runbranch, parsebranch, 2};
    t['c'] = {runchange, parsetext, 2};
    t['d'] = {rundelete, nullptr, 2};
    t['g'] = {runget, nullptr, 2};
    t['h'] = {runhold, nullptr, 2};
    t['i'] = {runinsert, parsetext, 1};
    t['l'] = {runlist, nullptr, 2};
    t['n'] = {runnext, nullptr, 2};
    t['p'] = {runprint, nullptr, 2};
    t['q'] = {runquit, nullptr, 1};
    t['r'] = {runqueue, parseread, 1};
    t['s'] = {runsubstitute, parsesubstitute, 2};
    t['t'] = {runtest, parsebranch, 2};
    t['w'] = {runwrite, parsewrite, 2};
    t['x'] = {runexchange, nullptr, 2};
    t['y'] = {runtransliterate, parsetransliterate, 2};
    return t;
}();

// Kept out of the table because no letter stands for it: finishcompile appends the one command of
// this kind.
constexpr CommandKind endofcyclekind = {endofcycle, nullptr, 0};

void compileline(Sed &s, const char *line, size_t length)
{
    // Not reset between -e and -f pieces, so error messages number the lines of the whole script,
    // and "#n" is looked for on its first line alone.
    s.linecounter++;
    if (s.linecounter == 1 && length >= 2 && line[0] == '#' && line[1] == 'n') {
        s.quiet = true;
        return;
    }
    size_t pos = 0;
    // The whole line is text, so one that looks like a comment or a command is not read as such.
    if (s.continuation == CONT_TEXT) {
        addtextline(s, s.commands[s.continued], line, length);
        return;
    }
    if (s.continuation == CONT_REPLACEMENT) {
        // The line that closes the replacement can hold flags and further commands, so on success
        // parsing goes on from the returned position.
        pos = parsereplacement(s, s.continued, line, length, 0);
        if (s.continuation != CONT_NONE)
            return;
    }
    // One command per turn. Blanks and semicolons before it are skipped; the end of the line or a
    // comment returns.
    for (;;) {
        while (pos < length && line[pos] == ';')
            pos++;
        pos = skipspace(s, line, length, pos);
        if (pos < length && line[pos] == ';')
            continue;
        if (pos >= length || line[pos] == '#')
            return;
        s.commands.emplace_back();
        size_t index = s.commands.size() - 1;
        // This pointer stays good for the whole turn because the parse functions add no commands.
        SedCommand *cmd = &s.commands[index];
        pos = parseaddress(s, line, length, pos, cmd->first);
        if (pos < length && line[pos] == ',') {
            pos = parseaddress(s, line, length, pos + 1, cmd->second);
            cmd->addresses = 2;
        } else {
            cmd->addresses = cmd->first.kind == ADDR_NONE ? 0 : 1;
        }
        pos = skipspace(s, line, length, pos);
        if (pos < length && line[pos] == '!') {
            cmd->flags |= CMD_NEGATED;
            // Further exclamation marks, with or without blanks between them, add nothing: "!!p"
            // is negated just as "!p" is.
            while (pos < length && line[pos] == '!')
                pos = skipspace(s, line, length, pos + 1);
        }
        unsigned char letter = pos < length ? static_cast<unsigned char>(line[pos]) : 0;
        // The range test has to come before the look-up, as the table has 128 entries. A line that
        // ends after its addresses gives 0 and fails here too.
        if (letter == 0 || letter > 127 || commandtable[letter].run == nullptr)
            scripterror(s, "bad sed function");
        cmd->kind = &commandtable[letter];
        cmd->letter = static_cast<char>(letter);
        if (cmd->addresses > cmd->kind->maxaddresses)
            scripterror(s, "wrong number of addresses");
        pos++;
        if (cmd->kind->parse != nullptr)
            pos = cmd->kind->parse(s, index, line, length, pos);
        // The command goes on with the next script line, which may come from the next -e or -f
        // piece.
        if (s.continuation != CONT_NONE)
            return;
    }
}

// Holders so that the sandbox, which unwinds instead of exiting, frees what it used.
struct LineBuffer {
    char *data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { free(data); }
};

struct StreamHolder {
    FILE *stream = nullptr;
    ~StreamHolder()
    {
        if (stream != nullptr)
            fclose(stream);
    }
};

// Compiles one piece: a script text, or the named script file.
void compilescript(Sed &s, const char *text, size_t length, bool isfile)
{
    // A script text is read through a memory stream, so texts and files share the loop below.
    StreamHolder holder;
    if (isfile) {
        errno = 0;
        holder.stream = openfile(text, false);
        if (holder.stream == nullptr)
            sedfatal(s, "fopen %s:", text);
    } else {
        // An empty text has no lines. The script is then just the end-of-cycle command, which
        // copies the input unless -n is given.
        if (length == 0)
            return;
        errno = 0;
        holder.stream = fmemopen(const_cast<char *>(text), length, "r");
        if (holder.stream == nullptr)
            sedfatal(s, "fmemopen:");
    }
    LineBuffer line;
    ssize_t n;
    // errno is cleared on every turn so that a value left by compileline is not reported as a read
    // error.
    while ((errno = 0, n = getline(&line.data, &line.capacity, holder.stream)) > 0) {
        if (line.data[n - 1] == '\n')
            line.data[--n] = '\0';
        // The length is that of the string, so a NUL byte in a script line cuts off the rest of
        // it.
        compileline(s, line.data, strlen(line.data));
    }
    if (ferror(holder.stream))
        sedfatal(s, "getline:");
    FILE *stream = holder.stream;
    // The holder lets go before closecheck closes the stream; otherwise its destructor would close
    // it a second time.
    holder.stream = nullptr;
    s.status |= closecheck(stream, s.sandbox ? "<script>" : text);
}

void finishcompile(Sed &s)
{
    // Input lines are counted from here. The script errors raised below therefore carry the number
    // 0.
    s.linecounter = 0;
    // A replacement still waiting for its next line would have no end.
    if (s.continuation == CONT_REPLACEMENT)
        scripterror(s, "missing third delimiter or <backslash><newline>");
    if (!s.braces.empty())
        scripterror(s, "extra {");
    // The index that the end-of-cycle command gets when it is appended below, and where a branch
    // without a label goes.
    size_t end = s.commands.size();
    // A script of many labels binds each branch in one look-up; the first label
    // of a name is the one a branch takes.
    std::unordered_map<std::string_view, size_t> labels;
    // The keys are views into the label texts inside `commands`, so nothing may be added to that
    // vector until the look-ups are done.
    labels.reserve(s.labels.size());
    for (size_t l : s.labels)
        labels.emplace(s.commands[l].text, l);
    for (size_t b : s.branches) {
        SedCommand &cmd = s.commands[b];
        if (cmd.text.empty()) {
            cmd.target = end;
            continue;
        }
        auto found = labels.find(cmd.text);
        if (found == labels.end())
            scripterror(s, "bad label");
        cmd.target = found->second;
    }
    // The closing command makes falling off the end an ordinary step: i + 1 after the last real
    // command is a valid index.
    s.commands.emplace_back();
    s.commands.back().kind = &endofcyclekind;
    s.commands.shrink_to_fit();
}

// ---------------------------------------------------------------- execution

bool openinput(Sed &s)
{
    // Standard input is not closed, since "-" may be named again and closestdio deals with it at
    // the end. Clearing its end-of-file mark lets it be read again.
    if (s.in != nullptr) {
        if (s.in == s.stdinstream)
            clearerr(s.in);
        else
            s.status |= closecheck(s.in, "<file>");
        s.in = nullptr;
    }
    // With no operands, standard input is handed out on the first call. Later calls find the list
    // used up and return false.
    if (s.firstcall) {
        s.firstcall = false;
        if (s.operandcount == 0) {
            s.in = s.stdinstream;
            return true;
        }
    }
    while (s.nextoperand < s.operandcount) {
        const char *name = s.operands[s.nextoperand++];
        if (strcmp(name, "-") == 0) {
            s.in = s.stdinstream;
            return true;
        }
        errno = 0;
        FILE *f = openfile(name, false);
        if (f == nullptr) {
            warnmsg("fopen %s:", name);
            // A file that cannot be opened is passed over: the run goes on with the next operand
            // and the exit status remembers the failure.
            s.status = 1;
            continue;
        }
        __fsetlocking(f, FSETLOCKING_BYCALLER);
        // Must come before the first read. The one static buffer can be reused because the
        // previous file was closed above.
        setvbuf(f, filebuffer, _IOFBF, sizeof filebuffer);
        s.in = f;
        return true;
    }
    return false;
}

// Whether no input line is left, looking ahead into the next inputs.
bool inputdrained(Sed &s)
{
    for (;;) {
        if (s.in == nullptr)
            return true;
        errno = 0;
        // The end of a file shows just when a read fails, so one byte is read and pushed back. On
        // a terminal this waits for the next line to be typed.
        int c = getc_unlocked(s.in);
        if (c != EOF) {
            if (ungetc(c, s.in) == EOF)
                sedfatal(s, "ungetc EOF\n");
            return false;
        }
        if (ferror(s.in))
            sedfatal(s, "fgetc:");
        // Moves on to the next input, so empty files at the end do not hide the last line. The
        // pattern space is not touched, but s.in may be a different stream afterwards.
        if (!openinput(s))
            return true;
    }
}

void flushqueue(Sed &s);

// Reads the next input line into the space, newline removed; at the end of
// the input sets quit. The queue goes out first, whatever ended the cycle.
bool readline(Sed &s, Space &into)
{
    flushqueue(s);
    for (;;) {
        if (s.in != nullptr) {
            // getline may reallocate the pointer it gets, so that must be the start of the block,
            // with the offset at 0.
            into.rewind();
            errno = 0;
            ssize_t n = getline(&into.data, &into.capacity, s.in);
            if (n > 0) {
                if (into.data[n - 1] == '\n')
                    into.data[--n] = '\0';
                // A NUL byte ends the line as a string.
                into.length = memchr(into.data, '\0', n) == nullptr ? n : strlen(into.data);
                // A new line, read by a cycle, n or N, starts with no substitution made, as t sees
                // it.
                s.substituted = false;
                s.linecounter++;
                return true;
            }
            if (ferror(s.in))
                sedfatal(s, "getline:");
        }
        if (!openinput(s)) {
            // runscript tests the flag after the current command returns, so no later command runs
            // on the missing line.
            s.quit = true;
            return false;
        }
    }
}

bool containsany(const std::vector<std::string> &texts, const char *bytes, size_t length)
{
    for (const std::string &t : texts)
        if (memmem(bytes, length, t.data(), t.size()) != nullptr)
            return true;
    return false;
}

// Whether the text matches; m receives nmatch offsets relative to text.
bool search(const SedRegex &r, const char *text, size_t length, bool notbol, regmatch_t *m, size_t nmatch)
{
    if (r.literal) {
        size_t count = r.required.size();
        size_t at;
        if (r.anchorstart) {
            // notbol says the text is the rest of a line after an earlier match, where ^ cannot
            // match. With both anchors the lengths must agree as well.
            if (notbol || length < count || (r.anchorend && length != count) ||
                memcmp(text, r.required.data(), count) != 0)
                return false;
            at = 0;
        } else if (r.anchorend) {
            // Just the end of the text is compared: for 10 bytes and a pattern of 3, the match can
            // be at offset 7 and nowhere else.
            if (length < count || memcmp(text + length - count, r.required.data(), count) != 0)
                return false;
            at = length - count;
        } else {
            const char *found = findtext(r.required, r.pivot, text, length);
            if (found == nullptr)
                return false;
            at = found - text;
        }
        // Addresses pass a null m with nmatch 0, so nothing may be stored then.
        if (nmatch > 0) {
            m[0].rm_so = static_cast<regoff_t>(at);
            m[0].rm_eo = static_cast<regoff_t>(at + count);
        }
        return true;
    }
    // These two tests can rule a match out but not confirm one; a line that passes them still goes
    // to regexec.
    if (!r.required.empty() && findtext(r.required, r.pivot, text, length) == nullptr)
        return false;
    if (!r.alternatives.empty() && !containsany(r.alternatives, text, length))
        return false;
    int flags = notbol ? REG_NOTBOL : 0;
#ifdef REG_STARTEND
    // The length is known; spare regexec from measuring the string again.
    regmatch_t whole[1];
    // REG_STARTEND makes regexec read the bounds from m[0] even when it has no offsets to return,
    // so a caller without an array needs this stand-by.
    if (nmatch == 0)
        m = whole;
    m[0].rm_so = 0;
    m[0].rm_eo = static_cast<regoff_t>(length);
    flags |= REG_STARTEND;
#endif
    return regexec(&r.re, text, nmatch, m, flags) == 0;
}

bool addresshits(Sed &s, const SedAddress &a)
{
    switch (a.kind) {
    case ADDR_ABSENT:
        return false;
    case ADDR_NONE:
        return true;
    case ADDR_LINE:
        return a.line == s.linecounter;
    case ADDR_LAST:
        return inputdrained(s);
    case ADDR_REGEX:
        // Recorded whether or not the line matches: "last used" means last tried.
        s.lastregex = a.regex;
        return search(*a.regex, s.pattern.data, s.pattern.length, false, nullptr, 0);
    case ADDR_EMPTY:
        if (s.lastregex == nullptr)
            scripterror(s, "no previous regex");
        return search(*s.lastregex, s.pattern.data, s.pattern.length, false, nullptr, 0);
    }
    return false;
}

bool commandapplies(Sed &s, SedCommand &cmd)
{
    bool negated = (cmd.flags & CMD_NEGATED) != 0;
    if (cmd.addresses == 0)
        return !negated;
    // The stored result already includes the negation. Returning it leaves the range as the first
    // test on this line left it.
    if (cmd.addresses == 2 && cmd.seenline == s.linecounter)
        return cmd.seenresult;
    bool result;
    if (addresshits(s, cmd.first)) {
        if (cmd.addresses == 2) {
            if (cmd.second.kind == ADDR_LINE && cmd.second.line <= s.linecounter)
                cmd.flags &= ~CMD_INRANGE;
            else
                cmd.flags |= CMD_INRANGE;
        }
        result = !negated;
    } else if ((cmd.flags & CMD_INRANGE) && cmd.second.kind == ADDR_LINE && cmd.second.line < s.linecounter) {
        // n or N read the end line before the range saw it: the range is
        // over, and this line lies outside it.
        cmd.flags &= ~CMD_INRANGE;
        result = negated;
    } else if ((cmd.flags & CMD_INRANGE) && addresshits(s, cmd.second)) {
        cmd.flags &= ~CMD_INRANGE;
        result = !negated;
    } else {
        // Neither end was met, so the open range alone decides, turned round by "!".
        result = ((cmd.flags & CMD_INRANGE) != 0) != negated;
    }
    if (cmd.addresses == 2) {
        cmd.seenline = s.linecounter;
        cmd.seenresult = result;
    }
    return result;
}

// Tests the addresses of the commands that execution passes over, so that
// ranges follow every line. Commands whose test has no lasting effect are skipped.
void passcommands(Sed &s, size_t first, size_t end)
{
    // The walk is flat: commands inside nested blocks are tested too, and the command at `end` is
    // not.
    for (size_t j = first; j < end; j++) {
        SedCommand &cmd = s.commands[j];
        if (cmd.addresses == 0)
            continue;
        // One line number keeps no state. One expression changes just lastregex, which matters
        // when some command reads it. "$" is still tested, as it may open the next input.
        if (cmd.addresses == 1 && (cmd.first.kind == ADDR_LINE || (cmd.first.kind == ADDR_REGEX && !s.usesempty)))
            continue;
        commandapplies(s, cmd);
    }
}

// The index of the end-of-cycle command; holds once finishcompile has appended it.
size_t lastcommand(const Sed &s)
{
    return s.commands.size() - 1;
}

void copyreadfile(Sed &s, const std::string &name)
{
    if (s.sandbox)
        return;
    FILE *f = openfile(name.c_str(), false);
    // A file that cannot be opened adds nothing and is not an error.
    if (f == nullptr)
        return;
    LineBuffer line;
    ssize_t n;
    while ((n = getline(&line.data, &line.capacity, f)) > 0) {
        if (line.data[n - 1] == '\n')
            line.data[--n] = '\0';
        putline(s, s.out, line.data, strlen(line.data));
    }
    s.status |= closecheck(f, name.c_str());
}

void flushqueue(Sed &s)
{
    if (s.queue.empty())
        return;
    // Output follows the order in which the commands applied, and a command queued twice in a
    // cycle writes twice.
    for (size_t index : s.queue) {
        const SedCommand &cmd = s.commands[index];
        if (cmd.letter == 'a')
            putline(s, s.out, cmd.text.data(), cmd.text.size());
        else
            copyreadfile(s, cmd.text);
    }
    s.queue.clear();
}

// d, and the tail of c and the end of the cycle: a new line and the script again.
size_t newcycle(Sed &s, size_t i)
{
    s.pattern.clear();
    // Comes before readline, while linecounter is still that of the line just finished; otherwise
    // the ranges would record the next line instead.
    passcommands(s, i + 1, lastcommand(s));
    readline(s, s.pattern);
    return 0;
}

size_t endofcycle(Sed &s, size_t)
{
    // The pattern space goes out before the queue, so text from a and r appears after its line.
    if (!s.quiet)
        putline(s, s.out, s.pattern.data, s.pattern.length);
    flushqueue(s);
    // Passing the last index leaves newcycle no commands to pass over; it just clears the space
    // and reads.
    return newcycle(s, lastcommand(s));
}

size_t runnothing(Sed &, size_t i)
{
    return i + 1;
}

size_t runopenblock(Sed &s, size_t i)
{
    SedCommand &cmd = s.commands[i];
    if (commandapplies(s, cmd))
        return i + 1;
    // The skipped commands still have their ranges advanced. Execution resumes after the closing
    // brace, which does nothing itself.
    passcommands(s, i + 1, cmd.target);
    return cmd.target + 1;
}

size_t runlinenumber(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    // A 64-bit count has at most 20 digits, so 32 bytes leave room.
    char number[32];
    int length = snprintf(number, sizeof number, "%zu", s.linecounter);
    putline(s, s.out, number, static_cast<size_t>(length));
    return i + 1;
}

size_t rundelete(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    return newcycle(s, i);
}

size_t rundeletefirst(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    char *newline = static_cast<char *>(memchr(s.pattern.data, '\n', s.pattern.length));
    // With a single line in the space there is nothing to keep, so D does what d does.
    if (newline == nullptr)
        return newcycle(s, i);
    // The newline goes too: "a", newline, "b" becomes "b". The script restarts on the rest without
    // a read, so the line number stays and ranges answer from their stored result.
    s.pattern.dropfront(newline - s.pattern.data + 1);
    passcommands(s, i + 1, lastcommand(s));
    flushqueue(s);
    return 0;
}

size_t runappendhold(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i])) {
        // The newline is added even when the hold space is empty, so G on an ordinary line gives
        // an empty line after it.
        s.pattern.push('\n');
        s.pattern.append(s.hold.data, s.hold.length);
    }
    return i + 1;
}

size_t runholdappend(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i])) {
        s.hold.push('\n');
        s.hold.append(s.pattern.data, s.pattern.length);
    }
    return i + 1;
}

size_t runnextappend(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    flushqueue(s);
    // Read into scratch because readline empties the space it fills. When there is no next line,
    // quit stops the run before the end of the cycle, so the pattern space is not written.
    if (readline(s, s.scratch)) {
        s.pattern.push('\n');
        s.pattern.append(s.scratch.data, s.scratch.length);
    }
    return i + 1;
}

size_t runprintfirst(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i])) {
        const char *newline = static_cast<const char *>(memchr(s.pattern.data, '\n', s.pattern.length));
        size_t length = newline == nullptr ? s.pattern.length : newline - s.pattern.data;
        putline(s, s.out, s.pattern.data, length);
    }
    return i + 1;
}

size_t runqueue(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i]))
        s.queue.push_back(i);
    return i + 1;
}

size_t branchto(Sed &s, size_t i)
{
    size_t target = s.commands[i].target;
    // A forward branch passes over the commands up to its target. A backward one leaves the rest
    // of the script behind, so all of that is tested.
    passcommands(s, i + 1, target > i ? target : lastcommand(s));
    return target;
}

size_t runbranch(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    return branchto(s, i);
}

size_t runtest(Sed &s, size_t i)
{
    // The address is tested first so that a range advances even when no substitution was made.
    if (!commandapplies(s, s.commands[i]) || !s.substituted)
        return i + 1;
    s.substituted = false;
    return branchto(s, i);
}

size_t runchange(Sed &s, size_t i)
{
    SedCommand &cmd = s.commands[i];
    if (!commandapplies(s, cmd))
        return i + 1;
    if (!(cmd.flags & CMD_INRANGE))
        putline(s, s.out, cmd.text.data(), cmd.text.size());
    return newcycle(s, i);
}

size_t runget(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i]))
        s.pattern.assign(s.hold);
    return i + 1;
}

size_t runhold(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i]))
        s.hold.assign(s.pattern);
    return i + 1;
}

size_t runinsert(Sed &s, size_t i)
{
    SedCommand &cmd = s.commands[i];
    // Written at once, before the pattern space, whereas the text of a waits in the queue.
    if (commandapplies(s, cmd))
        putline(s, s.out, cmd.text.data(), cmd.text.size());
    return i + 1;
}

void writelisting(Sed &s, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A write can stop part way, so the loop resumes after the bytes taken. An interrupted
        // call is tried again once the error mark is cleared; other errors end sed.
        size_t wrote = fwrite_unlocked(text.data() + done, 1, text.size() - done, s.out);
        done += wrote;
        if (done < text.size()) {
            if (errno != EINTR)
                sedfatal(s, "fwrite:");
            clearerr(s.out);
        }
    }
}

size_t runlist(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    std::string listing;
    const char *p = s.pattern.data;
    size_t length = s.pattern.length;
    auto octal = [&](unsigned char byte) {
        char code[8];
        // Three digits with leading zeros, so a digit that follows in the text cannot be read as
        // part of the code.
        snprintf(code, sizeof code, "\\%03hho", byte);
        listing += code;
    };
    for (size_t at = 0; at < length;) {
        unsigned char c = static_cast<unsigned char>(p[at]);
        const char *escape = nullptr;
        switch (c) {
        case 7: escape = "\\a"; break;
        case 8: escape = "\\b"; break;
        case 9: escape = "\\t"; break;
        case 11: escape = "\\v"; break;
        case 12: escape = "\\f"; break;
        case 13: escape = "\\r"; break;
        case '\\': escape = "\\\\"; break;
        }
        if (escape != nullptr) {
            listing += escape;
            at++;
            continue;
        }
        if (c < 0x80) {
            // A run of other ASCII bytes goes out as it is.
            size_t end = at + 1;
            // Stops before what needs the cases above: a backslash or a byte from 7 to 13, except
            // 10. A newline is thus written as itself.
            while (end < length && static_cast<unsigned char>(p[end]) < 0x80 && p[end] != '\\' &&
                   (p[end] < 7 || p[end] > 13 || p[end] == 10))
                end++;
            listing.append(p + at, end - at);
            at = end;
            continue;
        }
        CodePoint cp;
        size_t used = charntorune(&cp, p + at, length - at);
        if (used == 0) {
            // A sequence cut off by the end: each byte in octal, and the listing ends.
            while (at < length)
                octal(static_cast<unsigned char>(p[at++]));
            break;
        }
        if (cp == RUNEERROR) {
            // Bytes that form no character are shown one by one; valid characters beyond ASCII are
            // copied as they are.
            for (size_t k = 0; k < used; k++)
                octal(static_cast<unsigned char>(p[at + k]));
        } else {
            listing.append(p + at, used);
        }
        at += used;
    }
    // The "$" marks the end of the pattern space, which makes trailing blanks visible.
    listing += "$\n";
    writelisting(s, listing);
    return i + 1;
}

size_t runnext(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    if (!s.quiet)
        putline(s, s.out, s.pattern.data, s.pattern.length);
    flushqueue(s);
    // Without a next line this sets quit. The pattern space has been written above and the end of
    // the cycle is not reached, so it is not written twice.
    readline(s, s.pattern);
    return i + 1;
}

size_t runprint(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i]))
        putline(s, s.out, s.pattern.data, s.pattern.length);
    return i + 1;
}

size_t runquit(Sed &s, size_t i)
{
    if (!commandapplies(s, s.commands[i]))
        return i + 1;
    if (!s.quiet)
        putline(s, s.out, s.pattern.data, s.pattern.length);
    flushqueue(s);
    // The returned index is not executed, since runscript tests quit first; that is why printing
    // and the queue are dealt with here.
    s.quit = true;
    return i + 1;
}

size_t runsubstitute(Sed &s, size_t i)
{
    SedCommand &cmd = s.commands[i];
    if (!commandapplies(s, cmd))
        return i + 1;
    // The expression actually used becomes the last one, so a later empty expression refers to it.
    SedRegex *r = cmd.regex != nullptr ? cmd.regex : s.lastregex;
    if (r == nullptr)
        scripterror(s, "no previous regex");
    s.lastregex = r;
    size_t nmatch = r->nsub + 1;
    if (s.match.size() < nmatch)
        s.match.resize(nmatch);
    regmatch_t *m = s.match.data();
    // The new text is built in scratch while `text` still points into the pattern space, and the
    // two are exchanged at the end.
    Space &result = s.scratch;
    result.clear();
    const char *text = s.pattern.data;
    size_t length = s.pattern.length;
    size_t pos = 0, count = 0;
    // Starts as true so that an empty match at the very start of the line counts.
    bool previousempty = true, notbol = false;
    for (;;) {
        // Noted before the search, so an empty match at the end of the text is tried once and the
        // loop then stops.
        bool atend = pos == length;
        if (!search(*r, text + pos, length - pos, notbol, m, nmatch))
            break;
        size_t start = static_cast<size_t>(m[0].rm_so), end = static_cast<size_t>(m[0].rm_eo);
        if (end != 0 || previousempty) {
            count++;
            if (cmd.occurrence != 0 && count != cmd.occurrence) {
                // An earlier occurrence than the wanted one is copied with the text before it.
                // s/a/X/2 on "aaa" copies the first a, replaces the second and leaves the third to
                // the final append.
                result.append(text + pos, end);
            } else {
                result.append(text + pos, start);
                for (const ReplacementPart &part : cmd.parts) {
                    if (part.group < 0) {
                        result.append(cmd.literals.data() + part.offset, part.length);
                        continue;
                    }
                    // The check parsereplacement could not make: just now is it known which
                    // expression an empty one stands for.
                    if (cmd.regex == nullptr && static_cast<size_t>(part.group) > r->nsub)
                        scripterror(s, "back reference number greater than number of groups");
                    const regmatch_t &g = m[part.group];
                    // A group that took no part in the match has offset -1 and adds nothing.
                    if (g.rm_so >= 0)
                        result.append(text + pos + g.rm_so, static_cast<size_t>(g.rm_eo - g.rm_so));
                }
                if (cmd.occurrence != 0) {
                    // The wanted occurrence is replaced; the rest is copied as it is.
                    pos += end;
                    break;
                }
            }
        }
        if (end == 0) {
            // An empty match at p: step over one character.
            CodePoint cp;
            // Steps by a whole character, so an empty match cannot put the replacement inside a
            // multi-byte sequence. Bytes cut off by the end are copied together.
            size_t used = charntorune(&cp, text + pos, length - pos);
            if (used == 0)
                used = length - pos;
            result.append(text + pos, used);
            pos += used;
            previousempty = true;
        } else {
            pos += end;
            previousempty = false;
        }
        if (atend)
            break;
        // Later searches start inside the line, so ^ must not match there.
        notbol = true;
    }
    // Nothing was replaced. The copy in scratch is dropped, the pattern space is as it was, and t
    // does not see a substitution.
    if (count == 0 || (cmd.occurrence != 0 && count < cmd.occurrence))
        return i + 1;
    s.substituted = true;
    result.append(text + pos, length - pos);
    // From here `text` no longer points to the pattern space, so the writes below go through
    // s.pattern.
    swapspaces(s.pattern, s.scratch);
    if (cmd.print)
        putline(s, s.out, s.pattern.data, s.pattern.length);
    if (cmd.stream != nullptr)
        putline(s, cmd.stream, s.pattern.data, s.pattern.length);
    return i + 1;
}

size_t runwrite(Sed &s, size_t i)
{
    SedCommand &cmd = s.commands[i];
    if (commandapplies(s, cmd))
        putline(s, cmd.stream, s.pattern.data, s.pattern.length);
    return i + 1;
}

size_t runexchange(Sed &s, size_t i)
{
    if (commandapplies(s, s.commands[i]))
        swapspaces(s.pattern, s.hold);
    return i + 1;
}

size_t runtransliterate(Sed &s, size_t i)
{
    SedCommand &cmd = s.commands[i];
    if (!commandapplies(s, cmd))
        return i + 1;
    char *p = s.pattern.data;
    size_t length = s.pattern.length;
    // One byte replaces one byte, so the text can be changed in place and its length stays.
    if (cmd.bytemap) {
        // ASCII bytes are never part of a longer sequence, so bytes map alone.
        for (size_t at = 0; at < length; at++) {
            unsigned char c = static_cast<unsigned char>(p[at]);
            if (c < 128)
                p[at] = static_cast<char>(cmd.map[c]);
        }
        return i + 1;
    }
    // Characters of different lengths may replace each other, so the text is rebuilt in scratch
    // and exchanged.
    Space &result = s.scratch;
    result.clear();
    for (size_t at = 0; at < length;) {
        CodePoint cp;
        size_t used = charntorune(&cp, p + at, length - at);
        if (used == 0) {
            result.append(p + at, length - at);
            break;
        }
        // The search stops at the first match, the same rule as in the byte map. Invalid bytes are
        // not looked up and are copied unchanged.
        size_t k = 0;
        if (cp != RUNEERROR)
            while (k < cmd.set1.size() && cmd.set1[k] != cp)
                k++;
        if (cp != RUNEERROR && k < cmd.set1.size()) {
            char bytes[4];
            result.append(bytes, runetoutf8(bytes, cmd.set2[k]));
        } else {
            result.append(p + at, used);
        }
        at += used;
    }
    swapspaces(s.pattern, s.scratch);
    return i + 1;
}

void runscript(Sed &s)
{
    // With no input at all, not one command runs.
    if (!readline(s, s.pattern))
        return;
    size_t pc = 0;
    while (!s.quit) {
        pc = s.commands[pc].kind->run(s, pc);
        if (s.sandbox) {
            // Charging for the sizes of the spaces as well as the command bounds scripts whose few
            // commands copy a lot. The limits are tested after a command, so the last one may
            // overshoot; the stop leaves the status as it is.
            s.work += 1 + s.pattern.length + s.hold.length;
            if (s.work > SANDBOXWORK || s.pattern.length > SANDBOXSPACE || s.hold.length > SANDBOXSPACE)
                break;
        }
    }
}

// Closes the w files sed opened; 1 when one of them fails.
int closeoutfiles(Sed &s)
{
    int failed = 0;
    for (OutFile &f : s.outfiles)
        if (f.owned)
            failed |= closecheck(f.stream, f.name.c_str());
    s.outfiles.clear();
    return failed;
}

} // namespace

int sedsandbox(const char *script, size_t scriptlength, const char *input, size_t inputlength,
               bool extended, bool quiet, bool compileonly)
{
    Sed s;
    s.sandbox = true;
    s.extended = extended;
    s.quiet = quiet;
    // These close the two streams on every way out, including the early return when just one of
    // them opened.
    StreamHolder sink, source;
    sink.stream = fopen("/dev/null", "w");
    // An empty input gets /dev/null, so fmemopen is not asked for a buffer of size 0.
    source.stream = inputlength > 0 ? fmemopen(const_cast<char *>(input), inputlength, "r")
                                    : fopen("/dev/null", "r");
    if (sink.stream == nullptr || source.stream == nullptr)
        return 1;
    s.out = sink.stream;
    s.stdinstream = source.stream;
    try {
        compilescript(s, script, scriptlength, false);
        finishcompile(s);
        if (!compileonly)
            runscript(s);
    } catch (const SedAbort &) {
        // The thrown object carries no message, so the status is the one sign of failure.
        s.status = 1;
    }
    return s.status;
}

int sedmain(int argc, char **argv)
{
    progname = argv[0];
    Sed s;
    // The code reads and writes with unlocked calls, and this takes the locking out of the other
    // stdio calls too. It relies on a single thread using these streams.
    __fsetlocking(stdout, FSETLOCKING_BYCALLER);
    __fsetlocking(stdin, FSETLOCKING_BYCALLER);
    // A terminal keeps its line buffering; anything else gets large blocks.
    if (!isatty(STDOUT_FILENO))
        setvbuf(stdout, stdoutbuffer, _IOFBF, sizeof stdoutbuffer);
    if (!isatty(STDIN_FILENO))
        setvbuf(stdin, stdinbuffer, _IOFBF, sizeof stdinbuffer);

    OptionScan scan{argc, argv};
    bool given = false;
    int letter;
    while ((letter = nextoption(scan, "nrEe:f:")) != -1) {
        switch (letter) {
        case 'n':
            s.quiet = true;
            break;
        case 'r':
        case 'E':
            // Pieces are compiled as they are met, so this has no effect on those given earlier on
            // the command line.
            s.extended = true;
            break;
        case 'e':
            // Pieces join as lines of one script: a block, or the text of an a command, can start
            // in one -e and go on in the next.
            compilescript(s, scan.value, strlen(scan.value), false);
            given = true;
            break;
        case 'f':
            compilescript(s, scan.value, 0, true);
            given = true;
            break;
        default:
            usage();
        }
    }
    int index = scan.index;
    // Without -e or -f the first operand is the script, and the inputs start after it.
    if (!given) {
        if (index >= argc)
            usage();
        compilescript(s, argv[index], strlen(argv[index]), false);
        index++;
    }
    finishcompile(s);

    s.operands = argv + index;
    s.operandcount = argc - index;
    runscript(s);

    // The files sed opened are closed first and their failures kept, then closestdio gets the
    // status gathered so far.
    s.status |= closeoutfiles(s);
    s.status = closestdio(s.status);
    return s.status;
}
