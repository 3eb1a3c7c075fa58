#pragma once
// The program's FTP window for the vendor's server: every public operation connects by itself
// (one fresh connection per operation), works on "green" paths ("/"-separated, folders in upper
// case, files in lower case), records its failure as a negative code in CurrentError, in the
// error log and under [WWW] of tovi.ini, and returns a truth value; nothing is thrown.
// The window shows itself only while an upload or download runs. GUI thread only.
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "platform/DateTime.h"
#include "transfer/FtpClient.h"

namespace Ui {
class TfmFTP_QZ;
}
class QShowEvent;
class QTimer;

class TfmFTP_QZ : public QWidget {
    Q_OBJECT
public:
    explicit TfmFTP_QZ(QWidget* parent = nullptr);
    ~TfmFTP_QZ() override;

    // Properties.
    bool LineStatusByStart() const { return fLineStatusByStart; }
    bool IsInternetLineOffen() const;
    int SizeAnzeigeVariante() const { return fSizeAnzeigeVariante; }
    void SetSizeAnzeigeVariante(int value) { fSizeAnzeigeVariante = value; }
    void SetTransferArt(bool aktiv) { fFtp->SetPassive(!aktiv); }
    QString ErrorTextKW();
    int CurrentError() const { return fErrorLevel; }
    // True when the last public operation failed only because the file or folder is not on the
    // server (a refusal such as 550, or a listing without it, on a live session); false when it
    // succeeded or the session failed (no connection, login refused, time-out, connection lost,
    // passive mode refused). A FileExistByGreen that answers false with CurrentError 0 sets it.
    bool LastErrorIsNotFound() const { return fNotFound; }
    // The server's own reply (or the client's reason when the server gave none) to the step that
    // failed in the last public operation; empty after a success. Never holds the password.
    QString LastServerReply() const { return fLastServerReply; }
    bool TransferringData() const { return fTransferringData; }
    qint64 BytesTransfered() const { return fBytesTransfered; }
    qint64 BytesTransferedTotal() const { return fBytesTransferedTotal; }
    qint64 KbBeschraenkung() const { return fKbBeschraenkung; }
    void SetKbBeschraenkung(qint64 value) { fKbBeschraenkung = value; }
    bool ZipFileLoeschSperreOnce() const { return fZipFileLoeschSperreOnce; }
    void SetZipFileLoeschSperreOnce(bool value) { fZipFileLoeschSperreOnce = value; }
    bool UploadSperreOnce() const { return fUploadSperreOnce; }
    void SetUploadSperreOnce(bool value) { fUploadSperreOnce = value; }
    bool BalkenAnzeigeSperreOnce() const { return fBalkenAnzeigeSperreOnce; }
    void SetBalkenAnzeigeSperreOnce(bool value) { fBalkenAnzeigeSperreOnce = value; }
    QString UploadZipBasisDirOnce() const { return fUploadZipBasisDirOnce; }
    void SetUploadZipBasisDirOnce(const QString& value) { fUploadZipBasisDirOnce = value; }
    QString DownloadZipBasisDirOnce() const { return fDownloadZipBasisDirOnce; }
    void SetDownloadZipBasisDirOnce(const QString& value) { fDownloadZipBasisDirOnce = value; }
    bool Abbruch() const { return fAbbruch; }
    // Setting the abort flag also stops a transfer that is running, so it ends at its next poll.
    void SetAbbruch(bool value) {
        fAbbruch = value;
        if (value && fTransferringData)
            fFtp->Abort();
    }
    bool InterneSuperAbfrage() const { return fIntereSuperAbfrage; }
    void SetInterneSuperAbfrage(bool value) { fIntereSuperAbfrage = value; }

    // Line and connection.
    bool InternetLinieUeberpruefen();
    bool LinieTrennen();
    bool VerbindungTrennen();
    void ExecuteDisconnect();

    // Self-tests.
    bool IsFtpOK(const QString& TresorAccount, const QString& GreenPassword);
    bool CheckInitAccount(const QString& TresorAccount, const QString& GreenPassword);

    QString FehlerTextHolen(int iErrorNr) const;

    // Remote file operations.
    bool DownloadFile(const QString& TresorAccount, const QString& sGreenSource, const QString& GreenPassword,
                      const QString& LocalPath, bool bOKGreenDelete);
    bool UploadFile(const QString& ZipPathName, const QString& ZipFileName, const QString& GreenPassword,
                    const QString& TresorAccount, const QString& GreenTargetDir);
    bool FileExistByGreen(const QString& TresorAccount, const QString& GreenPassword,
                          const QString& sGreenPathFile);
    bool FileDeleteByGreen(const QString& TresorAccount, const QString& GreenPassword,
                           const QString& sGreenPathFile);
    bool RemoveDirAndSubdirAll(const QString& TresorAccount, const QString& GreenPassword,
                               const QString& GreenDir);

