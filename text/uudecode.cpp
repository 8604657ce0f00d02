// uudecode: turn uuencoded or base64 text back into the file its header names.
//   usage: uudecode [-m] [-o output] [file]
//   -m         accepted; the header tells the encoding
//   -o output  write here instead of the header's name ("-": standard output)
// The text comes from someone else: its mode never sets a set-id or sticky bit,
// the target's last component is never followed, and the target is touched only
// once the whole text decoded cleanly.
#include "uudecode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "numbers.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-m] [-o output] [file]\n", progname);
}

// Filled by parseheader from the first line. base64 picks the decoder and mode reaches only
// filltarget; uudecodesandbox uses neither mode nor name, and -o replaces the name but not the
// mode.
struct Header {
    bool base64 = false;
    mode_t mode = 0;
    std::string name;
};

// Where decoded bytes go: standard output as they come, or memory that spills
// into an unnamed temporary file once it grows large.
struct Sink {
    FILE *stream = nullptr;   // streaming
    // Holds the output until spill is opened; from then on it stays empty, since emit writes to
    // spill alone.
    std::string memory;
    FILE *spill = nullptr;    // the unnamed temporary file
    bool inmemoryonly = false; // the sandbox never spills
};

constexpr size_t memorylimit = 1 << 20;

// Moves the collected bytes into a temporary file and leaves spill set, which makes emit send
// later bytes there. Runs at most once per sink, because emit calls it only while spill is null.
void spillover(Sink &s)
{
    const char *dir = getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/uudecode.XXXXXX";
    // mkstemp replaces the six X in place, so path must be writable and afterwards holds the real
    // name that unlink needs.
    int fd = mkstemp(path.data());
    if (fd < 0)
        fatalmsg("mkstemp:");
    // With its name gone the file lives on through the descriptor alone, and the system frees it
    // when the process ends, however that happens.
    unlink(path.c_str());
    fd = abovestdfd(fd);
    if (fd < 0 || (s.spill = fdopen(fd, "w+")) == nullptr)
        fatalmsg("mkstemp:");
    if (fwrite(s.memory.data(), 1, s.memory.size(), s.spill) != s.memory.size())
        fatalmsg("write <temporary file>:");
    s.memory.clear();
    s.memory.shrink_to_fit();
}

// The limit is tested after the append: exactly 1048576 bytes stay in memory, and one more moves
// them all to the temporary file.
void emit(Sink &s, const char *bytes, size_t n)
{
    if (s.stream != nullptr) {
        fwrite(bytes, 1, n, s.stream);
        return;
    }
    if (s.spill == nullptr) {
        s.memory.append(bytes, n);
        if (s.memory.size() > memorylimit && !s.inmemoryonly)
            spillover(s);
        return;
    }
    if (fwrite(bytes, 1, n, s.spill) != n)
        fatalmsg("write <temporary file>:");
}

// ---------------------------------------------------------------- header

void parseheader(FILE *in, const char *inname, Header &h)
{
    // fgets stores at most 4113 characters, so a longer line arrives without its newline and is
    // refused below instead of being split.
    char line[4114];
    if (fgets(line, sizeof line, in) == nullptr) {
        if (ferror(in))
            fatalmsg("%s: read error:", inname);
        fatalmsg("empty or nil header string\n");
    }
    size_t length = strlen(line);
    // A line starting with a zero byte has length 0, so this test must come before the look at
    // line[length - 1].
    if (length == 0 || line[0] == '\n')
        fatalmsg("empty or nil header string\n");
    if (line[length - 1] != '\n')
        fatalmsg("header string too long or non-newline terminated file\n");
    // The first two blanks part keyword, mode and name. Later blanks belong to the name: "begin
    // 644 a b" gives the name "a b".
    char *blank = strchr(line, ' ');
    char *second = blank == nullptr ? nullptr : strchr(blank + 1, ' ');
    if (second == nullptr)
        fatalmsg("malformed mode string in header, expected ' '\n");
    *blank = '\0';
    *second = '\0';
    // Only the permission bits: no text from elsewhere makes a set-id program.
    h.mode = modeparse(blank + 1, 0, 0) & 0777;
    char *name = second + 1;
    size_t n = strlen(name);
    // Drops the line end, CRLF included, so that no carriage return becomes part of the file name.
    while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == '\r'))
        name[--n] = '\0';
    if (n == 0)
        fatalmsg("header string does not contain output file\n");
    if (strcmp(line, "begin") == 0)
        h.base64 = false;
    else if (strcmp(line, "begin-base64") == 0)
        h.base64 = true;
    else
        fatalmsg("unknown header %s:\n", line);
    h.name.assign(name, n);
}

