// ed: edit a text file line by line with commands read from standard input.
//
// usage: ed [-s] [-p] [file]
//
//   -s         no byte counts, no "!" after a shell command
//   -p string  the prompt, and turn it on
// The text lives in a scratch file; a table of entries linked into a ring
// gives the order of the lines, and every relink is logged so that the last
// command can be undone, or rolled back when it fails.
#include <algorithm>
#include <cerrno>
#include <new>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex.h>
#include <string>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ed.h"
#include "messages.h"
#include "options.h"
#include "patterns.h"

namespace {

// A line editor whose text is held in a scratch file while a table of linked entries gives the
// line order. edmain opens the scratch file, loads the named file if there is one and enters
// commandloop, which runs one command per round through runcommand: addressrange reads the
// addresses, then the command's helpers read their arguments from cmdchar and edit through
// insertlines, deletelines or movelines. Each link they change is logged, so edfail can throw
// EdError from deep inside and the loop puts the buffer back. Apart from the two signal flags, the
// state sits in the object ed, which edsandbox rebuilds for each script.
constexpr size_t PATHSIZE = 4096;
constexpr size_t BLOCKSIZE = 4096;
constexpr size_t FLUSHAT = 1 << 20; // appends held back before they go to the scratch file
constexpr size_t SANDBOXLINES = 20000;
constexpr int64_t SANDBOXBYTES = 1 << 20;
// regexec's time grows with the square of a line's length under s///g.
constexpr size_t SANDBOXLINE = 4096;
constexpr size_t SANDBOXWORK = 2000000; // lines looked up or stepped over

// An error abandons the command; the command loop catches it.
struct EdError {};

struct EdLine {
    int64_t offset;  // of the text (with its newline) in the scratch file; -1 for the sentinel
    bool global;     // a global command still has to visit it
    int32_t next;
    int32_t previous;
};

// The two links that one call of link overwrites, as they were before. The text needs no step of
// its own, since a change of text is stored as a new entry.
struct UndoStep {
    int32_t nextof, oldnext;         // the entry whose next link changed, and its old next
    int32_t previousof, oldprevious; // the entry whose previous link changed, and its old previous
};

// A line number and its entry, known to agree.
struct Hint {
    int number = -1;
    int32_t entry = 0;
};

// Set by the handlers and acted on by checksignals or by the loops that test them, because
// throwing, printing or saving is no work for a signal handler.
volatile sig_atomic_t interrupted = 0, hungup = 0;

void oninterrupt(int)
{
    interrupted = 1;
}

void onhangup(int)
{
    hungup = 1;
}

struct Ed {
    // The scratch file and the line table.
    int fd = -1;
    std::string scratchpath;
    int64_t flushed = 0;   // bytes of the scratch file written
    std::string pending;   // appended text not yet written, from offset `flushed`
    std::vector<char> block;
    int64_t blockoffset = -1;
    size_t blocklength = 0;
    std::vector<EdLine> lines;
    int dot = 0, last = 0;
    bool modified = false;
    std::string filename;
    Hint hints[2];
    std::string text; // the line text of linetext

    // The undo log.
    std::vector<UndoStep> undo;
    // True while the log belongs to an earlier command: the first logchange of a command then
    // discards it. The error handler in commandloop also reads it, to learn whether this command
    // changed anything.
    bool undoearlier = true;
    int undodot = 0, undolast = 0;
    int startdot = 0, startlast = 0;

    // The interpreter.
    int status = 0;
    std::string lasterror;
    bool verbose = false, prompton = false, counts = true;
    std::string prompt = "*";
    int marks[26] = {};
    std::string input;    // the current command's text
    std::string previous; // the previous command's text
    bool haveprevious = false;
    bool replaying = false;
    std::string replaytext;
    size_t replayat = 0;
    // -2 means none, because -1, the end of input, can be given back too.
    int pushed = -2;      // a character given back to cmdchar
    bool atnewline = true; // the last character read ended a line
    int first = 0, second = 0, count = 0;
    char suffix = 0;
    std::string shellcommand;
    bool haveshell = false;
    std::string replacement;
    bool havereplacement = false;

    // Patterns.
    regex_t re;
    bool havere = false;
    bool anchored = false; // the current pattern holds an anchor
    regmatch_t match[10];
    bool inglobal = false, interactive = false;
    std::string globalcommand;
    bool haveglobalcommand = false;

    // Output, and in the sandbox the input and the files.
    FILE *out = stdout;
    bool sandbox = false;
    size_t work = 0;
    const char *script = nullptr;
    size_t scriptlength = 0;

    // Standard input, read by descriptor so that a signal can end a wait.
    char inbuf[65536];
    size_t inhave = 0, inat = 0;
    bool ineof = false;
};

Ed ed;

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-s] [-p] [file]\n", progname);
}

[[noreturn]] void edfail(const char *message);
void checksignals();

// Thrown in the sandbox where ed would end the process.
struct EdExit {
    int status;
};

// The sandbox must not end its caller's process, so it unwinds to edsandbox instead of exiting.
// EdExit is not an EdError, so commandloop lets it pass.
[[noreturn]] void leave(int status)
{
    if (ed.sandbox)
        throw EdExit{status};
    exit(status);
}

// ---------------------------------------------------------------- scratch file

void scratchclose()
{
    // May run with no file open, as at the first scratchopen. Table, pending text, cached block
    // and hints go together: offsets and entry numbers left over from the old file would point
    // into the new one.
    if (ed.fd >= 0) {
        close(ed.fd);
        unlink(ed.scratchpath.c_str());
    }
    ed.fd = -1;
    ed.lines.clear();
    ed.pending.clear();
    ed.flushed = 0;
    ed.blockoffset = -1;
    ed.blocklength = 0;
    ed.dot = ed.last = 0;
    ed.modified = false;
    ed.hints[0] = ed.hints[1] = Hint{};
}

void emptyundo()
{
    // Used where a change is not to be undone, such as loading a file. With undoearlier set, a
    // later failure of the same command rolls nothing back.
    ed.undo.clear();
    ed.undoearlier = true;
}

void scratchopen()
{
    scratchclose();
    emptyundo();
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/ed.XXXXXX";
    if (path.size() > PATHSIZE - 1)
        edfail("scratch filename too long");
    // mkstemp writes the chosen name over the X's, so it needs a writable, terminated array.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    ed.fd = mkstemp(name.data());
    if (ed.fd < 0)
        edfail("failed to create scratch file");
    ed.scratchpath = name.data();
    ed.lines.push_back({-1, false, 0, 0});
    ed.block.resize(BLOCKSIZE);
}

