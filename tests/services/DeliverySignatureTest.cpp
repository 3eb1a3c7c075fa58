// Signed deliveries: what the vendor's signing writes verifies, and every change of a signed
// value, of the archive, of the key or of the signature's form is refused with its reason.
#include "services/DeliverySignature.h"

#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Turns the UTF-8 literals, such as the expected German reasons with umlauts, into QStrings.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

const QString kFolder = S("C:\\SRV");
const QString kIni = S("C:\\SRV\\updatea.ini");
const QString kArchive = S("C:\\SRV\\updatea.zip");
// This is the [UPLOAD] section with four keys and CRLF line ends. Signing adds ArchivSHA256 and
// Signatur, which is why the tests expect six keys afterwards.
const QByteArray kControlIni =
    "[UPLOAD]\r\nKontrollFile=C:\\ZIDUDOD\\AUFTRAG.EXE\r\nFileDatumZeit=46174.5\r\n"
    "Datum=01.06.2026\r\nZeit=12:00:00\r\n";

class DeliverySignatureTest : public ::testing::Test {
protected:
    // Each test gets a fresh key pair and a freshly written ini and archive, so no signature
    // carries over between tests.
    void SetUp() override {
        ASSERT_TRUE(delivery::NewKeyPair(fSecret, fPublic));
        fPrefix.WriteFile(kIni, kControlIni);
        fPrefix.WriteFile(kArchive, QByteArray("PK\x03\x04 archive of group A", 24));
    }

    // The streams write into local strings. err is flushed before it is copied, so the caller sees
    // every error line. The return value tells whether every group in the folder was signed.
    bool Sign(const QString& aSecret, QString* aErrors = nullptr) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        const bool ok = delivery::SignDeliveryFolder(kFolder, aSecret, outStream, errStream);
        errStream.flush();
        if (aErrors)
            *aErrors = err;
        return ok;
    }
    QByteArray Ini() const { return fPrefix.ReadFile(kIni); }
    void SetIni(const QByteArray& aText) const { fPrefix.WriteFile(kIni, aText); }
    // The control values are read from disk on each call, so changes written after signing are
    // seen. An empty result means verified; otherwise the text is the reason.
    QString Verify(const QString& aGruppe = S("A")) const {
        return delivery::VerifyDelivery(aGruppe, delivery::ReadControlValues(kIni), kArchive, fPublic);
    }

    TempPrefix fPrefix;
    QString fSecret;
    QString fPublic;
};

TEST_F(DeliverySignatureTest, SignedDeliveryVerifiesAndKeepsTheOtherLines) {
    ASSERT_TRUE(Sign(fSecret));
    EXPECT_EQ(Verify(), QString());
    // The control ini keeps its values and line ends; the signature keys come once each.
    EXPECT_TRUE(Ini().startsWith(kControlIni)) << Ini().toStdString();
    EXPECT_TRUE(Ini().contains("\r\nArchivSHA256=")) << Ini().toStdString();
    EXPECT_EQ(platform::GetProfileSectionKeys(S("UPLOAD"), kIni).size(), 6);
}

TEST_F(DeliverySignatureTest, SigningAgainReplacesTheOldSignature) {
    ASSERT_TRUE(Sign(fSecret));
    QString otherSecret, otherPublic;
    ASSERT_TRUE(delivery::NewKeyPair(otherSecret, otherPublic));
    fPrefix.WriteFile(kArchive, "a newer archive");
    ASSERT_TRUE(Sign(otherSecret));
    // Still six keys after signing with another key: the old ArchivSHA256 and Signatur are
    // replaced, not added again. The first public key must now fail.
    EXPECT_EQ(platform::GetProfileSectionKeys(S("UPLOAD"), kIni).size(), 6) << Ini().toStdString();
    EXPECT_EQ(delivery::VerifyDelivery(S("A"), delivery::ReadControlValues(kIni), kArchive, otherPublic),
              QString());
    EXPECT_TRUE(Verify().contains(S("Signatur ungültig"))) << Verify().toStdString();
}

// The forward declaration is needed because TamperCase's function type names DeliveryTampering
// before that class is defined.
class DeliveryTampering;

// Each row changes one thing after signing; the reason is what the log will name.
struct TamperCase {
    const char* name;
    // The change gets the fixture, the group and the public key by reference, so a row can alter
    // the ini, the archive or the inputs to verification.
    std::function<void(DeliveryTampering&, QString& aGruppe, QString& aKey)> change;
    const char* reason;
};

// The using-declarations make the protected Ini and SetIni public, and Prefix exposes fPrefix. The
// free helpers and the table's lambdas need this access.
class DeliveryTampering : public DeliverySignatureTest, public ::testing::WithParamInterface<TamperCase> {
public:
    using DeliverySignatureTest::Ini;
    using DeliverySignatureTest::SetIni;
    TempPrefix& Prefix() { return fPrefix; }
};