// ---------------------------------------------------------------- traditional

// The accepted characters run from the blank to the grave accent.
constexpr int lowest = 32, highest = 96;

// The value of one character. A position past the line's end reads as 0, which is below the range,
// so a line shorter than its length character claims ends in the error.
int sixbits(const char *line, size_t length, size_t at)
{
    int c = at < length ? static_cast<unsigned char>(line[at]) : 0;
    if (c < lowest || c > highest)
        fatalmsg("character %c out of range: [%d-%d]\n", c, lowest, highest);
    // The mask makes the grave accent (96 - 32 = 64) equal to the blank: both give 0.
    return (c - 32) & 63;
}

// getline's buffer, freed however decoding ends (the fuzz entry unwinds).
struct LineBuffer {
    char *data = nullptr;
    size_t capacity = 0;
    ~LineBuffer() { free(data); }
};

// The next line; an input that ends first cannot hold the rest of the text.
size_t nextline(FILE *in, char **line, size_t *capacity)
{
    // getline does not set errno at the end of the input; clearing it keeps an older error from
    // passing as the cause.
    errno = 0;
    ssize_t got = getline(line, capacity, in);
    if (got < 0) {
        if (ferror(in))
            fatalmsg("read error:");
        fatalmsg("getline:");
    }
    return static_cast<size_t>(got);
}

// Each line is a length character and groups of four characters for three bytes. "#0V%T" has count
// 3 and the values 16, 54, 5 and 52, which make the bytes 67, 97 and 116: "Cat". A line of count 0
// ends the data, and "end" must follow it.
void decodetraditional(FILE *in, Sink &out)
{
    LineBuffer buffer;
    for (;;) {
        size_t length = nextline(in, &buffer.data, &buffer.capacity);
        const char *line = buffer.data;
        if (line[length - 1] != '\n')
            fatalmsg("no newline found, aborting\n");
        // From here length leaves out the newline, so sixbits treats it as past the end.
        length--;
        int count = (static_cast<unsigned char>(line[0]) - 32) & 63;
        // An empty line is no terminator: it gets count 32, and the first sixbits call then fails
        // for want of a character.
        if (length == 0)
            count = (0 - 32) & 63;
        if (count == 0)
            break;
        // The count is at most 63, which is 21 full groups, so 64 bytes suffice.
        char bytes[64];
        size_t n = 0;
        for (size_t at = 1; count > 0; at += 4) {
            int a = sixbits(line, length, at), b = sixbits(line, length, at + 1);
            bytes[n++] = static_cast<char>(a << 2 | b >> 4);
            // A short last group needs only the characters its bytes use: two for one byte, three
            // for two. Whatever follows on the line is ignored.
            if (count >= 2) {
                int c = sixbits(line, length, at + 2);
                bytes[n++] = static_cast<char>((b & 15) << 4 | c >> 2);
                if (count >= 3) {
                    int d = sixbits(line, length, at + 3);
                    bytes[n++] = static_cast<char>((c & 3) << 6 | d);
                }
            }
            count -= 3;
        }
        emit(out, bytes, n);
    }
    size_t got = nextline(in, &buffer.data, &buffer.capacity);
    // The match is exact, so "end" with a carriage return or trailing blanks is refused.
    bool footer = got == 4 && memcmp(buffer.data, "end\n", 4) == 0;
    if (!footer)
        fatalmsg("invalid uudecode footer \"end\" not found\n");
}

// ---------------------------------------------------------------- base64

enum : signed char { INVALID = -1, SKIP = -2 };

// Maps a byte to its value 0 to 63, to INVALID or to SKIP; built at compile time. '=' stays
// INVALID, so decodebase64 must handle it before the look-up.
struct Base64Table {
    signed char value[256];
    constexpr Base64Table() : value()
    {
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 256; i++)
            value[i] = INVALID;
        for (int i = 0; i < 64; i++)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        for (char c : {'\t', '\n', '\v', '\f', '\r', ' '})
            value[static_cast<unsigned char>(c)] = SKIP;
    }
};