// Moves the pending text to the end of the scratch file. Offsets stay right across the move,
// because storeline counted flushed plus the place in pending. flushed advances only after the
// whole text is written, so a failure leaves the known part of the file as it was.
void flushscratch()
{
    size_t done = 0;
    while (done < ed.pending.size()) {
        ssize_t n = pwrite(ed.fd, ed.pending.data() + done, ed.pending.size() - done,
                           static_cast<off_t>(ed.flushed + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // What was written is written over by the next appends.
            ed.pending.clear();
            edfail("input/output error");
        }
        done += static_cast<size_t>(n);
    }
    ed.flushed += static_cast<int64_t>(ed.pending.size());
    ed.pending.clear();
}

// Appends the text up to and including its first newline; returns the new entry.
int32_t storeline(const char *bytes, size_t length)
{
    // With 1000 bytes flushed and 24 pending, the new line gets offset 1024, wherever its bytes
    // are at the moment.
    int64_t offset = ed.flushed + static_cast<int64_t>(ed.pending.size());
    const char *newline = static_cast<const char *>(memchr(bytes, '\n', length));
    size_t n = newline == nullptr ? length : static_cast<size_t>(newline - bytes) + 1;
    ed.pending.append(bytes, n);
    // Each stored text ends in a newline; entrytext finds the end of a line by it.
    if (newline == nullptr)
        ed.pending += '\n';
    if (ed.lines.size() >= INT32_MAX)
        edfail("out of memory");
    // A script can double the buffer with every command; the sandbox stops there.
    if (ed.sandbox && (ed.lines.size() > SANDBOXLINES || offset > SANDBOXBYTES || n > SANDBOXLINE))
        throw EdExit{1};
    ed.lines.push_back({offset, false, 0, 0});
    if (ed.pending.size() >= FLUSHAT)
        flushscratch();
    return static_cast<int32_t>(ed.lines.size() - 1);
}

// The entry of line n, walked from the nearest known place.
int32_t lineentry(int n)
{
    int32_t entry = 0;
    int at = 0, best = n;
    if (ed.last - n < best) {
        best = ed.last - n;
        at = ed.last;
        entry = ed.lines[0].previous;
    }
    for (const Hint &h : ed.hints)
        if (h.number >= 0 && h.number <= ed.last && std::abs(h.number - n) < best) {
            best = std::abs(h.number - n);
            at = h.number;
            entry = h.entry;
        }
    for (; at < n; at++)
        entry = ed.lines[static_cast<size_t>(entry)].next;
    for (; at > n; at--)
        entry = ed.lines[static_cast<size_t>(entry)].previous;
    // Only the newest hint is replaced; the other keeps a second place, which helps when a command
    // works in two regions.
    ed.hints[0] = {n, entry};
    // A script can make every line of a large buffer visit every other one.
    if (ed.sandbox && (ed.work += static_cast<size_t>(best) + 1) > SANDBOXWORK)
        throw EdExit{1};
    return entry;
}

void hint(int number, int32_t entry)
{
    ed.hints[1] = ed.hints[0];
    ed.hints[0] = {number, entry};
}

// The text of the entry with its newline, in a reused buffer.
const std::string &entrytext(int32_t entry)
{
    // The reference returned is to this one buffer, which the next call overwrites: a caller that
    // needs the text longer has to copy it.
    ed.text.clear();
    int64_t offset = ed.lines[static_cast<size_t>(entry)].offset;
    if (offset < 0)
        return ed.text;
    if (offset >= ed.flushed) {
        size_t from = static_cast<size_t>(offset - ed.flushed);
        size_t newline = ed.pending.find('\n', from);
        ed.text.assign(ed.pending, from, newline - from + 1);
        return ed.text;
    }
    for (;;) {
        if (ed.blockoffset < 0 || offset < ed.blockoffset ||
            offset >= ed.blockoffset + static_cast<int64_t>(ed.blocklength)) {
            // Rounds down to a block: offset 5000 gives 4096, and the line then starts 904 bytes
            // into the block.
            int64_t start = offset / BLOCKSIZE * BLOCKSIZE;
            ssize_t n = pread(ed.fd, ed.block.data(), BLOCKSIZE, static_cast<off_t>(start));
            if (n <= 0)
                edfail("input/output error");
            ed.blockoffset = start;
            // Bytes past the written end may be left over from a failed flush.
            ed.blocklength = static_cast<size_t>(std::min<int64_t>(n, ed.flushed - start));
        }
        const char *from = ed.block.data() + (offset - ed.blockoffset);
        size_t left = ed.blocklength - static_cast<size_t>(offset - ed.blockoffset);
        const char *newline = static_cast<const char *>(memchr(from, '\n', left));
        if (newline != nullptr) {
            ed.text.append(from, static_cast<size_t>(newline - from) + 1);
            return ed.text;
        }
        ed.text.append(from, left);
        offset += static_cast<int64_t>(left);
        if (offset >= ed.flushed) {
            size_t newline2 = ed.pending.find('\n');
            ed.text.append(ed.pending, 0, newline2 + 1);
            return ed.text;
        }
    }
}

const std::string &linetext(int n)
{
    return entrytext(lineentry(n));
}

void logchange(int32_t nextof, int32_t previousof)
{
    // The first change of a command drops the previous command's log, so u reaches back one
    // command. dot and last are taken from the start of the command, as helpers may have moved dot
    // since. A command that changes nothing leaves the older log in place.
    if (ed.undoearlier) {
        ed.undo.clear();
        ed.undodot = ed.startdot;
        ed.undolast = ed.startlast;
        ed.undoearlier = false;
    }
    ed.undo.push_back({nextof, ed.lines[static_cast<size_t>(nextof)].next, previousof,
                       ed.lines[static_cast<size_t>(previousof)].previous});
}

// a's next becomes b and b's previous becomes a.
void link(int32_t a, int32_t b)
{
    // Must come before the two assignments, which destroy the links it saves.
    logchange(a, b);
    ed.lines[static_cast<size_t>(a)].next = b;
    ed.lines[static_cast<size_t>(b)].previous = a;
    ed.modified = true;
}

void replayundo()
{
    // Newest step first: one link may have been changed several times, and only its oldest saved
    // value is the right one to end with. The log is then empty, so a second u in a row has
    // nothing to undo.
    for (size_t k = ed.undo.size(); k-- > 0;) {
        const UndoStep &s = ed.undo[k];
        ed.lines[static_cast<size_t>(s.nextof)].next = s.oldnext;
        ed.lines[static_cast<size_t>(s.previousof)].previous = s.oldprevious;
    }
    ed.undo.clear();
    ed.dot = ed.undodot;
    ed.last = ed.undolast;
    ed.hints[0] = ed.hints[1] = Hint{};
    // Changes later in the same command (u inside a global one) are undone to here.
    ed.startdot = ed.dot;
    ed.startlast = ed.last;
}

// Inserts each line of the text after line `after`; dot ends on the last one.
void insertlines(const char *bytes, size_t length, int after)
{
    int32_t point = lineentry(after), start = point;
    int number = after;
    ed.hints[0] = ed.hints[1] = Hint{};
    size_t at = 0;
    while (at < length) {
        const char *newline = static_cast<const char *>(memchr(bytes + at, '\n', length - at));
        size_t n = newline == nullptr ? length - at : static_cast<size_t>(newline - (bytes + at)) + 1;
        int32_t entry = storeline(bytes + at, n);
        int32_t following = ed.lines[static_cast<size_t>(point)].next;
        // The new entry is tied to the following one first, then to the line before it. Appending
        // after the last line works the same way, with the sentinel as the following entry.
        link(entry, following);
        link(point, entry);
        point = entry;
        number++;
        ed.last++;
        at += n;
    }
    ed.dot = number;
    hint(after, start);
    hint(number, point);
}

void deletelines(int from, int to)
{
    if (from == 0)
        edfail("incorrect address");
    int32_t before = lineentry(from - 1);
    int32_t after = lineentry(to);
    after = ed.lines[static_cast<size_t>(after)].next;
    link(before, after);
    ed.last -= to - from + 1;
    ed.dot = from <= ed.last ? from : ed.last;
    ed.hints[0] = ed.hints[1] = Hint{};
    hint(from - 1, before);
}

void movelines(int from, int to, int dest)
{
    if (from == 0 || (dest >= from && dest <= to))
        edfail("incorrect address");
    int k = to - from + 1;
    // The entries are looked up before any link changes, while the line numbers still hold.
    int32_t firstentry = lineentry(from), lastentry = lineentry(to);
    int32_t before = ed.lines[static_cast<size_t>(firstentry)].previous;
    int32_t after = ed.lines[static_cast<size_t>(lastentry)].next;
    int32_t destentry = lineentry(dest);
    link(before, after);
    // Read after the block is cut out: with dest = from - 1, the entry after dest was the block's
    // own first line until then.
    int32_t destnext = ed.lines[static_cast<size_t>(destentry)].next;
    link(destentry, firstentry);
    link(lastentry, destnext);
    ed.hints[0] = ed.hints[1] = Hint{};
    if (dest < from) {
        ed.dot = dest + k;
        // The line that stood before the block has moved down by k, unless
        // the block went back to where it was.
        hint(dest == from - 1 ? from - 1 : from - 1 + k, before);
    } else {
        ed.dot = dest;
        hint(from - 1, before);
    }
    hint(ed.dot, lastentry);
}

void copylines(int from, int to, int dest)
{
    if (from == 0)
        edfail("incorrect address");
    // Each insertlines leaves dot on the line it added, so the next copy goes right after it and
    // the block keeps its order.
    ed.dot = dest;
    // Entries keep their identity when lines move, so a block copied into
    // itself still copies each of its lines once.
    std::vector<int32_t> entries;
    int32_t entry = lineentry(from);
    for (int n = from; n <= to; n++) {
        entries.push_back(entry);
        entry = ed.lines[static_cast<size_t>(entry)].next;
    }
    for (int32_t e : entries) {
        std::string line = entrytext(e);
        insertlines(line.data(), line.size(), ed.dot);
        checksignals();
    }
}

void joinlines(int from, int to)
{
    std::string joined;
    for (int n = from; n <= to; n++) {
        const std::string &line = linetext(n);
        joined.append(line, 0, line.size() - 1);
        checksignals();
    }
    joined += '\n';
    deletelines(from, to);
    insertlines(joined.data(), joined.size(), from - 1);
    ed.dot = from < ed.last ? from + 1 : from;
}

void printcount(size_t bytes)
{
    if (ed.counts)
        fprintf(ed.out, "%zu\n", bytes);
}

void readintobuffer(const std::string &name, int after)
{
    FILE *f = ed.sandbox ? fopen("/dev/null", "r") : fopen(name.c_str(), "r");
    if (f == nullptr)
        edfail("cannot open input file");
    ed.dot = after;
    char *line = nullptr;
    size_t size = 0;
    ssize_t n;
    size_t bytes = 0;
    bool failed = false;
    while ((n = getline(&line, &size, f)) > 0) {
        // Leaves by break, not by checksignals, which would throw past the free and the fclose
        // below.
        if (interrupted || hungup)
            break;
        insertlines(line, static_cast<size_t>(n), ed.dot);
        bytes += static_cast<size_t>(n);
    }
    failed = ferror(f) != 0;
    free(line);
    if (fclose(f) != 0 || failed)
        edfail("input/output error");
    checksignals();
    printcount(bytes);
}

// ---------------------------------------------------------------- writing files

bool writeall(int fd, const char *bytes, size_t length, off_t at, bool positioned)
{
    // A short write is carried on from where it stopped and an interrupted one is tried again. The
    // offset matters only to pwrite; pipes and terminals have no position and use write.
    while (length > 0) {
        ssize_t n = positioned ? pwrite(fd, bytes, length, at) : write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Writes lines from..to in pieces of about 128 KiB, at offset `at` when
// positioned; false when a write fails.
bool writepieces(int fd, int from, int to, off_t at, bool positioned)
{
    std::string piece;
    // from is 0 for an empty buffer, which then writes nothing and succeeds.
    for (int n = from; n <= to && from > 0; n++) {
        piece += linetext(n);
        if (piece.size() >= 128 * 1024 || n == to) {
            if (!writeall(fd, piece.data(), piece.size(), at, positioned))
                return false;
            at += static_cast<off_t>(piece.size());
            piece.clear();
        }
    }
    return true;
}

// Writes lines from..to to the file, in place. A regular file keeps its old
// contents until room for the new is reserved, and a failed write puts the
// old length back; a file this write created and could not fill is removed.
// The text is read twice, once for its length, so that it is never held whole.
bool writelines(const std::string &name, int from, int to, bool append, size_t &bytes, bool hangup)
{
    bytes = 0;
    for (int n = from; n <= to && from > 0; n++) {
        bytes += linetext(n).size();
        // During a hangup save an interrupt must not throw, or the save would be abandoned.
        if (!hangup)
            checksignals();
    }
    if (ed.sandbox)
        return true;
    struct stat st;
    // An error other than a missing name counts as existing, so that a failed write removes the
    // file only when it was not there before. lstat makes a dangling link count as existing too.
    bool existed = lstat(name.c_str(), &st) == 0 || errno != ENOENT;
    int flags = O_WRONLY | O_CREAT | (hangup ? O_NOFOLLOW : 0);
    int fd = open(name.c_str(), flags, hangup ? 0600 : 0666);
    if (fd < 0)
        return false;
    bool ok;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        off_t old = st.st_size;
        off_t start = append ? old : 0;
        off_t end = start + static_cast<off_t>(bytes);
        // Growing from 100 to 150 bytes reserves the 50 beyond the old end before any old byte is
        // overwritten. A shorter text needs no room and is cut to length by the ftruncate after
        // writing.
        ok = end <= old || posix_fallocate(fd, old, end - old) == 0;
        ok = ok && writepieces(fd, from, to, start, true);
        ok = ok && (append || ftruncate(fd, end) == 0);
        if (!ok && append && ftruncate(fd, old) != 0)
            ok = false;
    } else {
        // Anything but a regular file is written in sequence. EINVAL is what a pipe or terminal
        // gives for ftruncate, and it does not stop the write.
        ok = (append || ftruncate(fd, 0) == 0 || errno == EINVAL) && writepieces(fd, from, to, 0, false);
    }
    if (close(fd) != 0)
        ok = false;
    if (!ok && !existed)
        unlink(name.c_str());
    return ok;
}

void writefrombuffer(const std::string &name, int from, int to, bool append, bool whole)
{
    size_t bytes = 0;
    if (!writelines(name, from, to, append, bytes, false)) {
        checksignals();
        edfail("input/output error");
    }
    if (whole)
        ed.modified = false;
    printcount(bytes);
}

// ---------------------------------------------------------------- signals

void hangupsave()
{
    hungup = 0;
    // A scratch file that cannot be read still ends the editor.
    try {
        if (ed.modified && ed.fd >= 0) {
            size_t bytes;
            // Tries the current directory first and $HOME second. Only a modified buffer is saved,
            // and the editor ends either way.
            if (!writelines("ed.hup", 1, ed.last, false, bytes, true)) {
                const char *home = getenv("HOME");
                if (home != nullptr && strlen(home) + strlen("/ed.hup") <= PATHSIZE - 1)
                    writelines(std::string(home) + "/ed.hup", 1, ed.last, false, bytes, true);
            }
        }
    } catch (EdError &) {
    }
    scratchclose();
    leave(1);
}

// Acted on only at safe points: a wait for input and the lines of long commands.
void checksignals()
{
    // A hangup goes first, as it does not come back. The interrupt flag is cleared before edfail
    // throws, or the next command would be stopped by the same signal.
    if (hungup)
        hangupsave();
    if (interrupted) {
        interrupted = 0;
        edfail("interrupt");
    }
}

// ---------------------------------------------------------------- input

int readbyte()
{
    while (ed.inat == ed.inhave) {
        if (ed.ineof)
            return -1;
        if (ed.sandbox) {
            size_t n = std::min(ed.scriptlength, sizeof ed.inbuf);
            if (n == 0) {
                ed.ineof = true;
                return -1;
            }
            memcpy(ed.inbuf, ed.script, n);
            ed.script += n;
            ed.scriptlength -= n;
            ed.inhave = n;
            ed.inat = 0;
            continue;
        }
        checksignals();
        // Prompts and results must be visible before the wait for the next line.
        fflush(ed.out);
        // The signals are let in only while pselect waits, so one that comes
        // just before the wait still ends it.
        sigset_t block, waiting;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGHUP);
        sigprocmask(SIG_BLOCK, &block, &waiting);
        if (interrupted || hungup) {
            sigprocmask(SIG_SETMASK, &waiting, nullptr);
            continue;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(0, &readable);
        // pselect swaps in the old mask for just the wait and puts the blocking one back on
        // return. A signal that comes after the flag test above is thus held until the wait and
        // ends it with EINTR.
        int ready = pselect(1, &readable, nullptr, nullptr, nullptr, &waiting);
        int saved = errno;
        sigprocmask(SIG_SETMASK, &waiting, nullptr);
        if (ready < 0 && saved == EINTR)
            continue;
        ssize_t n = read(0, ed.inbuf, sizeof ed.inbuf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ed.ineof = true;
            return -1;
        }
        ed.inhave = static_cast<size_t>(n);
        ed.inat = 0;
    }
    // Unsigned, so that the byte 0xFF is not taken for the -1 of end of input.
    return static_cast<unsigned char>(ed.inbuf[ed.inat++]);
}

// One line of standard input with its newline; false at the end of input.
bool readinputline(std::string &line)
{
    line.clear();
    int c;
    while ((c = readbyte()) != -1) {
        line += static_cast<char>(c);
        if (c == '\n')
            return true;
    }
    return !line.empty();
}

int cmdchar()
{
    int c;
    // Characters come from the one given back, the replayed text or standard input, in that order.
    // Replayed text is not recorded in ed.input, from which & later repeats the command.
    if (ed.pushed != -2) {
        c = ed.pushed;
        ed.pushed = -2;
    } else if (ed.replaying) {
        c = ed.replayat < ed.replaytext.size() ? static_cast<unsigned char>(ed.replaytext[ed.replayat]) : -1;
        // Counts on past the end too, so that uncmdchar can step back after -1 as after a
        // character.
        ed.replayat++;
        ed.atnewline = c == '\n';
        return c;
    } else {
        c = readbyte();
    }
    if (c != -1)
        ed.input += static_cast<char>(c);
    ed.atnewline = c == '\n';
    return c;
}

void uncmdchar(int c)
{
    if (ed.replaying) {
        ed.replayat--;
        return;
    }
    // The character will be read and recorded again, so its first record is taken out.
    if (c != -1 && !ed.input.empty())
        ed.input.pop_back();
    ed.pushed = c;
    ed.atnewline = false;
}

void droprestofline()
{
    ed.pushed = -2;
    // When the newline was already read, reading on would swallow the next command.
    if (ed.replaying || ed.atnewline)
        return;
    int c;
    while ((c = readbyte()) != -1 && c != '\n') {
    }
    ed.atnewline = true;
}

[[noreturn]] void edfail(const char *message)
{
    // The status stays 1 for the rest of the session and is what q returns. The message is copied,
    // so that h can show it later. The throw unwinds to commandloop, which rolls the command back.
    ed.status = 1;
    ed.lasterror = message;
    fputs("?\n", ed.out);
    if (ed.verbose)
        fprintf(ed.out, "%s\n", message);
    throw EdError{};
}

int skipblanks()
{
    int c;
    while ((c = cmdchar()) == ' ' || c == '\t') {
    }
    return c;
}

// ---------------------------------------------------------------- patterns

// Whether the expression holds an anchor: "^" first or after "\\(" or "\\|",
// "$" last or before "\\)" or "\\|"; never inside a bracket expression.
bool hasanchor(const std::string &p)
{
    for (size_t i = 0; i < p.size();) {
        if (p[i] == '[') {
            size_t end = bracketclose(p, i);
            i = end == std::string::npos ? p.size() : end;
            continue;
        }
        if (p[i] == '\\') {
            i += 2;
            continue;
        }
        bool groupstart = i >= 2 && p[i - 2] == '\\' && (p[i - 1] == '(' || p[i - 1] == '|');
        if (p[i] == '^' && (i == 0 || groupstart))
            return true;
        bool groupend = i + 2 < p.size() + 0 && p[i + 1] == '\\' && (p[i + 2] == ')' || p[i + 2] == '|');
        if (p[i] == '$' && (i + 1 == p.size() || groupend))
            return true;
        i++;
    }
    return false;
}

// Reads a pattern up to the delimiter and makes it the current one.
void compilepattern(int delimiter)
{
    // Refuses blanks, control characters, the newline and the end of input, which is -1.
    if (delimiter < 33 || delimiter > 126)
        edfail("invalid pattern delimiter");
    std::string text;
    int c;
    bool inbracket = false;
    size_t bracketat = 0;
    for (;;) {
        c = cmdchar();
        if (c == -1 || c == '\n') {
            uncmdchar(c);
            break;
        }
        // Inside brackets the delimiter is an ordinary character, as in s/[/]/x/.
        if (c == delimiter && !inbracket)
            break;
        if (c == '\\' && !inbracket) {
            int d = cmdchar();
            if (d == -1 || d == '\n') {
                text += '\\';
                uncmdchar(d);
                break;
            }
            // The backslash is kept for regcomp, and the character after it cannot end the
            // pattern, even if it is the delimiter.
            text += '\\';
            text += static_cast<char>(d);
            continue;
        }
        text += static_cast<char>(c);
        if (c == '[' && !inbracket) {
            inbracket = true;
            bracketat = text.size() - 1;
        } else if (inbracket && c == ']') {
            // The bracket closes where the platform would close it.
            size_t end = bracketclose(text, bracketat);
            if (end != std::string::npos)
                inbracket = false;
        }
    }
    if (text.empty()) {
        // An empty pattern, as in s//x/, means the current one.
        if (!ed.havere)
            edfail("no previous pattern");
        return;
    }
    if (ed.havere)
        regfree(&ed.re);
    // Cleared before compiling, so a pattern that fails leaves none behind and the freed one is
    // not freed twice.
    ed.havere = false;
    // A basic expression. REG_NEWLINE lets $ match before the newline each line carries and keeps
    // . from matching it.
    int result = regcomp(&ed.re, text.c_str(), REG_NEWLINE);
    if (result != 0) {
        char message[1024];
        regerror(result, &ed.re, message, sizeof message);
        regfree(&ed.re);
        edfail(message);
    }
    ed.havere = true;
    ed.anchored = hasanchor(text);
}

// Whether the current pattern matches the text from base on.
bool matchfrom(const std::string &line, size_t base)
{
    // REG_STARTEND makes these two the bounds of the search, so a line can be searched from the
    // middle without a copy and the offsets still count from its start. Past base 0, REG_NOTBOL
    // keeps ^ from matching there.
    ed.match[0].rm_so = static_cast<regoff_t>(base);
    ed.match[0].rm_eo = static_cast<regoff_t>(line.size());
    return regexec(&ed.re, line.c_str(), 10, ed.match, REG_STARTEND | (base > 0 ? REG_NOTBOL : 0)) == 0;
}

bool linematches(int n)
{
    return matchfrom(linetext(n), 0);
}

int patternsearch(int delimiter)
{
    compilepattern(delimiter);
    int n = ed.dot;
    // last + 1 steps go once round the line numbers, with 0 stepped over unmatched: from dot 4 of
    // 5, / tries 5, 1, 2, 3 and at the end 4 itself.
    for (int step = 0; step <= ed.last; step++) {
        n = delimiter == '/' ? (n >= ed.last ? 0 : n + 1) : (n <= 0 ? ed.last : n - 1);
        if (n != 0 && linematches(n))
            return n;
        checksignals();
    }
    edfail("invalid address");
}

// ---------------------------------------------------------------- addresses

long readnumber(int c)
{
    long value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > 2147483647)
            edfail("invalid address");
        c = cmdchar();
    }
    uncmdchar(c);
    return value;
}

