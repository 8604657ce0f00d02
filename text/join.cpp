// join: merge two files sorted on a join field, one line per pair of lines with
// equal fields, and optionally the lines without a partner.
//   usage: join [-1 field] [-2 field] [-o list] [-e string] [-a | -v fileno] [-t delim] file1 file2
//   -1, -2  the join field of file 1 or 2 (default 1)
//   -a n    also the unpaired lines of file n; -v n only those
//   -e      text for a missing field of -o; -o list of 0, 1.n and 2.n
//   -t      the field delimiter (escapes decoded); default runs of blanks
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blocks.h"
#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-1 field] [-2 field] [-o list] [-e string] [-a | -v fileno] "
             "[-t delim] file1 file2\n",
             progname);
}

struct Field {
    size_t start;
    size_t length;
};

// A line without its newline, its join field, and its fields once they are needed.
struct JoinLine {
    std::string text;
    Field key;
    bool haskey;
    bool split;
    std::vector<Field> fields;
};

// One -o item: file 0 is the join field; the index is 0-based.
struct FieldSpec {
    int file;
    uint64_t index;
};

struct Settings {
    uint64_t joinfield[2] = {0, 0};
    bool unpaired[2] = {false, false};
    bool pairs = true;
    const char *empty = nullptr;
    std::vector<FieldSpec> outputs;
    bool delimited = false;
    std::string delimiter;
};

Settings s;

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

void splitfields(JoinLine &line)
{
    line.split = true;
    line.fields.clear();
    const char *text = line.text.data();
    size_t length = line.text.size();
    size_t at = 0;
    while (at < length && blank(text[at]))
        at++;
    if (s.delimited) {
        // An empty delimiter never ends a field: the rest of the line is one.
        if (s.delimiter.empty()) {
            line.fields.push_back({at, length - at});
            return;
        }
        for (;;) {
            const char *hit = memfind(text + at, length - at, s.delimiter.data(), s.delimiter.size());
            if (hit == nullptr) {
                line.fields.push_back({at, length - at});
                return;
            }
            size_t end = static_cast<size_t>(hit - text);
            line.fields.push_back({at, end - at});
            at = end + s.delimiter.size();
        }
    }
    for (;;) {
        size_t start = at;
        while (at < length && !blank(text[at]))
            at++;
        line.fields.push_back({start, at - start});
        if (at == length)
            return;
        while (at < length && blank(text[at]))
            at++;
    }
}

// Finds the join field by the rules of splitfields, without splitting the rest:
// most lines are only compared.
void findkey(JoinLine &line, int file)
{
    line.split = false;
    line.haskey = false;
    uint64_t wanted = s.joinfield[file];
    const char *text = line.text.data();
    size_t length = line.text.size();
    size_t at = 0;
    while (at < length && blank(text[at]))
        at++;
    for (uint64_t index = 0;; index++) {
        size_t start = at;
        bool last;
        if (s.delimited) {
            const char *hit = s.delimiter.empty()
                                  ? nullptr
                                  : memfind(text + at, length - at, s.delimiter.data(), s.delimiter.size());
            last = hit == nullptr;
            size_t end = last ? length : static_cast<size_t>(hit - text);
            line.key = {start, end - start};
            at = last ? length : end + s.delimiter.size();
        } else {
            while (at < length && !blank(text[at]))
                at++;
            line.key = {start, at - start};
            last = at == length;
            while (at < length && blank(text[at]))
                at++;
        }
        if (index == wanted) {
            line.haskey = true;
            return;
        }
        if (last)
            return;
    }
}

const Field *joinfield(const JoinLine &line, int)
{
    return line.haskey ? &line.key : nullptr;
}

const std::vector<Field> &fieldsof(JoinLine &line)
{
    if (!line.split)
        splitfields(line);
    return line.fields;
}

// A line without its join field is lower than one with it; file 1's is lower
// when neither has one.
int comparekeys(const JoinLine &a, int filea, const JoinLine &b, int fileb)
{
    const Field *fa = joinfield(a, filea);
    const Field *fb = joinfield(b, fileb);
    if (fa == nullptr || fb == nullptr)
        return fa == nullptr ? -1 : 1;
    size_t shorter = fa->length < fb->length ? fa->length : fb->length;
    int order = memcmp(a.text.data() + fa->start, b.text.data() + fb->start, shorter);
    if (order != 0)
        return order < 0 ? -1 : 1;
    if (fa->length == fb->length)
        return 0;
    return fa->length < fb->length ? -1 : 1;
}

struct Input {
    BlockReader *reader;
    const char *name;
};

// Reads the next line into line: false at the end of the file.
bool readline(Input &in, JoinLine &line, int file)
{
    const char *bytes;
    size_t length;
    if (!blockline(*in.reader, &bytes, &length)) {
        if (ferror(in.reader->stream))
            fatalmsg("getline:");
        return false;
    }
    if (length > 0 && bytes[length - 1] == '\n')
        length--;
    line.text.assign(bytes, length);
    findkey(line, file);
    return true;
}

void put(const char *bytes, size_t length)
{
    if (length > 0 && fwrite_unlocked(bytes, 1, length, stdout) != length)
        fatalmsg("fwrite:");
}

void putfield(const JoinLine &line, const Field &field)
{
    put(line.text.data() + field.start, field.length);
}

void writeunpaired(const JoinLine &line)
{
    put(line.text.data(), line.text.size());
    put("\n", 1);
}

