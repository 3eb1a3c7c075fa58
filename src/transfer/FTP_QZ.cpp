/*
 * Runs the FTP transfers of a job window in a small progress window beside it. Each public
 * operation resets the error state with StartOperation, connects fresh through ExecuteConnect,
 * works on server ("green") paths through ChangeDirGreen, the listing helpers and FindRemoteFile,
 * and finishes with RecordError, which logs a nonzero fErrorLevel together with the server's
 * reply. fErrorLevel holds a negative code shared by all steps; many steps set one only while none
 * is set yet, and any negative code makes CheckAbbruch stop the remaining steps. Signals of the
 * FtpClient drive the labels and the progress bar, and a timer aborts a transfer whose byte count
 * stands still. The one-shot flags ending in "Once" are cleared at the end of the operations that
 * read them.
 */
#include "transfer/FTP_QZ.h"

#include "ui_FTP_QZ.h"

#include "app/PlainMessage.h"
#include "app/uTovi_Common.h"
#include "platform/InternetLine.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "platform/Window.h"
#include "platform/WinPath.h"
#include "transfer/FtpListParser.h"
#include "transfer/FtpSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <limits>

TfmFTP_QZ* fmFTP_QZ = nullptr;

namespace {

const QString kFormShortName = QStringLiteral("FTP_QZ");
const QString kWww = QStringLiteral("WWW");
// With the default 3000 ms check interval, the 31st unchanged check in a row triggers the abort,
// so about 93 seconds without progress.
constexpr int kStallChecksBeforeAbort = 30;
constexpr int kRepaintEveryMs = 50; // at most 20 repaints a second while data flows

// Sets a cursor for the lifetime of the object (the application's cursor stack stays balanced).
class CursorGuard {
public:
    // Only a widget application has an override-cursor stack; under a core-only application the
    // guard does nothing, and its destructor restores nothing.
    explicit CursorGuard(Qt::CursorShape shape) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
            QApplication::setOverrideCursor(QCursor(shape));
            fSet = true;
        }
    }
    ~CursorGuard() {
        if (fSet)
            QApplication::restoreOverrideCursor();
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    bool fSet = false;
};

QString ToviIni() {
    // Without an application context the ini path is empty.
    return Tovi != nullptr ? Tovi->ToviIniFilename() : QString();
}

QString NowText() {
    const TDateTime now = platform::Now();
    return platform::DateToStr(now) + QLatin1Char(' ') + platform::TimeToStr(now);
}

void WriteLog(int number, TDateTime duration, const QString& text) {
    // Without an application context nothing is logged.
    if (Tovi != nullptr)
        Tovi->WriteError(kFormShortName, number, duration, text);
}

// A name from a server listing may only name an entry of the listed folder: no separators,
// no "..", no drive.
bool IsPlainListedName(const QString& name) {
    // Any ".." inside the name is refused, so "a..b" is refused too; ":" keeps a drive letter out.
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) &&
           !name.contains(QLatin1Char(':'));
}

bool HasWildcard(const QString& mask) {
    return mask.contains(QLatin1Char('*')) || mask.contains(QLatin1Char('?'));
}

// A mask with wild cards as a pattern for whole names, without regard to case.
QRegularExpression MaskPattern(const QString& mask) {
    // The converted pattern is anchored to the whole name, so "*.zip" does not match "a.zip.bak".
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption);
}

QString JoinGreen(const QString& folder, const QString& name) {
    // "/" with "a" gives "/a", and "/X" with "a" gives "/X/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// At most this many refused names are quoted in the one log line that counts them.
constexpr int kRefusedNamesQuoted = 3;

} // namespace

// ---- creation and destruction --------------------------------------------------------------

TfmFTP_QZ::TfmFTP_QZ(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfmFTP_QZ>()) {
    ui->setupUi(this);
    // A window of its owner (it stays with the job window) but not above other programs; no
    // close box: a transfer ends through the job window's abort.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(550, 95);
    // This is only the first placement; showEvent moves the window beside its owner each time it
    // appears.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The clock is the time base for the repaint throttle in IdFTP1Work and RepaintNow.
    fRepaintClock.start();

    fFtp = new FtpClient(this);
    // Passive mode is set again before every connect in ExecuteConnectIntern.
    fFtp->SetPassive(true);
    connect(fFtp, &FtpClient::Connected, this, &TfmFTP_QZ::IdFTP1Connected);
    connect(fFtp, &FtpClient::Disconnected, this, &TfmFTP_QZ::IdFTP1Disconnected);
    connect(fFtp, &FtpClient::DataChannelCreate, this, &TfmFTP_QZ::IdFTP1DataChannelCreate);
    connect(fFtp, &FtpClient::DataChannelDestroy, this, &TfmFTP_QZ::IdFTP1DataChannelDestroy);
    connect(fFtp, &FtpClient::WorkBegin, this, &TfmFTP_QZ::IdFTP1WorkBegin);
    connect(fFtp, &FtpClient::Work, this, &TfmFTP_QZ::IdFTP1Work);
    connect(fFtp, &FtpClient::WorkEnd, this, &TfmFTP_QZ::IdFTP1WorkEnd);

    TimerCheckByteTransfered = new QTimer(this);
    // The default check interval of 3 s can be changed through SetStallCheckInterval.
    TimerCheckByteTransfered->setInterval(3000);
    connect(TimerCheckByteTransfered, &QTimer::timeout, this, &TfmFTP_QZ::TimerCheckByteTransferedTimer);

    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(255, 255, 191));
    setPalette(look);
    ui->ProgressBarFtp->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid gray; } QProgressBar::chunk { "
                       "background: rgb(0,255,0); }"));
    ui->ProgressBarFtp->hide();

    // The local exchange folders are created below the data ground folder; without one, both base
    // paths stay empty.
    if (Tovi != nullptr && !Tovi->DirDataGround().isEmpty()) {
        platform::ForceDirectories(Tovi->DirDataGround());
        fBaseSysNetToFTP = Tovi->DirDataGround() + QStringLiteral("\\SYSNET\\TOFTP\\");
        fBaseSysNetFromFTP = Tovi->DirDataGround() + QStringLiteral("\\SYSNET\\FROMFTP\\");
        platform::ForceDirectories(fBaseSysNetToFTP);
        platform::ForceDirectories(fBaseSysNetFromFTP);
    }
    DelayProcessMessages(10);
    // The line state at creation is kept, and an open line also stamps LASTLINE in the ini.
    fLineStatusByStart = InternetLinieUeberpruefen();
}

TfmFTP_QZ::~TfmFTP_QZ() {
    // A busy cursor set by a WorkBegin without a matching WorkEnd is released here.
    HideAndDisconnect();
    if (fWorkCursor)
        QApplication::restoreOverrideCursor();
}