// One address with its offsets; false when there is none.
bool addressexpr(long &value)
{
    int c = skipblanks();
    bool have = true;
    if (c == '$') {
        value = ed.last;
    } else if (c == '.') {
        value = ed.dot;
    } else if (c == '\'') {
        int m = skipblanks();
        if (m < 'a' || m > 'z')
            edfail("invalid mark character");
        if (ed.marks[m - 'a'] == 0)
            edfail("invalid address");
        value = ed.marks[m - 'a'];
    } else if (c >= '0' && c <= '9') {
        value = readnumber(c);
    } else if (c == '/' || c == '?') {
        value = patternsearch(c);
    } else if (c == '+' || c == '-' || c == '^') {
        // A leading sign counts from dot; it is given back for the offset loop, so +3 is dot plus
        // 3 and -- is dot less 2.
        value = ed.dot;
        uncmdchar(c);
    } else {
        uncmdchar(c);
        have = false;
    }
    if (!have)
        return false;
    for (;;) {
        c = skipblanks();
        if (c != '+' && c != '-' && c != '^') {
            uncmdchar(c);
            break;
        }
        // A sign without a number counts one: 5+-2 is read as 5 + 1 - 2 = 4.
        int d = skipblanks();
        long amount = 1;
        if (d >= '0' && d <= '9')
            amount = readnumber(d);
        else
            uncmdchar(d);
        value += c == '+' ? amount : -amount;
        if (value > 2147483647)
            edfail("invalid address");
    }
    // Only the final value has to lie in the buffer; $+3-3 may pass beyond it on the way. 0 is let
    // through, for commands such as 0a.
    if (value < 0 || value > ed.last)
        edfail("invalid address");
    return true;
}

