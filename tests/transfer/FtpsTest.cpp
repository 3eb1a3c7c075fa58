// The FTP client over explicit TLS against the server stand-in and Debian's proftpd (mod_tls),
// with certificates made for each test run: which servers it trusts, that it never falls back to
// plain FTP on a server that offers TLS, and that data connections are encrypted as well.
#include "transfer/FtpClient.h"

#include "support/HostFile.h"
#include "support/RealFtpServer.h"
#include "support/TestCertificates.h"
#include "support/VendorFtpServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QByteArray Pattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    return data;
}

FtpClient::Timeouts QuickTimeouts() {
    FtpClient::Timeouts t;
    t.ConnectMs = 5000;
    t.ResponseSeconds = 5;
    t.LowSpeedSeconds = 5;
    return t;
}

// One set of certificates for the whole run: making RSA keys takes a moment.
const TestCertificates& Certificates() {
    static const TestCertificates certificates;
    return certificates;
}

using Mode = FtpClient::TlsMode;
using Fault = FtpClient::TlsFault;

class FtpsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Certificates().Made()) << Certificates().Error().toStdString(); }

    void StartServer(const TestCertificates::Server& certificate, bool tlsRequired = false,
                     const QStringList& faults = {}) {
        VendorFtpServer::Options options(faults);
        options.TlsCertificate = certificate.Certificate;
        options.TlsKey = certificate.Key;
        options.TlsRequired = tlsRequired;
        fServer = std::make_unique<VendorFtpServer>(options);
        ASSERT_TRUE(fServer->Started());
    }
    bool Login(const FtpClient::TlsOptions& tls) {
        fClient.SetTimeouts(QuickTimeouts());
        fClient.SetTls(tls);
        return fClient.Connect(fServer->Host(), fServer->Port(), fServer->User(), fServer->Password());
    }
    QString Local(const char* name) const { return fLocal.filePath(S(name)); }
    QString Commands() const { return fServer->Commands().join(S(", ")); }

    std::unique_ptr<VendorFtpServer> fServer;
    FtpClient fClient;
    QTemporaryDir fLocal;
};

} // namespace

// A trusted or pinned server gets the login only after the handshake, and every data connection
// (listing, download, upload) runs over TLS: the server refuses any that does not.
TEST_F(FtpsTest, TrustedOrPinnedServerCarriesControlAndDataOverTls) {
    const TestCertificates& c = Certificates();
    struct Case {
        const char* name;
        TestCertificates::Server server;
        FtpClient::TlsOptions tls;
    };
    const Case cases[] = {
        {"CA file, try", c.Valid(), {Mode::Try, c.CaFile(), {}}},
        {"CA file, required", c.Valid(), {Mode::Required, c.CaFile(), {}}},
        {"self-signed, pinned by hash", c.SelfSigned(), {Mode::Required, {}, c.Pin(c.SelfSigned())}},
        {"self-signed, pinned by key file", c.SelfSigned(), {Mode::Try, {}, c.PublicKeyFile(c.SelfSigned())}},
        {"CA file and matching pin", c.Valid(), {Mode::Required, c.CaFile(), c.Pin(c.Valid())}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_NO_FATAL_FAILURE(StartServer(test.server, true));
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), Pattern(300000));
        ASSERT_TRUE(Login(test.tls)) << fClient.LastErrorMessage().toStdString() << Commands().toStdString();
        EXPECT_TRUE(fClient.IsEncrypted());
        QStringList names;
        ASSERT_TRUE(fClient.ChangeDir(S("/_PRIVATE/TOVINEU")));
        ASSERT_TRUE(fClient.ListNames(S("*.zip"), names)) << fClient.LastErrorMessage().toStdString();
        EXPECT_EQ(names, QStringList{S("updatea.zip")});
        ASSERT_TRUE(fClient.Get(S("updatea.zip"), Local("a.zip"), 300000))
            << fClient.LastErrorMessage().toStdString();
        EXPECT_EQ(ReadBytes(Local("a.zip")), Pattern(300000));
        ASSERT_TRUE(fClient.Put(Local("a.zip"), S("/_PRIVATE/TOVINEU/up.zip")));
        // An upload whose data connection ends in a reset arrives cut short, with a 226 all the same.
        EXPECT_EQ(fServer->ReadFile(S("_PRIVATE/TOVINEU/up.zip")), Pattern(300000));
        fClient.Disconnect();
        const QStringList commands = fServer->Commands();
        ASSERT_GE(commands.size(), 4) << Commands().toStdString();
        EXPECT_EQ(commands.mid(0, 3), (QStringList{S("AUTH TLS"), S("USER vendoradmin"), S("PASS ****")}));
        EXPECT_TRUE(commands.contains(S("PBSZ 0")) && commands.contains(S("PROT P")))
            << Commands().toStdString();
    }
}