// The ASSERT stops a row whose search text is absent, so a row cannot pass after changing nothing.
// Because the ASSERT sits in a void helper, it returns only from Replace; the outer test continues
// and then fails on the reason.
void Replace(DeliveryTampering& aTest, const QByteArray& aFrom, const QByteArray& aTo) {
    QByteArray text = aTest.Ini();
    ASSERT_TRUE(text.contains(aFrom)) << aFrom.toStdString();
    aTest.SetIni(text.replace(aFrom, aTo));
}

// Returns the text after the first "key=" up to the next CR. It expects the key to be present and
// its line to end in CRLF, as signing writes it.
QByteArray Value(DeliveryTampering& aTest, const char* aKey) {
    const QByteArray text = aTest.Ini();
    const qsizetype start = text.indexOf(QByteArray(aKey) + '=') + qstrlen(aKey) + 1;
    return text.mid(start, text.indexOf('\r', start) - start);
}

// Sign first, apply one change, then verify with the possibly changed group and key. The expected
// reason only has to appear within the returned text.
TEST_P(DeliveryTampering, IsRefusedWithItsReason) {
    ASSERT_TRUE(Sign(fSecret));
    QString gruppe = S("A");
    QString key = fPublic;
    auto& test = static_cast<DeliveryTampering&>(*this);
    GetParam().change(test, gruppe, key);
    const QString reason = delivery::VerifyDelivery(gruppe, delivery::ReadControlValues(kIni), kArchive, key);
    EXPECT_TRUE(reason.contains(S(GetParam().reason))) << reason.toStdString() << "\n" << Ini().toStdString();
}

using T = DeliveryTampering;
// The first rows show that the date, the reference file, the group and the stored hash are all
// covered by the signature. Changing any of them yields "Signatur ungültig", not a hash mismatch.
const TamperCase kTamperCases[] = {
    {"NewerDate",
     [](T& t, QString&, QString&) { Replace(t, "FileDatumZeit=46174.5", "FileDatumZeit=46999.5"); },
     "Signatur ungültig"},
    {"OtherReferenceFile", [](T& t, QString&, QString&) { Replace(t, "AUFTRAG.EXE", "BUCHHALT.EXE"); },
     "Signatur ungültig"},
    {"OtherGroup", [](T&, QString& gruppe, QString&) { gruppe = S("B"); }, "Signatur ungültig"},
    {"OtherHashValue",
     [](T& t, QString&, QString&) {
         Replace(t, "ArchivSHA256=" + Value(t, "ArchivSHA256"), "ArchivSHA256=" + QByteArray(64, 'a'));
     },
     "Signatur ungültig"},
    {"ArchiveChanged",
     [](T& t, QString&, QString&) { t.Prefix().WriteFile(kArchive, "PK\x03\x04 archive of group B"); },
     "SHA-256 des Archivs"},
    {"ArchiveMissing", [](T&, QString&, QString&) { QFile::remove(platform::ToHostPath(kArchive)); },
     "Archiv nicht lesbar"},
    {"SignatureOfWrongLength",
     [](T& t, QString&, QString&) {
         // 63 raw bytes encoded in base64 decode correctly but have the wrong length, and the
         // reason names both 63 and 64.
         Replace(t, "Signatur=" + Value(t, "Signatur"), "Signatur=" + QByteArray(63, 'x').toBase64());
     },
     "Signatur hat falsche Länge (63 Bytes statt 64)"},
    {"SignatureNotBase64",
     [](T& t, QString&, QString&) {
         Replace(t, "Signatur=" + Value(t, "Signatur"), "Signatur=nicht*base64!");
     },
     "Signatur ist kein Base64"},
    {"KeyNotBase64", [](T&, QString&, QString& key) { key = S("kein Schlüssel"); },
     "PublicKey ist kein Base64"},
    {"KeyOfWrongLength", [](T&, QString&, QString& key) { key = S("AAAA"); },
     "PublicKey hat falsche Länge (3 Bytes statt 32)"},
    {"OtherKey",
     [](T&, QString&, QString& key) {
         // Verification uses the public half of an unrelated pair; the secret half is discarded.
         QString secret;
         delivery::NewKeyPair(secret, key);
     },
     "Signatur ungültig"},
    // The reader would take the first of two signatures; neither is taken.
    {"SecondSignature",
     [](T& t, QString&, QString&) {
         // A second Signatur line is appended after the signed one.
         t.SetIni(t.Ini() + "Signatur=" + QByteArray(64, 'x').toBase64() + "\r\n");
     },
     "Signatur doppelt"},
    {"SecondDate", [](T& t, QString&, QString&) { Replace(t, "Datum=", "FileDatumZeit=46999.5\r\nDatum="); },
     "FileDatumZeit doppelt"},
    {"SecondUploadSection",
     [](T& t, QString&, QString&) { t.SetIni(t.Ini() + "[Upload]\r\nFileDatumZeit=46999.5\r\n"); },
     "[UPLOAD] doppelt"},
    {"CarriageReturnInValue",
     [](T& t, QString&, QString&) { Replace(t, "46174.5\r\n", "46174.5\rFileDatumZeit=46999.5\r\n"); },
     "Zeilenumbruch (CR)"},
    {"LineFeedInValue",
     [](T& t, QString&, QString&) { Replace(t, "46174.5\r\n", "46174.5\nKontrollFile=C:\\X.EXE\r\n"); },
     "Zeilenumbruch (LF)"},
    {"Unsigned",
     [](T&, QString&, QString&) {
         // Both keys are removed, so the ini reads as never signed.
         platform::DeleteProfileKey(S("UPLOAD"), S("Signatur"), kIni);
         platform::DeleteProfileKey(S("UPLOAD"), S("ArchivSHA256"), kIni);
     },
     "nicht signiert"},
};