void addressrange()
{
    ed.count = 0;
    ed.first = ed.second = ed.dot;
    int c = skipblanks();
    if (c == ',' || c == ';') {
        long value;
        if (!addressexpr(value)) {
            ed.first = c == ',' ? 1 : ed.dot;
            ed.second = ed.last;
            ed.count = c == ',' ? ed.last : ed.last - ed.dot + 1;
            if (ed.last == 0)
                ed.first = ed.second = c == ',' ? 0 : ed.dot;
            return;
        }
        // ",n" means lines 1 to n; ";n" dot to n.
        ed.first = c == ',' ? 1 : ed.dot;
        ed.second = static_cast<int>(value);
        ed.count = 2;
    } else {
        uncmdchar(c);
    }
    long value;
    while (addressexpr(value)) {
        ed.first = ed.second;
        ed.second = static_cast<int>(value);
        if (ed.count < 2)
            ed.count++;
        c = skipblanks();
        if (c == ';')
            ed.dot = ed.second;
        if (c != ',' && c != ';') {
            uncmdchar(c);
            break;
        }
    }
    if (ed.count == 1)
        ed.first = ed.second;
}

void defaultrange(int first, int second)
{
    if (ed.count == 0) {
        ed.first = first;
        ed.second = second;
    }
    if (ed.second < ed.first || ed.first < 0 || ed.second > ed.last)
        edfail("invalid address");
}

