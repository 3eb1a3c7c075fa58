/*
 * Signs and checks update deliveries with libsodium's Ed25519 detached signatures over a fixed
 * text built by SignedText. On the signing side, SignDeliveryFolder walks the control inis
 * updatea.ini to updatex.ini, hashes each matching zip, and writes the hash and the signature into
 * the ini's [UPLOAD] section; the command functions wrap it for a host folder and a key file. On
 * the installation side, TDeliveryCheck reads a control ini in KontrollIniGelesen, and the next
 * ArchivFreigeben for that group uses those values up. ArchivFreigeben checks the signature and
 * the archive hash against the configured or recorded public key, then records that key so later
 * deliveries must be signed as well.
 */
#include "services/DeliverySignature.h"

#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "services/uIniFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace delivery {

namespace {

// Section and key names of the control ini; the checks below compare them without regard to case.
const QString kUpload = QStringLiteral("UPLOAD");
const QString kKontrollFile = QStringLiteral("KontrollFile");
const QString kFileDatumZeit = QStringLiteral("FileDatumZeit");
const QString kArchivSHA256 = QStringLiteral("ArchivSHA256");
const QString kSignatur = QStringLiteral("Signatur");
// A control ini holds a few short values; anything larger is not one.
constexpr qint64 kMaxControlIniBytes = 64 * 1024;
// A key file holds one Base64 line; this limit bounds the read before decoding.
constexpr qint64 kMaxKeyFileBytes = 1024;
// Archives are hashed in blocks of this size, so a large archive never sits in memory as a whole.
constexpr qint64 kHashBlock = 256 * 1024;

// sodium_init returns 0 on first success, 1 when already initialized and -1 on failure, so every
// call site may call it again.
bool SodiumReady() {
    return sodium_init() >= 0;
}

// A line break inside a value shows as line ends that differ from the file's own: a lone CR, or
// lone LFs beside CR LF. The ini reader would take the rest of the value as a line of its own.
QString LineBreakFehler(const QByteArray& aRaw) {
    QString text;
    // A UTF-16 LE byte order mark selects UTF-16 decoding; any other file is read as Latin-1,
    // which keeps one character per byte so CR and LF are found exactly.
    if (aRaw.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(aRaw.constData() + 2),
                                  (aRaw.size() - 2) / 2);
    else
        text = QString::fromLatin1(aRaw);
    qsizetype crlf = 0;
    qsizetype lf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r')) {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                return QStringLiteral("Zeilenumbruch (CR) in einem Wert, Zeile ") +
                       QString::number(crlf + lf + 1);
            ++crlf;
            // Steps over the LF of the pair, so it is not also counted as a lone LF.
            ++i;
        } else if (text[i] == QLatin1Char('\n')) {
            ++lf;
        }
    }
    // A file of only LF or only CR LF line ends passes; only a mix counts as a break inside a
    // value.
    if (crlf > 0 && lf > 0)
        return QStringLiteral("Zeilenumbruch (LF) in einem Wert: Zeilenenden CR LF und LF gemischt");
    return QString();
}

// Accepts only lower-case hex of the exact length, the form Sha256Text produces, so the later text
// comparison with the computed hash needs no case folding.
bool IsLowerHex(const QString& aText, qsizetype aLength) {
    if (aText.size() != aLength)
        return false;
    for (const QChar c : aText)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString Sha256Text(const unsigned char (&aDigest)[crypto_hash_sha256_BYTES]) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(aDigest), crypto_hash_sha256_BYTES).toHex());
}

// The secret key of a key file (host path), checked against its own public half.
QByteArray ReadSecretKeyFile(const QString& aHostKeyFile, QString& aFehler) {
    QFile file(aHostKeyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        aFehler = QStringLiteral("Schlüsseldatei nicht lesbar: ") + aHostKeyFile;
        return {};
    }
    // Reading one byte past the limit tells a file that is too large from one of exactly the
    // limit.
    const QByteArray text = file.read(kMaxKeyFileBytes + 1);
    if (text.size() > kMaxKeyFileBytes) {
        aFehler = QStringLiteral("Schlüsseldatei zu gross: ") + aHostKeyFile;
        return {};
    }
    // The trailing newline of the file is trimmed before decoding, and the result must have
    // exactly kSecretKeyBytes bytes.
    QByteArray secret = DecodeBase64Exact(QString::fromLatin1(text).trimmed(), kSecretKeyBytes,
                                          QStringLiteral("Geheimer Schlüssel"), aFehler);
    if (secret.isEmpty())
        return {};
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // A libsodium Ed25519 secret key is the seed followed by the public key. Rebuilding the pair
    // from the leading seed bytes and comparing whole keys shows whether the stored public half
    // belongs to the seed.
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(secret.constData()));
    // sodium_memcmp takes the same time whatever the bytes hold.
    const bool consistent = sodium_memcmp(sk, secret.constData(), crypto_sign_SECRETKEYBYTES) == 0;
    sodium_memzero(sk, sizeof sk);
    if (!consistent) {
        // The decoded secret is wiped before it is dropped on failure.
        sodium_memzero(secret.data(), secret.size());
        aFehler = QStringLiteral("Schlüsseldatei beschädigt: ") + aHostKeyFile;
        return {};
    }
    return secret;
}