// Each case is named after its row, so a failure shows, for example,
// "Cases/DeliveryTampering.IsRefusedWithItsReason/NewerDate".
INSTANTIATE_TEST_SUITE_P(Cases, DeliveryTampering, ::testing::ValuesIn(kTamperCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeliverySignatureTest, SigningRefusesWhatItCannotSignAndNamesIt) {
    // Group B has no archive; group D holds a signature twice. Group A is still signed.
    fPrefix.WriteFile(S("C:\\SRV\\UPDATEB.INI"), kControlIni);
    fPrefix.WriteFile(S("C:\\SRV\\updated.ini"), kControlIni + "Signatur=x\r\nSignatur=y\r\n");
    fPrefix.WriteFile(S("C:\\SRV\\updated.zip"), "d");
    QString errors;
    EXPECT_FALSE(Sign(fSecret, &errors));
    EXPECT_TRUE(errors.contains(S("updateb.ini: Archiv updateb.zip fehlt"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(S("updated.ini: Schlüssel Signatur doppelt"))) << errors.toStdString();
    EXPECT_EQ(Verify(), QString());
    // A folder without any control ini is a failure, not "nothing to do".
    QFile::remove(platform::ToHostPath(kIni));
    QFile::remove(platform::ToHostPath(S("C:\\SRV\\UPDATEB.INI")));
    QFile::remove(platform::ToHostPath(S("C:\\SRV\\updated.ini")));
    EXPECT_FALSE(Sign(fSecret, &errors));
    EXPECT_TRUE(errors.contains(S("keine Kontroll-Datei"))) << errors.toStdString();
    // A four-character base64 secret decodes to too few bytes and is refused before any file is
    // touched.
    EXPECT_FALSE(Sign(S("AAAA"), &errors));
    EXPECT_TRUE(errors.contains(S("Geheimer Schlüssel hat falsche Länge"))) << errors.toStdString();
}

// The vendor's commands on host paths: the key file is private and never replaced, and what
// --sign-delivery writes with it verifies with the printed public key.
TEST_F(DeliverySignatureTest, VendorCommandsMakeAKeyAndSignAHostFolder) {
    // The key file is on a host path under the temp root, not a Windows-style path.
    const QString keyFile = fPrefix.Root() + S("/vendor.key");
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    ASSERT_EQ(delivery::MakeSigningKeyCommand(keyFile, outStream, errStream), 0);
    outStream.flush();
    // The command prints the public key as one line; trimmed drops the line end.
    const QString publicKey = out.trimmed();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &status), 0);
    // Only the owner may read or write the key file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    QFile keyBytes(keyFile);
    ASSERT_TRUE(keyBytes.open(QIODevice::ReadOnly));
    const QByteArray key = keyBytes.readAll();

    EXPECT_EQ(delivery::MakeSigningKeyCommand(keyFile, outStream, errStream), 1);
    errStream.flush();
    EXPECT_TRUE(err.contains(S("besteht schon"))) << err.toStdString();
    // After the refused second call the open file is reread from the start. Its bytes must be
    // unchanged.
    keyBytes.seek(0);
    EXPECT_EQ(keyBytes.readAll(), key);

    // SignDeliveryCommand takes a host folder and must leave DOZIZID_PREFIX as it found it.
    const QString prefixBefore = qEnvironmentVariable("DOZIZID_PREFIX");
    EXPECT_EQ(delivery::SignDeliveryCommand(platform::ToHostPath(kFolder), keyFile, outStream, errStream), 0)
        << err.toStdString();
    EXPECT_EQ(qEnvironmentVariable("DOZIZID_PREFIX"), prefixBefore);
    EXPECT_EQ(delivery::VerifyDelivery(S("A"), delivery::ReadControlValues(kIni), kArchive, publicKey),
              QString());

    // A key file whose public half does not belong to its secret half is refused.
    QByteArray damaged = QByteArray::fromBase64(key.trimmed());
    damaged[40] = static_cast<char>(damaged[40] ^ 1);
    const QString damagedFile = fPrefix.Root() + S("/damaged.key");
    QFile damagedKey(damagedFile);
    ASSERT_TRUE(damagedKey.open(QIODevice::WriteOnly));
    damagedKey.write(damaged.toBase64() + "\n");
    damagedKey.close();
    EXPECT_EQ(delivery::SignDeliveryCommand(platform::ToHostPath(kFolder), damagedFile, outStream, errStream),
              1);
    errStream.flush();
    EXPECT_TRUE(err.contains(S("beschädigt"))) << err.toStdString();
}

} // namespace