void atmostone()
{
    if (ed.count > 1)
        edfail("invalid address");
}

void noaddress()
{
    if (ed.count > 0)
        edfail("unexpected address");
}

// An optional l, n or p, then the end of the line.
void commandsuffix()
{
    // The letter is kept in ed.suffix, and runcommand prints dot in that form once the command is
    // done. End of input counts as the end of the line.
    int c = cmdchar();
    if (c == 'l' || c == 'n' || c == 'p') {
        ed.suffix = static_cast<char>(c);
        c = cmdchar();
    }
    if (c != '\n' && c != -1)
        edfail("invalid command suffix");
}

void endofline()
{
    int c = cmdchar();
    if (c != '\n' && c != -1)
        edfail("invalid command suffix");
}

// ---------------------------------------------------------------- commands

void printlines(int from, int to, char mode)
{
    if (from == 0 || to > ed.last)
        edfail("incorrect address");
    for (int n = from; n <= to; n++) {
        const std::string &line = linetext(n);
        if (mode == 'n')
            fprintf(ed.out, "%d\t", n);
        if (mode == 'l') {
            // Stops before the newline, which is shown as the closing $; a $ in the text is
            // written \$ to tell them apart.
            for (size_t k = 0; k + 1 < line.size(); k++) {
                unsigned char c = static_cast<unsigned char>(line[k]);
                if (c == '\b')
                    fputs("\\b", ed.out);
                else if (c == '\t')
                    fputs("\\t", ed.out);
                else if (c == '$')
                    fputs("\\$", ed.out);
                else if (c == '\\')
                    fputs("\\\\", ed.out);
                else if (c < 32 || c > 126)
                    fprintf(ed.out, "\\x%x", c);
                else
                    putc(c, ed.out);
            }
            fputs("$\n", ed.out);
        } else {
            fwrite(line.data(), 1, line.size(), ed.out);
        }
        checksignals();
    }
    ed.dot = to;
}

