/*
 * Creates desktop-entry files that start a program given by a Windows path, either on the user's
 * desktop or in the applications menu folder, optionally in one group subfolder. The Do* methods
 * choose the folder. WriteLink then checks the folder, maps the path to the host with
 * platform::ToHostPath, and builds the text: StartArguments wraps Windows executables in env/wine,
 * ExecValue quotes them, EscapeValue escapes them. ReplaceFile then swaps the text in atomically.
 * Desktop entries are afterwards marked trusted through gio. Every failure is logged through
 * LogFehler and turned into false.
 */
#include "services/uLink.h"

#include "app/uTovi_Common.h"
#include "platform/System.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Form name under which the errors appear in the suite's error log.
const QString kFormName = QStringLiteral("uLink");

// Characters that make an Exec argument need double quotes.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// The C0 control range plus DEL.
bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// One log line, whatever the paths in it hold: a control character is shown as "?".
void LogFehler(QString aText) {
    for (QChar& c : aText) {
        if (IsControl(c))
            c = QLatin1Char('?');
    }
    // Without a Tovi object the message is dropped.
    if (Tovi)
        Tovi->WriteError(kFormName, 9999, 0, aText);
}

// An empty folder stays empty, which WriteLink takes as "folder unknown".
QString WithSlash(const QString& aFolder) {
    if (aFolder.isEmpty() || aFolder.endsWith(QLatin1Char('/')))
        return aFolder;
    return aFolder + QLatin1Char('/');
}

