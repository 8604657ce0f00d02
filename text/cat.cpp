// cat: copy files, or standard input, to standard output.
//   usage: cat [-u] [file ...]
//   -u  accepted; the output is never buffered anyway
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-u] [file ...]\n", progname);
}

// Standard output as it was at the start, to spot an input that is the output file.
struct OutputFile {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool append = false;
};

OutputFile examineoutput()
{
    OutputFile out;
    struct stat st;
    if (fstat(1, &st) == 0 && S_ISREG(st.st_mode)) {
        out.regular = true;
        out.device = st.st_dev;
        out.inode = st.st_ino;
        int flags = fcntl(1, F_GETFL);
        out.append = flags != -1 && (flags & O_APPEND) != 0;
    }
    return out;
}

// Reading the output file while writing ahead of the read position would feed
// cat its own output for ever; writing at or behind it only rewrites the bytes.
bool readsownoutput(int fd, const OutputFile &out)
{
    struct stat st;
    if (!out.regular || fstat(fd, &st) != 0 || st.st_dev != out.device || st.st_ino != out.inode)
        return false;
    off_t readfrom = lseek(fd, 0, SEEK_CUR);
    off_t writeat = out.append ? st.st_size : lseek(1, 0, SEEK_CUR);
    if (readfrom < 0 || writeat < 0)
        return false;
    return readfrom < st.st_size && writeat > readfrom;
}

} // namespace

int catmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "u")) != -1) {
        if (letter != 'u')
            usage();
    }
    argc -= scan.index;
    argv += scan.index;

    OutputFile out = examineoutput();
    if (argc == 0) {
        if (readsownoutput(0, out)) {
            warnmsg("%s: input file is output file\n", "<stdin>");
            return 1;
        }
        return copyfd(0, "<stdin>", 1, "<stdout>") < 0 ? 1 : 0;
    }

    int status = 0;
    for (int i = 0; i < argc; i++) {
        bool isstdin = strcmp(argv[i], "-") == 0;
        int fd = 0;
        const char *name = "<stdin>";
        if (!isstdin) {
            name = argv[i];
            // With standard input or output closed, the file must not take its place.
            fd = abovestdfd(open(name, O_RDONLY));
            if (fd < 0) {
                warnmsg("open %s:", name);
                status = 1;
                continue;
            }
        }
        if (readsownoutput(fd, out)) {
            warnmsg("%s: input file is output file\n", name);
            status = 1;
        } else {
            int result = copyfd(fd, name, 1, "<stdout>");
            if (result == -2)
                return 1;
            if (result == -1)
                status = 1;
        }
        if (!isstdin)
            close(fd);
    }
    return status;
}
