/*
 * Builds a throwaway CUPS scheduler in a temporary folder and points libcups at it for a test. The
 * constructor writes cupsd.conf, cups-files.conf, printers.conf and any PPDs, then starts cupsd in
 * the foreground on a Unix socket inside that folder. Started() becomes true only after a
 * connection to that socket succeeds; every earlier failure returns with it false. The destructor
 * terminates cupsd and kills it if it lingers. CupsServerScope saves three environment variables,
 * overrides them, restores them on destruction, and clears libcups' remembered server both times.
 */
#include "support/CupsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cups/cups.h>
#include <signal.h>
#include <sys/prctl.h>

namespace {

const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");

// True only when the file opened and every byte of content was written.
bool WriteText(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

bool CupsServer::Available() {
    return QFileInfo(kCupsd).isExecutable();
}

// This is the same path that cupsd.conf names in its Listen line below.
QByteArray CupsServer::Socket() const {
    return QFile::encodeName(fDir.path() + QStringLiteral("/cups.sock"));
}

QByteArray CupsServer::ErrorLog() const {
    QFile file(fDir.path() + QStringLiteral("/log/error_log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Any early return leaves fStarted false: no cupsd, no temporary folder, or a configuration file
// that could not be written.
CupsServer::CupsServer(const QList<Printer>& printers, const QString& defaultPrinter) {
    if (!Available() || !fDir.isValid())
        return;
    const QByteArray root = QFile::encodeName(fDir.path());
    for (const char* sub : {"conf/ppd", "cache", "state", "spool", "tmp", "log"})
        QDir().mkpath(fDir.path() + QLatin1Char('/') + QLatin1String(sub));
    // The scheduler reads its files as the lp user when it runs as root.
    QFile::setPermissions(fDir.path(),
                          QFile::permissions(fDir.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    QByteArray printersConf;
    for (const Printer& printer : printers) {
        // Only the printer named defaultPrinter gets a DefaultPrinter block; if no name matches,
        // the server has no default.
        const QByteArray tag = printer.Name == defaultPrinter ? "DefaultPrinter" : "Printer";
        printersConf += "<" + tag + " " + printer.Name.toUtf8() +
                        ">\nDeviceURI file:///dev/null\nState Idle\nAccepting Yes\n</" + tag + ">\n";
        // A PPD goes into conf/ppd under the ServerRoot written below, named after its printer.
        if (!printer.Ppd.isEmpty() &&
            !WriteText(fDir.path() + QStringLiteral("/conf/ppd/") + printer.Name + QStringLiteral(".ppd"),
                       printer.Ppd))
            return;
    }
    // The && chain stops at the first write that fails.
    const bool written =
        WriteText(fDir.path() + QStringLiteral("/conf/cupsd.conf"),
                  "Listen " + root +
                      "/cups.sock\nBrowsing No\nLogLevel warn\nDefaultAuthType None\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n") &&
        WriteText(fDir.path() + QStringLiteral("/conf/cups-files.conf"),
                  "ServerRoot " + root + "/conf\nCacheDir " + root + "/cache\nStateDir " + root +
                      "/state\nRequestRoot " + root + "/spool\nTempDir " + root + "/tmp\nErrorLog " + root +
                      "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                      "/log/page_log\nFileDevice Yes\n") &&
        WriteText(fDir.path() + QStringLiteral("/conf/printers.conf"), printersConf);
    if (!written)
        return;

    // Runs in the child before exec: the kernel sends cupsd SIGTERM if the test process dies
    // first.
    fProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f keeps cupsd in the foreground, so QProcess tracks the scheduler itself; -c and -s name
    // the two configuration files written above.
    fProcess.start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                            fDir.path() + QStringLiteral("/conf/cupsd.conf"), QStringLiteral("-s"),
                            fDir.path() + QStringLiteral("/conf/cups-files.conf")});
    if (!fProcess.waitForStarted(5000))
        return;
    // Ready once it accepts on its socket.
    const QDeadlineTimer deadline(20000);
    // Retries every 50 ms for up to 20 s, and gives up at once if cupsd exits.
    while (!deadline.hasExpired() && fProcess.state() == QProcess::Running) {
        if (http_t* http = httpConnect2(Socket().constData(), 631, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER,
                                        1, 1000, nullptr)) {
            httpClose(http);
            fStarted = true;
            return;
        }
        QThread::msleep(50);
    }
}

CupsServer::~CupsServer() {
    // Nothing to stop when cupsd never started or has already ended.
    if (fProcess.state() == QProcess::NotRunning)
        return;
    // SIGTERM first, with 10 s to finish, then SIGKILL.
    fProcess.terminate();
    if (!fProcess.waitForFinished(10000)) {
        fProcess.kill();
        fProcess.waitForFinished(5000);
    }
}

CupsServerScope::CupsServerScope(const QByteArray& server) {
    // Records for each variable whether it was set and its value, so the destructor can tell unset
    // from empty.
    for (const char* name : {"CUPS_SERVER", "LPDEST", "PRINTER"})
        fSaved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv("CUPS_SERVER", server);
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    cupsSetServer(nullptr); // libcups reads CUPS_SERVER again on its next request
}

CupsServerScope::~CupsServerScope() {
    for (const Saved& saved : fSaved) {
        if (saved.Had)
            qputenv(saved.Name, saved.Value);
        else
            qunsetenv(saved.Name);
    }
    // libcups must forget the test server again once the user's variables are back.
    cupsSetServer(nullptr);
}