// For the vendor's commands: a prefix of their own in which drive Z: is a host folder, so that the
// ini rules of the program apply to it without touching a user's prefix.
class HostFolderDrive {
public:
    // Notes whether the variable was set at all, so the destructor can restore an empty value and
    // an unset variable each as they were.
    explicit HostFolderDrive(const QString& aHostFolder) {
        fHadPrefix = qEnvironmentVariableIsSet("DOZIZID_PREFIX");
        fOldPrefix = qgetenv("DOZIZID_PREFIX");
        // Needs the temporary folder, its dosdevices subfolder and the link z: to the host folder;
        // the prefix is switched only when all three succeed, so a failed setup leaves the
        // environment alone.
        fReady = fDir.isValid() && QDir(fDir.path()).mkpath(QStringLiteral("dosdevices")) &&
                 QFile::link(aHostFolder, fDir.path() + QStringLiteral("/dosdevices/z:"));
        if (fReady)
            qputenv("DOZIZID_PREFIX", QFile::encodeName(fDir.path()));
    }
    // Restores the prefix only when the constructor changed it; after this body, fDir's destructor
    // removes the temporary folder.
    ~HostFolderDrive() {
        if (!fReady)
            return;
        if (fHadPrefix)
            qputenv("DOZIZID_PREFIX", fOldPrefix);
        else
            qunsetenv("DOZIZID_PREFIX");
    }
    // Not copyable, since a copy would restore the environment a second time.
    HostFolderDrive(const HostFolderDrive&) = delete;
    HostFolderDrive& operator=(const HostFolderDrive&) = delete;
    bool Ready() const { return fReady; }

private:
    QTemporaryDir fDir;
    QByteArray fOldPrefix;
    bool fHadPrefix = false;
    bool fReady = false;
};

} // namespace

