/*
 * Carries out the shell's open action for a Windows path. ShellOpen maps the path to a host path
 * and picks one of three routes: wine for a file that begins with "MZ", a direct start for an
 * executable, or the desktop's default application for anything else. SplitWindowsArguments turns
 * the parameter text into arguments for the first two routes. StartDetached launches a program
 * without waiting for it, with the environment from ChildEnvironment.
 */
#include "platform/Launch.h"

#include "platform/System.h"
#include "platform/WinPath.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// Only the first two bytes are read; a file that cannot be opened or is shorter than two bytes
// counts as not a Windows program.
bool IsWindowsProgram(const QString& hostFile) {
    QFile file(hostFile);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

// Started programs get this process's environment without its secrets.
bool StartDetached(const QString& program, const QStringList& arguments,
                   const QProcessEnvironment& environment = ChildEnvironment()) {
    // The program, arguments and environment set here are what startDetached uses; it returns once
    // the launch succeeds or fails, so the object may go right after.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

} // namespace

QStringList SplitWindowsArguments(const QString& text) {
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !inQuotes) {
            if (inArgument) {
                arguments << current;
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        // This is set before the character is handled, so an empty quoted part ("") still yields
        // an empty argument at the next blank or at the end.
        inArgument = true;
        // Example: three backslashes then a quote give count 3, so one backslash and a literal
        // quote, and the quote is consumed. Two backslashes then a quote give one backslash and
        // leave the quote to toggle quoting below.
        if (c == QLatin1Char('\\')) {
            qsizetype j = i;
            while (j < n && text.at(j) == QLatin1Char('\\'))
                ++j;
            const qsizetype count = j - i;
            if (j < n && text.at(j) == QLatin1Char('"')) {
                current += QString(count / 2, QLatin1Char('\\'));
                if (count % 2 == 1) {
                    current += QLatin1Char('"');
                    ++j;
                }
            } else {
                current += QString(count, QLatin1Char('\\'));
            }
            i = j;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote gives one literal quote and quoting continues, so
            // "a""b" yields a"b.
            if (inQuotes && i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                current += QLatin1Char('"');
                i += 2;
                continue;
            }
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        arguments << current;
    return arguments;
}

bool ShellOpen(const QString& winFile, const QString& parameters) {
    const QString host = ToHostPath(winFile);
    const QFileInfo info(host);
    // An empty mapping, a folder or a missing path is refused before any start is tried.
    if (host.isEmpty() || !info.isFile())
        return false;

    if (IsWindowsProgram(host)) {
        const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine"));
        if (wine.isEmpty())
            return false;
        QProcessEnvironment environment = ChildEnvironment();
        environment.insert(QStringLiteral("WINEPREFIX"), PrefixDir());
        // wine gets the program's host path first, followed by the split parameters.
        return StartDetached(wine, QStringList{host} + SplitWindowsArguments(parameters), environment);
    }
    if (info.isExecutable())
        return StartDetached(info.absoluteFilePath(), SplitWindowsArguments(parameters));

    // The desktop services need the window system.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    // The parameter text is not passed on here; only the file's URL reaches the desktop.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace platform
