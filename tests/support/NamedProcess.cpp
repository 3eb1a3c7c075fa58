/*
 * Starts sleep under a chosen name, either as a renamed copy in a temporary folder or through
 * bash's exec -a. It then polls /proc/<pid>/cmdline for up to 2 s until that name is the first
 * argument. The destructor kills and reaps the child.
 */
#include "support/NamedProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

bool FirstArgumentIs(qint64 pid, const QString& argument) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // cmdline holds NUL-separated arguments, so demanding the trailing NUL matches the whole first
    // argument, not just a prefix.
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(argument.toLocal8Bit() + '\0');
}

} // namespace

NamedProcess::NamedProcess(const QString& name, How how, const QString& seconds) {
    QString firstArgument = name;
    if (how == How::CopiedBinary) {
        firstArgument = fDir.path() + QLatin1Char('/') + name;
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), firstArgument);
        QFile::setPermissions(firstArgument, QFile::permissions(firstArgument) | QFileDevice::ExeOwner);
        fProcess.start(firstArgument, {seconds});
    } else {
        // bash -c assigns the words after the script to $0 and $1, so exec -a gives sleep the name
        // as its first argument.
        fProcess.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep $1"), name, seconds});
    }
    fProcess.waitForStarted();
    // Under bash the name appears once bash has replaced itself with sleep.
    QElapsedTimer clock;
    clock.start();
    // If the name never appears, the constructor still returns after 2 s.
    while (clock.elapsed() < 2000 && !FirstArgumentIs(fProcess.processId(), firstArgument))
        QThread::msleep(10);
}

NamedProcess::~NamedProcess() {
    fProcess.kill();
    fProcess.waitForFinished();
}
