// nl: copy a text to standard output with numbers in front of the selected lines.
//   usage: nl [-p] [-b type] [-d delim] [-f type] [-h type] [-i num] [-l num]
//             [-n format] [-s sep] [-v num] [-w num] [file]
//   -b, -f, -h type  numbering of body, footer, header: a (all, with -l), t (non-empty),
//                    n (none), pRE (lines that match RE)
//   -d delim  section delimiter (one character gets ":" added)
//   -i num    increment; -v num  first number; -l num  empty lines counted as one (a)
//   -n format ln, rn or rz; -w num  width; -s sep  separator (escapes decoded)
//   -p        do not restart the numbering at a new page
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>
#include <unistd.h>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "nl.h"
#include "outbuf.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-p] [-b type] [-d delim] [-f type]\n"
             "       [-h type] [-i num] [-l num] [-n format]\n"
             "       [-s sep] [-v num] [-w num] [file]\n",
             progname);
}

enum Section { FOOTER = 0, BODY = 1, HEADER = 2 };

struct Settings {
    long long first = 1;
    long long increment = 1;
    long long blanks = 1;
    std::string delimiter = "\\:";
    std::string separator = "\t";
    long long width = 6;
    char flag = 0;  // '-' left-aligned, '0' zero-padded, 0 blank-padded
    char type[3] = {'n', 't', 'n'};
    regex_t pattern[3];
    bool compiled[3] = {false, false, false};
    bool restart = true;

    Settings() = default;
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;
    ~Settings()
    {
        for (int section = 0; section < 3; section++)
            if (compiled[section])
                regfree(&pattern[section]);
    }
};

struct Run {
    long long next;
    bool overflowed = false;  // next has passed the largest number
    int section = BODY;
    long long emptyrun = 1;
};

void settype(Settings &settings, int section, const char *value)
{
    switch (value[0]) {
    case 'a':
    case 't':
    case 'n':
        break;
    case 'p':
        if (settings.compiled[section])
            regfree(&settings.pattern[section]);
        settings.compiled[section] = false;
        needregcomp(&settings.pattern[section], value + 1, REG_NOSUB);
        settings.compiled[section] = true;
        break;
    default:
        usage();
    }
    settings.type[section] = value[0];
}

// The numbering state and the output of one run.
struct Numberer {
    const Settings &settings;
    Run run;
    OutputBuffer &out;
    bool interactive = false;  // output to a terminal shows each block's lines at once
};

void putfill(OutputBuffer &out, char fill, long long count)
{
    while (count > 0) {
        size_t n = count < 4096 ? static_cast<size_t>(count) : 4096;
        memset(out.reserve(n), fill, n);
        out.length += n;
        count -= static_cast<long long>(n);
    }
}

// The number as "%*ld" with the format's flag writes it, then the separator.
void putnumber(Numberer &numberer)
{
    Run &run = numberer.run;
    if (run.overflowed) {
        numberer.out.flush();
        fatalmsg("line number overflow\n");
    }
    const Settings &settings = numberer.settings;
    OutputBuffer &out = numberer.out;
    char digits[24];
    char *end = digits + sizeof digits;
    char *p = end;
    unsigned long long value = static_cast<unsigned long long>(run.next);
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    long long count = end - p;
    long long pad = settings.width > count ? settings.width - count : 0;
    size_t seplength = settings.separator.size();
    if (pad <= 64 && seplength <= 64) {
        char *at = out.reserve(static_cast<size_t>(pad + count) + seplength);
        if (settings.flag == '-') {
            memcpy(at, p, static_cast<size_t>(count));
            memset(at + count, ' ', static_cast<size_t>(pad));
        } else {
            memset(at, settings.flag == '0' ? '0' : ' ', static_cast<size_t>(pad));
            memcpy(at + pad, p, static_cast<size_t>(count));
        }
        memcpy(at + pad + count, settings.separator.data(), seplength);
        out.length += static_cast<size_t>(pad + count) + seplength;
    } else {
        if (settings.flag != '-')
            putfill(out, settings.flag == '0' ? '0' : ' ', pad);
        out.append(p, static_cast<size_t>(count));
        if (settings.flag == '-')
            putfill(out, ' ', pad);
        out.append(settings.separator.data(), seplength);
    }
    if (run.next > INT64_MAX - settings.increment)
        run.overflowed = true;
    else
        run.next += settings.increment;
}

// A delimiter line makes its section current; a section whose index is not below
// the last one's starts the numbering again.
void selectsection(Numberer &numberer, uint64_t copies)
{
    Run &run = numberer.run;
    int section = static_cast<int>((copies - 1) % 3);
    if (section >= run.section && numberer.settings.restart) {
        run.next = numberer.settings.first;
        run.overflowed = false;
    }
    run.section = section;
}