// Text lines are read past cmdchar, so they are not part of ed.input: repeating an a command with
// & reads new text from standard input. In a global command they come from there too.
void readtextlines(int after)
{
    ed.dot = after;
    std::string line;
    while (readinputline(line)) {
        if (line == ".\n")
            break;
        insertlines(line.data(), line.size(), ed.dot);
        checksignals();
    }
}

// The rest of the line as a file name; the remembered one when empty.
std::string filenamearg(bool remember)
{
    int c = skipblanks();
    std::string name;
    while (c != -1 && c != '\n') {
        name += static_cast<char>(c);
        c = cmdchar();
    }
    if (name.size() >= PATHSIZE)
        edfail("file name too long");
    if (name.empty()) {
        if (ed.filename.empty())
            edfail("no current filename");
        return ed.filename;
    }
    // e and f replace the remembered name; r and w set it only when there is none.
    if (remember || ed.filename.empty())
        ed.filename = name;
    return name;
}

void runshell()
{
    int c = skipblanks();
    std::string command;
    bool show = false;
    if (c == '!') {
        if (!ed.haveshell)
            edfail("no previous command");
        command = ed.shellcommand;
        show = true;
        c = cmdchar();
    }
    while (c != -1 && c != '\n') {
        // An unescaped % becomes the file name. A backslash before it keeps the % and stays in the
        // command for the shell.
        if (c == '%' && (command.empty() || command.back() != '\\')) {
            if (ed.filename.empty())
                edfail("no current filename");
            command += ed.filename;
            show = true;
        } else {
            command += static_cast<char>(c);
        }
        c = cmdchar();
    }
    ed.shellcommand = command;
    ed.haveshell = true;
    if (show)
        fprintf(ed.out, "%s\n", command.c_str());
    // Our output so far comes before the command's.
    fflush(ed.out);
    if (!ed.sandbox && system(command.c_str()) == -1) {
    }
    if (ed.counts)
        fputs("!\n", ed.out);
}

void scrolllines()
{
    atmostone();
    defaultrange(ed.dot, ed.dot);
    int c = cmdchar();
    long amount = 24;
    if (c >= '0' && c <= '9')
        amount = readnumber(c);
    else
        uncmdchar(c);
    commandsuffix();
    if (ed.first == 0 || ed.first == ed.last)
        edfail("incorrect address");
    long stop = ed.first + amount < ed.last ? ed.first + amount : ed.last;
    int n = ed.first;
    for (; n < stop; n++) {
        const std::string &line = linetext(n);
        fwrite(line.data(), 1, line.size(), ed.out);
    }
    ed.dot = n;
}

void expandreplacement(const std::string &line, std::string &out)
{
    // & is the whole match, as is \0, and \1 to \9 are the groups. A group that took no part has
    // rm_so -1 and adds nothing; other escaped characters stand for themselves, so \& is a plain
    // &.
    const std::string &r = ed.replacement;
    for (size_t k = 0; k < r.size(); k++) {
        char c = r[k];
        if (c == '&') {
            out.append(line, static_cast<size_t>(ed.match[0].rm_so),
                       static_cast<size_t>(ed.match[0].rm_eo - ed.match[0].rm_so));
        } else if (c == '\\') {
            if (k + 1 >= r.size())
                break;
            char d = r[++k];
            if (d >= '0' && d <= '9') {
                const regmatch_t &m = ed.match[d - '0'];
                if (m.rm_so >= 0)
                    out.append(line, static_cast<size_t>(m.rm_so), static_cast<size_t>(m.rm_eo - m.rm_so));
            } else {
                out += d;
            }
        } else {
            out += c;
        }
    }
}

bool substituteline(int n, int occurrence)
{
    std::string line = linetext(n);
    std::string result;
    size_t base = 0;
    int found = 0;
    bool changed = false;
    // The newline is never part of a match, nor searched beyond.
    size_t end = line.size() - 1;
    // Each round copies the text before a match, then the replacement or the match itself. s/a/b/2
    // on aaa gives aba: found is 1, 2 and 3, and only the second is replaced.
    while (base <= end && matchfrom(line, base)) {
        size_t so = static_cast<size_t>(ed.match[0].rm_so), eo = static_cast<size_t>(ed.match[0].rm_eo);
        if (so > end)
            break;
        result.append(line, base, so - base);
        found++;
        if (occurrence == 0 || occurrence == found) {
            expandreplacement(line, result);
            changed = true;
        } else {
            result.append(line, so, eo - so);
        }
        base = eo;
        if (ed.anchored)
            break;
        if (eo == so) {
            // After an empty match the next one starts a character further.
            if (so >= end)
                break;
            result += line[so];
            base = so + 1;
        }
    }
    if (!changed)
        return false;
    result.append(line, base, std::string::npos);
    // The changed line gets a new entry in the same place, so the old text stays for undo. The
    // line count is unchanged, as a replacement cannot hold a newline, and substitute can go on by
    // number.
    deletelines(n, n);
    insertlines(result.data(), result.size(), n - 1);
    return true;
}

void substitute()
{
    defaultrange(ed.dot, ed.dot);
    int delimiter = cmdchar();
    compilepattern(delimiter);
    // The replacement: up to the delimiter, which cannot be escaped; a newline
    // in its place prints the line.
    std::string text;
    bool ended = false;
    for (;;) {
        int c = cmdchar();
        if (c == -1)
            edfail("invalid pattern delimiter");
        if (c == '\n') {
            ed.suffix = 'p';
            uncmdchar(c);
            ended = true;
            break;
        }
        if (c == delimiter)
            break;
        text += static_cast<char>(c);
    }
    if (text == "%") {
        if (!ed.havereplacement)
            edfail("no previous substitution");
    } else {
        ed.replacement = text;
        ed.havereplacement = true;
    }
    int occurrence = 1;
    if (!ended) {
        int c = cmdchar();
        if (c == 'g' || c == '0')
            occurrence = 0;
        else if (c >= '1' && c <= '9')
            occurrence = c - '0';
        else
            uncmdchar(c);
    }
    commandsuffix();
    int from = ed.first, to = ed.second;
    if (from == 0)
        edfail("incorrect address");
    int changed = 0;
    for (int n = from; n <= to; n++) {
        if (substituteline(n, occurrence))
            changed = n;
        checksignals();
    }
    if (changed != 0)
        ed.dot = changed;
}

