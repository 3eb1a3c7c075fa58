/*
 * Runs a real proftpd as root for a test, serving one virtual user whose home is a temporary root
 * folder, optionally over TLS. The constructor hands that root to the unprivileged server account,
 * then up to three times picks a free port and calls StartOnce. StartOnce writes the user file and
 * proftpd.conf, starts proftpd under a bash watcher and waits for the 220 greeting. The watcher
 * ends proftpd when the test closes its standard input or when the time-out passes; Stop() also
 * kills the whole process group. The file helpers work inside the root and hand new entries over
 * again.
 */
#include "support/RealFtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kProftpd = "/usr/sbin/proftpd";
const char* const kModulePath = "/usr/lib/proftpd";
// The unprivileged account that proftpd serves as once it has bound its port and chroot()ed.
const uid_t kServerUid = 65534; // nobody
const gid_t kServerGid = 65534; // nogroup
const int kPassivePorts = 8;

// Runs proftpd in the foreground and stops it when standard input closes or after $4 seconds.
// Background jobs of a non-interactive shell read /dev/null, so the watcher gets the pipe as fd 3.
const char* const kWatcher = "exec 3<&0\n"
                             "\"$1\" -n -c \"$2\" </dev/null >>\"$3\" 2>&1 &\n"
                             "server=$!\n"
                             "{ read -r -t \"$4\" _ <&3; kill -TERM \"$server\" 2>/dev/null; } &\n"
                             "watcher=$!\n"
                             "wait \"$server\"\n"
                             "status=$?\n"
                             "kill \"$watcher\" 2>/dev/null\n"
                             "exit \"$status\"\n";