QPoint TfmFTP_QZ::PlatzNebenBesitzer(const QRect& aBesitzer, const QSize& aGroesse,
                                     const QRect& aBildschirm) {
    constexpr int kAbstand = 8;
    // Clamps x so the window fits horizontally. The std::max keeps the range valid when the window
    // is wider than the screen, and then the left edge wins. Example: a screen from 0 to 1919 and
    // a width of 550 allow x from 0 to 1370.
    const auto waagrecht = [&](int x) {
        return std::clamp(x, aBildschirm.left(),
                          std::max(aBildschirm.left(), aBildschirm.right() + 1 - aGroesse.width()));
    };
    const auto senkrecht = [&](int y) {
        return std::clamp(y, aBildschirm.top(),
                          std::max(aBildschirm.top(), aBildschirm.bottom() + 1 - aGroesse.height()));
    };
    // Below, above, right of, left of the owner: the first place that lies wholly on the screen.
    const QPoint plaetze[] = {
        {waagrecht(aBesitzer.left()), aBesitzer.bottom() + 1 + kAbstand},
        {waagrecht(aBesitzer.left()), aBesitzer.top() - kAbstand - aGroesse.height()},
        {aBesitzer.right() + 1 + kAbstand, senkrecht(aBesitzer.top())},
        {aBesitzer.left() - kAbstand - aGroesse.width(), senkrecht(aBesitzer.top())},
    };
    // QRect's right and bottom are inclusive, hence the +1 in the candidates; the first candidate
    // wholly inside the available area wins.
    for (const QPoint& platz : plaetze)
        if (aBildschirm.contains(QRect(platz, aGroesse)))
            return platz;
    // A screen too small for both: the bottom right corner hides the least of the owner's
    // results and its abort button stays reachable when the owner is moved.
    return {waagrecht(aBildschirm.right()), senkrecht(aBildschirm.bottom())};
}

void TfmFTP_QZ::showEvent(QShowEvent* event) {
    // Each time it appears, the window goes beside its owner, never over the owner's results.
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        owner && owner->isVisible()) {
        const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            // The owner's frame thickness stands in for this window's frame, so the whole framed
            // window is tested against the screen.
            const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
            const QPoint platz =
                PlatzNebenBesitzer(owner->frameGeometry(), size() + frame, screen->availableGeometry());
            move(platz);
        }
    }
    QWidget::showEvent(event);
}

void TfmFTP_QZ::SetStallCheckInterval(int milliseconds) {
    TimerCheckByteTransfered->setInterval(milliseconds);
}

// ---- line and connection -------------------------------------------------------------------

bool TfmFTP_QZ::IsInternetLineOffen() const {
    // The line is tested against the host of the stored server settings.
    return platform::InternetGetConnectedState(ReadFtpServerSettings().Host);
}

bool TfmFTP_QZ::InternetLinieUeberpruefen() {
    if (!IsInternetLineOffen())
        return false;
    platform::WritePrivateProfileString(kWww, QStringLiteral("LASTLINE"), NowText(), ToviIni());
    return true;
}

bool TfmFTP_QZ::LinieTrennen() {
    // The line is hung up only when it is open; true when it is closed after a 100 ms wait. Each
    // check that finds the line open stamps LASTLINE again.
    if (InternetLinieUeberpruefen()) {
        platform::InternetAutodialHangup();
        DelayProcessMessages(100);
    }
    return !InternetLinieUeberpruefen();
}

bool TfmFTP_QZ::ExecuteConnect(const QString& TresorAccount, const QString& GreenPassword) {
    const TDateTime start = platform::Now();
    const FtpServerSettings server = ReadFtpServerSettings();
    const int code = ExecuteConnectIntern(server.Host, server.Port, TresorAccount, GreenPassword);
    if (code == 0)
        return true;
    // The logged duration covers the settings read and the whole connect attempt.
    WriteLog(code, platform::Now() - start,
             QStringLiteral("ExecuteConnectIntern fehlerhaft") +
                 (fLastServerReply.isEmpty() ? QString() : QStringLiteral(" - ") + fLastServerReply));
    return false;
}

// Returns 0 or -1 and leaves the same value in fErrorLevel.
int TfmFTP_QZ::ExecuteConnectIntern(const QString& host, int port, const QString& user,
                                    const QString& password) {
    fErrorLevel = -1;
    if (!IsInternetLineOffen()) {
        fLastServerReply = QStringLiteral("no Internet line");
        ShowPlainMessage(QStringLiteral("Sorry, keine offene Internetlinie gefunden."));
        return -1;
    }
    if (fFtp->IsConnected())
        VerbindungTrennen(); // every operation works on a fresh connection
    fFtp->SetPassive(true);
    if (fFtp->Connect(host, port, user, password)) {
        fErrorLevel = 0;
        fIsFtpConnected = true;
    } else {
        fErrorLevel = -1;
        // The password is masked wherever the server's reply echoes it.
        NoteFailure(password);
        QThread::msleep(250);
    }
    return fErrorLevel;
}

bool TfmFTP_QZ::VerbindungTrennen() {
    // The flag is cleared first, so HideAndDisconnect does not disconnect again. fTransferringData
    // is cleared too, so IsTransferBusy reports free afterwards.
    fIsFtpConnected = false;
    {
        CursorGuard cursor(Qt::WaitCursor);
        fFtp->Disconnect(); // QUIT, then the socket closes
        fFtp->ClearLastReply();
    }
    fTransferringData = false;
    return !fFtp->IsConnected();
}

void TfmFTP_QZ::ExecuteDisconnect() {
    HideAndDisconnect();
}

void TfmFTP_QZ::HideAndDisconnect() {
    if (isVisible())
        hide();
    // Disconnects only a session that this window opened.
    if (fIsFtpConnected)
        VerbindungTrennen();
}

bool TfmFTP_QZ::IsTransferBusy() {
    if (fFtp->IsConnected() && fTransferringData) {
        // Setting -710 lets the caller's RecordError log the refused attempt.
        fErrorLevel = -710;
        return true;
    }
    return false;
}

bool TfmFTP_QZ::CheckAbbruch() {
    // Events are processed first so that an abort click can set fAbbruch. Any negative error code
    // also counts as an abort, which hides the bar.
    DelayProcessMessages(10);
    if (fAbbruch || fErrorLevel < 0) {
        ui->ProgressBarFtp->hide();
        return true;
    }
    return false;
}

void TfmFTP_QZ::DelayProcessMessages(int ms) {
    platform::ProcessMessagesFor(ms);
}

// ---- error codes and texts -----------------------------------------------------------------