ControlValues ReadControlValues(const QString& aWinIni) {
    ControlValues values;
    // aWinIni is a Windows path; an unmapped drive gives an empty host path, and the open fails.
    QFile raw(platform::ToHostPath(aWinIni));
    if (!raw.open(QIODevice::ReadOnly)) {
        values.Fehler = QStringLiteral("Kontroll-Datei nicht lesbar");
        return values;
    }
    // One byte past the limit is read to tell an oversized file from one of exactly the limit.
    const QByteArray bytes = raw.read(kMaxControlIniBytes + 1);
    if (bytes.size() > kMaxControlIniBytes) {
        values.Fehler = QStringLiteral("Kontroll-Datei zu gross");
        return values;
    }
    // The raw-byte checks come before any profile call, so the ini is parsed only when it is small
    // and its line ends agree.
    values.Fehler = LineBreakFehler(bytes);
    if (!values.Fehler.isEmpty())
        return values;
    // The ini reader takes the first of two equal names; a verification of one and a use of the
    // other must never happen, so a second one is refused.
    qsizetype sections = 0;
    // Section names are trimmed and compared without case, so "[ upload ]" counts as a second
    // [UPLOAD].
    for (const QString& name : platform::GetProfileSectionNames(aWinIni))
        if (name.trimmed().compare(kUpload, Qt::CaseInsensitive) == 0)
            ++sections;
    if (sections > 1) {
        values.Fehler = QStringLiteral("Abschnitt [UPLOAD] doppelt");
        return values;
    }
    const QStringList keys = platform::GetProfileSectionKeys(kUpload, aWinIni);
    // Each of the four names is counted over the section's trimmed keys without regard to case,
    // and a second occurrence of any of them rejects the file.
    for (const QString& name : {kKontrollFile, kFileDatumZeit, kArchivSHA256, kSignatur}) {
        qsizetype count = 0;
        for (const QString& key : keys)
            if (key.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                ++count;
        if (count > 1) {
            values.Fehler = QStringLiteral("Schlüssel ") + name + QStringLiteral(" doppelt");
            return values;
        }
        // Either key alone marks the file as signed, so a file with only a hash or only a
        // signature is still verified and fails rather than passing as unsigned.
        if (count == 1 && (name == kArchivSHA256 || name == kSignatur))
            values.Signiert = true;
    }
    // The values are read only after these checks, so each name occurs at most once and the
    // reader's choice between duplicates cannot matter.
    values.KontrollFile = platform::GetPrivateProfileString(kUpload, kKontrollFile, QString(), aWinIni);
    values.FileDatumZeit = platform::GetPrivateProfileString(kUpload, kFileDatumZeit, QString(), aWinIni);
    values.ArchivSHA256 = platform::GetPrivateProfileString(kUpload, kArchivSHA256, QString(), aWinIni);
    values.Signatur = platform::GetPrivateProfileString(kUpload, kSignatur, QString(), aWinIni);
    return values;
}

// The group is upper-cased, so the signer's "a" and a checker's "A" both give "Gruppe=A". The
// format tag, the group and the three values follow in fixed order, one per line.
QByteArray SignedText(const QString& aGruppe, const QString& aArchivSHA256, const QString& aKontrollFile,
                      const QString& aFileDatumZeit) {
    return (QStringLiteral("DOZIZID-LIEFERUNG-1\nGruppe=") + aGruppe.toUpper() +
            QStringLiteral("\nArchivSHA256=") + aArchivSHA256 + QStringLiteral("\nKontrollFile=") +
            aKontrollFile + QStringLiteral("\nFileDatumZeit=") + aFileDatumZeit + QLatin1Char('\n'))
        .toUtf8();
}

// Hashes the file block by block. On failure it sets aFehler and returns an empty string, which
// callers take as the error sign.
QString FileSha256Hex(const QString& aWinFile, QString& aFehler) {
    if (!SodiumReady()) {
        aFehler = QStringLiteral("Krypto-Bibliothek nicht bereit");
        return {};
    }
    QFile file(platform::ToHostPath(aWinFile));
    if (!file.open(QIODevice::ReadOnly)) {
        aFehler = QStringLiteral("Archiv nicht lesbar: ") + aWinFile;
        return {};
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray block(kHashBlock, Qt::Uninitialized);
    for (;;) {
        // read gives -1 on an error and 0 at the end of the file.
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            aFehler = QStringLiteral("Archiv nicht lesbar: ") + aWinFile;
            return {};
        }
        if (got == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(block.constData()),
                                  static_cast<unsigned long long>(got));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    return Sha256Text(digest);
}

// AbortOnBase64DecodingErrors rejects invalid characters instead of skipping them. An empty text
// decodes without error, so it is refused here with the same message.
QByteArray DecodeBase64Exact(const QString& aText, int aBytes, const QString& aWas, QString& aFehler) {
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(aText.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || aText.trimmed().isEmpty()) {
        aFehler = aWas + QStringLiteral(" ist kein Base64");
        return {};
    }
    // The length must be exact (64 bytes, for example, come from 88 Base64 characters), and a
    // wrong length is reported with both sizes.
    if (decoded.decoded.size() != aBytes) {
        aFehler = aWas + QStringLiteral(" hat falsche Länge (") + QString::number(decoded.decoded.size()) +
                  QStringLiteral(" Bytes statt ") + QString::number(aBytes) + QLatin1Char(')');
        return {};
    }
    return decoded.decoded;
}

// Checks in order: read errors, the Signiert flag, key and signature decoding, the hash format,
// and the signature over SignedText. The archive hash comes last, so the possibly large archive is
// read only for a properly signed control file.
QString VerifyDelivery(const QString& aGruppe, const ControlValues& aValues, const QString& aWinArchive,
                       const QString& aPublicKeyBase64) {
    if (!aValues.Fehler.isEmpty())
        return aValues.Fehler;
    if (!aValues.Signiert)
        return QStringLiteral("Lieferung nicht signiert");
    if (!SodiumReady())
        return QStringLiteral("Krypto-Bibliothek nicht bereit");
    QString fehler;
    const QByteArray key =
        DecodeBase64Exact(aPublicKeyBase64, kPublicKeyBytes, QStringLiteral("PublicKey"), fehler);
    if (key.isEmpty())
        return fehler;
    const QByteArray signature = DecodeBase64Exact(aValues.Signatur, kSignatureBytes, kSignatur, fehler);
    if (signature.isEmpty())
        return fehler;
    // 2 × 32 bytes gives 64 lower-case hex digits.
    if (!IsLowerHex(aValues.ArchivSHA256, 2 * crypto_hash_sha256_BYTES))
        return QStringLiteral("ArchivSHA256 ist kein SHA-256 in Hex");
    const QByteArray text =
        SignedText(aGruppe, aValues.ArchivSHA256, aValues.KontrollFile, aValues.FileDatumZeit);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(text.constData()),
                                    static_cast<unsigned long long>(text.size()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return QStringLiteral(
            "Signatur ungültig (Gruppe, Datum, Kontroll-Datei oder SHA-256 nicht so signiert)");
    const QString actual = FileSha256Hex(aWinArchive, fehler);
    if (actual.isEmpty())
        return fehler;
    // Both sides are 64 lower-case hex digits, so equal hashes give equal text.
    if (actual != aValues.ArchivSHA256)
        return QStringLiteral("SHA-256 des Archivs stimmt nicht mit dem signierten überein");
    return QString();
}

// Only the raw secret buffer is wiped; the Base64 copy in aSecretBase64 stays with the caller.
bool NewKeyPair(QString& aSecretBase64, QString& aPublicBase64) {
    if (!SodiumReady())
        return false;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    aSecretBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sk), sizeof sk).toBase64());
    aPublicBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    sodium_memzero(sk, sizeof sk);
    return true;
}