// The salt is "$6$" plus 16 random characters from the crypt alphabet. A result that does not
// start with '$' gives an empty string.
QString Hashed(const QString& password) {
    static const char kSaltChars[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QByteArray salt("$6$");
    for (int i = 0; i < 16; ++i)
        salt += kSaltChars[QRandomGenerator::system()->bounded(64)];
    // crypt() of <unistd.h>: minizip's include folder hides libcrypt's <crypt.h> in this build.
    const char* hash = crypt(password.toUtf8().constData(), salt.constData());
    return hash != nullptr && hash[0] == '$' ? QString::fromLatin1(hash) : QString();
}

bool PortIsFree(const QHostAddress& address, int port) {
    QTcpServer probe;
    // The probe closes when it goes out of scope, so a successful check leaves the port free
    // again.
    return probe.listen(address, static_cast<quint16>(port));
}

int FreePort(const QHostAddress& address) {
    QTcpServer probe;
    // Port 0 lets the kernel choose. The port is released when the probe goes, so it may be taken
    // again before proftpd binds; the constructor retries for that reason.
    return probe.listen(address, 0) ? probe.serverPort() : 0;
}

// A run of free ports below the kernel's ephemeral range, for passive data connections. proftpd
// takes any free port when the whole run is taken meanwhile, so a clash costs nothing.
int FreePassiveBase(const QHostAddress& address) {
    // Up to 20 tries of a random base from 20000 to 31999, checking its 8 ports; 30000 is used
    // when no try finds a whole free run.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int base = 20000 + QRandomGenerator::global()->bounded(12000);
        bool free = true;
        for (int port = base; port < base + kPassivePorts && free; ++port)
            free = PortIsFree(address, port);
        if (free)
            return base;
    }
    return 30000;
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

bool RealFtpServer::CanRun() {
    // The chroot of DefaultRoot and the hand-over with lchown both need an effective user of root.
    return geteuid() == 0;
}

bool RealFtpServer::CanRunTls() {
    return CanRun() && QFileInfo::exists(QString::fromLatin1(kModulePath) + QStringLiteral("/mod_tls.so"));
}

RealFtpServer::RealFtpServer() : RealFtpServer(Options()) {}

// Every failure leaves fPort at 0 and a reason in fStartError.
RealFtpServer::RealFtpServer(const Options& options)
    : fTimeoutSeconds(options.TimeoutSeconds), fIPv6(options.IPv6), fTlsCertificate(options.TlsCertificate),
      fTlsKey(options.TlsKey), fTlsRequired(options.TlsRequired) {
    if (!CanRun()) {
        fStartError = QStringLiteral("proftpd serves its virtual user in a chroot, which needs root");
        return;
    }
    if (!QFileInfo(QString::fromLatin1(kProftpd)).isExecutable()) {
        fStartError = QStringLiteral("%1 is not installed (Debian package proftpd-core)").arg(kProftpd);
        return;
    }
    // QTemporaryDir creates its folder for its owner only; 0755 lets other users read and enter
    // it.
    chmod(QFile::encodeName(fRoot.path()).constData(), 0755);
    HandOver();
    const QHostAddress address(Host());
    for (int attempt = 0; attempt < 3 && fPort == 0; ++attempt) {
        // Another process may take the port between the probe and proftpd's bind: try anew.
        const int port = FreePort(address);
        if (port > 0 && StartOnce(port))
            fPort = port;
    }
}

RealFtpServer::~RealFtpServer() {
    Stop();
}

void RealFtpServer::WriteConfiguration(int port) const {
    // A fresh salt on each call, so every attempt writes a new hash.
    const QString password = Hashed(Password());
    QFile users(fWork.filePath(QStringLiteral("ftpd.passwd")));
    if (users.open(QIODevice::WriteOnly | QIODevice::Truncate))
        users.write(QStringLiteral("%1:%2:%3:%4::%5:/bin/false\n")
                        .arg(User(), password)
                        .arg(kServerUid)
                        .arg(kServerGid)
                        .arg(Root())
                        .toUtf8());
    users.close();
    // proftpd refuses a user file that others can read.
    users.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Each attempt picks its passive range anew.
    const int passive = FreePassiveBase(QHostAddress(Host()));
    const auto work = [this](const char* name) { return fWork.filePath(QString::fromLatin1(name)); };
    QStringList lines{
        QStringLiteral("ServerType standalone"),
        QStringLiteral("ServerName \"Dozizid test server\""),
        QStringLiteral("Port %1").arg(port),
        QStringLiteral("UseIPv6 %1").arg(fIPv6 ? QStringLiteral("on") : QStringLiteral("off")),
        QStringLiteral("DefaultAddress %1").arg(Host()),
        QStringLiteral("SocketBindTight on"),
        QStringLiteral("PassivePorts %1 %2").arg(passive).arg(passive + kPassivePorts - 1),
        QStringLiteral("User nobody"),
        QStringLiteral("Group nogroup"),
        QStringLiteral("Umask 022"),
        QStringLiteral("PidFile \"%1\"").arg(work("proftpd.pid")),
        QStringLiteral("ScoreboardFile \"%1\"").arg(work("proftpd.scoreboard")),
        QStringLiteral("TransferLog \"%1\"").arg(work("transfer.log")),
        QStringLiteral("LogFormat exchange \"%m %J -> %s %S\""),
        QStringLiteral("ExtendedLog \"%1\" ALL exchange").arg(work("exchange.log")),
        QStringLiteral("WtmpLog off"),
        QStringLiteral("UseReverseDNS off"),
        // No login delay: a refused password answers at once, as the tests expect of any server.
        QStringLiteral("DelayEngine off"),
        QStringLiteral("AuthPAM off"),
        QStringLiteral("AuthOrder mod_auth_file.c"),
        QStringLiteral("AuthUserFile \"%1\"").arg(users.fileName()),
        QStringLiteral("RequireValidShell off"),
        QStringLiteral("DefaultRoot ~"),
        QStringLiteral("TimeoutLogin 60"),
        QStringLiteral("TimeoutIdle 120"),
        QStringLiteral("TimeoutNoTransfer 120"),
        QStringLiteral("TimeoutStalled 120"),
        QStringLiteral("<Directory />"),
        QStringLiteral("  AllowOverwrite on"),
        QStringLiteral("</Directory>"),
    };
    // The TLS lines are added only when a certificate is given. TLSRequired on makes plain logins
    // fail.
    if (!fTlsCertificate.isEmpty())
        lines << QStringLiteral("ModulePath %1").arg(QString::fromLatin1(kModulePath))
              << QStringLiteral("LoadModule mod_tls.c") << QStringLiteral("TLSEngine on")
              << QStringLiteral("TLSLog \"%1\"").arg(work("tls.log"))
              << QStringLiteral("TLSProtocol TLSv1.2 TLSv1.3")
              << QStringLiteral("TLSRSACertificateFile \"%1\"").arg(fTlsCertificate)
              << QStringLiteral("TLSRSACertificateKeyFile \"%1\"").arg(fTlsKey)
              << QStringLiteral("TLSVerifyClient off")
              << QStringLiteral("TLSRequired %1")
                     .arg(fTlsRequired ? QStringLiteral("on") : QStringLiteral("off"));
    QFile config(work("proftpd.conf"));
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        config.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

bool RealFtpServer::StartOnce(int port) {
    // Old logs are removed, so a retry's logs and Exchange() show only the current attempt.
    for (const char* name : {"proftpd.out", "exchange.log", "transfer.log", "tls.log"})
        QFile::remove(fWork.filePath(QString::fromLatin1(name)));
    WriteConfiguration(port);
    // A process group of its own: Stop() can then end proftpd's session processes as well.
    fProcess.setChildProcessModifier([] { setpgid(0, 0); });
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcess.start(QStringLiteral("/bin/bash"),
                   {QStringLiteral("-c"), QString::fromLatin1(kWatcher), QStringLiteral("proftpd-watcher"),
                    QString::fromLatin1(kProftpd), fWork.filePath(QStringLiteral("proftpd.conf")),
                    fWork.filePath(QStringLiteral("proftpd.out")), QString::number(fTimeoutSeconds)});
    // Both must hold. Otherwise the log is captured into fStartError before Stop() ends the
    // attempt.
    if (fProcess.waitForStarted(10000) && WaitUntilListening(port))
        return true;
    fStartError = QStringLiteral("proftpd did not start on %1 port %2. Its log:\n%3")
                      .arg(Host())
                      .arg(port)
                      .arg(SystemLog());
    Stop();
    return false;
}

// Ready when the port greets with 220; over when proftpd has ended (a fault in its configuration
// or a port taken meanwhile).
bool RealFtpServer::WaitUntilListening(int port) {
    const QDeadlineTimer deadline(20000);
    // Ends early when proftpd has exited, for example on a fault in its configuration.
    while (!deadline.hasExpired() && fProcess.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(Host()), static_cast<quint16>(port));
        if (probe.waitForConnected(1000)) {
            // Waits until a whole line has arrived or 2 s pass without data.
            while (!probe.canReadLine() && probe.waitForReadyRead(2000)) {
            }
            const bool greeted = probe.readLine().startsWith("220");
            // abort drops the connection without QUIT; only the greeting matters here.
            probe.abort();
            if (greeted)
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void RealFtpServer::Stop() {
    if (fProcess.state() == QProcess::NotRunning)
        return;
    // setpgid(0, 0) made the watcher's pid its group id as well. It is read before the channel
    // closes, while the process still has an id.
    const pid_t group = static_cast<pid_t>(fProcess.processId());
    // Closing standard input lets the watcher's read return, and the watcher then sends proftpd
    // SIGTERM.
    fProcess.closeWriteChannel();
    fProcess.waitForFinished(5000);
    // Session processes that outlive the master, and anything the watcher could not stop.
    if (group > 0)
        kill(-group, SIGKILL);
    if (fProcess.state() != QProcess::NotRunning)
        fProcess.waitForFinished(5000);
}

void RealFtpServer::HandOver() const {
    if (!CanRun())
        return;
    // lchown changes symbolic links themselves, not their targets. The walk covers hidden entries
    // and starts from the root again on each call.
    const auto give = [](const QString& path) {
        if (lchown(QFile::encodeName(path).constData(), kServerUid, kServerGid) != 0)
            qWarning("cannot hand %s over to the FTP server's user", qPrintable(path));
    };
    give(Root());
    QDirIterator it(Root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        give(it.next());
}

// Returns the host path even when the write failed, so callers must check the content themselves.
QString RealFtpServer::WriteFile(const QString& relativePath, const QByteArray& content) const {
    const QString path = fRoot.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    file.close();
    HandOver();
    return path;
}

void RealFtpServer::MakeDir(const QString& relativePath) const {
    QDir().mkpath(fRoot.filePath(relativePath));
    HandOver();
}

bool RealFtpServer::Exists(const QString& relativePath) const {
    return QFileInfo::exists(fRoot.filePath(relativePath));
}

QByteArray RealFtpServer::ReadFile(const QString& relativePath) const {
    QFile file(fRoot.filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList RealFtpServer::Exchange() const {
    QStringList lines = ReadText(fWork.filePath(QStringLiteral("exchange.log"))).split(QLatin1Char('\n'));
    // Blank lines, such as the one after the final newline, are dropped.
    lines.removeAll(QString());
    for (QString& line : lines)
        line.replace(QStringLiteral("  -> "), QStringLiteral(" -> ")); // commands without argument
    return lines;
}

QString RealFtpServer::SystemLog() const {
    // proftpd.out holds proftpd's standard output and errors, as the watcher redirects both there;
    // the TLS log follows it.
    return ReadText(fWork.filePath(QStringLiteral("proftpd.out"))) +
           ReadText(fWork.filePath(QStringLiteral("tls.log")));
}
