// Whole update runs of the built program over FTP with TLS: a trusted or pinned server delivers,
// a server that cannot be trusted or offers no TLS when it is required gets no login, the run
// fails with its own message and log line, and the installation stays as it was.
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/DemoInstallation.h"
#include "support/ProgramRun.h"
#include "support/RealFtpServer.h"
#include "support/TempPrefix.h"
#include "support/TestCertificates.h"
#include "support/VendorFtpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

const QString kToviIni = QStringLiteral("C:\\ZIDUDOD\\tovi.ini");
const char* const kUntrusted = "TLS: Zertifikat des Servers nicht vertrauenswürdig: ";

const TestCertificates& Certificates() {
    static const TestCertificates certificates;
    return certificates;
}

// The bytes of every program file (the ini files that every start writes aside).
QMap<QString, QByteArray> Programs(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, {S("*.EXE"), S("*.txt"), S("*.DLL")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

class FtpsUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Certificates().Made()) << Certificates().Error().toStdString();
        ASSERT_TRUE(MakeDemoInstallation(fPrefix.Root()));
        // The vendor's CA ships with the installation.
        QFile ca(Certificates().CaFile());
        ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\VENDORCA.PEM"), ca.readAll());
        fBefore = Programs(ProgramFolder());
    }

    // The stand-in with TLS on this certificate, serving a delivery in which group A is newer.
    void StartStandIn(const TestCertificates::Server& certificate, bool tls = true) {
        VendorFtpServer::Options options;
        if (tls) {
            options.TlsCertificate = certificate.Certificate;
            options.TlsKey = certificate.Key;
        }
        fServer = std::make_unique<VendorFtpServer>(options);
        ASSERT_TRUE(fServer->Started());
        ASSERT_TRUE(Deliver(fServer->Root()));
        PointAtVendorServer(fServer->Host(), fServer->Port(), fServer->User());
    }
    static bool Deliver(const QString& root) { return MakeDemoDelivery(root, S("A")); }
    static void Tls(const char* mode, const char* caFile, const QString& pin = {}) {
        platform::WritePrivateProfileString(S("FTP"), S("TLS"), S(mode), kToviIni);
        platform::WritePrivateProfileString(S("FTP"), S("CAFile"), S(caFile), kToviIni);
        platform::WritePrivateProfileString(S("FTP"), S("PinnedPublicKey"), pin, kToviIni);
    }

    ProgramResult Update(const QString& password) {
        QProcessEnvironment environment;
        environment.insert(S("DOZIZID_FTP_PASSWORD"), password);
        return RunDozizid({S("TOVIUPDATEALL")}, 180000, environment);
    }

    QString ProgramFolder() const { return platform::ToHostPath(S("C:\\ZIDUDOD")); }
    bool GroupAInstalled() const {
        return fPrefix.ReadFile(S("C:\\ZIDUDOD\\AUFTRAG.EXE"))
            .startsWith("Programm AUFTRAG.EXE, Auslieferung");
    }
    // The error log is a Windows-1252 file; its German letters are those of Latin-1.
    QString ErrorLog() const { return QString::fromLatin1(fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI"))); }

    TempPrefix fPrefix;
    std::unique_ptr<VendorFtpServer> fServer;
    QMap<QString, QByteArray> fBefore;
};

} // namespace

TEST_F(FtpsUpdate, TrustedServerDeliversOverTls) {
    ASSERT_NO_FATAL_FAILURE(StartStandIn(Certificates().Valid()));
    Tls("required", "C:\\ZIDUDOD\\VENDORCA.PEM");
    const ProgramResult run = Update(fServer->Password());
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << ErrorLog().toStdString();
    EXPECT_TRUE(GroupAInstalled());
    // Every session logged in over TLS and asked for protected data connections.
    const QStringList commands = fServer->Commands();
    EXPECT_EQ(commands.filter(S("AUTH TLS")).size(), commands.filter(S("USER")).size());
    EXPECT_EQ(commands.filter(S("PROT P")).size(), commands.filter(S("USER")).size());
    EXPECT_TRUE(commands.contains(S("RETR /_PRIVATE/TOVINEU/updatea.zip"), Qt::CaseInsensitive))
        << commands.join(S(", ")).toStdString();
}

