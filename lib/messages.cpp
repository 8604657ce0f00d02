// One message core for every utility, the closing check and checked allocation.
#include "messages.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

const char *progname = nullptr;
int allocstatus = 1;
void (*fatalescape)(int status) = nullptr;

namespace {

struct FatalEscape {
    int status;
};

[[noreturn]] void throwfatal(int status)
{
    throw FatalEscape{status};
}

// Threads (sort's) can run out of memory at the same time: the first reports and
// ends the process, the others wait for that end instead of saying it again.
std::atomic<bool> memoryending{false};
thread_local bool endingthread = false;

[[noreturn]] void outofmemoryst(int status, const char *message)
{
    // Inside catchfatal the message ends the call, not the process.
    if (fatalescape != nullptr)
        fatalmsgst(status, "%s", message);
    if (memoryending.exchange(true)) {
        // This thread's own exit work ran out again: end without it.
        if (endingthread)
            _exit(status);
        for (;;)
            pause();
    }
    endingthread = true;
    fatalmsgst(status, "%s", message);
}

// C++'s own allocations (operator new, containers) end the process like needmalloc.
void outofmemory()
{
    outofmemoryst(allocstatus, "malloc: out of memory\n");
}

const bool newhandlerset = (std::set_new_handler(outofmemory), true);

} // namespace

void vreport(const char *format, va_list args)
{
    int saved = errno;
    if (progname != nullptr && strncmp(format, "usage", 5) != 0)
        fprintf(stderr, "%s: ", progname);
    vfprintf(stderr, format, args);
    size_t length = strlen(format);
    if (length > 0 && format[length - 1] == ':')
        fprintf(stderr, " %s\n", strerror(saved));
}

int catchfatal(int (*body)(void *context), void *context)
{
    void (*saved)(int) = fatalescape;
    fatalescape = throwfatal;
    int status;
    try {
        status = body(context);
    } catch (const FatalEscape &e) {
        status = e.status;
    }
    fatalescape = saved;
    return status;
}

int catchfatalrun(int (*run)(int argc, char **argv, FILE *out), int argc, char **argv, int failstatus)
{
    struct Call {
        int (*run)(int, char **, FILE *);
        int argc;
        char **argv;
        FILE *out;
    } call{run, argc, argv, fopen("/dev/null", "w")};
    if (call.out == nullptr)
        return failstatus;
    int status = catchfatal([](void *c) {
        auto *call = static_cast<Call *>(c);
        return call->run(call->argc, call->argv, call->out);
    }, &call);
    fclose(call.out);
    return status;
}

void warnmsg(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
}

void fatalmsg(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
    if (fatalescape != nullptr)
        fatalescape(1);
    exit(1);
}

void fatalmsgst(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vreport(format, args);
    va_end(args);
    if (fatalescape != nullptr)
        fatalescape(status);
    exit(status);
}

int closecheck(FILE *stream, const char *name)
{
    int failed = 0;
    fflush(stream);
    if (ferror(stream)) {
        warnmsg("ferror %s:", name);
        failed = 1;
    }
    // A stream on a descriptor that was never open (started with <&-) and never
    // used has nothing to report; its close would only say EBADF.
    bool neveropen = !failed && fcntl(fileno(stream), F_GETFD) == -1 && errno == EBADF;
    errno = 0;
    if (fclose(stream) != 0 && !failed && !neveropen) {
        warnmsg("fclose %s:", name);
        failed = 1;
    }
    return failed;
}

int closestdio(int status)
{
    int instatus = closecheck(stdin, "<stdin>");
    int outstatus = closecheck(stdout, "<stdout>");
    return status | instatus | outstatus;
}

void closecheckst(int status, FILE *stream, const char *name)
{
    if (closecheck(stream, name))
        exit(status);
}

void closecheckexit(FILE *stream, const char *name)
{
    closecheckst(1, stream, name);
}

extern "C" void *reallocarray(void *pointer, size_t count, size_t size) noexcept
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    // realloc of 0 bytes may free the block and return null, which callers
    // would take for exhausted memory; ask for one byte instead.
    size_t bytes = count * size;
    return realloc(pointer, bytes == 0 ? 1 : bytes);
}

void *needcallocst(int status, size_t count, size_t size)
{
    void *p = calloc(count, size);
    if (p == nullptr)
        outofmemoryst(status, "calloc: out of memory\n");
    return p;
}

void *needmallocst(int status, size_t size)
{
    void *p = malloc(size);
    if (p == nullptr)
        outofmemoryst(status, "malloc: out of memory\n");
    return p;
}

void *needreallocst(int status, void *pointer, size_t size)
{
    void *p = realloc(pointer, size);
    if (p == nullptr)
        outofmemoryst(status, "realloc: out of memory\n");
    return p;
}

char *needstrdupst(int status, const char *string)
{
    char *p = strdup(string);
    if (p == nullptr)
        outofmemoryst(status, "strdup: out of memory\n");
    return p;
}

char *needstrndupst(int status, const char *string, size_t length)
{
    char *p = strndup(string, length);
    if (p == nullptr)
        outofmemoryst(status, "strndup: out of memory\n");
    return p;
}

void *needreallocarrayst(int status, void *pointer, size_t count, size_t size)
{
    void *p = reallocarray(pointer, count, size);
    if (p == nullptr)
        outofmemoryst(status, "reallocarray: out of memory\n");
    return p;
}

void *needcalloc(size_t count, size_t size) { return needcallocst(1, count, size); }
void *needmalloc(size_t size) { return needmallocst(1, size); }
void *needrealloc(void *pointer, size_t size) { return needreallocst(1, pointer, size); }
char *needstrdup(const char *string) { return needstrdupst(1, string); }
char *needstrndup(const char *string, size_t length) { return needstrndupst(1, string, length); }
void *needreallocarray(void *pointer, size_t count, size_t size)
{
    return needreallocarrayst(1, pointer, count, size);
}
