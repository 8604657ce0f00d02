// cmp: compare two files byte by byte.
//   usage: cmp [-l | -s] file1 file2
//   -l  write every difference: byte number, and the two bytes in octal
//   -s  write nothing; the status tells
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
// Reports where two files first differ, lists each differing byte, or only sets the status.
// cmpmain parses the options, opens both inputs and hands them to compare, which reads them block
// by block, or splits one block between them when both are standard input. Byte and line numbers
// are carried from block to block. A failed read is kept in the Input and reported later by
// closeinput, and a failure there or on standard output turns the status into 2, whatever the
// comparison gave.
#define KOREL_X86 1
#endif

#include "cpufeatures.h"
#include "lines.h"
#include "messages.h"
#include "options.h"

namespace {

[[noreturn]] void usage()
{
    fatalmsgst(2, "usage: %s [-l | -s] file1 file2\n", progname);
}

constexpr size_t blocksize = 256 * 1024;

struct Input {
    FILE *stream = nullptr;
    const char *name = nullptr;
    int error = 0; // errno of a failed read, for the closing check's message
};

#ifdef KOREL_X86
// Byte counters of matches, emptied into the total before they can wrap.
size_t newlinessse2(const unsigned char *p, size_t n)
{
    const __m128i newline = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    size_t count = 0, i = 0;
    while (n - i >= 16) {
        // A match is 0xFF, that is -1, so subtracting it adds one to its byte's counter. After 255
        // rounds a counter can stand at 255; one more would wrap it to 0.
        size_t blocks = std::min<size_t>((n - i) / 16, 255);
        __m128i counters = zero;
        for (size_t k = 0; k < blocks; k++, i += 16)
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)), newline));
        // Adds the counters up in two groups of eight, one per 64-bit half. Each sum is at most 8
        // * 255 = 2040, so the 16-bit extract of the upper half loses nothing.
        __m128i sums = _mm_sad_epu8(counters, zero);
        count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
    for (; i < n; i++)
        count += p[i] == '\n';
    return count;
}

// The attribute lets this one function use AVX2 in a build that does not assume it, so it must run
// only after the processor check in countnewlines.
__attribute__((target("avx2"))) size_t newlinesavx2(const unsigned char *p, size_t n)
{
    const __m256i newline = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
    size_t count = 0, i = 0;
    while (n - i >= 32) {
        size_t blocks = std::min<size_t>((n - i) / 32, 255);
        __m256i counters = zero;
        for (size_t k = 0; k < blocks; k++, i += 32)
            counters = _mm256_sub_epi8(counters, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), newline));
        __m256i sums = _mm256_sad_epu8(counters, zero);
        count += static_cast<size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                     _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    for (; i < n; i++)
        count += p[i] == '\n';
    return count;
}
#endif

size_t countnewlines(const unsigned char *p, size_t n)
{
#ifdef KOREL_X86
    static const bool wide = cpufeatures().avx2;
    return wide ? newlinesavx2(p, n) : newlinessse2(p, n);
#else
    return static_cast<size_t>(std::count(p, p + n, '\n'));
#endif
}

bool openinput(Input &in, const char *operand, bool silent)
{
    if (strcmp(operand, "-") == 0) {
        in.stream = stdin;
        in.name = "<stdin>";
        return true;
    }
    in.name = operand;
    int fd = abovestdfd(open(operand, O_RDONLY));
    in.stream = fd < 0 ? nullptr : fdopen(fd, "r");
    if (in.stream == nullptr) {
        if (!silent)
            warnmsg("fopen %s:", operand);
        return false;
    }
    return true;
}

size_t readblock(Input &in, unsigned char *buffer, size_t size)
{
    size_t n = fread(buffer, 1, size, in.stream);
    // A short count means end of file or an error, and ferror tells them apart; errno is kept now
    // because later calls may change it.
    if (n < size && ferror(in.stream))
        in.error = errno;
    return n;
}

// Both operands on one stream take its bytes in turn, as two getc loops would.
void readpairs(Input &in, unsigned char *a, size_t &na, unsigned char *b, size_t &nb, unsigned char *scratch)
{
    size_t n = readblock(in, scratch, 2 * blocksize);
    // The first operand gets the odd byte: of 5 bytes, a takes offsets 0, 2 and 4 and b takes 1
    // and 3, so the second operand is the one that ends early.
    na = (n + 1) / 2;
    nb = n / 2;
    for (size_t i = 0; i < nb; i++) {
        a[i] = scratch[2 * i];
        b[i] = scratch[2 * i + 1];
    }
    if (na > nb)
        a[nb] = scratch[n - 1];
}