void writejoined(JoinLine &one, JoinLine &two)
{
    static const std::string blankseparator(" ");
    const std::string &separator = s.delimited ? s.delimiter : blankseparator;
    JoinLine *lines[2] = {&one, &two};
    if (!s.outputs.empty()) {
        for (size_t i = 0; i < s.outputs.size(); i++) {
            if (i > 0)
                put(separator.data(), separator.size());
            const FieldSpec &spec = s.outputs[i];
            const Field *field = nullptr;
            JoinLine *line = &one;
            if (spec.file == 0) {
                field = joinfield(one, 0);
            } else {
                line = lines[spec.file - 1];
                const std::vector<Field> &fields = fieldsof(*line);
                if (spec.index < fields.size())
                    field = &fields[spec.index];
            }
            if (field != nullptr)
                putfield(*line, *field);
            else if (s.empty != nullptr)
                put(s.empty, strlen(s.empty));
        }
        put("\n", 1);
        return;
    }
    putfield(one, *joinfield(one, 0));
    for (int f = 0; f < 2; f++) {
        const JoinLine &line = *lines[f];
        const std::vector<Field> &fields = fieldsof(*lines[f]);
        for (size_t i = 0; i < fields.size(); i++) {
            if (i == s.joinfield[f])
                continue;
            put(separator.data(), separator.size());
            putfield(line, fields[i]);
        }
    }
    put("\n", 1);
}

void parseoutputlist(const char *argument)
{
    std::string list(argument);
    s.outputs.clear();
    size_t at = 0;
    for (;;) {
        size_t end = list.find_first_of(", \t", at);
        std::string item = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (item == "0") {
            s.outputs.push_back({0, 0});
        } else if (item.size() > 2 && (item[0] == '1' || item[0] == '2') && item[1] == '.') {
            long long n = needstrtonum(item.c_str() + 2, 1, 9223372036854775807LL);
            s.outputs.push_back({item[0] - '0', static_cast<uint64_t>(n - 1)});
        } else {
            fatalmsg("%s: invalid format\n", item.c_str());
        }
        if (end == std::string::npos)
            return;
        at = end + 1;
    }
}

// The lines of one file that share the current key; slots are reused, so a run
// costs no allocation once the slots have grown to the longest lines.
struct Run {
    std::vector<JoinLine> lines;
    size_t count = 0;
    JoinLine &slot(size_t i)
    {
        if (i >= lines.size())
            lines.resize(i + 1);
        return lines[i];
    }
};

void joinfiles(Input inputs[2])
{
    Run runs[2];
    bool have[2];
    for (int f = 0; f < 2; f++)
        have[f] = readline(inputs[f], runs[f].slot(0), f);
    while (have[0] && have[1]) {
        JoinLine &one = runs[0].lines[0];
        JoinLine &two = runs[1].lines[0];
        int order = comparekeys(one, 0, two, 1);
        if (order != 0) {
            int f = order < 0 ? 0 : 1;
            if (s.unpaired[f])
                writeunpaired(runs[f].lines[0]);
            have[f] = readline(inputs[f], runs[f].lines[0], f);
            continue;
        }
        // Each run ends at the first line whose key differs; that line, kept in
        // the slot after the run, becomes the file's current line.
        bool more[2];
        for (int f = 0; f < 2; f++) {
            Run &run = runs[f];
            run.count = 1;
            for (;;) {
                more[f] = readline(inputs[f], run.slot(run.count), f);
                if (!more[f])
                    break;
                const JoinLine &against = f == 0 ? runs[1].lines[0] : runs[0].lines[0];
                if (comparekeys(run.lines[run.count], f, against, 1 - f) != 0)
                    break;
                run.count++;
            }
        }
        if (s.pairs)
            for (size_t i = 0; i < runs[0].count; i++)
                for (size_t j = 0; j < runs[1].count; j++)
                    writejoined(runs[0].lines[i], runs[1].lines[j]);
        for (int f = 0; f < 2; f++) {
            have[f] = more[f];
            if (more[f])
                std::swap(runs[f].lines[0], runs[f].lines[runs[f].count]);
        }
    }
    for (int f = 0; f < 2; f++) {
        if (!have[f])
            continue;
        do {
            if (s.unpaired[f])
                writeunpaired(runs[f].lines[0]);
        } while (readline(inputs[f], runs[f].lines[0], f));
    }
}

} // namespace

int joinmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "1:2:a:e:o:t:v:")) != -1) {
        switch (letter) {
        case '1':
        case '2':
            s.joinfield[letter - '1'] =
                static_cast<uint64_t>(needstrtonum(scan.value, 1, 9223372036854775807LL) - 1);
            break;
        case 'a':
        case 'v':
            if (strcmp(scan.value, "1") != 0 && strcmp(scan.value, "2") != 0)
                usage();
            s.unpaired[scan.value[0] - '1'] = true;
            if (letter == 'v')
                s.pairs = false;
            break;
        case 'e':
            s.empty = scan.value;
            break;
        case 'o':
            parseoutputlist(scan.value);
            break;
        case 't': {
            std::string copy(scan.value);
            copy.resize(decodeescapes(copy.data()));
            s.delimiter = copy;
            s.delimited = true;
            break;
        }
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc != 2)
        usage();

    BlockPair pair;
    blockopenpair(pair, argv);
    Input inputs[2] = {{pair.reader[0], pair.name[0]}, {pair.reader[1], pair.name[1]}};
    blockoutput(stdout);
    joinfiles(inputs);
    // Every check runs, whatever the ones before it gave.
    int failed = blockclosepair(pair);
    failed |= closecheck(stdout, "<stdout>");
    return failed ? 2 : 0;
}
