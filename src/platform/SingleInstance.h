#pragma once
// Single-instance guard: an advisory lock (flock) on the file "<title>.lock" in the prefix
// folder (PrefixDir()), so that runs on one prefix exclude each other and runs on different
// prefixes (other users, tests) never meet. The kernel drops the lock when the process ends.
#include <QString>

namespace platform {

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& title);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when another process holds the lock of the same title on the same prefix.
    bool AlreadyRunning() const { return fAlreadyRunning; }

private:
    int fFd = -1;
    bool fAlreadyRunning = false;
};

} // namespace platform