// The -l lines of one block; true when there was any.
bool listdifferences(const unsigned char *a, const unsigned char *b, size_t n, size_t first)
{
    bool any = false;
    for (size_t i = 0; i < n;) {
        size_t stretch = std::min<size_t>(n - i, 4096);
        if (memcmp(a + i, b + i, stretch) != 0) {
            for (size_t k = i; k < i + stretch; k++) {
                if (a[k] != b[k]) {
                    printf("%zu %o %o\n", first + k, static_cast<unsigned>(a[k]), static_cast<unsigned>(b[k]));
                    any = true;
                }
            }
        }
        i += stretch;
    }
    return any;
}

size_t firstdifference(const unsigned char *a, const unsigned char *b, size_t n)
{
    size_t i = 0;
    // Expects a difference within the n bytes: the byte loop below has no bound of its own. Equal
    // chunks of 64 are skipped first, so only the chunk holding the difference, or the last
    // partial one, is walked.
    while (i + 64 <= n && memcmp(a + i, b + i, 64) == 0)
        i += 64;
    while (a[i] == b[i])
        i++;
    return i;
}

enum Mode { DIFFER, LIST, SILENT };

// 0 same, 1 different, 2 after a read error (which the closing check reports).
int compare(Input &one, Input &two, Mode mode)
{
    auto *a = static_cast<unsigned char *>(needmallocst(2, blocksize));
    auto *b = static_cast<unsigned char *>(needmallocst(2, blocksize));
    // The streams are equal only when both operands are "-".
    unsigned char *scratch = one.stream == two.stream ? static_cast<unsigned char *>(needmallocst(2, 2 * blocksize)) : nullptr;
    size_t byte = 1, line = 1;
    int status = 0;
    for (;;) {
        size_t na, nb;
        if (scratch != nullptr) {
            readpairs(one, a, na, b, nb, scratch);
        } else {
            na = readblock(one, a, blocksize);
            nb = readblock(two, b, blocksize);
        }
        size_t n = std::min(na, nb);
        if (mode == LIST) {
            if (listdifferences(a, b, n, byte))
                status = 1;
        } else if (memcmp(a, b, n) != 0) {
            if (mode == DIFFER) {
                size_t i = firstdifference(a, b, n);
                // With byte 1 and i = 4 this says byte 5. Only newlines before i are counted, so a
                // difference at a newline belongs to the line it ends.
                printf("%s %s differ: byte %zu, line %zu\n", one.name, two.name, byte + i,
                       line + countnewlines(a, i));
            }
            status = 1;
            break;
        } else if (mode == DIFFER) {
            line += countnewlines(a, n);
        }
        byte += n;
        // A failed read is no end of file: no notice for it.
        if (one.error != 0 || two.error != 0) {
            status = 2;
            break;
        }
        if (na != nb) {
            if (mode != SILENT)
                fprintf(stderr, "cmp: EOF on %s\n", na < nb ? one.name : two.name);
            status = 1;
            break;
        }
        // Here na equals nb, so a sum below two blocks means both inputs ended together. Two full
        // blocks leave that open and take another round, which may read 0 bytes.
        if (na + nb < 2 * blocksize)
            break;
    }
    free(a);
    free(b);
    free(scratch);
    return status;
}

// The closing check, with the read error's own text when a read failed.
int closeinput(Input &in)
{
    if (in.error != 0)
        errno = in.error;
    return closecheck(in.stream, in.name);
}

} // namespace

int cmpmain(int argc, char **argv)
{
    progname = argv[0];
    allocstatus = 2;
    bool list = false, silent = false;
    OptionScan scan{argc, argv};
    int letter;
    while ((letter = nextoption(scan, "ls")) != -1) {
        if (letter == 'l')
            list = true;
        else if (letter == 's')
            silent = true;
        else
            usage();
    }
    if ((list && silent) || argc - scan.index != 2)
        usage();
    Input one, two;
    if (!openinput(one, argv[scan.index], silent) || !openinput(two, argv[scan.index + 1], silent))
        return 2;
    int status = compare(one, two, list ? LIST : silent ? SILENT : DIFFER);
    int failed = closeinput(one);
    // With both operands on standard input there is one stream, and it may be closed only once.
    if (two.stream != one.stream)
        failed |= closeinput(two);
    failed |= closecheck(stdout, "<stdout>");
    return failed ? 2 : status;
}
