// Shared pieces of the utilities that run a command.
#pragma once

#include <cstddef>
#include <sys/types.h>

// After execvp returned: "execvp NAME:" with the error text, then _exit with
// 127 for ENOENT and 126 otherwise, without flushing buffered output.
[[noreturn]] void execfailed(const char *name);
// The wait status of that child, waited for by its pid (a child inherited from
// the caller is never taken for it), again after EINTR; fatal "waitpid:" else.
int waitforchild(pid_t pid);

// The argument space of execve, counted as the kernel counts it: each word of
// the arguments and of the environment costs its bytes, its NUL and its pointer.
constexpr long long wordcost(size_t length)
{
    return static_cast<long long>(length) + 1 + static_cast<long long>(sizeof(char *));
}
long long wordcost(const char *word);
// The longest single word execve takes, NUL included: one string of this many
// bytes or more is refused whatever the room.
constexpr size_t ARGSTRINGMAX = 131072;
// The whole argument space: sysconf(_SC_ARG_MAX) (4096 when it gives none), never
// above the kernel's own cap of 6 MiB, which holds when the stack limit is unlimited.
long long argumentspace();
// What is left of it for the argument words of a command run as path: less the
// environment, the path (which execve copies once more), the two terminating
// pointers and 2 KiB of headroom for what the loader itself puts there.
long long argumentroom(const char *path);