bool SignDeliveryFolder(const QString& aWinFolder, const QString& aSecretBase64, QTextStream& aOut,
                        QTextStream& aErr) {
    QString fehler;
    QByteArray secret =
        DecodeBase64Exact(aSecretBase64, kSecretKeyBytes, QStringLiteral("Geheimer Schlüssel"), fehler);
    if (secret.isEmpty() || !SodiumReady()) {
        aErr << (fehler.isEmpty() ? QStringLiteral("Krypto-Bibliothek nicht bereit") : fehler) << '\n';
        return false;
    }
    bool ok = true;
    int signedFiles = 0;
    const QString folder =
        aWinFolder.endsWith(QLatin1Char('\\')) ? aWinFolder : aWinFolder + QLatin1Char('\\');
    // Groups are the letters a to x. A letter without an ini is skipped quietly, but an ini
    // without its zip is reported.
    for (char letter = 'a'; letter <= 'x'; ++letter) {
        const QString base = folder + QStringLiteral("update") + QLatin1Char(letter);
        const QString ini = base + QStringLiteral(".ini");
        if (!platform::FileExists(ini))
            continue;
        const QString name = QStringLiteral("update") + QLatin1Char(letter) + QStringLiteral(".ini");
        const auto fail = [&](const QString& aGrund) {
            aErr << name << ": " << aGrund << '\n';
            ok = false;
        };
        const QString archive = base + QStringLiteral(".zip");
        if (!platform::FileExists(archive)) {
            fail(QStringLiteral("Archiv update") + QLatin1Char(letter) + QStringLiteral(".zip fehlt"));
            continue;
        }
        // The lock lives until the end of this iteration and covers the read of the values and
        // both writes.
        platform::ProfileLock lock(ini);
        if (!lock.Locked()) {
            fail(QStringLiteral("nicht zu sperren"));
            continue;
        }
        const ControlValues values = ReadControlValues(ini);
        if (!values.Fehler.isEmpty()) {
            fail(values.Fehler);
            continue;
        }
        // fehler is shared across iterations; FileSha256Hex sets it on each failure before fail
        // reports it.
        const QString sha = FileSha256Hex(archive, fehler);
        if (sha.isEmpty()) {
            fail(fehler);
            continue;
        }
        const QByteArray text =
            SignedText(QString(QLatin1Char(letter)), sha, values.KontrollFile, values.FileDatumZeit);
        unsigned char signature[crypto_sign_BYTES];
        // No length output is needed, since a detached signature is always crypto_sign_BYTES long.
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.constData()),
                             static_cast<unsigned long long>(text.size()),
                             reinterpret_cast<const unsigned char*>(secret.constData()));
        const QString signatureText = QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64());
        // The hash first: a file left between the two writes holds an old signature and fails.
        if (!platform::WritePrivateProfileString(kUpload, kArchivSHA256, sha, ini) ||
            !platform::WritePrivateProfileString(kUpload, kSignatur, signatureText, ini)) {
            fail(QStringLiteral("nicht schreibbar"));
            continue;
        }
        ++signedFiles;
        aOut << name << ": signiert\n";
    }
    // The secret is wiped once, after every group is done.
    sodium_memzero(secret.data(), secret.size());
    // A folder with no control ini at all fails; when errors were already reported, ok is false
    // anyway.
    if (signedFiles == 0 && ok) {
        aErr << QStringLiteral("keine Kontroll-Datei updatea.ini ... updatex.ini im Ordner\n");
        ok = false;
    }
    return ok;
}

