#include "platform/System.h"

#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace platform {

namespace {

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

QString CommandLineText() {
    QString text = AppExename();
    for (const QString& argument : ArgumentList()) {
        text += QLatin1Char(' ');
        if (argument.contains(QLatin1Char(' ')))
            text += QLatin1Char('"') + argument + QLatin1Char('"');
        else
            text += argument;
    }
    return text;
}

bool IsUnattended() {
    return qEnvironmentVariable("DOZIZID_UNATTENDED") == QLatin1String("1");
}

quint32 GetTickCount() {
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
    if (!QCoreApplication::instance() || milliseconds <= 0) {
        ProcessMessages();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void ProcessMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace platform