void runcommand();

void runglobal(int c)
{
    bool wanted = c == 'g' || c == 'G';
    bool asks = c == 'G' || c == 'V';
    // The marks, replaytext and replayat exist once, so an inner global command would overwrite
    // the outer one's.
    if (ed.inglobal)
        edfail("cannot nest global commands");
    if (ed.last == 0)
        defaultrange(0, 0);
    else
        defaultrange(1, ed.last);
    int delimiter = cmdchar();
    compilepattern(delimiter);
    int d = cmdchar();
    if (d != delimiter)
        uncmdchar(d);
    std::string list;
    if (asks) {
        endofline();
    } else {
        int e;
        while ((e = cmdchar()) != -1 && e != '\n')
            list += static_cast<char>(e);
        list += '\n';
        if (list == "\n")
            list = "p\n";
    }
    // First pass: the lines are matched before any command runs, so edits cannot add to what is
    // selected. The mark sits on the entry and moves with the line. Lines outside the range are
    // set too, which clears marks left by an abandoned command.
    for (int n = 1; n <= ed.last; n++) {
        int32_t entry = lineentry(n);
        bool mark = n >= ed.first && n <= ed.second && linematches(n) == wanted;
        ed.lines[static_cast<size_t>(entry)].global = mark;
        checksignals();
    }
    ed.inglobal = true;
    ed.interactive = asks;
    int n = ed.first == 0 ? 1 : ed.first;
    int passed = 0;
    {
        while (ed.last > 0 && passed < ed.last) {
            if (n > ed.last || n == 0)
                n = 1;
            int32_t entry = lineentry(n);
            if (!ed.lines[static_cast<size_t>(entry)].global) {
                passed++;
                n++;
                continue;
            }
            passed = 0;
            // Cleared before the command runs, so no line is visited twice.
            ed.lines[static_cast<size_t>(entry)].global = false;
            ed.dot = n;
            std::string command = list;
            if (asks) {
                const std::string &line = linetext(n);
                fwrite(line.data(), 1, line.size(), ed.out);
                std::string answer;
                if (!readinputline(answer))
                    break;
                // An empty answer leaves the line alone; & runs the last answer again.
                if (answer == "\n")
                    continue;
                if (answer == "&\n") {
                    if (!ed.haveglobalcommand)
                        edfail("no previous command");
                    answer = ed.globalcommand;
                }
                ed.globalcommand = answer;
                ed.haveglobalcommand = true;
                command = answer;
            }
            ed.replaying = true;
            ed.replaytext = command;
            ed.replayat = 0;
            runcommand();
            ed.replaying = false;
            checksignals();
        }
    }
    ed.replaying = false;
    ed.inglobal = false;
}

// Runs one command: addresses, letter, then the letter's own arguments. Cases that break reach the
// suffix print at the end; cases that return skip it, as after a file name or shell command that
// took the rest of the line.
void runcommand()
{
    ed.suffix = 0;
    addressrange();
    int c = skipblanks();
    switch (c) {
    case 'g': case 'G': case 'v': case 'V':
        runglobal(c);
        break;
    case '\n':
        if (ed.interactive && ed.inglobal && ed.count == 0)
            return;
        if (ed.count == 0) {
            // A bare newline prints the next line, but inside a global command the line being
            // visited.
            ed.first = ed.second = ed.inglobal ? ed.dot : ed.dot + 1;
        }
        if (ed.second > ed.last || ed.first < 0)
            edfail("invalid address");
        printlines(ed.first, ed.second, 0);
        return;
    case -1:
        // Nothing at all was typed before the end of input: leave as Q would, without the warning
        // for a modified buffer.
        if (ed.input.empty() && !ed.replaying) {
            scratchclose();
            leave(ed.status);
        }
        if (ed.count == 0)
            ed.first = ed.second = ed.inglobal ? ed.dot : ed.dot + 1;
        if (ed.replaying)
            return;
        if (ed.second > ed.last)
            edfail("invalid address");
        printlines(ed.first, ed.second, 0);
        return;
    case '!':
        runshell();
        return;
    case '=':
        atmostone();
        commandsuffix();
        fprintf(ed.out, "%d\n", ed.count == 0 ? ed.last : ed.second);
        break;
    case 'a':
        atmostone();
        defaultrange(ed.dot, ed.dot);
        commandsuffix();
        readtextlines(ed.second);
        break;
    case 'c':
        defaultrange(ed.dot, ed.dot);
        commandsuffix();
        deletelines(ed.first, ed.second);
        readtextlines(ed.first - 1);
        break;
    case 'd':
        defaultrange(ed.dot, ed.dot);
        commandsuffix();
        deletelines(ed.first, ed.second);
        break;
    case 'e': case 'E': {
        noaddress();
        if (c == 'e' && ed.modified) {
            // Warns once: with the flag off, giving the command again goes through.
            ed.modified = false;
            edfail("warning: file modified");
        }
        std::string name = filenamearg(true);
        // Replaces the whole buffer, so neither the old text nor this load can be undone.
        scratchopen();
        ed.filename = name;
        readintobuffer(name, 0);
        emptyundo();
        ed.modified = false;
        return;
    }
    case 'f': {
        noaddress();
        int d = skipblanks();
        if (d == '\n' || d == -1) {
            if (ed.filename.empty())
                edfail("no current filename");
            fprintf(ed.out, "%s\n", ed.filename.c_str());
            return;
        }
        uncmdchar(d);
        filenamearg(true);
        return;
    }
    case 'H':
        noaddress();
        endofline();
        ed.verbose = !ed.verbose;
        return;
    case 'h':
        noaddress();
        endofline();
        if (!ed.lasterror.empty())
            fprintf(ed.out, "%s\n", ed.lasterror.c_str());
        return;
    case 'i': {
        atmostone();
        defaultrange(ed.dot, ed.dot);
        commandsuffix();
        // Inserting before line n is appending after n - 1; 0i acts as 1i.
        int at = ed.second == 0 ? 1 : ed.second;
        readtextlines(at - 1);
        break;
    }
    case 'j':
        if (ed.count == 0) {
            ed.first = ed.dot;
            ed.second = ed.dot + 1;
            ed.count = 2;
        }
        defaultrange(ed.dot, ed.dot + 1);
        commandsuffix();
        if (ed.first != ed.second && ed.first != 0)
            joinlines(ed.first, ed.second);
        break;
    case 'k': {
        atmostone();
        defaultrange(ed.dot, ed.dot);
        int m = cmdchar();
        if (m < 'a' || m > 'z')
            edfail("invalid mark character");
        commandsuffix();
        ed.marks[m - 'a'] = ed.second;
        break;
    }
    case 'l': case 'n': case 'p':
        defaultrange(ed.dot, ed.dot);
        endofline();
        printlines(ed.first, ed.second, c == 'p' ? 0 : static_cast<char>(c));
        break;
    case 'm': case 't': {
        defaultrange(ed.dot, ed.dot);
        int from = ed.first, to = ed.second, count = ed.count;
        long dest = ed.dot;
        long value;
        if (addressexpr(value))
            dest = value;
        ed.count = count;
        commandsuffix();
        if (c == 'm')
            movelines(from, to, static_cast<int>(dest));
        else
            copylines(from, to, static_cast<int>(dest));
        break;
    }
    case 'P':
        noaddress();
        commandsuffix();
        ed.prompton = !ed.prompton;
        break;
    case 'q':
        noaddress();
        endofline();
        if (ed.modified) {
            ed.modified = false;
            edfail("warning: file modified");
        }
        scratchclose();
        leave(ed.status);
    case 'Q':
        noaddress();
        endofline();
        scratchclose();
        leave(ed.status);
    case 'r': {
        atmostone();
        defaultrange(ed.last, ed.last);
        std::string name = filenamearg(false);
        readintobuffer(name, ed.second);
        return;
    }
    case 's':
        substitute();
        break;
    case 'u':
        if (ed.count > 0)
            edfail("invalid address");
        commandsuffix();
        if (ed.undo.empty())
            edfail("nothing to undo");
        replayundo();
        break;
    case 'w': case 'W': {
        bool whole = ed.count == 0 || (ed.first == 1 && ed.second == ed.last);
        // 1,$ is no valid range in an empty buffer; 0,0 makes w write an empty file.
        if (ed.count == 0 && ed.last == 0) {
            ed.first = ed.second = 0;
        } else {
            defaultrange(1, ed.last);
        }
        std::string name = filenamearg(false);
        if (ed.first == 0 && ed.last != 0)
            edfail("incorrect address");
        writefrombuffer(name, ed.first, ed.second, c == 'W', whole);
        return;
    }
    case 'z':
        scrolllines();
        break;
    case '&':
        edfail("no previous command");
    default:
        edfail("unknown command");
    }
    if (ed.suffix != 0)
        printlines(ed.dot, ed.dot, ed.suffix == 'p' ? 0 : ed.suffix);
}

