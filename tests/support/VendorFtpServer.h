#pragma once
// Runs tools/vendor_ftp_server.py on a free loopback port for one test. The server serves a
// temporary folder (Root), records every command it receives, and stops when this object goes
// (its standard input closes) or after TimeoutSeconds, whichever comes first.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

class VendorFtpServer {
public:
    struct Options {
        Options(QStringList faults = {}, QString listStyle = QStringLiteral("dos"), QStringList switches = {})
            : Faults(std::move(faults)), ListStyle(std::move(listStyle)), Switches(std::move(switches)) {}
        QStringList Faults; // e.g. "no-size", "stall-after-bytes=1000"
        QString ListStyle = QStringLiteral("dos");
        int TimeoutSeconds = 120;
        // Further switches of the script, e.g. {"--refuse-pasv"} or {"--die-after-retr", "2"}.
        QStringList Switches;
        QString Address = QStringLiteral("127.0.0.1"); // or "::1"
    };

    VendorFtpServer();
    explicit VendorFtpServer(const Options& options);
    ~VendorFtpServer();
    VendorFtpServer(const VendorFtpServer&) = delete;
    VendorFtpServer& operator=(const VendorFtpServer&) = delete;

    bool Started() const { return fPort > 0; }
    QString Host() const { return fAddress; }
    // True while the server process runs (a server told to die after some RETRs ends by itself).
    bool Running() const { return fProcess.state() != QProcess::NotRunning; }
    int Port() const { return fPort; }
    QString User() const { return QStringLiteral("vendoradmin"); }
    QString Password() const { return QStringLiteral("pw-for-tests-only"); }

    // Host folder served as "/".
    QString Root() const { return fRoot.path(); }
    // Writes a file below Root ("/"-separated relative path, parents created); returns its host path.
    QString WriteFile(const QString& relativePath, const QByteArray& content) const;
    void MakeDir(const QString& relativePath) const;
    bool Exists(const QString& relativePath) const;
    QByteArray ReadFile(const QString& relativePath) const;

    // Commands received, oldest first, as "<session> <command line>" (passwords masked).
    QStringList LogLines() const;
    // The commands alone, without session numbers and without the CONNECT marks.
    QStringList Commands() const;
    void ClearLog() const;

private:
    void Start(const Options& options);

    QTemporaryDir fRoot;
    QTemporaryDir fWork;
    QProcess fProcess;
    QString fAddress;
    int fPort = 0;
};
