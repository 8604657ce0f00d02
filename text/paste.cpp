// paste: join corresponding lines of files side by side, or each file's lines
// into one line, with a cycled list of delimiters.
//   usage: paste [-s] [-d list] file ...
//   -s       serial: each file becomes one line
//   -d list  the delimiters (escapes decoded; an escaped zero is the empty one)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "blocks.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"
#include "utf8.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-s] [-d list] file ...\n", progname);
}

struct Input {
    BlockReader *reader;
    const char *name;
    bool exhausted = false;
};

std::vector<CodePoint> delimiters; // a tab unless -d gives others

void putdelimiter(size_t index)
{
    CodePoint d = delimiters[index % delimiters.size()];
    if (d != 0)
        mustputrune(d, stdout, "<stdout>");
}

// The next line without its newline; false at the end. A read error ends paste as
// the rune reader's does.
bool nextline(Input &in, const char **line, size_t *length)
{
    if (in.exhausted)
        return false;
    if (blockline(*in.reader, line, length)) {
        if (*length > 0 && (*line)[*length - 1] == '\n')
            --*length;
        return true;
    }
    if (ferror(in.reader->stream)) {
        fprintf(stderr, "fgetrune %s: %s\n", in.name, strerror(errno));
        exit(1);
    }
    in.exhausted = true;
    return false;
}

void serial(std::vector<Input> &inputs)
{
    for (Input &in : inputs) {
        const char *line;
        size_t length;
        size_t index = 0;
        bool any = false;
        while (nextline(in, &line, &length)) {
            if (any)
                putdelimiter(index++);
            putdecoded(line, length, stdout, "<stdout>");
            any = true;
        }
        // Every file that had a line ends with a newline, so the next file's
        // line never runs into its last one.
        if (any)
            mustputrune('\n', stdout, "<stdout>");
    }
}

void parallel(std::vector<Input> &inputs)
{
    size_t last = inputs.size() - 1;
    for (;;) {
        bool wrote = false;
        for (size_t p = 0; p < inputs.size(); p++) {
            const char *line;
            size_t length;
            if (nextline(inputs[p], &line, &length)) {
                // Files before this one that were already exhausted.
                if (!wrote)
                    for (size_t j = 0; j < p; j++)
                        putdelimiter(j);
                putdecoded(line, length, stdout, "<stdout>");
            } else if (!wrote) {
                continue;
            }
            // A last line without a newline is ended as if it had one.
            if (p == last)
                mustputrune('\n', stdout, "<stdout>");
            else
                putdelimiter(p);
            wrote = true;
        }
        if (!wrote)
            return;
    }
}

} // namespace

int pastemain(int argc, char **argv)
{
    progname = argv[0];
    delimiters = {'\t'};
    bool serialmode = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "d:s")) != -1) {
        switch (letter) {
        case 'd': {
            char *copy = needstrdup(scan.value);
            size_t length = decodeescapes(copy);
            delimiters.assign(length + 1, 0);
            delimiters.resize(utf8decodemem(copy, length, delimiters.data()));
            free(copy);
            if (delimiters.empty())
                usage();
            break;
        }
        case 's':
            serialmode = true;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc < 1)
        usage();
    blockoutput(stdout);

    // Standard input named several times is one reader: its lines are shared out.
    std::vector<std::unique_ptr<BlockReader>> readers;
    std::vector<FILE *> opened;
    std::vector<const char *> openednames;
    std::vector<Input> inputs;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-") == 0) {
            inputs.push_back({&stdinblocks(), "<stdin>"});
            continue;
        }
        FILE *stream = fopen(argv[i], "r");
        if (stream == nullptr)
            fatalmsg("fopen %s:", argv[i]);
        readers.push_back(std::make_unique<BlockReader>());
        blockopen(*readers.back(), stream);
        opened.push_back(stream);
        openednames.push_back(argv[i]);
        inputs.push_back({readers.back().get(), argv[i]});
    }
    if (serialmode)
        serial(inputs);
    else
        parallel(inputs);

    int status = 0;
    for (size_t i = 0; i < opened.size(); i++)
        if (closecheck(opened[i], openednames[i]))
            status = 1;
    return closestdio(status);
}