// A server that offers TLS but cannot be trusted never sees the account or the password, in
// any mode: there is no step back to plain FTP.
TEST_F(FtpsTest, UntrustedServerIsRefusedBeforeTheLogin) {
    const TestCertificates& c = Certificates();
    struct Case {
        const char* name;
        TestCertificates::Server server;
        FtpClient::TlsOptions tls;
        const char* reason; // in libcurl's words
    };
    const Case cases[] = {
        {"expired", c.Expired(), {Mode::Try, c.CaFile(), {}}, "expired"},
        {"names another host", c.OtherHost(), {Mode::Required, c.CaFile(), {}}, "127.0.0.1"},
        {"self-signed, no pin", c.SelfSigned(), {Mode::Try, {}, {}}, "self-signed"},
        {"CA unknown to the system store", c.Valid(), {Mode::Try, {}, {}}, "local issuer"},
        {"pin of another key", c.SelfSigned(), {Mode::Try, {}, c.Pin(c.Valid())}, "public key"},
        {"CA file signed, pin differs",
         c.Valid(),
         {Mode::Required, c.CaFile(), c.Pin(c.SelfSigned())},
         "public key"},
        {"CA file missing", c.Valid(), {Mode::Try, c.CaFile() + S(".missing"), {}}, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_NO_FATAL_FAILURE(StartServer(test.server));
        EXPECT_FALSE(Login(test.tls));
        EXPECT_FALSE(fClient.IsConnected());
        EXPECT_EQ(fClient.LastTlsFault(), Fault::Untrusted) << fClient.LastErrorMessage().toStdString();
        EXPECT_TRUE(fClient.LastErrorMessage().contains(S(test.reason), Qt::CaseInsensitive))
            << fClient.LastErrorMessage().toStdString();
        EXPECT_EQ(fServer->Commands(), QStringList{S("AUTH TLS")});
    }
}

// "required" never logs in on a server without TLS; "try" does, in plain FTP; "off" never asks.
TEST_F(FtpsTest, PlainServerDependsOnTheMode) {
    struct Case {
        Mode mode;
        bool connects;
        Fault fault;
        int authCommands;
    };
    // A server without TLS refuses both AUTH TLS and the older AUTH SSL that libcurl tries next.
    for (const Case& test : {Case{Mode::Required, false, Fault::NotOffered, 2},
                             Case{Mode::Try, true, Fault::None, 2}, Case{Mode::Off, true, Fault::None, 0}}) {
        SCOPED_TRACE(static_cast<int>(test.mode));
        fServer = std::make_unique<VendorFtpServer>();
        ASSERT_TRUE(fServer->Started());
        fServer->WriteFile(S("a.bin"), Pattern(1000));
        EXPECT_EQ(Login({test.mode, Certificates().CaFile(), {}}), test.connects)
            << fClient.LastErrorMessage().toStdString();
        EXPECT_EQ(fClient.LastTlsFault(), test.fault);
        EXPECT_FALSE(fClient.IsEncrypted());
        if (test.connects) {
            EXPECT_TRUE(fClient.Get(S("/a.bin"), Local("a.bin"), 1000));
            EXPECT_EQ(ReadBytes(Local("a.bin")), Pattern(1000));
        } else {
            EXPECT_TRUE(fServer->Commands().filter(S("USER")).isEmpty()) << Commands().toStdString();
        }
        EXPECT_EQ(fServer->Commands().filter(S("AUTH")).size(), test.authCommands)
            << Commands().toStdString();
        fClient.Disconnect();
    }
}

// A server that agrees to TLS and then hangs up, or cuts a download below TLS, is a failure:
// no login on a half-built connection, no file from a cut-off download, sizes known or not.
TEST_F(FtpsTest, ServerDroppingTlsHalfWayFails) {
    const TestCertificates& c = Certificates();
    ASSERT_NO_FATAL_FAILURE(StartServer(c.Valid(), false, {S("drop-tls-handshake")}));
    EXPECT_FALSE(Login({Mode::Try, c.CaFile(), {}}));
    EXPECT_EQ(fClient.LastTlsFault(), Fault::Broken) << fClient.LastErrorMessage().toStdString();
    EXPECT_FALSE(fClient.LastErrorMessage().isEmpty());
    EXPECT_EQ(fServer->Commands(), QStringList{S("AUTH TLS")});

    for (const qint64 expected : {qint64(200000), qint64(-1)}) {
        SCOPED_TRACE(expected);
        ASSERT_NO_FATAL_FAILURE(StartServer(c.Valid(), true, {S("drop-connection-after-bytes=70000")}));
        fServer->WriteFile(S("big.bin"), Pattern(200000));
        QFile::remove(Local("big.bin"));
        ASSERT_TRUE(Login({Mode::Required, c.CaFile(), {}})) << fClient.LastErrorMessage().toStdString();
        EXPECT_FALSE(fClient.Get(S("/big.bin"), Local("big.bin"), expected));
        EXPECT_FALSE(fClient.LastErrorMessage().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Local("big.bin")));
        EXPECT_EQ(QDir(fLocal.path()).entryList(QDir::Files), QStringList());
        fClient.Disconnect();
    }
}