// One argument by the quoting rules of Exec: inside double quotes, '"', '`', '$' and '\' get a
// backslash; a literal '%' is written "%%" in and out of quotes.
QString QuoteArgument(const QString& aArgument) {
    // Example: "/opt/my app/x$1" contains a blank, so it becomes "/opt/my app/x\$1" in double
    // quotes. An empty argument becomes "" so it stays one argument. "50%" needs no quotes and
    // becomes 50%%.
    bool quote = aArgument.isEmpty();
    for (const QChar c : aArgument)
        quote = quote || kReserved.contains(c);
    QString out;
    for (const QChar c : aArgument) {
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%");
            continue;
        }
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// The escapes of a desktop-entry string value; applied to the quoted Exec line as a whole, so a
// backslash of the quoting level is doubled once more.
QString EscapeValue(const QString& aValue) {
    // Example: the quoted argument "a\$" becomes "a\\$" here, and a reader undoes the two levels
    // in reverse order.
    QString out;
    for (const QChar c : aValue) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    // Only the first character is affected: a leading blank is written \s so it is not lost as
    // whitespace after "=".
    if (out.startsWith(QLatin1Char(' ')))
        out = QStringLiteral("\\s") + out.mid(1);
    return out;
}

// Tests the two-byte MZ signature of Windows executables. An unreadable file counts as not Windows
// and is started directly.
bool IsWindowsProgram(const QString& aHostFile) {
    QFile file(aHostFile);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "MZ";
}

// A full path when the name is found on PATH at creation time; otherwise the bare name is left for
// the desktop to look up.
QString ExecutableOrName(const QString& aName) {
    const QString found = QStandardPaths::findExecutable(aName);
    return found.isEmpty() ? aName : found;
}

// Writes aText to a new file in aFile's folder and renames it over aFile: the earlier entry
// stays as it was unless the new one is complete.
bool ReplaceFile(const QString& aFile, const QByteArray& aText, mode_t aMode, QString& aFehler) {
    const QByteArray target = QFile::encodeName(aFile);
    // The temporary file lies in the target's folder, so the rename stays on one file system.
    // mkostemp fills in the XXXXXX, and O_CLOEXEC keeps the descriptor out of child processes.
    QByteArray temporary = QFile::encodeName(QFileInfo(aFile).absolutePath()) + "/.dozizid-link-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        aFehler = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    bool ok = true;
    int fehler = 0;
    qsizetype written = 0;
    // Loops over partial writes and retries on EINTR. A write of zero bytes counts as EIO so the
    // loop cannot spin.
    while (ok && written < aText.size()) {
        const ssize_t n =
            ::write(fd, aText.constData() + written, static_cast<size_t>(aText.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            fehler = n < 0 ? errno : EIO;
        } else {
            written += n;
        }
    }
    // Sets the final mode over mkostemp's owner-only mode, and flushes to disk before the rename
    // makes the name point at the new content.
    if (ok && (::fchmod(fd, aMode) != 0 || ::fsync(fd) != 0)) {
        ok = false;
        fehler = errno;
    }
    // A close error counts only when nothing failed before, so the first errno is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        fehler = errno;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        fehler = errno;
    }
    // On any failure the temporary file is removed and the earlier entry is left untouched.
    if (!ok) {
        ::unlink(temporary.constData());
        aFehler = QString::fromLocal8Bit(std::strerror(fehler));
    }
    return ok;
}

// Desktops ask before they start an entry that is not marked trusted. Marking is a courtesy:
// its failure (no metadata store, no session) changes nothing.
void MarkTrusted(const QString& aFile) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    // Without gio the entry is simply not marked.
    if (gio.isEmpty())
        return;
    QProcess process;
    process.setProcessEnvironment(platform::ChildEnvironment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(
        gio, {QStringLiteral("set"), aFile, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
    // Waits at most five seconds, then kills gio and waits briefly, so a hanging gio cannot hold
    // up link creation.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace

QString TLink::DesktopLinkDirectory() const {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString TLink::ProgramLinkDirectory() const {
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
}

bool TLink::DoDesktopLink(const QString& aExePathFileName, const QString& aLinkName,
                          const QString& aLinkTitel) {
    return WriteLink(aExePathFileName, DesktopLinkDirectory(), aLinkName, aLinkTitel, true);
}

bool TLink::DoProgrammLink(const QString& aExePathFileName, const QString& aLinkName,
                           const QString& aLinkTitel) {
    const QString folder = ProgramLinkDirectory();
    // mkpath creates missing parents. Its result is not checked, because WriteLink's isDir test
    // reports a failure.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return WriteLink(aExePathFileName, folder, aLinkName, aLinkTitel, false);
}

bool TLink::DoGruppeProgrammLink(const QString& aExePathFileName, const QString& aProgrammGruppe,
                                 const QString& aLinkName, const QString& aLinkTitel) {
    const QString programs = ProgramLinkDirectory();
    // The empty folder is passed on so that WriteLink logs the unknown folder.
    if (programs.isEmpty())
        return WriteLink(aExePathFileName, programs, aLinkName, aLinkTitel, false);
    QDir().mkpath(programs);
    const QString group = programs + aProgrammGruppe;
    QDir().mkdir(group); // one level; an existing group is fine, a failure shows in the write
    return WriteLink(aExePathFileName, WithSlash(group), aLinkName, aLinkTitel, false);
}

QString TLink::DesktopEntryFileName(const QString& aLinkName) {
    QString name = aLinkName;
    // Example: "Tovi.LNK" becomes "Tovi.desktop"; any other name just gets ".desktop" appended.
    if (name.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".desktop");
}

QStringList TLink::StartArguments(const QString& aHostTarget) {
    // A Windows program is started through env so that WINEPREFIX names this program's prefix. The
    // result has four parts: env's path, "WINEPREFIX=<prefix>", wine's path, and the host path.
    if (IsWindowsProgram(aHostTarget))
        return {ExecutableOrName(QStringLiteral("env")),
                QStringLiteral("WINEPREFIX=") + platform::PrefixDir(),
                ExecutableOrName(QStringLiteral("wine")), aHostTarget};
    return {aHostTarget};
}

QString TLink::ExecValue(const QStringList& aArguments, QString* aFehler) {
    // Sets the reason and returns an empty text, which DesktopEntryText treats as failure.
    const auto refuse = [aFehler](const QString& aWarum) {
        if (aFehler)
            *aFehler = aWarum;
        return QString();
    };
    if (aArguments.isEmpty() || aArguments.first().isEmpty())
        return refuse(QStringLiteral("kein Programm"));
    // A desktop takes the program name up to the first "=" for something else.
    if (aArguments.first().contains(QLatin1Char('=')))
        return refuse(QStringLiteral("\"=\" im Programmnamen kann ein Desktop-Eintrag nicht starten"));
    QStringList quoted;
    for (const QString& argument : aArguments) {
        for (const QChar c : argument) {
            // Tab and CR pass, because EscapeValue writes them as \t and \r. A newline or any
            // other control character is refused.
            if (IsControl(c) && c != QLatin1Char('\t') && c != QLatin1Char('\r'))
                return refuse(QStringLiteral("Steuerzeichen (Zeilenumbruch) im Pfad kann ein Desktop-Eintrag "
                                             "nicht starten"));
        }
        quoted << QuoteArgument(argument);
    }
    // Exec quoting comes first and string escaping second, so readers undo them in reverse order.
    return EscapeValue(quoted.join(QLatin1Char(' ')));
}

QByteArray TLink::DesktopEntryText(const QString& aHostTarget, const QString& aTitel, QString* aFehler) {
    const QString exec = ExecValue(StartArguments(aHostTarget), aFehler);
    // The empty result carries the reason in aFehler, set by ExecValue.
    if (exec.isEmpty())
        return {};
    // The title is string-escaped like Exec. Only Type, Name and Exec are written.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + EscapeValue(aTitel) +
                         QStringLiteral("\nExec=") + exec + QLatin1Char('\n');
    return text.toUtf8();
}

bool TLink::WriteLink(const QString& aExePathFileName, const QString& aFolder, const QString& aLinkName,
                      const QString& aLinkTitel, bool aAufDemDesktop) {
    // Used only to word the log messages.
    const QString art =
        aAufDemDesktop ? QStringLiteral("Desktop-Verknüpfung") : QStringLiteral("Programm-Verknüpfung");
    if (aFolder.isEmpty()) {
        LogFehler(art + QStringLiteral(" nicht erstellt: Ordner unbekannt: ") + aLinkName);
        return false;
    }
    // Built before the folder test so that later messages can name the entry file.
    const QString entry = aFolder + DesktopEntryFileName(aLinkName);
    if (!QFileInfo(aFolder).isDir()) {
        LogFehler(art + QStringLiteral(" nicht erstellt: Ordner fehlt: ") + aFolder);
        return false;
    }
    const QString host = platform::ToHostPath(aExePathFileName);
    // An empty host path is reported as the drive being missing.
    if (host.isEmpty()) {
        LogFehler(art + QStringLiteral(" nicht erstellt: ") + entry + QStringLiteral(": Laufwerk fehlt: ") +
                  aExePathFileName);
        return false;
    }
    QString fehler;
    const QByteArray text = DesktopEntryText(host, aLinkTitel, &fehler);
    // When the text is empty, fehler already holds ExecValue's reason. Desktop entries get the
    // executable bit, while menu entries stay 0644.
    if (text.isEmpty() || !ReplaceFile(entry, text, aAufDemDesktop ? mode_t(0755) : mode_t(0644), fehler)) {
        LogFehler(art + QStringLiteral(" nicht erstellt: ") + entry + QStringLiteral(": ") + fehler +
                  QStringLiteral(" (Ziel: ") + host + QLatin1Char(')'));
        return false;
    }
    // Marking happens only after a successful write and only for desktop entries; its outcome does
    // not affect the result.
    if (aAufDemDesktop)
        MarkTrusted(entry);
    return true;
}
