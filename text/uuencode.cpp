// uuencode: encode a file as printable text, traditional or base64 (-m).
//   usage: uuencode [-m] [file] name
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsg("usage: %s [-m] [file] name\n", progname);
}

constexpr char base64alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A 6-bit value as the traditional encoding writes it: 0 as the grave accent.
inline char traditional(unsigned v)
{
    // Values 1 to 63 become '!' to '_'. A zero as 32 would be a blank, which is easily lost at a
    // line's end; the decoder takes both.
    return v == 0 ? '`' : static_cast<char>(32 + v);
}

// One line of up to 45 bytes: the length character, then 4 characters per group.
size_t encodetraditional(const unsigned char *in, size_t n, char *out)
{
    // n must be 1 to 45: 45 gives 'M', while 0 would write the line that marks the end of the
    // data.
    char *p = out;
    *p++ = static_cast<char>(32 + n);
    for (size_t i = 0; i < n; i += 3) {
        // Bytes missing from the last group count as zero; the length character tells the decoder
        // to drop them.
        unsigned b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0, b2 = i + 2 < n ? in[i + 2] : 0;
        *p++ = traditional(b0 >> 2);
        *p++ = traditional((b0 & 3) << 4 | b1 >> 4);
        *p++ = traditional((b1 & 15) << 2 | b2 >> 6);
        *p++ = traditional(b2 & 63);
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

// One line of up to 45 bytes without a length character, so '=' marks a short last group: the
// single byte "M" becomes "TQ==".
size_t encodebase64(const unsigned char *in, size_t n, char *out)
{
    char *p = out;
    for (size_t i = 0; i < n; i += 3) {
        unsigned b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0, b2 = i + 2 < n ? in[i + 2] : 0;
        *p++ = base64alphabet[b0 >> 2];
        *p++ = base64alphabet[(b0 & 3) << 4 | b1 >> 4];
        *p++ = i + 1 < n ? base64alphabet[(b1 & 15) << 2 | b2 >> 6] : '=';
        *p++ = i + 2 < n ? base64alphabet[b2 & 63] : '=';
    }
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

} // namespace

int uuencodemain(int argc, char **argv)
{
    progname = argv[0];
    bool base64 = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "m")) != -1) {
        if (letter != 'm')
            usage();
        base64 = true;
    }
    int count = argc - scan.index;
    if (count < 1 || count > 2)
        usage();
    // The name is the last operand, whether or not an input file precedes it.
    const char *name = argv[argc - 1];
    FILE *in = stdin;
    const char *inname = "<stdin>";
    if (count == 2 && strcmp(argv[scan.index], "-") != 0) {
        inname = argv[scan.index];
        in = fopen(inname, "r");
        if (in == nullptr)
            fatalmsg("fopen %s:", inname);
    }
    struct stat st;
    if (fstat(fileno(in), &st) != 0)
        fatalmsg("fstat %s:", inname);
    // Only the permission bits travel: never a set-id or sticky bit.
    printf(base64 ? "begin-base64 %o %s\n" : "begin %o %s\n", static_cast<unsigned>(st.st_mode & 0777), name);

    // A multiple of 45, so only the last line of the input can be short; in base64, padding thus
    // appears only at the end.
    unsigned char block[45 * 1024];
    // A full block is 1024 lines of at most 62 characters: length character, 60 of data and
    // newline.
    char text[62 * 1024 + 64];
    for (;;) {
        size_t n = fread(block, 1, sizeof block, in);
        // fread falls short only at the end or on an error, so this test separates the two.
        if (n < sizeof block && ferror(in))
            fatalmsg("'%s' read error:", inname);
        size_t length = 0;
        for (size_t at = 0; at < n; at += 45) {
            size_t piece = n - at < 45 ? n - at : 45;
            length += base64 ? encodebase64(block + at, piece, text + length)
                             : encodetraditional(block + at, piece, text + length);
        }
        fwrite(text, 1, length, stdout);
        // An input that exactly fills its blocks takes one more round with n at 0, which writes
        // nothing.
        if (n < sizeof block)
            break;
    }
    // The traditional trailer is a line of count 0, a lone grave accent (96), and then "end"; both
    // are written even for empty input.
    if (base64)
        fputs("====\n", stdout);
    else
        printf("%c\nend\n", 96);
    int status = in == stdin ? closecheck(stdin, "<stdin>") : closecheck(in, inname);
    status |= closecheck(stdout, "<stdout>");
    return status;
}