int MakeSigningKeyCommand(const QString& aHostKeyFile, QTextStream& aOut, QTextStream& aErr) {
    QString secret, publicKey;
    if (!NewKeyPair(secret, publicKey)) {
        aErr << QStringLiteral("Krypto-Bibliothek nicht bereit\n");
        return 1;
    }
    // The file content is the Base64 secret and a newline; the QString copy is overwritten with
    // zeros once these bytes are taken.
    QByteArray content = secret.toLatin1() + '\n';
    secret.fill(QLatin1Char('0'));
    // O_EXCL: an existing key is never replaced, also not by a file created in between.
    const int fd =
        ::open(QFile::encodeName(aHostKeyFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        aErr << aHostKeyFile
             << (error == EEXIST ? QStringLiteral(": die Datei besteht schon, sie wird nicht ersetzt\n")
                                 : QStringLiteral(": nicht anzulegen: ") +
                                       QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('\n'));
        sodium_memzero(content.data(), content.size());
        return 1;
    }
    // A short write counts as failure, and fsync must succeed before the public key is printed.
    const bool written =
        ::write(fd, content.constData(), static_cast<size_t>(content.size())) == content.size() &&
        ::fsync(fd) == 0;
    sodium_memzero(content.data(), content.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(QFile::encodeName(aHostKeyFile).constData());
        aErr << aHostKeyFile << QStringLiteral(": nicht geschrieben\n");
        return 1;
    }
    // Only the public half is printed; the secret stays in the file.
    aOut << publicKey << '\n';
    return 0;
}

int SignDeliveryCommand(const QString& aHostFolder, const QString& aHostKeyFile, QTextStream& aOut,
                        QTextStream& aErr) {
    QString fehler;
    // The key is checked against its own public half before it is used.
    QByteArray secret = ReadSecretKeyFile(aHostKeyFile, fehler);
    if (secret.isEmpty()) {
        aErr << fehler << '\n';
        return 1;
    }
    // Re-encoded because SignDeliveryFolder takes the secret as Base64 text; the raw bytes are
    // wiped at once.
    QString secretText = QString::fromLatin1(secret.toBase64());
    sodium_memzero(secret.data(), secret.size());
    const QString hostFolder = QFileInfo(aHostFolder).absoluteFilePath();
    if (!QFileInfo(hostFolder).isDir()) {
        aErr << aHostFolder << QStringLiteral(": kein Ordner\n");
        return 1;
    }
    // While drive lives, DOZIZID_PREFIX names a temporary prefix in which Z: is the host folder,
    // so SignDeliveryFolder reaches it through the usual Windows-path functions. The old prefix
    // returns when drive leaves scope.
    const HostFolderDrive drive(hostFolder);
    if (!drive.Ready()) {
        aErr << aHostFolder << QStringLiteral(": Ordner nicht erreichbar\n");
        return 1;
    }
    const bool ok = SignDeliveryFolder(QStringLiteral("Z:\\"), secretText, aOut, aErr);
    // The Base64 copy of the secret is overwritten after signing, whatever the result.
    secretText.fill(QLatin1Char('0'));
    return ok ? 0 : 1;
}

} // namespace delivery

// ---- the installation's side -----------------------------------------------------------------

namespace {

const QString kUpdateSection = QStringLiteral("UPDATE");
const QString kPublicKey = QStringLiteral("PublicKey");
const QString kSigniertMitKey = QStringLiteral("SigniertMitKey");
const QString kFormName = QStringLiteral("DoziZid1");

// The marker sits in the program's system folder, and its existence alone makes verification
// required.
QString MarkerFile() {
    return Tovi->DirProgramSystem() + QStringLiteral("\\SIGNIERT.KEY");
}

void Log(int aNumber, const QString& aText) {
    Tovi->WriteError(kFormName, aNumber, 0, aText);
}

} // namespace

