#pragma once
// Single-instance guard: an advisory lock on a file named after the application title in
// $XDG_RUNTIME_DIR (else the temporary folder). The kernel drops the lock when the process ends.
#include <QString>

namespace platform {

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& title);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when another process holds the lock of the same title.
    bool AlreadyRunning() const { return fAlreadyRunning; }

private:
    int fFd = -1;
    bool fAlreadyRunning = false;
};

} // namespace platform