    // Limits of the connection that end an operation on a silent server (tests shorten them).
    void SetFtpTimeouts(const FtpClient::Timeouts& value) { fFtp->SetTimeouts(value); }
    void SetFtpListLimits(const FtpClient::ListLimits& value) { fFtp->SetListLimits(value); }
    // Interval of the stall watch: 31 checks without progress abort the transfer (3000 ms).
    void SetStallCheckInterval(int milliseconds);

    // Where the window goes beside its owner (frame rectangles, screen coordinates): below, else
    // above, else right, else left of it, the first place wholly on the screen.
    static QPoint PlatzNebenBesitzer(const QRect& aBesitzer, const QSize& aGroesse, const QRect& aBildschirm);

    // Text pieces of the progress display.
    static QString BytesText(qint64 bytes);
    static QString SinceText(TDateTime elapsed);

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Presence { Present, Absent, Failed };

    // Connection.
    bool ExecuteConnect(const QString& TresorAccount, const QString& GreenPassword);
    int ExecuteConnectIntern(const QString& host, int port, const QString& user, const QString& password);
    void HideAndDisconnect();
    bool IsTransferBusy();
    bool CheckAbbruch();
    void SaveLastErrorText();
    void RecordError();
    void StartOperation();
    void NoteFailure(const QString& secret = QString());
    void DelayProcessMessages(int ms);

    // Green paths and remote folders.
    QString CheckGreenDirName(const QString& name);
    bool SplitGreenPathFile(const QString& path, QString& folder, QString& name);
    bool ChangeDirGreen(const QString& folder, bool setError);
    bool MakeDirGreen(const QString& folder);
    qint64 FileListeIntern(const QString& folder, const QString& mask, QStringList& list,
                           QList<qint64>& sizes);
    Presence FindRemoteFile(const QString& folder, const QString& name, QString& serverName, qint64& size);
    qint64 RemoteFileSize(const QString& path);
    static qint64 LocalFileSize(const QString& path);
    bool FileExistIntern(const QString& path);
    bool FileDeleteIntern(const QString& path);
    bool DeleteFilesInDir(const QString& folder);
    bool ListSubDirs(QStringList& list);
    bool RemoveDirIntern(const QString& folder);
    bool InternUploadFile(const QString& ZipPathName, const QString& ZipFileName,
                          const QString& GreenTargetDir);
    bool InternDownloadFile(const QString& sGreenSource, const QString& LocalPath, bool bOKGreenDelete);

    // Progress display.
    void SetBarMaximum(qint64 maximum);
    void SetBarPosition(qint64 position);
    void RepaintNow();
    void IdFTP1Connected();
    void IdFTP1Disconnected();
    void IdFTP1DataChannelCreate();
    void IdFTP1DataChannelDestroy();
    void IdFTP1WorkBegin(FtpClient::WorkMode mode, qint64 expected);
    void IdFTP1Work(FtpClient::WorkMode mode, qint64 bytes);
    void IdFTP1WorkEnd(FtpClient::WorkMode mode);
    void TimerCheckByteTransferedTimer();
    void StartStallWatch();
    void StopStallWatch();

    std::unique_ptr<Ui::TfmFTP_QZ> ui;
    FtpClient* fFtp = nullptr; // IdFTP1
    QTimer* TimerCheckByteTransfered = nullptr;

    QString fErrorTextKW;
    QString fDownloadZipBasisDirOnce;
    QString fUploadZipBasisDirOnce;
    QString fBaseSysNetToFTP;
    QString fBaseSysNetFromFTP;
    bool fIntereSuperAbfrage = false;
    bool fLineStatusByStart = false;
    bool fAbbruch = false;
    bool fProgressBarBase = true;
    bool fProgressBarCurrent = false;
    bool fTransferringData = false;
    bool fZipFileLoeschSperreOnce = false;
    bool fUploadSperreOnce = false;
    bool fBalkenAnzeigeSperreOnce = false;
    int fSizeAnzeigeVariante = 0;
    int fErrorLevel = 0;
    bool fNotFound = false;
    QString fLastServerReply;
    QString fLastCwdRefusal; // the server's refusal of the last CWD of ChangeDirGreen
    bool fIsFtpConnected = false;
    int fTransferStopped = 0;
    qint64 fBytesTransfered = 0;
    qint64 fBytesTransferedOld = 0;
    qint64 fSollBytesMax = 0;
    qint64 fBytesTransferedTotal = 0;
    qint64 fKbBeschraenkung = 30000;
    TDateTime fDatetimeWorkBegin = 0;
    TDateTime fDatetimeWorkEnd = 0;

    int fBarShift = 0; // the bar counts in units of 2^fBarShift bytes so that sizes over 2 GiB fit
    QElapsedTimer fRepaintClock;
    qint64 fLastRepaintMs = -1000;
    bool fWorkCursor = false; // the busy cursor of a running transfer is set
};

extern TfmFTP_QZ* fmFTP_QZ;