QString TfmFTP_QZ::FehlerTextHolen(int iErrorNr) const {
    const QString language = Tovi != nullptr ? Tovi->LanguageFDIE() : QStringLiteral("D");
    // "F" and "I" get the French texts and every other language the German ones; without an
    // application context the language is "D".
    const bool french = language == QLatin1String("F") || language == QLatin1String("I");
    const auto in = [iErrorNr](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), iErrorNr) != codes.end();
    };
    // The whole band from -599 to -500 is reported as a failure of the compression part.
    if (iErrorNr >= -599 && iErrorNr <= -500)
        return french ? QStringLiteral("L'outil de compression des données (XCEEDZIP.DLL) ne fonctionne pas "
                                       "correctement.")
                      : QStringLiteral(
                            "Der Programmteil für die Komprimierung läuft nicht richtig (XCEEDZIP.DLL)");
    if (in({-727, -726, -706}))
        return french ? QStringLiteral(
                            "Le mot de passe de votre coffre Internet est Invalide (Corrigez-le dans le "
                            "menu Utilitaires/Internet).")
                      : QStringLiteral(
                            "Das gespeicherte Passwort von Ihrem Tresor-Konto ist falsch. (Ändern Sie es "
                            "im Menü Werkzeuge/Internet).");
    if (in({-719, -709, -708, -705, -704}))
        return french ? QStringLiteral("L'ordinateur n'arrive pas se connecter à Internet.")
                      : QStringLiteral("Der Computer kann die Internet-Verbindung nicht herstellen.");
    if ((iErrorNr >= -718 && iErrorNr <= -716) || (iErrorNr >= -713 && iErrorNr <= -710) ||
        iErrorNr == -707 || (iErrorNr >= -703 && iErrorNr <= -701) || iErrorNr == -1)
        return french
                   ? QStringLiteral("La liason Internet fonctionne bien, mais le transfert des données est "
                                    "impossible")
                   : QStringLiteral("Internet Verbindung i.O., aber Daten-Transfer trotzdem nicht möglich.");
    if (iErrorNr == -715 || iErrorNr == -714)
        return QStringLiteral("Internet-Data-Transfer interrupted.");
    // Codes outside every band are reported by number.
    return QStringLiteral("Internet-Error nr ") + QString::number(iErrorNr) +
           QStringLiteral(", not defined.");
}

QString TfmFTP_QZ::ErrorTextKW() {
    // A nonnegative level returns the last keyword unchanged, which is empty after StartOperation.
    // A negative level sets the keyword from its code: -509 and -554 share one keyword, and any
    // other unlisted code gets the unknown-error keyword.
    if (fErrorLevel >= 0)
        return fErrorTextKW;
    switch (fErrorLevel) {
    case -526:
        fErrorTextKW = QStringLiteral("NoDataNoZip");
        break;
    case -550:
        fErrorTextKW = QStringLiteral("InitError");
        break;
    case -552:
        fErrorTextKW = QStringLiteral("EmptyZipFileName");
        break;
    case -553:
        fErrorTextKW = QStringLiteral("Aborted");
        break;
    case -554:
    case -509:
        fErrorTextKW = QStringLiteral("WrongSource");
        break;
    case -555:
        fErrorTextKW = QStringLiteral("ZipFileNotFound");
        break;
    case -556:
        fErrorTextKW = QStringLiteral("CannotWriteInTarget");
        break;
    case -557:
        fErrorTextKW = QStringLiteral("DiskRoot");
        break;
    default:
        fErrorTextKW = QStringLiteral("UnknowZipError");
        break;
    }
    return fErrorTextKW;
}

void TfmFTP_QZ::SaveLastErrorText() {
    // The description for the current code goes to key LASTERRORTEXT of section WWW in the
    // application ini.
    platform::WritePrivateProfileString(kWww, QStringLiteral("LASTERRORTEXT"), FehlerTextHolen(fErrorLevel),
                                        ToviIni());
}

void TfmFTP_QZ::RecordError() {
    if (fErrorLevel == 0)
        return;
    // When no step kept a reply, the client's last refusal or reason is fetched now.
    if (fLastServerReply.isEmpty())
        NoteFailure();
    SaveLastErrorText();
    const QString text = Tovi != nullptr ? Tovi->FehlerText(fErrorLevel) : QString();
    // The description and the server reply are joined with " - " only when both are present.
    WriteLog(fErrorLevel, 0,
             fLastServerReply.isEmpty() || text.isEmpty() ? text + fLastServerReply
                                                          : text + QStringLiteral(" - ") + fLastServerReply);
}

// The state every public operation starts from.
void TfmFTP_QZ::StartOperation() {
    fErrorLevel = 0;
    fErrorTextKW.clear();
    fNotFound = false;
    fLastServerReply.clear();
}

// Keeps the server's own words on the step that failed (its refusal, else the client's reason);
// a secret that the server might echo is masked.
void TfmFTP_QZ::NoteFailure(const QString& secret) {
    // Example: a refusal of "550 denied" and a reason of "timeout" give "550 denied (timeout)". A
    // reason already contained in the refusal is not added again.
    QString text = fFtp->LastRefusal();
    const QString reason = fFtp->LastErrorMessage();
    if (!reason.isEmpty() && !text.contains(reason))
        text = text.isEmpty() ? reason : text + QStringLiteral(" (") + reason + QLatin1Char(')');
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("****"));
    fLastServerReply = text;
}

// ---- self-tests ----------------------------------------------------------------------------

bool TfmFTP_QZ::CheckInitAccount(const QString& TresorAccount, const QString& GreenPassword) {
    CursorGuard cursor(Qt::WaitCursor);
    StartOperation();
    fBalkenAnzeigeSperreOnce = false;
    // The check is a download of a fixed server file into a fixed local folder; the download's
    // result is the answer.
    return DownloadFile(TresorAccount, QStringLiteral("/_PRIVATE/TOVINEU/updatex.ini"), GreenPassword,
                        QStringLiteral("C:\\ZIDUDOD\\"), false);
}

bool TfmFTP_QZ::IsFtpOK(const QString& TresorAccount, const QString& GreenPassword) {
    CursorGuard cursor(Qt::WaitCursor);
    StartOperation();
    // A round trip: delete the server's test file, upload the local one, then fetch it back. Only
    // a fetched copy on disk makes the test pass, and the local test files are removed only then.
    // Each nested operation connects anew and runs its own StartOperation and RecordError.
    const QString base = QStringLiteral("C:\\Temp$1$2\\");
    const QString fromFtp = base + QStringLiteral("FromFTP");
    const QString testFile = base + QStringLiteral("testftp.ini");
    const QString fetched = fromFtp + QStringLiteral("\\testftp.ini");
    const QString greenFile = QStringLiteral("/_PRIVATE/TEST/testftp.ini");
    bool result = false;
    platform::ForceDirectories(fromFtp);
    // The local test file is created once, with FTPOK set to FALSE and a timestamp.
    if (!platform::FileExists(testFile)) {
        platform::WritePrivateProfileString(QStringLiteral("FTP"), QStringLiteral("FTPOK"),
                                            QStringLiteral("FALSE"), testFile);
        platform::WritePrivateProfileString(QStringLiteral("FTP"), QStringLiteral("LASTFTPTEST"), NowText(),
                                            testFile);
    }
    if (FileDeleteByGreen(TresorAccount, GreenPassword, greenFile)) {
        fBalkenAnzeigeSperreOnce = true;
        if (UploadFile(base, QStringLiteral("testftp.ini"), GreenPassword, TresorAccount,
                       QStringLiteral("/_PRIVATE/TEST"))) {
            platform::DeleteFile(fetched);
            DelayProcessMessages(10);
            fBalkenAnzeigeSperreOnce = true;
            // The download's return value is ignored; the existence of the fetched copy decides.
            DownloadFile(TresorAccount, greenFile, GreenPassword, fromFtp + QLatin1Char('\\'), false);
            if (platform::FileExists(fetched)) {
                result = true;
                platform::DeleteFile(fetched);
                platform::RemoveDir(fromFtp);
                platform::DeleteFile(testFile);
                platform::RemoveDir(base);
            }
        }
    }
    RecordError();
    return result;
}

