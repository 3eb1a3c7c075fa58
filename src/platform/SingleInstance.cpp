#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstanceLock::SingleInstanceLock(const QString& title) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // Errors while taking the lock are swallowed: the start then goes on without the guard.
    fFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
