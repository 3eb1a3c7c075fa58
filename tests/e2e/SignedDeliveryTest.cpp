// Update runs of the built program with signed deliveries: the vendor makes a key and signs the
// delivery with the program's own options; the installation unpacks only what verifies, and once
// it has accepted a signed delivery it takes no unsigned one any more.
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/DemoInstallation.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

const QByteArray kInstalledA = "Programm AUFTRAG.EXE, installiert 2024-01-15\r\n";
const QString kToviIni = S("C:\\ZIDUDOD\\tovi.ini");
const QString kMarker = S("C:\\ZIDUDOD\\SYSTEM\\SIGNIERT.KEY");

class SignedDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        fServer = std::make_unique<VendorFtpServer>();
        ASSERT_TRUE(fServer->Started());
        ASSERT_TRUE(MakeDemoInstallation(fPrefix.Root()));
        PointAtVendorServer(fServer->Host(), fServer->Port(), fServer->User());
        fKeyFile = fPrefix.Root() + S("/vendor.key");
        const ProgramResult made = RunDozizid({S("--make-signing-key"), fKeyFile});
        ASSERT_EQ(made.exitCode, 0) << made.standardError.toStdString();
        fPublicKey = made.standardOutput.trimmed();
    }

    // A delivery in which group A is newer, dated aDelivered.
    void Deliver(const char* aDelivered = "2026-06-01T12:00:00") {
        ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S("A"), {S("--delivered"), S(aDelivered)}));
    }
    QString Folder() const { return fServer->Root() + S("/_PRIVATE/TOVINEU"); }
    void Sign() {
        const ProgramResult signing = RunDozizid({S("--sign-delivery"), Folder(), fKeyFile});
        ASSERT_EQ(signing.exitCode, 0) << signing.standardError.toStdString();
    }
    void SetPublicKey(const QString& aKey) {
        ASSERT_TRUE(platform::WritePrivateProfileString(S("UPDATE"), S("PublicKey"), aKey, kToviIni));
    }
    QByteArray ServerFile(const char* aName) const {
        QFile file(Folder() + QLatin1Char('/') + S(aName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void SetServerFile(const char* aName, const QByteArray& aBytes) const {
        QFile file(Folder() + QLatin1Char('/') + S(aName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(aBytes);
    }
    ProgramResult Update() {
        QProcessEnvironment environment;
        environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
        return RunDozizid({S("TOVIUPDATEALL")}, 180000, environment);
    }
    QByteArray Installed(const char* aWinPath) const { return fPrefix.ReadFile(S(aWinPath)); }
    QString ErrorLog() const {
        const QByteArray bytes = fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }
    QString Recorded() const {
        return platform::GetPrivateProfileString(S("UPDATE"), S("SigniertMitKey"), QString(), kToviIni);
    }

    TempPrefix fPrefix;
    std::unique_ptr<VendorFtpServer> fServer;
    QString fKeyFile;
    QString fPublicKey;
};

TEST_F(SignedDelivery, IsInstalledAndRecorded) {
    ASSERT_FALSE(fPublicKey.isEmpty());
    Deliver();
    Sign();
    SetPublicKey(fPublicKey);
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << ErrorLog().toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung 2026-06-01"));
    EXPECT_TRUE(ErrorLog().contains(S("Signatur der Gruppe A geprüft: OK"))) << ErrorLog().toStdString();
    EXPECT_EQ(Recorded(), fPublicKey);
    EXPECT_EQ(fPrefix.ReadFile(kMarker).trimmed(), fPublicKey.toLatin1());
}

// Each row spoils a signed delivery in one way; the run refuses group A with the reason in the
// log, fails, and leaves the installation as it was.
class SpoiledDelivery;

struct Spoiling {
    const char* name;
    std::function<void(SpoiledDelivery&)> spoil;
    const char* reason;
};

class SpoiledDelivery : public SignedDelivery, public ::testing::WithParamInterface<Spoiling> {
public:
    using SignedDelivery::Deliver;
    using SignedDelivery::ServerFile;
    using SignedDelivery::SetPublicKey;
    using SignedDelivery::SetServerFile;
    using SignedDelivery::Sign;
};

void Replace(SpoiledDelivery& aTest, const char* aFile, const QByteArray& aFrom, const QByteArray& aTo) {
    QByteArray text = aTest.ServerFile(aFile);
    ASSERT_TRUE(text.contains(aFrom)) << text.toStdString();
    aTest.SetServerFile(aFile, text.replace(aFrom, aTo));
}

TEST_P(SpoiledDelivery, IsNotUnpacked) {
    Deliver();
    Sign();
    SetPublicKey(fPublicKey);
    GetParam().spoil(static_cast<SpoiledDelivery&>(*this));
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\SYSTEM\\neu_a.txt").isEmpty());
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains(S("Lieferung der Gruppe A abgelehnt, nicht entpackt: ") + S(GetParam().reason)))
        << log.toStdString();
    EXPECT_TRUE(
        run.standardError.contains(S("Die Lieferung der Gruppe A ist nicht vom Hersteller bestätigt")))
        << run.standardError.toStdString();
    EXPECT_TRUE(Recorded().isEmpty());
    EXPECT_FALSE(QFile::exists(platform::ToHostPath(kMarker)));
}

using D = SpoiledDelivery;
const Spoiling kSpoilings[] = {
    // A genuine archive of the vendor, but another group's.
    {"ArchiveSwapped", [](D& t) { t.SetServerFile("updatea.zip", t.ServerFile("updateb.zip")); },
     "SHA-256 des Archivs stimmt nicht"},
    // An older signed delivery offered again under a newer date, so that it counts as newer.
    {"OldSignatureUnderNewerDate",
     [](D& t) {
         t.Deliver("2025-02-01T08:00:00");
         t.Sign();
         Replace(t, "updatea.ini", "FileDatumZeit=45689.333333333", "FileDatumZeit=46388.333333333");
     },
     "Signatur ungültig"},
    {"SignatureOfWrongLength",
     [](D& t) {
         QByteArray text = t.ServerFile("updatea.ini");
         const qsizetype at = text.indexOf("Signatur=") + 9;
         t.SetServerFile("updatea.ini", text.left(at) + "AAAA" + text.mid(at + 88));
     },
     "Signatur hat falsche Länge (3 Bytes statt 64)"},
    {"SecondSignature",
     [](D& t) { t.SetServerFile("updatea.ini", t.ServerFile("updatea.ini") + "Signatur=AAAA\r\n"); },
     "Schlüssel Signatur doppelt"},
    {"KeySettingNotBase64", [](D& t) { t.SetPublicKey(S("nicht-base64!")); }, "PublicKey ist kein Base64"},
    {"UnsignedDelivery", [](D& t) { t.Deliver(); }, "Lieferung nicht signiert"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpoiledDelivery, ::testing::ValuesIn(kSpoilings),
                         [](const auto& info) { return std::string(info.param.name); });

// Once signed, always signed: after a signed delivery, a user who removes the key setting and
// its record from tovi.ini still gets no unsigned delivery installed; a signed one still verifies
// with the key that the installation recorded.
TEST_F(SignedDelivery, OnceSignedAlwaysSigned) {
    Deliver();
    Sign();
    SetPublicKey(fPublicKey);
    ProgramResult run = Update();
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QByteArray firstDelivery = Installed("C:\\ZIDUDOD\\AUFTRAG.EXE");
    ASSERT_TRUE(firstDelivery.contains("Auslieferung 2026-06-01"));

    platform::DeleteProfileKey(S("UPDATE"), S("PublicKey"), kToviIni);
    platform::DeleteProfileKey(S("UPDATE"), S("SigniertMitKey"), kToviIni);
    Deliver("2026-09-01T12:00:00");
    run = Update();
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), firstDelivery);
    EXPECT_TRUE(
        ErrorLog().contains(S("Lieferung der Gruppe A abgelehnt, nicht entpackt: Lieferung nicht signiert")))
        << ErrorLog().toStdString();

    Sign();
    run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << ErrorLog().toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung 2026-09-01"));
}

// Without a key and without a signed delivery ever accepted, the run installs as before and says
// once that it did not verify.
TEST_F(SignedDelivery, WithoutKeyInstallsAndSaysSoOnce) {
    ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S("A,B")));
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung"));
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\BUCHHALT.EXE").contains("Auslieferung"));
    EXPECT_EQ(ErrorLog().count(S("Lieferung nicht signiert")), 1) << ErrorLog().toStdString();
    EXPECT_TRUE(Recorded().isEmpty());
}

} // namespace