// ---- green paths ---------------------------------------------------------------------------

QString TfmFTP_QZ::CheckGreenDirName(const QString& name) {
    // The result is upper-cased and trimmed, and empty becomes "/". Example: "a//b" becomes
    // "/A//B" and then "/A/B". With "/a///b" only the first pair is joined, giving "/A//B".
    QString text = name.toUpper().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("/");
    if (!text.startsWith(QLatin1Char('/'))) {
        if (text.startsWith(QLatin1Char('\\'))) {
            ShowPlainMessage(QStringLiteral("Info für Entwickler: GreenDirName \"\\\" fehlerhaft: ") + text);
            text[0] = QLatin1Char('/');
        } else {
            ShowPlainMessage(QStringLiteral("Info für Entwickler: GreenDirName \"/\" fehlt vorne: ") + text);
            text.prepend(QLatin1Char('/'));
        }
    }
    const qsizetype doubled = text.indexOf(QStringLiteral("//"));
    if (doubled >= 0) {
        ShowPlainMessage(QStringLiteral("Info für Entwickler: GreenDirName fehlerhaft: ") + text);
        text.remove(doubled, 1); // only the first one is repaired
    }
    return text;
}

bool TfmFTP_QZ::SplitGreenPathFile(const QString& path, QString& folder, QString& name) {
    // Any backslash makes the path a local one, split at its last "\"; otherwise it is split at
    // the last "/". Example: "/_PRIVATE/TEST/testftp.ini" gives "/_PRIVATE/TEST" and
    // "testftp.ini".
    const bool local = path.contains(QLatin1Char('\\'));
    const qsizetype at = path.lastIndexOf(local ? QLatin1Char('\\') : QLatin1Char('/'));
    if (at < 0) {
        // "C:x" gives folder "C:" and name "x".
        if (path.size() >= 2 && path[1] == QLatin1Char(':')) {
            folder = path.left(2);
            name = path.mid(2);
        } else {
            folder.clear();
            name = path;
        }
    } else if (at == 0) {
        // "/x" gives an empty folder, which CheckGreenDirName later turns into "/".
        folder.clear();
        name = path.mid(1);
    } else {
        folder = path.left(at);
        // The name is cut to 255 characters; the name is lower-cased and the folder upper-cased.
        name = path.mid(at + 1, 255);
    }
    name = name.toLower();
    folder = folder.toUpper();
    // A local folder longer than a bare drive must exist, else -702.
    if (local && folder.size() > 2 && !platform::DirectoryExists(folder)) {
        fErrorLevel = -702;
        return false;
    }
    return true;
}

// Succeeds at once when PWD already shows the folder, compared without regard to case. Otherwise
// it climbs to the root by CDUP, at most 11 times, and issues one CWD to the full path. Success
// needs PWD to confirm the target afterwards. The refusal of that CWD is kept for
// InternDownloadFile's log.
bool TfmFTP_QZ::ChangeDirGreen(const QString& folder, bool setError) {
    fLastCwdRefusal.clear();
    QString current;
    bool result = false;
    if (fFtp->RetrieveCurrentDir(current)) {
        if (current.compare(folder, Qt::CaseInsensitive) == 0) {
            result = true;
        } else {
            bool ok = true;
            for (int ups = 0; ok && current != QLatin1String("/") && ups < 11; ++ups)
                ok = fFtp->ChangeDirUp() && fFtp->RetrieveCurrentDir(current);
            if (ok && fFtp->IsConnected()) {
                if (!fFtp->ChangeDir(folder))
                    fLastCwdRefusal = fFtp->LastRefusal();
                result =
                    fFtp->RetrieveCurrentDir(current) && current.compare(folder, Qt::CaseInsensitive) == 0;
            }
        }
    }
    // The error -3 is set only for callers that ask for it.
    if (!result && setError)
        fErrorLevel = -3;
    return result;
}

// Creates a missing folder level by level: each missing level is made (in upper case) inside
// its parent and then entered.
bool TfmFTP_QZ::MakeDirGreen(const QString& folder) {
    QString built;
    // Example "/_PRIVATE/TEST": "/_PRIVATE" is entered if it exists, else "_PRIVATE" is made in
    // "/"; then the same happens for "TEST" inside "/_PRIVATE".
    for (const QString& level : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString parent = built.isEmpty() ? QStringLiteral("/") : built;
        built += QLatin1Char('/') + level.toUpper();
        if (ChangeDirGreen(built, false))
            continue;
        // The MKD result is not checked; entering the new level decides, with -3 on failure.
        if (ChangeDirGreen(parent, false) && fFtp->MakeDir(level.toUpper()))
            DelayProcessMessages(200);
        if (!ChangeDirGreen(built, true))
            return false;
    }
    return true;
}

// ---- listings and sizes --------------------------------------------------------------------

// The files of a folder whose names match the mask, with their sizes from the folder's listing
// (LIST, so that sub-folders are told apart and never sized); the total size is returned. A
// listing in a layout of its own falls back to the names (NLST) and their sizes (SIZE). Names
// that would reach outside the folder are refused, counted in one log line.
qint64 TfmFTP_QZ::FileListeIntern(const QString& folderIn, const QString& mask, QStringList& list,
                                  QList<qint64>& sizes) {
    fErrorLevel = -711;
    list.clear();
    sizes.clear();
    fErrorLevel = 0;
    fTransferringData = true;
    qint64 sum = 0;
    const QString folder = CheckGreenDirName(folderIn);
    // A folder that cannot be entered returns 0 with both lists empty and fErrorLevel unchanged.
    if (ChangeDirGreen(folder, false)) {
        const QRegularExpression pattern = MaskPattern(mask.toLower());
        QStringList refused;
        int refusedCount = 0;
        // Refused names are counted; only the first three are quoted, each cut to 80 characters.
        const auto accept = [&](const QString& name) {
            if (IsPlainListedName(name))
                return pattern.match(name).hasMatch();
            if (++refusedCount <= kRefusedNamesQuoted)
                refused << QLatin1Char('"') + name.left(80) + QLatin1Char('"');
            return false;
        };
        fFtp->ClearLastReply();
        QStringList lines;
        bool listed = fFtp->ListDetails(lines);
        bool parsed = false;
        for (const QString& line : std::as_const(lines)) {
            FtpListEntry entry;
            if (!ParseFtpListLine(line, entry))
                continue;
            parsed = true;
            // Directory entries are skipped, so sub-folders never enter the list.
            if (!entry.IsDir && accept(entry.Name)) {
                list << entry.Name;
                sizes << entry.Size;
                sum += entry.Size;
            }
        }
        // The NLST fallback runs only when LIST succeeded and returned lines of which none could
        // be parsed; an empty listing stands for an empty folder.
        if (listed && !parsed && !lines.isEmpty()) {
            QStringList names;
            listed = fFtp->ListNames(QString(), names);
            for (const QString& name : std::as_const(names)) {
                if (!accept(name))
                    continue;
                // Each name costs one SIZE. A failing SIZE counts as 0 bytes and may leave -1 or
                // -709 in fErrorLevel for the caller to see.
                const qint64 size = RemoteFileSize(JoinGreen(folder, name));
                list << name;
                sizes << size;
                sum += size;
            }
        }
        // A failed listing is logged with the reply code, both lists are emptied and the sum
        // becomes 0; the code is -711 unless an earlier one is kept.
        if (!listed) {
            NoteFailure();
            WriteLog(fFtp->LastReplyCode(), 0,
                     QStringLiteral("FileListeIntern - \"") + JoinGreen(folder, mask.toLower()) +
                         QStringLiteral("\" - LastCmdResult: ") + fLastServerReply);
            DelayProcessMessages(10);
            fFtp->ClearLastReply();
            list.clear();
            sizes.clear();
            sum = 0;
            if (fErrorLevel == 0)
                fErrorLevel = -711;
        }
        if (refusedCount > 0)
            WriteLog(0, 0,
                     QStringLiteral("FileListeIntern - %1 Namen übergangen: ").arg(refusedCount) +
                         refused.join(QStringLiteral(", ")) +
                         (refusedCount > kRefusedNamesQuoted ? QStringLiteral(", ...") : QString()));
        // A successful listing is also logged, with code 0.
        if (fErrorLevel == 0)
            WriteLog(fErrorLevel, 0,
                     QStringLiteral("GreenDir - File \"") + folder + QLatin1Char('/') + mask +
                         QLatin1Char('"'));
    }
    fTransferringData = false;
    return sum;
}

