/*
 * Starts programs through the desktop shell and finds running ones by scanning this user's process
 * list. Start wraps ProgrammCallShell with a wait cursor and the fProgramStarting flag, and
 * ProcessRunning serves both IsProgrammAktiv and WaitForProgramEnd. WaitForProgramEnd pumps window
 * events in a loop while a one-second timer checks the process list again. The timer sets
 * fProgrammEndeOK once the program is gone, and that ends the loop.
 */
#include "services/uAufruf.h"

#include "app/PlainMessage.h"
#include "platform/Launch.h"
#include "platform/Processes.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>

namespace {

// Only the ASCII letters are upper-cased, so that names compare as the suite's programs do.
QString UpperAscii(const QString& text) {
    // Letters outside a-z, such as "ä", keep their case, unlike with QString::toUpper.
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

// A program started for another prefix (its DOZIZID_PREFIX names a different one) works on
// another installation's drives and does not hold this one. Where that cannot be told, the
// program counts.
bool OfThisInstallation(qint64 pid) {
    // An empty or relative value means the prefix cannot be told, so the process counts as this
    // installation's. An absolute value is compared after QDir::cleanPath.
    const QString prefix = platform::ProcessEnvironmentValue(pid, "DOZIZID_PREFIX");
    if (prefix.isEmpty() || !QDir::isAbsolutePath(prefix))
        return true;
    return QDir::cleanPath(prefix) == platform::PrefixDir();
}

bool HasGuiApplication() {
    // False when no application object exists or it is only a QCoreApplication; Start then skips
    // the wait cursor.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

TAufruf::TAufruf() = default;

TAufruf::~TAufruf() = default;

bool TAufruf::Start(const QString& Programmname, const QString& Parameter) {
    // The flag is true only for the duration of the launch call below.
    fProgramStarting = true;
    const bool cursor = HasGuiApplication();
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // No start folder is passed, so the current folder is left as it is.
    const bool started = ProgrammCallShell(QString(), Programmname, Parameter);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    fProgramStarting = false;
    return started;
}

bool TAufruf::ProgrammCallShell(const QString& sStartDataPath, const QString& sProgrammPathName,
                                const QString& sParameter) {
    // The changed current folder holds for the whole process and is not restored afterwards.
    if (!sStartDataPath.isEmpty() && !QDir::setCurrent(platform::ToHostPath(sStartDataPath)))
        return false;
    if (!platform::FileExists(sProgrammPathName))
        return false;
    return platform::ShellOpen(sProgrammPathName, sParameter);
}

bool TAufruf::ProcessRunning(const QString& ProgrammExeName) const {
    // Both sides go through UpperAscii, so "dave080v.exe" matches a process named "DAVE080V.EXE".
    const QString wanted = UpperAscii(platform::ProcessFileName(ProgrammExeName));
    if (wanted.isEmpty())
        return false;
    // Only this user's programs count: another user's session has a main menu of its own. The
    // name must be the whole name, so that "XDAVE080V.EXE.OLD" is not "DAVE080V.EXE".
    const qint64 user = platform::CurrentUserId();
    const QList<platform::ProcessEntry> processes = platform::ProcessList();
    for (const platform::ProcessEntry& process : processes) {
        if (process.uid != user)
            continue;
        for (const QString& name : process.names) {
            // OfThisInstallation is asked only for a process whose name already matches.
            if (UpperAscii(name) == wanted && OfThisInstallation(process.pid))
                return true;
        }
    }
    return false;
}

bool TAufruf::IsProgrammAktiv(const QString& ProgrammExeName) {
    return ProcessRunning(ProgrammExeName);
}

bool TAufruf::WaitForProgramEnd(const QString& ProgrammExeName) {
    // Reset first, so that a true left from an earlier wait cannot end this loop at once.
    fProgrammEndeOK = false;
    if (!ProcessRunning(ProgrammExeName))
        return false;
    fProgrammExeNameForTimer = ProgrammExeName;
    Timer1 = std::make_unique<QTimer>();
    Timer1->setInterval(1000);
    // Timer1 is the context object of the connection, so the callback goes away with the timer,
    // and the timer is reset before this method returns.
    QObject::connect(Timer1.get(), &QTimer::timeout, Timer1.get(), [this] { Timer1Timer(); });
    Timer1->start();
    // Only Timer1Timer sets fProgrammEndeOK, and it runs from the event processing inside this
    // loop. If the program never ends, the loop never ends.
    while (!fProgrammEndeOK) {
        platform::ProcessMessages();
        platform::ProcessMessagesFor(10);
    }
    Timer1.reset();
    return true;
}

void TAufruf::Timer1Timer() {
    // Stopped during the check, so that the process scan and the nested event processing cannot
    // trigger another timeout. It is restarted only while the program still runs.
    Timer1->stop();
    platform::ProcessMessagesFor(10);
    if (ProcessRunning(fProgrammExeNameForTimer))
        Timer1->start();
    else
        fProgrammEndeOK = true;
}

bool TAufruf::ProgrammExistsMitShowMessage(const QString& ProgrammExeName) {
    if (platform::FileExists(ProgrammExeName))
        return true;
    // The message names the file and points the user to the quarantine of the antivirus program.
    ShowPlainMessage(QStringLiteral("Das Programm \"") + ProgrammExeName + QStringLiteral("\" fehlt.\r\n") +
                     QStringLiteral("Es wurde ev. vom Antivirus-Programm gelöscht. \r\n") +
                     QStringLiteral("Prüfen Sie den Quarantäne-Bereich."));
    return false;
}

void TAufruf::SeitenAnsicht(const QString& aPathFilename) {
    if (!platform::FileExists(aPathFilename)) {
        ShowPlainMessage(QStringLiteral("Sorry, die gewünschte Datei fehlt.\r\nDatei: ") + aPathFilename);
        return;
    }
    // A missing file and a failed open give different messages; the second also names the file's
    // extension.
    if (!platform::ShellOpen(aPathFilename, QString()))
        ShowPlainMessage(QStringLiteral("Die ") + platform::ExtractFileExt(aPathFilename) +
                         QStringLiteral("Datei kann nicht angezeigt werden.\r\nDatei: ") + aPathFilename);
}
