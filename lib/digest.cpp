// The checksum core shared by md5sum and the SHA utilities.
#include "digest.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "lines.h"
#include "messages.h"
#include "numbers.h"

namespace {

// Large reads keep the system calls rare; whole blocks go to the hash from here.
constexpr size_t readsize = 256 * 1024;

// Every digestfd call in the process shares this one buffer. It is allocated on the first call and
// kept until exit, so callers must not free it, and its contents last only until the next read.
unsigned char *readbuffer()
{
    static unsigned char *buffer = static_cast<unsigned char *>(needmalloc(readsize));
    return buffer;
}

// The list's own name for messages.
const char *listname(const char *operand)
{
    return strcmp(operand, "-") == 0 ? "<stdin>" : operand;
}

} // namespace

// The caller keeps ownership of fd. An empty input skips the loop and yields the digest of the
// empty message.
int digestfd(const DigestOps *ops, int fd, const char *name, unsigned char *digest)
{
    unsigned char *buffer = readbuffer();
    ops->init(ops->state);
    ssize_t n;
    // A short read does no harm, since update takes pieces of any length; zero ends the input and
    // a negative result is an error.
    while ((n = readretry(fd, buffer, readsize)) > 0)
        ops->update(ops->state, buffer, static_cast<size_t>(n));
    // After an error the state is left half fed; the init at the start of the next call clears it,
    // so one bad file does not affect the next digest.
    if (n < 0) {
        warnmsg("%s: read error:", name);
        return 1;
    }
    ops->finish(ops->state, digest);
    return 0;
}

void digestprint(const unsigned char *digest, const char *name, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    // Room for a digest of up to 64 bytes, so length must not exceed that. No terminator is
    // written, which is why the text goes out through fwrite with an explicit size.
    char text[2 * 64 + 1];
    for (size_t i = 0; i < length; i++) {
        // The byte 0x3f gives the indexes 3 and 15, hence the characters 3 and f.
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 15];
    }
    fwrite(text, 1, 2 * length, stdout);
    printf("  %s\n", name);
}

// The digest buffer is reused for each operand, so it is printed before the next one is read. A
// failed operand sets the status to 1 and the loop goes on with the others.
int digestsummain(int count, char **operands, const DigestOps *ops, unsigned char *digest, size_t length)
{
    if (count == 0) {
        if (digestfd(ops, 0, "<stdin>", digest) != 0)
            return 1;
        digestprint(digest, "<stdin>", length);
        return 0;
    }
    int status = 0;
    for (int i = 0; i < count; i++) {
        bool isstdin = strcmp(operands[i], "-") == 0;
        const char *name = isstdin ? "<stdin>" : operands[i];
        int fd = 0;
        if (!isstdin) {
            fd = abovestdfd(open(operands[i], O_RDONLY));
            if (fd < 0) {
                warnmsg("open %s:", operands[i]);
                status = 1;
                continue;
            }
        }
        if (digestfd(ops, fd, name, digest) != 0)
            status = 1;
        else
            digestprint(digest, name, length);
        // Descriptor 0 stays open because "-" may be given again; a second one reads on from where
        // the first stopped.
        if (!isstdin)
            close(fd);
    }
    return status;
}

// The first unequal pair settles the answer, so the characters after it are not examined. Both
// characters of a pair are tested for the terminator in order, which keeps a short text from being
// read past its end.
int digesthexcmp(const char *text, const unsigned char *digest, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        if (text[2 * i] == '\0')
            return -1;
        int high = hexdigitval(static_cast<unsigned char>(text[2 * i]));
        if (high < 0 || text[2 * i + 1] == '\0')
            return -1;
        int low = hexdigitval(static_cast<unsigned char>(text[2 * i + 1]));
        if (low < 0)
            return -1;
        // The characters a and 7 give 10 and 7, and 10 << 4 | 7 is 167, the byte 0xa7.
        if ((high << 4 | low) != digest[i])
            return 0;
    }
    return 1;
}

bool digestchecklist(FILE *list, const DigestOps *ops, unsigned char *digest, size_t length,
                     DigestCounts &counts)
{
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t got;
    while ((got = getline(&line, &capacity, list)) > 0) {
        // The first pair of blanks separates digest and name, so a name may itself contain two
        // blanks. For a 16-byte digest the pair is found at offset 32, and 32 / 2 matches length.
        char *blanks = static_cast<char *>(memmem(line, static_cast<size_t>(got), "  ", 2));
        if (blanks == nullptr || static_cast<size_t>(blanks - line) / 2 != length) {
            counts.malformed++;
            continue;
        }
        *blanks = '\0';
        char *name = blanks + 2;
        // Cutting at the first CR or LF accepts lists with either line ending; a last line without
        // one keeps its whole name.
        name[strcspn(name, "\r\n")] = '\0';
        int fd = abovestdfd(open(name, O_RDONLY));
        if (fd < 0) {
            warnmsg("open %s:", name);
            counts.unreadable++;
            continue;
        }
        if (digestfd(ops, fd, name, digest) != 0) {
            counts.unreadable++;
            close(fd);
            continue;
        }
        close(fd);
        int verdict = digesthexcmp(line, digest, length);
        if (verdict == 1) {
            printf("%s: OK\n", name);
        } else if (verdict == 0) {
            printf("%s: FAILED\n", name);
            counts.mismatched++;
        } else {
            counts.malformed++;
        }
    }
    // free may change errno, so the value left by the failed getline is kept for the caller's
    // message.
    int saved = errno;
    free(line);
    errno = saved;
    // getline returns -1 both at the end and on an error; the stream's error flag tells them
    // apart.
    return !ferror(list);
}

// The counters run on across all the lists, so each summary message appears at most once, after
// the last list.
int digestcheckmain(int count, char **operands, const DigestOps *ops, unsigned char *digest, size_t length)
{
    DigestCounts counts;
    int status = 0;
    int lists = count == 0 ? 1 : count;
    for (int i = 0; i < lists; i++) {
        const char *operand = count == 0 ? "-" : operands[i];
        bool isstdin = strcmp(operand, "-") == 0;
        FILE *list = stdin;
        if (!isstdin) {
            int fd = abovestdfd(open(operand, O_RDONLY));
            list = fd < 0 ? nullptr : fdopen(fd, "r");
            if (list == nullptr) {
                warnmsg("fopen %s:", operand);
                // When open succeeded but fdopen failed, the descriptor still belongs to this
                // function. After a successful fdopen the stream owns it and fclose closes it.
                if (fd >= 0)
                    close(fd);
                status = 1;
                continue;
            }
        }
        bool read = digestchecklist(list, ops, digest, length, counts);
        // A list that fails while it is read must not pass for a short one; standard
        // input's failure is left to the closing check, which reports it.
        if (!read && !isstdin) {
            warnmsg("%s: read error:", listname(operand));
            status = 1;
        }
        if (!isstdin)
            fclose(list);
    }
    if (counts.malformed != 0) {
        warnmsg("%d lines are improperly formatted\n", counts.malformed);
        status = 1;
    }
    if (counts.unreadable != 0) {
        warnmsg("%d listed file could not be read\n", counts.unreadable);
        status = 1;
    }
    if (counts.mismatched != 0) {
        warnmsg("%d computed checksums did NOT match\n", counts.mismatched);
        status = 1;
    }
    return status;
}