// Looks for one file in the folder just entered. SIZE answers on most servers; any other reply
// (550 for a folder or a missing file, 500/502/504 where SIZE is not offered) is settled by the
// folder's listing, never by NLST of the name, which some servers refuse for every file.
TfmFTP_QZ::Presence TfmFTP_QZ::FindRemoteFile(const QString& folder, const QString& name, QString& serverName,
                                              qint64& size) {
    serverName = name;
    size = -1;
    const qint64 bySize = fFtp->Size(JoinGreen(folder, name));
    if (bySize >= 0) {
        size = bySize;
        return Presence::Present;
    }
    const auto failed = [this](int code) {
        if (fErrorLevel == 0)
            fErrorLevel = code;
        NoteFailure();
        return Presence::Failed;
    };
    // A Size result of -2, or a session that has dropped, is a failure with -709, not an absence.
    if (bySize == -2 || !fFtp->IsConnected())
        return failed(-709);
    // The SIZE refusal is kept as the reason reported when the listing does not show the file
    // either.
    const QString sizeReply = fFtp->LastRefusal();
    QStringList lines;
    if (!fFtp->ListDetails(lines))
        return failed(-711);
    bool parsed = false;
    for (const QString& line : std::as_const(lines)) {
        FtpListEntry entry;
        if (!ParseFtpListLine(line, entry))
            continue;
        parsed = true;
        // The match ignores case, and serverName takes the server's spelling so that later
        // commands use it.
        if (!entry.IsDir && entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            serverName = entry.Name;
            size = entry.Size;
            return Presence::Present;
        }
    }
    // Names from NLST prove presence but give no size, so size stays -1.
    if (!parsed && !lines.isEmpty()) {
        QStringList names;
        if (!fFtp->ListNames(QString(), names))
            return failed(-711);
        for (const QString& listed : std::as_const(names)) {
            if (listed.compare(name, Qt::CaseInsensitive) == 0) {
                serverName = listed;
                return Presence::Present;
            }
        }
    }
    fLastServerReply = sizeReply.isEmpty() ? QStringLiteral("not listed") : sizeReply;
    return Presence::Absent;
}

qint64 TfmFTP_QZ::RemoteFileSize(const QString& path) {
    // Both failure kinds return 0: -2 sets -709, and any other negative result sets -1 unless a
    // code is already kept.
    const qint64 size = fFtp->Size(path);
    if (size == -2) {
        fErrorLevel = -709;
        return 0;
    }
    if (size < 0) {
        if (fErrorLevel == 0)
            fErrorLevel = -1;
        return 0;
    }
    return size;
}

// Files of 2 GiB or more come out negative, so that the upload refuses them.
qint64 TfmFTP_QZ::LocalFileSize(const QString& path) {
    // A missing path or a folder gives 0, the same as an empty file. Example: a file of 2^31 bytes
    // gives -1, which InternUploadFile turns into -701.
    const QFileInfo info(platform::ToHostPath(path));
    if (!info.isFile())
        return 0;
    return info.size() > std::numeric_limits<qint32>::max() ? -1 : info.size();
}

bool TfmFTP_QZ::FileExistIntern(const QString& path) {
    QString folder;
    QString name;
    if (!SplitGreenPathFile(path, folder, name))
        return false;
    const QString dir = CheckGreenDirName(folder);
    // The folder is entered first; a name with a path of its own would be resolved against it.
    if (!ChangeDirGreen(dir, false)) {
        // A folder that cannot be entered on a live session is not there.
        if (!fFtp->IsConnected()) {
            if (fErrorLevel == 0)
                fErrorLevel = -711;
            NoteFailure();
        } else {
            fNotFound = true;
        }
        return false;
    }
    // A mask is listed, and it counts only when exactly one entry equals the mask literally, such
    // as a file really named "a*.zip".
    if (HasWildcard(name)) {
        QStringList list;
        QList<qint64> sizes;
        FileListeIntern(dir, name, list, sizes);
        if (fErrorLevel != 0)
            return false;
        // A mask exists only as a file of that very name.
        const bool found = list.size() == 1 && list.first().compare(name, Qt::CaseInsensitive) == 0;
        fNotFound = !found;
        return found;
    }
    QString serverName;
    qint64 size = -1;
    switch (FindRemoteFile(dir, name, serverName, size)) {
    case Presence::Present:
        // A found file counts only while no error code is pending.
        return fErrorLevel == 0;
    case Presence::Absent:
        fNotFound = true;
        return false;
    case Presence::Failed:
        break;
    }
    return false;
}

bool TfmFTP_QZ::FileDeleteIntern(const QString& path) {
    // True whenever FileExistIntern returns false, so a missing file is no error here; a failure
    // inside it leaves its code in fErrorLevel. A refused DELE sets -717.
    if (FileExistIntern(path) && !fFtp->Delete(path)) {
        if (fErrorLevel == 0)
            fErrorLevel = -717;
        return false;
    }
    return true;
}

bool TfmFTP_QZ::DeleteFilesInDir(const QString& folderIn) {
    bool result = false;
    const QString folder = CheckGreenDirName(folderIn);
    if (ChangeDirGreen(folder, true) && fErrorLevel == 0) {
        CursorGuard cursor(Qt::BusyCursor);
        QStringList list;
        QList<qint64> sizes;
        // Every file of the folder is listed and then deleted by its lower-cased name, relative to
        // the folder just entered. An empty folder gives true.
        FileListeIntern(folder, QStringLiteral("*"), list, sizes);
        int deleted = 0;
        for (const QString& name : std::as_const(list))
            deleted += fFtp->Delete(name.toLower()) ? 1 : 0;
        result = deleted == list.size();
    }
    RecordError();
    return result;
}