// How many copies of the delimiter the line's text is made of, or 0.
uint64_t delimitercopies(const std::string &delimiter, const char *text, size_t length)
{
    size_t size = delimiter.size();
    if (length == 0 || length % size != 0 || text[0] != delimiter[0])
        return 0;
    for (size_t i = 0; i < length; i += size)
        if (memcmp(text + i, delimiter.data(), size) != 0)
            return 0;
    return length / size;
}

// Whether an ordinary line with this much text (newline not counted) gets a number,
// for the types that do not look at the text.
bool numbersplain(Numberer &numberer, size_t textlength)
{
    Run &run = numberer.run;
    switch (numberer.settings.type[run.section]) {
    case 'a':
        if (textlength == 0 && run.emptyrun < numberer.settings.blanks) {
            run.emptyrun++;
            return false;
        }
        run.emptyrun = 1;
        return true;
    case 't':
        return textlength > 0;
    default:
        return false;
    }
}

// The line is matched from a NUL-terminated copy: a reader of the string may look
// for its end even where the range is given.
bool matches(const regex_t &pattern, const char *text, size_t length)
{
    static std::string held;
    held.assign(text, length);
#ifdef REG_STARTEND
    regmatch_t range[1];
    range[0].rm_so = 0;
    range[0].rm_eo = static_cast<regoff_t>(length);
    return regexec(&pattern, held.c_str(), 1, range, REG_STARTEND) == 0;
#else
    return regexec(&pattern, held.c_str(), 0, nullptr, 0) == 0;
#endif
}

// One whole line, with its newline unless it is the last and has none.
void numberline(Numberer &numberer, const char *line, size_t length)
{
    size_t textlength = length > 0 && line[length - 1] == '\n' ? length - 1 : length;
    uint64_t copies = delimitercopies(numberer.settings.delimiter, line, textlength);
    if (copies > 0) {
        selectsection(numberer, copies);
        return;
    }
    int section = numberer.run.section;
    bool numbered = numberer.settings.type[section] == 'p'
                        ? matches(numberer.settings.pattern[section], line, textlength)
                        : numbersplain(numberer, textlength);
    if (numbered)
        putnumber(numberer);
    numberer.out.append(line, length);
}

void putcopies(OutputBuffer &out, const std::string &delimiter, uint64_t bytes)
{
    while (bytes > 0) {
        size_t n = bytes < delimiter.size() ? static_cast<size_t>(bytes) : delimiter.size();
        out.append(delimiter.data(), n);
        bytes -= n;
    }
}

// A line longer than the block, in a section that does not test its text: it is
// decided from its start (a delimiter line is made of delimiter copies alone) and
// copied through block by block, so that memory stays the block's.
void streamline(Numberer &numberer, BlockReader &reader)
{
    const std::string &delimiter = numberer.settings.delimiter;
    size_t size = delimiter.size();
    uint64_t matched = 0;  // bytes so far that repeat the delimiter
    bool deciding = true;
    for (;;) {
        char *p = reader.buffer + reader.start;
        char *end = reader.buffer + reader.end;
        if (p == end) {
            if (!blockfill(reader))
                break;
            continue;
        }
        if (deciding) {
            for (; p < end; p++) {
                if (*p == '\n' || *p != delimiter[matched % size])
                    break;
                matched++;
            }
            reader.start = static_cast<size_t>(p - reader.buffer);
            if (p == end)
                continue;
            if (*p == '\n' && matched > 0 && matched % size == 0) {
                reader.start++;
                selectsection(numberer, matched / size);
                return;
            }
            deciding = false;
            if (numbersplain(numberer, *p == '\n' ? matched : matched + 1))
                putnumber(numberer);
            putcopies(numberer.out, delimiter, matched);
        }
        char *newline = static_cast<char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        char *upto = newline != nullptr ? newline + 1 : end;
        numberer.out.append(p, static_cast<size_t>(upto - p));
        reader.start = static_cast<size_t>(upto - reader.buffer);
        if (newline != nullptr)
            return;
    }
    // The input ended inside the line.
    if (deciding) {
        if (matched > 0 && matched % size == 0) {
            selectsection(numberer, matched / size);
            return;
        }
        if (numbersplain(numberer, matched))
            putnumber(numberer);
        putcopies(numberer.out, delimiter, matched);
    }
}

void numberall(Numberer &numberer, BlockReader &reader)
{
    for (;;) {
        char *p = reader.buffer + reader.start;
        char *end = reader.buffer + reader.end;
        for (;;) {
            char *newline = p < end ? static_cast<char *>(memchr(p, '\n', static_cast<size_t>(end - p))) : nullptr;
            if (newline == nullptr)
                break;
            numberline(numberer, p, static_cast<size_t>(newline + 1 - p));
            p = newline + 1;
        }
        reader.start = static_cast<size_t>(p - reader.buffer);
        if (numberer.interactive)
            numberer.out.flush();
        if (numberer.out.failed)
            return;
        size_t rest = static_cast<size_t>(end - p);
        if (rest > 0 && rest == reader.capacity && numberer.settings.type[numberer.run.section] != 'p') {
            streamline(numberer, reader);
            continue;
        }
        if (!blockfill(reader)) {
            rest = reader.end - reader.start;
            if (rest > 0) {
                numberline(numberer, reader.buffer + reader.start, rest);
                reader.start = reader.end;
            }
            return;
        }
    }
}