// The fuzz target's check that the ring holds $ lines and that every place
// remembered for finding lines is right.
void checkring()
{
    std::vector<int32_t> order;
    // The size test ends the walk if a broken ring never returns to entry 0.
    for (int32_t e = ed.lines[0].next; e != 0 && order.size() <= ed.lines.size(); e = ed.lines[static_cast<size_t>(e)].next)
        order.push_back(e);
    if (order.size() != static_cast<size_t>(ed.last) || ed.dot < 0 || ed.dot > ed.last)
        abort();
    for (const Hint &h : ed.hints)
        if (h.number > ed.last || (h.number >= 0 && h.entry != (h.number == 0 ? 0 : order[static_cast<size_t>(h.number - 1)])))
            abort();
}

void commandloop()
{
    for (;;) {
        try {
            // Start of the record for this command: the log is still the previous one's, for u,
            // and the two positions below are what a roll back returns to.
            ed.undoearlier = true;
            ed.startdot = ed.dot;
            ed.startlast = ed.last;
            ed.input.clear();
            ed.pushed = -2;
            ed.replaying = false;
            ed.inglobal = false;
            ed.interactive = false;
            if (ed.prompton) {
                fputs(ed.prompt.c_str(), ed.out);
                fflush(ed.out);
            }
            // "&" repeats the previous command's text.
            int c = readbyte();
            bool repeat = false;
            if (c == '&') {
                int d = readbyte();
                if (d == '\n' || d == -1) {
                    if (!ed.haveprevious)
                        edfail("no previous command");
                    repeat = true;
                } else {
                    // Goes back into the slot it was just read from. The & then reaches
                    // runcommand, which refuses it.
                    ed.inbuf[--ed.inat] = static_cast<char>(d);
                }
            }
            if (repeat) {
                ed.replaying = true;
                ed.replaytext = ed.previous;
                ed.replayat = 0;
            } else if (c != -1) {
                ed.pushed = c;
            }
            runcommand();
            ed.replaying = false;
            // After this, pending holds nothing, so what the handler below throws away is only the
            // failed command's text. A failed flush also lands there and undoes the command.
            flushscratch();
            if (ed.sandbox)
                checkring();
            // A repeat keeps the remembered text, so & can be given again; a command that fails is
            // not remembered.
            if (!repeat) {
                ed.previous = ed.input;
                ed.haveprevious = true;
            }
        } catch (EdError &) {
            // A replayed or global command list was read whole already.
            bool repeating = ed.replaying || ed.inglobal;
            ed.replaying = false;
            ed.inglobal = false;
            if (!ed.undoearlier)
                replayundo();
            ed.pending.clear();
            if (!repeating)
                droprestofline();
            // An undo that ran before the command failed is not rolled back.
            ed.dot = std::min(ed.startdot, ed.last);
        }
    }
}

} // namespace

int edmain(int argc, char **argv)
{
    progname = argv[0];
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "p:s")) != -1) {
        switch (letter) {
        case 'p':
            ed.prompt = scan.value;
            ed.prompton = true;
            break;
        case 's':
            ed.counts = false;
            break;
        default:
            usage();
        }
    }
    argc -= scan.index;
    argv += scan.index;
    if (argc > 1)
        usage();

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = oninterrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = onhangup;
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGQUIT, SIG_IGN);
    try {
        scratchopen();
        if (argc == 1) {
            if (argv[0][0] == '\0' || strlen(argv[0]) > PATHSIZE - 1)
                edfail("incorrect filename");
            // Set before the read, so that w uses the name even if the file does not exist yet.
            ed.filename = argv[0];
            readintobuffer(ed.filename, 0);
            flushscratch();
            // Loading is no command: it cannot be undone, and q right after it gives no warning.
            emptyundo();
            ed.modified = false;
        }
    } catch (EdError &) {
        ed.pending.clear();
    }
    commandloop();
    return 0;
}

int edsandbox(const char *script, size_t length)
{
    // regex_t is a C structure whose memory ~Ed does not free.
    if (ed.havere)
        regfree(&ed.re);
    scratchclose();
    // Destroying and building the object in place resets its fields, so a script does not see what
    // the one before it left.
    ed.~Ed();
    new (&ed) Ed();
    ed.sandbox = true;
    ed.script = script;
    ed.scriptlength = length;
    ed.out = fopen("/dev/null", "w");
    int status = 0;
    try {
        scratchopen();
        commandloop();
    } catch (EdExit &e) {
        status = e.status;
    } catch (EdError &) {
        status = 1;
    }
    if (ed.havere)
        regfree(&ed.re);
    ed.havere = false;
    scratchclose();
    fclose(ed.out);
    ed.out = stdout;
    return status;
}
