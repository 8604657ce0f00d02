// Runs a command and reports its wall time, peak resident memory and exit
// status. A small process of its own forks the command, so the peak is the
// command's and not that of the (much larger) benchmark runner.
//
//     peakrss REPORTFILE command [argument...]
//
// REPORTFILE receives "seconds peak-KiB status\n".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: peakrss reportfile command [argument...]\n");
        return 2;
    }
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        fprintf(stderr, "peakrss: execvp %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("wait4");
            return 2;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE *report = fopen(argv[1], "w");
    if (report == nullptr) {
        perror(argv[1]);
        return 2;
    }
    fprintf(report, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
    fclose(report);
    return code;
}