// Each failure says what it is, on screen and in the error log, and changes no program file.
TEST_F(FtpsUpdate, ServerThatCannotBeTrustedGetsNoLogin) {
    const TestCertificates& c = Certificates();
    struct Case {
        const char* name;
        TestCertificates::Server server;
        bool tls;
        const char* mode;
        const char* caFile;
        const char* message;
    };
    const Case cases[] = {
        {"expired", c.Expired(), true, "try", "C:\\ZIDUDOD\\VENDORCA.PEM", kUntrusted},
        {"another host's", c.OtherHost(), true, "required", "C:\\ZIDUDOD\\VENDORCA.PEM", kUntrusted},
        {"self-signed, default settings", c.SelfSigned(), true, "", "", kUntrusted},
        {"CA file on no drive", c.Valid(), true, "try", "Q:\\VENDORCA.PEM",
         "TLS: Die Datei \"Q:\\VENDORCA.PEM\" aus tovi.ini [FTP] liegt auf keinem Laufwerk."},
        {"plain server, TLS required", c.Valid(), false, "required", "",
         "TLS: Der Server bietet keine verschlüsselte Verbindung an"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_NO_FATAL_FAILURE(StartStandIn(test.server, test.tls));
        Tls(test.mode, test.caFile);
        QFile::remove(platform::ToHostPath(S("C:\\ZIDUDOD\\ERRORLOG.INI")));
        const ProgramResult run = Update(fServer->Password());
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.contains(S(test.message))) << run.standardError.toStdString();
        EXPECT_TRUE(ErrorLog().contains(S("ExecuteConnectIntern fehlerhaft - ") + S(test.message)))
            << ErrorLog().toStdString();
        EXPECT_TRUE(fServer->Commands().filter(S("USER")).isEmpty())
            << fServer->Commands().join(S(", ")).toStdString();
        EXPECT_TRUE(Programs(ProgramFolder()) == fBefore);
    }
}

// Debian's proftpd with mod_tls and a self-signed certificate whose key the installation pins in
// a key file: the update runs, all of it over TLS.
TEST_F(FtpsUpdate, RealServerWithPinnedKey) {
    if (!RealFtpServer::CanRunTls())
        GTEST_SKIP() << "proftpd with mod_tls (proftpd-mod-crypto) serves its virtual user only as root";
    RealFtpServer::Options options;
    options.TlsCertificate = Certificates().SelfSigned().Certificate;
    options.TlsKey = Certificates().SelfSigned().Key;
    options.TlsRequired = true;
    RealFtpServer server(options);
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    ASSERT_TRUE(Deliver(server.Root()));
    server.HandOver();
    PointAtVendorServer(server.Host(), server.Port(), server.User());
    QFile key(Certificates().PublicKeyFile(Certificates().SelfSigned()));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\VENDORKEY.PEM"), key.readAll());
    Tls("required", "", S("C:\\ZIDUDOD\\VENDORKEY.PEM"));

    const ProgramResult run = Update(server.Password());
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << server.SystemLog().toStdString();
    EXPECT_TRUE(GroupAInstalled());
    const QStringList retr =
        server.Exchange().filter(S("RETR")).filter(S("updatea.zip"), Qt::CaseInsensitive);
    ASSERT_EQ(retr.size(), 1) << server.Exchange().join(S("\n")).toStdString();
    EXPECT_TRUE(retr.first().endsWith(S(" -> 226 Transfer complete"))) << retr.first().toStdString();
    EXPECT_EQ(server.Exchange().filter(S("PROT P -> 200")).size(),
              server.Exchange().filter(S("USER ")).size());
}