constexpr Base64Table base64table;

void decodebase64(FILE *in, Sink &out)
{
    // line counts from the first line after the header. q is the number of characters already in
    // the current group; it and group outlive a chunk, since a group may straddle two reads.
    int line = 1, q = 0;
    bool padded = false;
    unsigned char group[3] = {0, 0, 0};
    unsigned char chunk[60];
    for (;;) {
        size_t got = fread(chunk, 1, sizeof chunk, in);
        if (got == 0) {
            if (ferror(in))
                fatalmsg("read error:");
            fatalmsg("%d: invalid uudecode footer \"====\" not found\n", line);
        }
        // At most 3 carried characters and 60 new ones make 15 full groups, 45 bytes, so a chunk's
        // output fits even with a padded tail.
        char bytes[64];
        size_t n = 0;
        for (size_t i = 0; i < got; i++) {
            unsigned char c = chunk[i];
            if (c == '\n') {
                line++;
                continue;
            }
            if (c == '=') {
                // Between groups '=' ends the data, so the first one of "====" suffices. After
                // "TQ==" the second '=' already lands here, and the rest of the input is not read.
                if (q == 0) {
                    emit(out, bytes, n);
                    return;
                }
                // One character carries only six bits, too few for a byte.
                if (q == 1)
                    fatalmsg("%d: unexpected \"=\"appeared\n", line);
                // Two characters hold one byte and three hold two: "TQ=" gives "M", "TWE=" gives
                // "Ma".
                bytes[n++] = static_cast<char>(group[0]);
                if (q == 3)
                    bytes[n++] = static_cast<char>(group[1]);
                group[0] = group[1] = group[2] = 0;
                q = 0;
                padded = true;
                continue;
            }
            int v = base64table.value[c];
            if (v == INVALID)
                fatalmsg("%d: invalid byte \"%c\"\n", line, c);
            if (v == SKIP)
                continue;
            // Padding closes the data: only white space and a further '=' may follow it.
            if (padded)
                fatalmsg("%d: invalid byte \"%c\" after padding\n", line, c);
            // Each value is spread over the bytes it touches; the casts drop bits already stored
            // in the byte before. "TWFu" is 19, 22, 5, 46 and gives 77, 97, 110: "Man".
            switch (q) {
            case 0: group[0] = static_cast<unsigned char>(v << 2); break;
            case 1: group[0] |= static_cast<unsigned char>(v >> 4); group[1] = static_cast<unsigned char>(v << 4); break;
            case 2: group[1] |= static_cast<unsigned char>(v >> 2); group[2] = static_cast<unsigned char>(v << 6); break;
            case 3: group[2] |= static_cast<unsigned char>(v); break;
            }
            if (++q == 4) {
                memcpy(bytes + n, group, 3);
                n += 3;
                group[0] = group[1] = group[2] = 0;
                q = 0;
            }
        }
        emit(out, bytes, n);
    }
}

// ---------------------------------------------------------------- the target

// A target this run created, removed again when the run ends before it was filled.
struct Created {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool pending = false;
};

// Global because an atexit handler takes no arguments.
Created created;

void removecreated()
{
    if (!created.pending)
        return;
    // Only the file this run made: a name swapped in since then is left alone.
    struct stat st;
    if (lstat(created.path.c_str(), &st) == 0 && st.st_dev == created.device && st.st_ino == created.inode)
        unlink(created.path.c_str());
    created.pending = false;
}

[[noreturn]] void refuse(const char *path)
{
    warnmsg("for safety uudecode operates only on regular files and /dev/stdout\n");
    // Set after the warning, since printing may change errno.
    errno = EPERM;
    fatalmsg("fopen %s:", path);
}