bool TfmFTP_QZ::ListSubDirs(QStringList& list) {
    list.clear();
    QStringList lines;
    // While a transfer is busy no LIST is sent: -710 is set, the list stays empty and the result
    // is true.
    if (!IsTransferBusy() && !fFtp->ListDetails(lines)) {
        fErrorLevel = -712;
        return false;
    }
    // Lines are walked from last to first, so the names come out in reverse listing order.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        FtpListEntry entry;
        if (!ParseFtpListLine(lines[i], entry) || !entry.IsDir)
            continue;
        // The folder's name is the text after "<DIR>"; a line without that marker (a Unix-style
        // listing) gives its name through the parser.
        const qsizetype marker = lines[i].indexOf(QStringLiteral("<DIR>"), 0, Qt::CaseInsensitive);
        // "<DIR>" has 5 characters. Example: "01-01-20 10:00AM <DIR> Old" gives "OLD".
        const QString name = (marker >= 0 ? lines[i].mid(marker + 5) : entry.Name).trimmed().toUpper();
        if (IsPlainListedName(name))
            list << name;
    }
    DelayProcessMessages(10);
    return true;
}

bool TfmFTP_QZ::RemoveDirIntern(const QString& folder) {
    CursorGuard cursor(Qt::BusyCursor);
    const QString f = CheckGreenDirName(folder);
    // A folder name shorter than two characters, which means "/" itself, is refused, and so is one
    // that cannot be entered or any call with an error pending.
    if (f.size() < 2 || !ChangeDirGreen(f, true) || fErrorLevel != 0)
        return false;
    // Files go first and then each sub-folder by recursion, so each level is empty before its RMD.
    // Each DeleteFilesInDir runs RecordError and logs its own level.
    DeleteFilesInDir(f);
    QStringList subDirs;
    ListSubDirs(subDirs);
    for (qsizetype i = subDirs.size() - 1; i >= 0; --i)
        RemoveDirIntern(f + QLatin1Char('/') + subDirs[i]);
    if (f != QLatin1String("/")) {
        const qsizetype last = f.lastIndexOf(QLatin1Char('/'));
        // Example: "/A/B" gives parent "/A" and RMD "B"; "/A" gives parent "/" and RMD "A".
        const QString parent = last <= 0 ? QStringLiteral("/") : f.left(last);
        if (ChangeDirGreen(parent, false)) {
            if (!fFtp->RemoveDir(f.mid(last + 1)))
                fErrorLevel = -713;
            DelayProcessMessages(10);
        }
    }
    // Success needs no error and a folder that can no longer be entered.
    return fErrorLevel == 0 && !ChangeDirGreen(folder, false);
}

// ---- public remote operations --------------------------------------------------------------

bool TfmFTP_QZ::RemoveDirAndSubdirAll(const QString& TresorAccount, const QString& GreenPassword,
                                      const QString& GreenDir) {
    StartOperation();
    bool result = false;
    if (ExecuteConnect(TresorAccount, GreenPassword)) {
        const QString dir = CheckGreenDirName(GreenDir);
        // This call only positions the session; its result is ignored and only an error code from
        // it stops the removal.
        ChangeDirGreen(dir, false);
        if (fErrorLevel == 0)
            result = RemoveDirIntern(dir);
    }
    RecordError();
    return result;
}

bool TfmFTP_QZ::FileExistByGreen(const QString& TresorAccount, const QString& GreenPassword,
                                 const QString& sGreenPathFile) {
    StartOperation();
    // The existence check runs only after a successful connect.
    const bool result = ExecuteConnect(TresorAccount, GreenPassword) && FileExistIntern(sGreenPathFile);
    RecordError();
    return result;
}

bool TfmFTP_QZ::FileDeleteByGreen(const QString& TresorAccount, const QString& GreenPassword,
                                  const QString& sGreenPathFile) {
    StartOperation();
    const bool result = ExecuteConnect(TresorAccount, GreenPassword) && FileDeleteIntern(sGreenPathFile);
    RecordError();
    return result;
}

bool TfmFTP_QZ::UploadFile(const QString& ZipPathName, const QString& ZipFileName,
                           const QString& GreenPassword, const QString& TresorAccount,
                           const QString& GreenTargetDir) {
    CursorGuard cursor(Qt::BusyCursor);
    StartOperation();
    bool result = false;
    // Busy state and abort are checked before connecting, and abort again after, since the connect
    // processes events.
    if (!IsTransferBusy() && !CheckAbbruch() && ExecuteConnect(TresorAccount, GreenPassword) &&
        !CheckAbbruch())
        result = InternUploadFile(ZipPathName, ZipFileName, GreenTargetDir);
    fUploadZipBasisDirOnce.clear();
    // These one-shot settings are cleared whatever the result, so they apply to a single upload.
    fZipFileLoeschSperreOnce = false;
    RecordError();
    return result;
}

bool TfmFTP_QZ::InternUploadFile(const QString& ZipPathNameIn, const QString& ZipFileNameIn,
                                 const QString& GreenTargetDir) {
    CursorGuard cursor(Qt::BusyCursor);
    // The local folder is upper-cased and the file name lower-cased; the remote file takes the
    // lower-cased name.
    const QString ZipPathName = ZipPathNameIn.toUpper();
    const QString ZipFileName = ZipFileNameIn.toLower();
    bool result = false;
    show();
    fSollBytesMax = LocalFileSize(ZipPathName + ZipFileName);
    SetBarMaximum(fSollBytesMax);
    // A local file of 2 GiB or more gives -701. A file above fKbBeschraenkung kilobytes gives
    // -707: with a limit of 1024, anything over 1,048,576 bytes.
    if (fSollBytesMax < 0)
        fErrorLevel = -701;
    else if (fSollBytesMax > fKbBeschraenkung * 1024)
        fErrorLevel = -707;
    if (fErrorLevel == 0 && !CheckAbbruch()) {
        fTransferringData = true;
        fProgressBarCurrent = fProgressBarBase;
        QString dir;
        if (!GreenTargetDir.isEmpty()) {
            dir = CheckGreenDirName(GreenTargetDir);
            // A target folder that cannot be entered is created level by level.
            if (!ChangeDirGreen(dir, false))
                MakeDirGreen(dir);
        }
        // Any failure to reach the target folder becomes -718, replacing an earlier code.
        if (!ChangeDirGreen(dir, true) || fErrorLevel != 0) {
            fErrorLevel = -718;
        } else {
            const QString remote = dir + QLatin1Char('/') + ZipFileName;
            // An existing remote file is deleted first so that the upload replaces it.
            FileDeleteIntern(remote);
            fFtp->ClearLastReply();
            // With fUploadSperreOnce set no STOR is sent, and the upload counts as done.
            if (!fUploadSperreOnce) {
                platform::RaiseWindow(*this);
                // The stall count starts from zero and the watch runs only around the STOR.
                fTransferStopped = 0;
                StartStallWatch();
                const bool stored = fFtp->Put(platform::ToHostPath(ZipPathName + ZipFileName), remote);
                StopStallWatch();
                if (stored) {
                    // The upload is confirmed by finding the file on the server afterwards.
                    result = FileExistIntern(remote);
                    if (!result && Tovi != nullptr && Tovi->IsDevelopeur())
                        platform::Beep();
                } else {
                    fErrorLevel = -714;
                    NoteFailure();
                    if (fFtp->LastReplyCode() != 0) {
                        // The refusal of the STOR itself, not a reply to a command before it.
                        DelayProcessMessages(10);
                        const QString refusal = fFtp->LastRefusal();
                        WriteLog(-714, 0,
                                 QStringLiteral("LastCommandResult: ") +
                                     (refusal.isEmpty() ? fLastServerReply : refusal));
                        fFtp->ClearLastReply();
                    }
                    if (fFtp->IsConnected())
                        fFtp->Delete(remote); // the partial file
                }
            } else {
                result = true;
            }
        }
        fTransferringData = false;
        fProgressBarCurrent = false;
    }
    fUploadSperreOnce = false;
    fBalkenAnzeigeSperreOnce = false;
    // After an abort or error the window is closed, otherwise only hidden.
    if (CheckAbbruch())
        close();
    else
        hide();
    return result;
}

