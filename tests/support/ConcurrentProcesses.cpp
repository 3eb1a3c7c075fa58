/*
 * Forks count children that each run work with their own index, and holds them behind a pipe until
 * the last fork is done. The read end sees end of file only once the parent and every child have
 * closed the write end, so no work starts early. The parent then polls all children against one
 * shared deadline. The result is false when a fork fails, when a child is still running at the
 * deadline (it is killed and reaped), or when any child exits abnormally or with a nonzero status.
 */
#include "support/ConcurrentProcesses.h"

#include <cstdio>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

bool RunInProcesses(int count, const std::function<bool(int index)>& work, std::chrono::seconds timeout) {
    int startGate[2];
    if (::pipe(startGate) != 0)
        return false;
    std::fflush(nullptr); // no buffered output copied into the children
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(startGate[1]);
            char ignored = 0;
            // The gate opens (end of file) when the parent closes its end after the last fork.
            while (::read(startGate[0], &ignored, 1) < 0) {
            }
            ::_exit(work(i) ? 0 : 1);
        }
        // A failed fork stops the loop; the size check below then turns the result false.
        if (pid < 0)
            break;
        children.push_back(pid);
    }
    ::close(startGate[0]);
    ::close(startGate[1]);
    bool allGood = static_cast<int>(children.size()) == count;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const pid_t pid : children) {
        int status = 0;
        pid_t ended = 0;
        // Polls without blocking every 5 ms, so one hung child cannot hold up the deadline for the
        // rest.
        while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            allGood = false;
            continue;
        }
        // ended is -1 when waitpid fails, which also counts as a failure.
        allGood = allGood && ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allGood;
}
