/*
 * Builds throwaway certificates with the openssl command-line tool in a temporary folder: a
 * self-signed CA first, then four server certificates with keys, signed by that CA or by
 * themselves. Every creating call goes through Run, which stops at the first failure and keeps
 * openssl's output in fError, so later calls do nothing and Made() turns false. Pin and
 * PublicKeyFile call openssl again afterwards to derive a libcurl public-key pin from a finished
 * certificate.
 */
#include "support/TestCertificates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

namespace {

// Called by absolute path, not looked up in PATH.
const QString kOpenssl = QStringLiteral("/usr/bin/openssl");
// Both loopback addresses and the name; the first entry also gives the subject's CN.
const QString kLoopbackNames = QStringLiteral("IP:127.0.0.1,IP:::1,DNS:localhost");

} // namespace

TestCertificates::TestCertificates() {
    fCa = fDir.filePath(QStringLiteral("ca.pem"));
    fCaKey = fDir.filePath(QStringLiteral("ca.key"));
    // -nodes leaves the key unencrypted so openssl asks for no passphrase; two days cover a test
    // run.
    const auto makeCa = [this](const QString& certificate, const QString& key, const QString& name) {
        return Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                    QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
    };
    // Without a CA nothing can be signed: the four servers keep empty paths and fError holds the
    // cause.
    if (!makeCa(fCa, fCaKey, QStringLiteral("Dozizid Test CA")))
        return;
    fValid = MakeServer(QStringLiteral("valid"), kLoopbackNames, 2, false);
    // "-days -1" puts the end of validity a day before its start: expired from the first second.
    fExpired = MakeServer(QStringLiteral("expired"), kLoopbackNames, -1, false);
    fOtherHost =
        MakeServer(QStringLiteral("otherhost"), QStringLiteral("DNS:ftp.elsewhere.example"), 2, false);
    fSelfSigned = MakeServer(QStringLiteral("selfsigned"), kLoopbackNames, 2, true);
}

bool TestCertificates::Run(const QStringList& arguments) {
    // After one failure every later call is skipped, so fError keeps the first cause.
    if (!fError.isEmpty())
        return false;
    QProcess tool;
    // Merged so that openssl's error text on standard error reaches fError.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(kOpenssl, arguments);
    // No end within 60 s, a crash or a non-zero exit all count as failure; a tool that cannot
    // start never finishes either.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        fError = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(tool.readAll()));
        return false;
    }
    return true;
}

TestCertificates::Server TestCertificates::MakeServer(const QString& name, const QString& altNames, int days,
                                                      bool selfSigned) {
    Server server{fDir.filePath(name + QStringLiteral(".pem")), fDir.filePath(name + QStringLiteral(".key"))};
    const QString subject =
        QStringLiteral("/CN=") + altNames.section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 1);
    // x509 -req below reads the subjectAltName from this file through -extfile.
    const QString extensions = fDir.filePath(name + QStringLiteral(".ext"));
    QFile file(extensions);
    if (file.open(QIODevice::WriteOnly))
        file.write((QStringLiteral("subjectAltName=") + altNames + QLatin1Char('\n')).toUtf8());
    file.close();
    // One req call makes key and certificate and adds the names with -addext; the .ext file is not
    // used here.
    if (selfSigned) {
        Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), server.Key,
             QStringLiteral("-out"), server.Certificate, QStringLiteral("-days"), QString::number(days),
             QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=") + altNames});
        return server;
    }
    const QString request = fDir.filePath(name + QStringLiteral(".csr"));
    // Return values are not checked: a failure stays in fError, where Made() sees it.
    Run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
         QStringLiteral("-nodes"), QStringLiteral("-keyout"), server.Key, QStringLiteral("-out"), request,
         QStringLiteral("-subj"), subject});
    Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
         QStringLiteral("-CA"), fCa, QStringLiteral("-CAkey"), fCaKey, QStringLiteral("-CAcreateserial"),
         QStringLiteral("-out"), server.Certificate, QStringLiteral("-days"), QString::number(days),
         QStringLiteral("-extfile"), extensions});
    return server;
}

QString TestCertificates::PublicKeyFile(const Server& server) const {
    const QString path = server.Certificate + QStringLiteral(".pub");
    QProcess tool;
    tool.start(kOpenssl, {QStringLiteral("x509"), QStringLiteral("-in"), server.Certificate,
                          QStringLiteral("-noout"), QStringLiteral("-pubkey"), QStringLiteral("-out"), path});
    tool.waitForFinished(30000);
    return path;
}

// The PEM public key is turned into DER on standard output and hashed with SHA-256, the form
// libcurl's pinned public key option takes after "sha256//".
QString TestCertificates::Pin(const Server& server) const {
    QProcess tool;
    tool.start(kOpenssl, {QStringLiteral("pkey"), QStringLiteral("-pubin"), QStringLiteral("-in"),
                          PublicKeyFile(server), QStringLiteral("-outform"), QStringLiteral("DER")});
    tool.waitForFinished(30000);
    const QByteArray der = tool.readAllStandardOutput();
    return QStringLiteral("sha256//") +
           QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64());
}
