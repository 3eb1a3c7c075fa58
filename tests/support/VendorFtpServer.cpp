/*
 * Runs the Python FTP test server as a child process, passing the served folder, user, log file,
 * timeout and options on its command line and the password in its environment. Start blocks until
 * the script prints "PORT <n>", which sets Port() and Started(); the destructor closes the
 * server's standard input and kills it if it has not ended within three seconds. The file helpers
 * work on Root directly, and the log helpers read the command log that goes to a second temporary
 * folder.
 */
#include "support/VendorFtpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

VendorFtpServer::VendorFtpServer() {
    Start(Options());
}

VendorFtpServer::VendorFtpServer(const Options& options) {
    Start(options);
}

VendorFtpServer::~VendorFtpServer() {
    if (fProcess.state() == QProcess::NotRunning)
        return;
    fProcess.closeWriteChannel();
    if (!fProcess.waitForFinished(3000)) {
        fProcess.kill();
        fProcess.waitForFinished(3000);
    }
}

void VendorFtpServer::Start(const Options& options) {
    QStringList args{QStringLiteral(DOZIZID_SOURCE_DIR "/tools/vendor_ftp_server.py"),
                     QStringLiteral("--root"),
                     fRoot.path(),
                     QStringLiteral("--user"),
                     User(),
                     QStringLiteral("--log"),
                     fWork.filePath(QStringLiteral("commands.log")),
                     QStringLiteral("--timeout"),
                     QString::number(options.TimeoutSeconds),
                     QStringLiteral("--list-style"),
                     options.ListStyle,
                     QStringLiteral("--host"),
                     options.Address};
    // Each fault becomes its own pair: {"no-size", "refuse-retr"} gives --fault no-size --fault
    // refuse-retr.
    for (const QString& fault : options.Faults)
        args << QStringLiteral("--fault") << fault;
    if (!options.TlsCertificate.isEmpty())
        args << QStringLiteral("--tls-cert") << options.TlsCertificate << QStringLiteral("--tls-key")
             << options.TlsKey;
    if (options.TlsRequired)
        args << QStringLiteral("--tls-required");
    args << options.Switches;
    fAddress = options.Address;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passed in the environment, off the command line that other processes can read.
    env.insert(QStringLiteral("VENDOR_FTP_PASSWORD"), Password());
    fProcess.setProcessEnvironment(env);
    // Standard error passes through to the test's; standard output is kept for the PORT line.
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fProcess.start(QStringLiteral("/usr/bin/python3"), args);
    // If python3 does not start, fPort stays 0 and Started() is false.
    if (!fProcess.waitForStarted(10000))
        return;
    QDeadlineTimer deadline(15000);
    while (!fProcess.canReadLine() && !deadline.hasExpired() && fProcess.state() == QProcess::Running)
        fProcess.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    const QByteArray line = fProcess.readLine().trimmed();
    // "PORT 2121" gives 2121; any other first line, or none, leaves fPort at 0.
    if (line.startsWith("PORT "))
        fPort = line.mid(5).toInt();
}

QString VendorFtpServer::WriteFile(const QString& relativePath, const QByteArray& content) const {
    const QString path = fRoot.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

void VendorFtpServer::MakeDir(const QString& relativePath) const {
    QDir().mkpath(fRoot.filePath(relativePath));
}

bool VendorFtpServer::Exists(const QString& relativePath) const {
    return QFileInfo::exists(fRoot.filePath(relativePath));
}

QByteArray VendorFtpServer::ReadFile(const QString& relativePath) const {
    QFile file(fRoot.filePath(relativePath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList VendorFtpServer::LogLines() const {
    QFile file(fWork.filePath(QStringLiteral("commands.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Drops empty strings, such as the one after the final newline.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

QStringList VendorFtpServer::Commands() const {
    QStringList commands;
    for (const QString& line : LogLines()) {
        // "3 RETR a.zip" becomes "RETR a.zip".
        const QString command = line.section(QLatin1Char(' '), 1);
        if (command != QLatin1String("CONNECT"))
            commands << command;
    }
    return commands;
}

void VendorFtpServer::ClearLog() const {
    QFile file(fWork.filePath(QStringLiteral("commands.log")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.close();
}
