#include "platform/SingleInstance.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstanceLock::SingleInstanceLock(const QString& title) {
    const QString folder = PrefixDir();
    QDir().mkpath(folder);
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // flock needs only an open descriptor, so a lock file that is not writable (left by a copy
    // of the prefix, or made read-only) still serves. Errors while taking the lock are
    // swallowed: the start then goes on without the guard.
    fFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fFd < 0 && errno == EACCES)
        fFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        return;
    if (::flock(fFd, LOCK_EX | LOCK_NB) != 0) {
        fAlreadyRunning = errno == EWOULDBLOCK;
        ::close(fFd);
        fFd = -1;
    }
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fFd >= 0)
        ::close(fFd);
}

} // namespace platform