// Debian's proftpd with mod_tls as vendors run it: TLS required on both connections, and data
// connections that must reuse the control connection's TLS session.
TEST_F(FtpsTest, RealServerWithModTls) {
    if (!RealFtpServer::CanRunTls())
        GTEST_SKIP() << "proftpd with mod_tls (proftpd-mod-crypto) serves its virtual user only as root";
    const TestCertificates& c = Certificates();
    const auto start = [&](const TestCertificates::Server& certificate) {
        RealFtpServer::Options options;
        options.TlsCertificate = certificate.Certificate;
        options.TlsKey = certificate.Key;
        options.TlsRequired = true;
        return std::make_unique<RealFtpServer>(options);
    };
    const auto login = [&](RealFtpServer& server, const FtpClient::TlsOptions& tls) {
        fClient.SetTimeouts(QuickTimeouts());
        fClient.SetTls(tls);
        return fClient.Connect(server.Host(), server.Port(), server.User(), server.Password());
    };

    const std::unique_ptr<RealFtpServer> trusted = start(c.Valid());
    ASSERT_TRUE(trusted->Started()) << trusted->StartError().toStdString();
    trusted->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), Pattern(400000));
    ASSERT_TRUE(login(*trusted, {Mode::Try, c.CaFile(), {}}))
        << fClient.LastErrorMessage().toStdString() << trusted->SystemLog().toStdString();
    EXPECT_TRUE(fClient.IsEncrypted());
    QStringList names;
    ASSERT_TRUE(fClient.ChangeDir(S("/_PRIVATE/TOVINEU")));
    ASSERT_TRUE(fClient.ListNames(S("*.zip"), names))
        << fClient.LastErrorMessage().toStdString() << trusted->SystemLog().toStdString();
    EXPECT_EQ(names, QStringList{S("updatea.zip")});
    // Twice: the second data connection resumes the TLS session as well.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(fClient.Get(S("updatea.zip"), Local("a.zip"), fClient.Size(S("updatea.zip"))))
            << fClient.LastErrorMessage().toStdString() << trusted->SystemLog().toStdString();
        EXPECT_EQ(ReadBytes(Local("a.zip")), Pattern(400000));
    }
    ASSERT_TRUE(fClient.Put(Local("a.zip"), S("/_PRIVATE/TOVINEU/up.zip")))
        << fClient.LastErrorMessage().toStdString();
    EXPECT_EQ(trusted->ReadFile(S("_PRIVATE/TOVINEU/up.zip")), Pattern(400000));
    fClient.Disconnect();
    const QString exchange = trusted->Exchange().join(S("\n"));
    EXPECT_TRUE(exchange.contains(S("PROT P -> 200"))) << exchange.toStdString();

    const std::unique_ptr<RealFtpServer> selfSigned = start(c.SelfSigned());
    ASSERT_TRUE(selfSigned->Started()) << selfSigned->StartError().toStdString();
    EXPECT_FALSE(login(*selfSigned, {Mode::Try, c.CaFile(), {}}));
    EXPECT_EQ(fClient.LastTlsFault(), Fault::Untrusted) << fClient.LastErrorMessage().toStdString();
    EXPECT_TRUE(selfSigned->Exchange().filter(S("USER")).isEmpty());
    ASSERT_TRUE(login(*selfSigned, {Mode::Required, {}, c.Pin(c.SelfSigned())}))
        << fClient.LastErrorMessage().toStdString();
    EXPECT_TRUE(fClient.IsEncrypted());
}
