#pragma once
// Runs Debian's proftpd for one test: on a free loopback port, with a configuration of its own in a
// temporary folder (no system user, no PAM, no IPv6 unless asked). One virtual user, from an
// AuthUserFile with a crypt()ed password, is locked into Root, which the server shows as "/".
//
// proftpd runs in the foreground (-n) under a small bash watcher that is the direct child of the
// test. The server stops
//   - when this object goes (Stop(): the watcher's standard input closes, it sends SIGTERM, and
//     whatever is left of the process group gets SIGKILL a few seconds later);
//   - when the test process dies without cleaning up: its end of the pipe closes all the same;
//   - after Options::TimeoutSeconds in any case.
// Sessions that lose their client end after proftpd's own idle and stall time-outs (two minutes).
//
// proftpd needs root for its chroot into Root; it serves as nobody:nogroup, so files written
// into Root from outside must be handed over (HandOver) before the server may overwrite them or
// write next to them. WriteFile and MakeDir do that themselves.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class RealFtpServer {
public:
    struct Options {
        bool IPv6 = false; // listen on ::1 instead of 127.0.0.1
        int TimeoutSeconds = 300;
        // Explicit FTP over TLS through mod_tls with this certificate and key (PEM, RSA); empty =
        // plain FTP only. Data connections must then reuse the control connection's TLS session,
        // as mod_tls asks by default.
        QString TlsCertificate;
        QString TlsKey;
        bool TlsRequired = false; // TLSRequired on: no login and no data connection without TLS
    };

    // proftpd can serve a chroot()ed virtual user only when started as root.
    static bool CanRun();
    // mod_tls comes in its own Debian package (proftpd-mod-crypto).
    static bool CanRunTls();

    RealFtpServer();
    explicit RealFtpServer(const Options& options);
    ~RealFtpServer();
    RealFtpServer(const RealFtpServer&) = delete;
    RealFtpServer& operator=(const RealFtpServer&) = delete;

    bool Started() const { return fPort > 0; }
    // Why the server did not start, with the end of proftpd's own log.
    QString StartError() const { return fStartError; }
    void Stop();

    QString Host() const { return fIPv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"); }
    int Port() const { return fPort; }
    QString User() const { return QStringLiteral("vendoradmin"); }
    QString Password() const { return QStringLiteral("pw-for-real-server-tests"); }

    // Host folder served as "/".
    QString Root() const { return fRoot.path(); }
    // Gives everything below Root to the server's user, so that it can read, overwrite and add files.
    void HandOver() const;
    // Writes a file below Root ("/"-separated relative path, parents created); returns its host path.
    QString WriteFile(const QString& relativePath, const QByteArray& content) const;
    void MakeDir(const QString& relativePath) const;
    bool Exists(const QString& relativePath) const;
    QByteArray ReadFile(const QString& relativePath) const;

    // The commands received and the replies sent, oldest first, one line each:
    // "RETR updatea.zip -> 226 Transfer complete" (proftpd writes "PASS (hidden)").
    QStringList Exchange() const;
    // proftpd's own log, which it writes to standard error in the foreground (sessions opened and
    // closed, logins refused, start-up faults), followed by mod_tls's log when TLS is on.
    QString SystemLog() const;

private:
    bool StartOnce(int port);
    bool WaitUntilListening(int port);
    void WriteConfiguration(int port) const;

    QTemporaryDir fRoot;
    QTemporaryDir fWork;
    QProcess fProcess;
    QString fStartError;
    int fTimeoutSeconds = 300;
    int fPort = 0;
    bool fIPv6 = false;
    QString fTlsCertificate;
    QString fTlsKey;
    bool fTlsRequired = false;
};
