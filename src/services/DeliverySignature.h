#pragma once
// Signed deliveries: the vendor signs the control ini of every update group with an Ed25519 key,
// and the update run unpacks a group's archive only when that signature verifies with the
// vendor's public key.
//
// Keys that signing adds to [UPLOAD] of a control ini update<g>.ini (its archive is
// update<g>.zip in the same folder):
//   ArchivSHA256  SHA-256 of the archive, 64 lower-case hex digits
//   Signatur      Ed25519 signature of the signed text below, 64 bytes in base64
//
// The signed text is UTF-8, every line ended by one LF:
//   DOZIZID-LIEFERUNG-1
//   Gruppe=<group letter, upper case>
//   ArchivSHA256=<the hex digits>
//   KontrollFile=<value>
//   FileDatumZeit=<value>
// The values are those that the ini reader gives (trimmed, one pair of quotes removed), that is
// what the update run compares. A control ini whose values hold a line break or whose signed keys
// appear twice is refused before anything is verified, so every value in the text is the one
// the run uses. The delivery date is signed: an old archive with its old signature cannot be
// offered under a newer date; the group letter keeps one group's archive out of another group.
//
// Key files: the secret key is the 64-byte Ed25519 secret key (seed and public key) in base64
// on one line, in a file of mode 0600; the public key is its 32 bytes in base64.
//
// The installation's side ("once signed, always signed"): tovi.ini [UPDATE] PublicKey holds the
// vendor's public key. When a signed delivery has verified, the key it verified with is recorded
// in tovi.ini [UPDATE] SigniertMitKey and in the file SIGNIERT.KEY of the program's SYSTEM folder.
// From then on every delivery must be signed, also when PublicKey is removed: it is verified with
// PublicKey when set, else with the key of SIGNIERT.KEY, else with SigniertMitKey. Neither record
// can be undone without write access to the installation, and removing the setting does not
// undo it. Without any of the three the run installs unsigned deliveries, as before, and logs
// once per run that the delivery was not verified.
#include <QByteArray>
#include <QString>

class QTextStream;

namespace delivery {

inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSecretKeyBytes = 64;
inline constexpr int kSignatureBytes = 64;

// The values of a control ini's [UPLOAD] that a signature concerns.
struct ControlValues {
    QString KontrollFile;
    QString FileDatumZeit;
    QString ArchivSHA256;
    QString Signatur;
    // The file carries ArchivSHA256 or Signatur.
    bool Signiert = false;
    // Why the file cannot be verified (unreadable, a signed key twice, a line break in a value);
    // empty when it can.
    QString Fehler;
};

// Reads a control ini (Windows path) with the ini rules of the rest of the program.
ControlValues ReadControlValues(const QString& aWinIni);

// The signed text of a group's delivery (see above).
QByteArray SignedText(const QString& aGruppe, const QString& aArchivSHA256, const QString& aKontrollFile,
                      const QString& aFileDatumZeit);

// SHA-256 of a file (Windows path) in lower-case hex, read in blocks; empty with aFehler set
// when the file cannot be read.
QString FileSha256Hex(const QString& aWinFile, QString& aFehler);

// Strict base64 of exactly aBytes bytes; empty with aFehler set otherwise (aWas names the value).
QByteArray DecodeBase64Exact(const QString& aText, int aBytes, const QString& aWas, QString& aFehler);

// Empty when the control values are signed by aPublicKeyBase64 and the archive (Windows path)
// is the one they name; else the reason, for the log.
QString VerifyDelivery(const QString& aGruppe, const ControlValues& aValues, const QString& aWinArchive,
                       const QString& aPublicKeyBase64);

// A new key pair: the secret key in base64 (as the key file holds it) and the public key in
// base64; false only when the crypto library cannot start.
bool NewKeyPair(QString& aSecretBase64, QString& aPublicBase64);

// Signs every control ini updatea.ini ... updatex.ini of a folder (Windows path) with a secret
// key in base64: writes ArchivSHA256 and Signatur into [UPLOAD], replacing older ones. Each
// signed file is named on aOut; a file that cannot be signed is named with its reason on aErr
// and the result is false. A folder without control ini is a failure too.
bool SignDeliveryFolder(const QString& aWinFolder, const QString& aSecretBase64, QTextStream& aOut,
                        QTextStream& aErr);

// The vendor's command-line options, on host paths, without a prefix of the user's: the exit
// status (0 done, 1 failed), messages on aErr.
// Writes a new secret key file (mode 0600; an existing file is never replaced) and prints the
// public key on aOut.
int MakeSigningKeyCommand(const QString& aHostKeyFile, QTextStream& aOut, QTextStream& aErr);
// Signs the control inis of a host folder with the secret key file.
int SignDeliveryCommand(const QString& aHostFolder, const QString& aHostKeyFile, QTextStream& aOut,
                        QTextStream& aErr);

} // namespace delivery

// The update run's check of one group's delivery, between its download and its unpack.
class TDeliveryCheck {
public:
    // Reads the group's control ini (Windows path) before the run removes it.
    void KontrollIniGelesen(const QString& aWinIni);
    // True when the group's archive (Windows path) may be unpacked. A refusal is logged with the
    // group and the reason; a verified signature is recorded for "once signed, always signed".
    bool ArchivFreigeben(const QString& aGruppe, const QString& aWinArchive);

private:
    delivery::ControlValues fWerte;
    QString fIniName;
    bool fUngeprueftGemeldet = false;
};
