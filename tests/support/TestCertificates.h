#pragma once
// Certificates for FTPS tests, made with the openssl tool in a temporary folder: a test CA and
// server certificates (with their keys) that it signs, or that sign themselves. Everything is
// made once per object; the files go with it.
#include <QString>
#include <QTemporaryDir>

class TestCertificates {
public:
    // A server certificate and its key, both PEM.
    struct Server {
        QString Certificate;
        QString Key;
    };

    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // False (with the reason in Error) when the openssl tool failed.
    bool Made() const { return fError.isEmpty(); }
    QString Error() const { return fError; }

    QString CaFile() const { return fCa; } // the test CA's certificate: trust it to trust Valid

    Server Valid() const { return fValid; }           // for 127.0.0.1, ::1 and localhost, signed by the CA
    Server Expired() const { return fExpired; }       // the same names, expired yesterday
    Server OtherHost() const { return fOtherHost; }   // for ftp.elsewhere.example only, signed by the CA
    Server SelfSigned() const { return fSelfSigned; } // for 127.0.0.1, signed by itself

    // libcurl's pin of a certificate's public key: "sha256//<base64>".
    QString Pin(const Server& server) const;
    // The public key of a certificate as a PEM file; returns its path.
    QString PublicKeyFile(const Server& server) const;

private:
    bool Run(const QStringList& arguments);
    Server MakeServer(const QString& name, const QString& altNames, int days, bool selfSigned);

    QTemporaryDir fDir;
    QString fError;
    QString fCa;
    QString fCaKey;
    Server fValid;
    Server fExpired;
    Server fOtherHost;
    Server fSelfSigned;
};