// The options into settings: the index of the first operand.
int parseoptions(int argc, char **argv, Settings &settings)
{
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "b:d:f:h:i:l:n:ps:v:w:")) != -1) {
        switch (letter) {
        case 'b':
            settype(settings, BODY, scan.value);
            break;
        case 'f':
            settype(settings, FOOTER, scan.value);
            break;
        case 'h':
            settype(settings, HEADER, scan.value);
            break;
        case 'd':
            if (scan.value[0] == '\0')
                fatalmsg("empty logical page delimiter\n");
            settings.delimiter = scan.value;
            if (utf8count(scan.value) == 1)
                settings.delimiter += ':';
            break;
        case 'i':
            settings.increment = needstrtonum(scan.value, 0, INT64_MAX);
            break;
        case 'l':
            settings.blanks = needstrtonum(scan.value, 0, INT64_MAX);
            break;
        case 'v':
            settings.first = needstrtonum(scan.value, 0, INT64_MAX);
            break;
        case 'n':
            if (strcmp(scan.value, "ln") == 0)
                settings.flag = '-';
            else if (strcmp(scan.value, "rn") == 0)
                settings.flag = 0;
            else if (strcmp(scan.value, "rz") == 0)
                settings.flag = '0';
            else
                fatalmsg("%s: bad format\n", scan.value);
            break;
        case 'p':
            settings.restart = false;
            break;
        case 's': {
            std::string value = scan.value;
            value.resize(decodeescapes(value.data()));
            settings.separator = value;
            break;
        }
        case 'w':
            settings.width = needstrtonum(scan.value, 1, 2147483647);
            break;
        default:
            usage();
        }
    }
    return scan.index;
}

// The output of a sandboxed run in memory, taken also when a fatal message ends it.
struct MemoryOutput {
    std::string *into;
    char *bytes = nullptr;
    size_t size = 0;
    FILE *stream = nullptr;

    explicit MemoryOutput(std::string *output) : into(output) { stream = open_memstream(&bytes, &size); }
    MemoryOutput(const MemoryOutput &) = delete;
    MemoryOutput &operator=(const MemoryOutput &) = delete;
    ~MemoryOutput()
    {
        if (stream != nullptr)
            fclose(stream);
        if (bytes != nullptr)
            into->assign(bytes, size);
        free(bytes);
    }
};

struct SandboxCall {
    int argc;
    char **argv;
    const char *input;
    size_t length;
    size_t blocksize;
    std::string *output;
};

int sandboxrun(void *context)
{
    auto *call = static_cast<SandboxCall *>(context);
    Settings settings;
    int index = parseoptions(call->argc, call->argv, settings);
    if (index < call->argc)
        usage();
    static char nothing[1];
    FILE *input = call->length > 0 ? fmemopen(const_cast<char *>(call->input), call->length, "r")
                                   : fmemopen(nothing, 1, "r");
    if (input == nullptr)
        return 1;
    if (call->length == 0)
        getc(input);
    struct Closer {
        FILE *stream;
        ~Closer() { fclose(stream); }
    } closer{input};
    MemoryOutput memory(call->output);
    if (memory.stream == nullptr)
        return 1;
    OutputBuffer out(memory.stream);
    Numberer numberer{settings, Run{settings.first}, out, false};
    BlockReader reader;
    blockopen(reader, input, call->blocksize);
    numberall(numberer, reader);
    out.flush();
    return 0;
}

} // namespace

int nlsandbox(int argc, char **argv, const char *input, size_t length, size_t blocksize,
              std::string *output)
{
    SandboxCall call{argc, argv, input, length, blocksize, output};
    return catchfatal(sandboxrun, &call);
}

int nlmain(int argc, char **argv)
{
    progname = argv[0];
    Settings settings;
    int index = parseoptions(argc, argv, settings);
    argc -= index;
    argv += index;
    if (argc > 1)
        usage();

    const char *name;
    FILE *input = openoperand(argc == 1 ? argv[0] : nullptr, &name);
    int writeerror = 0;
    {
        OutputBuffer out(stdout);
        Numberer numberer{settings, Run{settings.first}, out, isatty(1) == 1};
        BlockReader reader;
        blockopen(reader, input);
        numberall(numberer, reader);
        out.flush();
        if (out.failed)
            writeerror = errno;
        if (ferror(input))
            fatalmsg("getline %s:", name);
    }
    int status = 0;
    if (input != stdin)
        status |= closecheck(input, name);
    status |= closecheck(stdin, "<stdin>");
    // The checks of the input clear errno; the output's failure keeps its own cause.
    if (writeerror != 0)
        errno = writeerror;
    status |= closecheck(stdout, "<stdout>");
    return status;
}
