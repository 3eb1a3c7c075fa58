/*
 * Implements the operating-system helpers declared in System.h. The program's arguments live in
 * one function-local static list: SetArguments fills it, and Arguments and CommandLineText read
 * it. AppExename takes the program path from the environment, else from WinPath's mapping of the
 * running binary. A secret taken from the environment is wiped in place and removed,
 * ChildEnvironment leaves the FTP password variable out, and KeepCoreDumpsOff blocks dumps. The
 * waiting helpers dispatch Qt events only while a QCoreApplication exists.
 */
#include "platform/System.h"

#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// Function-local static, so the list is built on first use and not during static initialization;
// SetArguments replaces it as a whole.
QStringList& ArgumentList() {
    static QStringList arguments;
    return arguments;
}

} // namespace

QString AppExename() {
    const QString fromEnv = qEnvironmentVariable("DOZIZID_EXE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        // ToWindowsPath is empty when no mapped drive holds the binary, and then the fixed path
        // below is used.
        const QString windows = ToWindowsPath(QCoreApplication::applicationFilePath());
        if (!windows.isEmpty())
            return windows;
    }
    return QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE");
}

void SetArguments(const QStringList& arguments) {
    ArgumentList() = arguments;
}

QStringList Arguments() {
    return ArgumentList();
}

namespace {

QString QuotedWhenBlank(const QString& text) {
    // Only a blank causes quoting; for example, a b becomes "a b". Text holding tabs or quotes
    // passes through unchanged.
    return text.contains(QLatin1Char(' ')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

} // namespace

QString CommandLineText() {
    QString text = QuotedWhenBlank(AppExename());
    for (const QString& argument : ArgumentList())
        text += QLatin1Char(' ') + QuotedWhenBlank(argument);
    return text;
}

bool TakeSecretFromEnvironment(const char* name, QString& secret) {
    char* text = std::getenv(name);
    if (text == nullptr)
        return false;
    secret = QString::fromLocal8Bit(text);
    // The text may lie in the initial environment block, which /proc/<pid>/environ shows.
    std::memset(text, 0, std::strlen(text));
    // The variable is removed after the wipe, so later getenv calls and ChildEnvironment do not
    // see an emptied entry.
    qunsetenv(name);
    return true;
}

QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QString::fromLatin1(FtpPasswordVariable));
    return environment;
}

void KeepCoreDumpsOff() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Where the system still writes dumps of undumpable processes (for root), the size limit
    // keeps them empty. Only the soft limit: a started program may raise it again.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &limit);
    }
}

bool IsUnattended() {
    return qEnvironmentVariable("DOZIZID_UNATTENDED") == QLatin1String("1");
}

quint32 GetTickCount() {
    // The lambda starts the timer on the first call, so ticks count from that call. The 32-bit
    // cast wraps after about 49.7 days, as the Windows counter does.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<quint32>(timer.elapsed());
}

void Beep() {
    if (::isatty(STDERR_FILENO)) {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }
}

void ProcessMessagesFor(int milliseconds) {
    // With a wait of zero or less, or without an application object, this makes one dispatch pass
    // and does not wait.
    if (!QCoreApplication::instance() || milliseconds <= 0) {
        ProcessMessages();
        return;
    }
    QEventLoop loop;
    // The timer is parented to the loop and ends exec; the nested loop dispatches every event
    // until then.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
