// The exec-failure ending of the command-running utilities.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "command.h"
#include "messages.h"

namespace {

// execvp returns only on failure, so execfailed is always reached with errno still set by it.
[[noreturn]] void runandfail(const char *command)
{
    char *argv[] = {const_cast<char *>(command), nullptr};
    execvp(command, argv);
    execfailed(command);
}

TEST(Execfailed, StatusByError)
{
    progname = "t";
    EXPECT_EXIT(runandfail("korel-no-such-command"), testing::ExitedWithCode(127),
                "^t: execvp korel-no-such-command: No such file or directory\n$");
    // A directory is found but cannot be executed.
    EXPECT_EXIT(runandfail("/"), testing::ExitedWithCode(126), "^t: execvp /: Permission denied\n$");
}

TEST(Execfailed, BufferedOutputIsNotFlushed)
{
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // Without this flush the child would inherit a copy of whatever the parent had buffered.
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipefd[1], 1);
        close(pipefd[0]);
        close(pipefd[1]);
        freopen("/dev/null", "w", stderr);
        // Full buffering keeps "pending" in memory, so it can reach the pipe only if the failure
        // path flushes stdout.
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        fputs("pending", stdout);
        runandfail("korel-no-such-command");
    }
    // While the parent holds its own write end open, read never reports the end of the pipe and
    // the loop below would hang.
    close(pipefd[1]);
    std::string out;
    char buffer[64];
    ssize_t got;
    while ((got = read(pipefd[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(got));
    close(pipefd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_EQ(out, "");
}

} // namespace