bool TfmFTP_QZ::DownloadFile(const QString& TresorAccount, const QString& sGreenSource,
                             const QString& GreenPassword, const QString& LocalPath, bool bOKGreenDelete) {
    CursorGuard cursor(Qt::BusyCursor);
    StartOperation();
    bool result = false;
    // The window is raised before the download so its progress stays visible.
    if (!IsTransferBusy() && !CheckAbbruch() && ExecuteConnect(TresorAccount, GreenPassword)) {
        platform::RaiseWindow(*this);
        result = InternDownloadFile(sGreenSource, LocalPath, bOKGreenDelete);
    }
    fZipFileLoeschSperreOnce = false;
    fBalkenAnzeigeSperreOnce = false;
    // These one-shot settings are cleared after every download, whatever the result.
    fDownloadZipBasisDirOnce.clear();
    RecordError();
    return result;
}

bool TfmFTP_QZ::InternDownloadFile(const QString& sGreenSource, const QString& LocalPath,
                                   bool bOKGreenDelete) {
    CursorGuard cursor(Qt::BusyCursor);
    fErrorLevel = 0;
    fErrorTextKW.clear();
    bool result = false;
    QString dir;
    QString name;
    // A failed split gives -703 unless the split set -702 itself. Either code makes CheckAbbruch
    // true, so everything below is skipped and only the ini stamping runs.
    if (!SplitGreenPathFile(sGreenSource, dir, name) && fErrorLevel == 0)
        fErrorLevel = -703;
    if (!CheckAbbruch()) {
        show();
        // The local target folder is created before anything is fetched.
        platform::ForceDirectories(LocalPath);
        DelayProcessMessages(10);
    }
    if (!CheckAbbruch()) {
        fTransferringData = true;
        fSollBytesMax = 0;
        fProgressBarCurrent = fProgressBarBase;
        dir = CheckGreenDirName(dir);
        if (!ChangeDirGreen(dir, false)) {
            // A download never creates folders on the server: a missing folder is an error.
            fErrorLevel = -718;
            // fNotFound is set only when the session is still up; then the CWD refusal is
            // preferred as the logged reason.
            fNotFound = fFtp->IsConnected();
            NoteFailure();
            if (fNotFound && !fLastCwdRefusal.isEmpty())
                fLastServerReply = fLastCwdRefusal;
            WriteLog(fErrorLevel, 0,
                     QStringLiteral("InternDownloadFile - Ordner \"") + dir + QStringLiteral("\" - ") +
                         fLastServerReply);
        } else if (!CheckAbbruch()) {
            if (name.isEmpty())
                name = QStringLiteral("*");
            QStringList list;       // names on the server
            QList<qint64> sizes;    // announced sizes, -1 when unknown
            QStringList localNames; // names of the local files
            if (HasWildcard(name)) {
                fSollBytesMax = FileListeIntern(dir, name, list, sizes);
                // A mask fetches the whole match list, and local names equal server names. A mask
                // that matches nothing sets no error, so the download counts as done with no file
                // fetched.
                localNames = list;
            } else {
                // Only the name asked for is fetched, whatever else the folder holds.
                QString serverName;
                qint64 size = -1;
                const Presence presence = FindRemoteFile(dir, name, serverName, size);
                if (presence == Presence::Present) {
                    list << serverName;
                    sizes << size;
                    // The local file keeps the lower-cased requested name while the server
                    // spelling is used remotely: "TestFTP.ini" asked for and "TESTFTP.INI" on the
                    // server give a local "testftp.ini".
                    localNames << name;
                    // An unknown size of -1 sets the bar maximum to 0.
                    fSollBytesMax = qMax<qint64>(0, size);
                    WriteLog(0, 0,
                             QStringLiteral("GreenDir - File \"") + JoinGreen(dir, name) + QLatin1Char('"'));
                } else if (presence == Presence::Absent) {
                    fErrorLevel = -715;
                    fNotFound = true;
                    WriteLog(fErrorLevel, 0,
                             QStringLiteral("InternDownloadFile - \"") + JoinGreen(dir, name) +
                                 QStringLiteral("\" nicht gefunden - ") + fLastServerReply);
                }
            }
            SetBarMaximum(fSollBytesMax);
            if (fErrorLevel != 0)
                WriteLog(fErrorLevel, 0,
                         QStringLiteral("InternDownloadFile-Liste - Anzahl: ") +
                             QString::number(list.size()));
            fTransferringData = true;
            // The loop stops at the first error, and each GET receives the size announced for it.
            for (qsizetype i = 0; i < list.size(); ++i) {
                fFtp->ClearLastReply();
                if (fErrorLevel != 0)
                    break;
                fTransferStopped = 0;
                const QString remote = JoinGreen(dir, list[i]);
                // The local path is a plain concatenation, so LocalPath must end with a separator,
                // as the callers' "\\" endings provide.
                const QString local = LocalPath + localNames[i];
                StartStallWatch();
                const bool fetched = fFtp->Get(remote, platform::ToHostPath(local), sizes[i]);
                StopStallWatch();
                if (!fetched) {
                    fErrorLevel = -715;
                    NoteFailure();
                    WriteLog(fErrorLevel, 0,
                             fLastServerReply + QStringLiteral(" - ") + remote + QStringLiteral(" - ") +
                                 local);
                    break;
                }
                // The result becomes true after each fetched file, but the error check below has
                // the final word.
                result = true;
                DelayProcessMessages(10);
                // With bOKGreenDelete each file is deleted on the server right after its fetch.
                if (bOKGreenDelete)
                    FileDeleteIntern(remote);
            }
        }
        fTransferringData = false;
    }
    fProgressBarCurrent = false;
    DelayProcessMessages(10);
    // An error stores its code and time under WWW; a clean finish stores 0 and clears the time. An
    // abort without an error code leaves the ini and the loop's result as they are.
    if (fErrorLevel != 0) {
        platform::WritePrivateProfileString(kWww, QStringLiteral("LASTDOWNLOADCURRENTERROR"),
                                            QString::number(fErrorLevel), ToviIni());
        platform::WritePrivateProfileString(kWww, QStringLiteral("LASTDOWNLOADCURRENTERRORDATE"), NowText(),
                                            ToviIni());
        result = false;
    } else if (!CheckAbbruch()) {
        platform::WritePrivateProfileString(kWww, QStringLiteral("LASTDOWNLOADCURRENTERROR"),
                                            QStringLiteral("0"), ToviIni());
        platform::WritePrivateProfileString(kWww, QStringLiteral("LASTDOWNLOADCURRENTERRORDATE"), QString(),
                                            ToviIni());
        result = true;
    }
    fBalkenAnzeigeSperreOnce = false;
    if (CheckAbbruch())
        close();
    else
        hide();
    return result;
}