// Keeps the values and the bare file name of the control ini for the next ArchivFreigeben; a later
// call replaces both.
void TDeliveryCheck::KontrollIniGelesen(const QString& aWinIni) {
    fWerte = delivery::ReadControlValues(aWinIni);
    fIniName = QFileInfo(QString(aWinIni).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
}

bool TDeliveryCheck::ArchivFreigeben(const QString& aGruppe, const QString& aWinArchive) {
    // Only the values of this group's control ini count; a group whose ini was not read is unsigned.
    delivery::ControlValues werte;
    // The file name must be update<group>.ini without regard to case; otherwise werte stays
    // default and unsigned.
    if (fIniName.compare(QStringLiteral("update") + aGruppe + QStringLiteral(".ini"), Qt::CaseInsensitive) ==
        0)
        werte = fWerte;
    // Cleared on every call, so the values of one read serve one decision only.
    fWerte = {};
    fIniName.clear();

    const QString setting =
        InitAll->IniFileUtils->LoadFromTovi(kUpdateSection, kPublicKey, QString()).trimmed();
    const QString recordedInTovi =
        InitAll->IniFileUtils->LoadFromTovi(kUpdateSection, kSigniertMitKey, QString()).trimmed();
    const QString marker = MarkerFile();
    const bool markerExists = platform::FileExists(marker);
    QString recordedInMarker;
    if (markerExists) {
        QFile file(platform::ToHostPath(marker));
        if (file.open(QIODevice::ReadOnly))
            recordedInMarker = QString::fromLatin1(file.read(1024)).trimmed();
    }
    // Verification is required as soon as any key source exists: the PublicKey setting, the marker
    // file, or a key recorded in the Tovi ini.
    const bool required = !setting.isEmpty() || markerExists || !recordedInTovi.isEmpty();
    if (!required) {
        // An unchecked install is logged only once per object; later ones install without a
        // message.
        if (!fUngeprueftGemeldet)
            Log(-999, werte.Signiert
                          ? QStringLiteral("Lieferung signiert, aber nicht geprüft: kein PublicKey in "
                                           "[UPDATE] gesetzt (Gruppe ") +
                                aGruppe + QLatin1Char(')')
                          : QStringLiteral("Lieferung nicht signiert (Gruppe ") + aGruppe +
                                QStringLiteral("), ohne Prüfung installiert"));
        fUngeprueftGemeldet = true;
        return true;
    }
    // The configured key wins, then the marker's text, then the key recorded in the Tovi ini.
    const QString key = !setting.isEmpty()            ? setting
                        : !recordedInMarker.isEmpty() ? recordedInMarker
                                                      : recordedInTovi;
    // When verification is required but no key is found, the archive is refused rather than
    // installed unchecked.
    const QString grund = key.isEmpty() ? QStringLiteral("kein Schlüssel zum Prüfen (") + marker +
                                              QStringLiteral(" nicht lesbar)")
                                        : delivery::VerifyDelivery(aGruppe, werte, aWinArchive, key);
    if (!grund.isEmpty()) {
        Log(9999, QStringLiteral("Lieferung der Gruppe ") + aGruppe +
                      QStringLiteral(" abgelehnt, nicht entpackt: ") + grund + QStringLiteral(" / ") +
                      aWinArchive);
        return false;
    }
    Log(-999, QStringLiteral("Signatur der Gruppe ") + aGruppe + QStringLiteral(" geprüft: OK"));
    // Once signed, always signed: the key is recorded where the next runs look for it.
    bool recorded = true;
    // Each record is written only when it differs from the key used. A failed write is logged, but
    // the archive is still released.
    if (recordedInTovi != key)
        recorded = InitAll->IniFileUtils->SaveToTovi(kUpdateSection, kSigniertMitKey, key);
    if (recordedInMarker != key) {
        // QSaveFile writes to a temporary file and replaces the marker only on commit, so a failed
        // write leaves the old marker in place.
        QSaveFile file(platform::ToHostPath(marker));
        recorded = file.open(QIODevice::WriteOnly) && file.write(key.toLatin1() + '\n') > 0 &&
                   file.commit() && recorded;
    }
    if (!recorded)
        Log(9999, QStringLiteral("Vermerk der signierten Lieferung nicht gespeichert: ") + marker);
    return true;
}