// Opens the target for writing without following its last component, waiting on
// a FIFO or truncating anything; a new file starts with mode 0600.
int opentarget(const char *path)
{
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode))
            refuse(path);
    } else if (errno != ENOENT) {
        warnmsg("lstat %s:", path);
        fatalmsg("fopen %s:", path);
    }
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool isnew = true;
    // O_EXCL tells a file made here from one that was there before; only the former may be removed
    // on failure.
    int fd = open(path, flags | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        isnew = false;
        fd = open(path, flags, 0600);
    }
    fd = fd < 0 ? fd : abovestdfd(fd);
    if (fd < 0)
        fatalmsg("fopen %s:", path);
    // Checks the file actually opened, as the name may have changed hands since lstat.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        refuse(path);
    }
    if (isnew) {
        created.path = path;
        created.device = st.st_dev;
        created.inode = st.st_ino;
        created.pending = true;
    }
    return fd;
}

// The decoded bytes into the target, then its mode; the closing check's status.
int filltarget(int fd, const char *path, Sink &data, mode_t mode)
{
    // An existing file keeps its old content until this point, after decoding; fdopen with "w"
    // does not truncate.
    if (ftruncate(fd, 0) != 0)
        fatalmsg("ftruncate %s:", path);
    FILE *out = fdopen(fd, "w");
    if (out == nullptr)
        fatalmsg("fopen %s:", path);
    // From here removecreated leaves the file alone, even if a later step fails.
    created.pending = false;
    if (data.spill != nullptr) {
        fflush(data.spill);
        rewind(data.spill);
        char block[64 * 1024];
        size_t n;
        while ((n = fread(block, 1, sizeof block, data.spill)) > 0)
            fwrite(block, 1, n, out);
        if (ferror(data.spill))
            fatalmsg("read <temporary file>:");
        fclose(data.spill);
    } else {
        fwrite(data.memory.data(), 1, data.memory.size(), out);
    }
    fflush(out);
    // fchmod ignores the umask and also changes the mode of a file that existed before. The open
    // descriptor stays writable even under a mode such as 0444.
    if (fchmod(fd, mode) != 0)
        fatalmsg("chmod %s:", path);
    return closecheck(out, path);
}

// Carries the stream and sink through catchfatal's void pointer, as the callback captures nothing.
struct Call {
    FILE *in;
    Sink *sink;
};

} // namespace

int uudecodesandbox(const char *text, size_t length, std::string *output)
{
    output->clear();
    if (length == 0)
        return 1;
    FILE *in = fmemopen(const_cast<char *>(text), length, "r");
    if (in == nullptr)
        return 1;
    Sink sink;
    sink.inmemoryonly = true;
    Call call{in, &sink};
    int status = catchfatal([](void *c) {
        auto *call = static_cast<Call *>(c);
        Header h;
        parseheader(call->in, "<input>", h);
        if (h.base64)
            decodebase64(call->in, *call->sink);
        else
            decodetraditional(call->in, *call->sink);
        return 0;
    }, &call);
    fclose(in);
    // After an error output holds what was emitted before it, without the failing line or chunk.
    output->swap(sink.memory);
    return status;
}

int uudecodemain(int argc, char **argv)
{
    progname = argv[0];
    const char *outpath = nullptr;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "mo:")) != -1) {
        if (letter == 'o')
            outpath = scan.value;
        else if (letter != 'm')
            usage();
    }
    if (argc - scan.index > 1)
        usage();
    FILE *in = stdin;
    const char *inname = "<stdin>";
    if (argc - scan.index == 1 && strcmp(argv[scan.index], "-") != 0) {
        inname = argv[scan.index];
        in = fopen(inname, "r");
        if (in == nullptr)
            fatalmsg("fopen %s:", inname);
    }
    Header h;
    parseheader(in, inname, h);
    const char *path = outpath != nullptr ? outpath : h.name.c_str();
    // This applies to the header's name as well as to -o.
    bool tostdout = strcmp(path, "-") == 0 || strcmp(path, "/dev/stdout") == 0;
    Sink sink;
    int fd = -1;
    if (tostdout) {
        sink.stream = stdout;
    } else {
        fd = opentarget(path);
        // opentarget sets pending as its last step, so nothing needs removing before this
        // registration.
        atexit(removecreated);
    }
    if (h.base64)
        decodebase64(in, sink);
    else
        decodetraditional(in, sink);

    int status = in == stdin ? closecheck(stdin, "<stdin>") : closecheck(in, inname);
    if (tostdout)
        status |= closecheck(stdout, "<stdout>");
    else
        status |= filltarget(fd, path, sink, h.mode);
    return status;
}