// ---- progress display ----------------------------------------------------------------------

QString TfmFTP_QZ::BytesText(qint64 bytes) {
    return QString::number(bytes) + QStringLiteral(" Bytes übertragen");
}

QString TfmFTP_QZ::SinceText(TDateTime elapsed) {
    return QStringLiteral("seit: ") + platform::FormatDateTime(QStringLiteral("nn:ss"), elapsed);
}

// A QProgressBar counts in int; larger sizes are shown in units of a power of two.
void TfmFTP_QZ::SetBarMaximum(qint64 maximum) {
    // Example: 5,000,000,000 bytes needs shift 2, since shift 1 leaves 2,500,000,000, above the
    // int maximum; the bar maximum becomes 1,250,000,000. A negative maximum gives 0.
    fBarShift = 0;
    while ((maximum >> fBarShift) > std::numeric_limits<int>::max())
        ++fBarShift;
    ui->ProgressBarFtp->setMaximum(static_cast<int>(qMax<qint64>(0, maximum) >> fBarShift));
}

void TfmFTP_QZ::SetBarPosition(qint64 position) {
    // The position uses the same shift and is capped at the maximum.
    const int value = static_cast<int>(qMax<qint64>(0, position) >> fBarShift);
    ui->ProgressBarFtp->setValue(qMin(value, ui->ProgressBarFtp->maximum()));
}

void TfmFTP_QZ::RepaintNow() {
    // The time of this repaint is the base for the throttle in IdFTP1Work.
    fLastRepaintMs = fRepaintClock.elapsed();
    repaint();
}

void TfmFTP_QZ::IdFTP1Connected() {
    ui->lbBytes->setText(QStringLiteral("Verbindung ok"));
    ui->lbBytes->show();
}

void TfmFTP_QZ::IdFTP1Disconnected() {
    ui->lbBytes->setText(QStringLiteral("Verbindung schliessen"));
    ui->lbBytes->show();
    ui->ProgressBarFtp->hide();
}

void TfmFTP_QZ::IdFTP1DataChannelCreate() {
    ui->lbBytes->setText(QStringLiteral("Daten-Kanal aufbauen"));
    ui->lbBytes->show();
}

void TfmFTP_QZ::IdFTP1DataChannelDestroy() {
    ui->lbBytes->setText(QStringLiteral("Daten-Kanal schliessen"));
    ui->lbBytes->show();
    ui->ProgressBarFtp->hide();
}

void TfmFTP_QZ::IdFTP1WorkBegin(FtpClient::WorkMode, qint64) {
    // One busy cursor per transfer, released in IdFTP1WorkEnd or in the destructor.
    if (!fWorkCursor && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        fWorkCursor = true;
    }
    fBytesTransfered = 0;
    ui->ProgressBarFtp->setMinimum(0);
    ui->ProgressBarFtp->setValue(0);
    fDatetimeWorkBegin = platform::Now();
    // A positive fSizeAnzeigeVariante replaces the bar maximum for this transfer.
    if (fSizeAnzeigeVariante > 0) {
        SetBarMaximum(fSizeAnzeigeVariante);
        ui->ProgressBarFtp->show();
        platform::RaiseWindow(*this);
        RepaintNow();
    } else if ((static_cast<qint64>(ui->ProgressBarFtp->maximum()) << fBarShift) <= 500) {
        ui->ProgressBarFtp->hide(); // small transfers show no bar
    } else {
        ui->lbSekundenTransfer->clear();
        ui->lbSekundenTransfer->show();
        ui->ProgressBarFtp->show();
        ui->lbBytes->show();
        platform::RaiseWindow(*this);
        RepaintNow();
    }
}

void TfmFTP_QZ::IdFTP1Work(FtpClient::WorkMode, qint64 bytes) {
    // While the window is hidden the count is not recorded, so the stall watch, which ignores a
    // count of 0, stays idle.
    if (!isVisible()) {
        DelayProcessMessages(5);
        return;
    }
    fBytesTransfered = bytes;
    // With the bar hidden the count is still kept for the stall watch, but nothing is shown.
    if (!ui->ProgressBarFtp->isVisible())
        return;
    SetBarPosition(bytes);
    ui->lbBytes->setText(BytesText(bytes));
    ui->lbSekundenTransfer->setText(SinceText(platform::Now() - fDatetimeWorkBegin));
    ui->lbSekundenTransfer->show();
    // Labels change on every block, but repaints come at most once per kRepaintEveryMs.
    if (fRepaintClock.elapsed() - fLastRepaintMs >= kRepaintEveryMs)
        RepaintNow();
}

void TfmFTP_QZ::IdFTP1WorkEnd(FtpClient::WorkMode) {
    // The total keeps adding the bytes of each finished transfer.
    fBytesTransferedTotal += fBytesTransfered;
    fDatetimeWorkEnd = platform::Now();
    if (ui->ProgressBarFtp->isVisible()) {
        platform::RaiseWindow(*this);
        RepaintNow();
        DelayProcessMessages(300); // the final state stays readable
    }
    if (fWorkCursor) {
        QApplication::restoreOverrideCursor();
        fWorkCursor = false;
    }
}

// ---- stall watch ---------------------------------------------------------------------------

void TfmFTP_QZ::StartStallWatch() {
    // With the old count at 0, the first tick that sees bytes only records them.
    fBytesTransferedOld = 0;
    TimerCheckByteTransfered->start();
}

void TfmFTP_QZ::StopStallWatch() {
    TimerCheckByteTransfered->stop();
}

void TfmFTP_QZ::TimerCheckByteTransferedTimer() {
    // Nothing is checked before the first byte arrives, so a transfer that never starts is not
    // aborted here.
    if (fBytesTransfered <= 0)
        return;
    if (fBytesTransferedOld > 0) {
        if (fBytesTransfered == fBytesTransferedOld) {
            // Only checks in a row with the same count raise the counter, and any progress resets
            // it. The abort comes on the 31st equal check, about 93 s at the default interval.
            if (++fTransferStopped > kStallChecksBeforeAbort) {
                TimerCheckByteTransfered->stop();
                fFtp->Abort();
                platform::Beep();
            }
        } else {
            fTransferStopped = 0;
        }
    }
    fBytesTransferedOld = fBytesTransfered;
}
