#pragma once
// A blocking FTP session on libcurl for the GUI thread.
//
// Contract: one control connection per Connect (plain FTP, IPv4 or IPv6 as the host resolves,
// binary, passive by default).
// Every operation blocks until the server has answered, while the Qt event loop keeps running
// between polls of at most 10 ms, so windows repaint and an abort button can call Abort().
// Slots connected to the events must not start another operation of the same client (such a
// nested call fails at once). Local file names are host paths. Nothing here opens a window.
//
// The session never reconnects behind the caller's back: when the control connection is lost,
// every later command fails until the next Connect.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

class FtpClient : public QObject {
    Q_OBJECT
public:
    enum class WorkMode { Read, Write };

    // Limits that end an operation on a silent server instead of hanging (0 = libcurl's default).
    struct Timeouts {
        int ConnectMs = 20000;    // TCP connect and login
        int ResponseSeconds = 60; // any reply on the control connection
        int LowSpeedSeconds = 60; // a data transfer slower than LowSpeedBytes/s for this long
        int LowSpeedBytes = 1;
        // A download with a known size must end within DeadlineFloorSeconds plus the time for its
        // size at DeadlineMinBytesPerSecond; without a known size (and for a listing) the bytes
        // received so far count.
        int DeadlineFloorSeconds = 60;
        int DeadlineMinBytesPerSecond = 4096;
    };

    // Bounds of one listing: its total size and the length of any one line.
    struct ListLimits {
        qint64 TotalBytes = 4 * 1024 * 1024;
        qint64 LineBytes = 4096;
    };

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    void SetTimeouts(const Timeouts& value) { fTimeouts = value; }
    Timeouts GetTimeouts() const { return fTimeouts; }
    void SetListLimits(const ListLimits& value) { fListLimits = value; }
    // Passive mode for the data channels (the default); false = active mode.
    void SetPassive(bool value) { fPassive = value; }
    bool Passive() const { return fPassive; }

    // Opens the control connection and logs in; false when no connection or login was possible.
    // An IPv6 address may be given with or without its brackets.
    bool Connect(const QString& host, int port, const QString& user, const QString& password);
    // Signs off (QUIT) and closes the connection; nothing happens when none is open.
    void Disconnect();
    bool IsConnected() const { return fSession != nullptr && fControlSocket >= 0 && !fControlDead; }
    bool IsBusy() const { return fBusy; }

    // Commands on the control connection; false on an error reply or a broken connection.
    bool RetrieveCurrentDir(QString& dir); // PWD
    bool ChangeDir(const QString& dir);    // CWD
    bool ChangeDirUp();                    // CDUP
    bool MakeDir(const QString& dir);      // MKD
    bool RemoveDir(const QString& dir);    // RMD
    bool Delete(const QString& file);      // DELE
    // SIZE: the size from a 213 reply; -1 for any other reply (see LastReplyCode), -2 when the
    // command could not be sent or the connection broke.
    qint64 Size(const QString& file);

    // Listings of the current folder: NLST with an optional mask, or LIST. A listing beyond the
    // ListLimits fails and its data are dropped.
    bool ListNames(const QString& mask, QStringList& names);
    bool ListDetails(QStringList& lines);

    // STOR of a local file to a remote path; RETR of a remote path into a local file. A download
    // goes to a temporary file that replaces the target only when the transfer is complete, so
    // a failed or aborted download leaves no partial file and keeps an older file whole.
    // Relative remote paths are taken relative to the current folder. With an expected size (from
    // SIZE or a listing), a download fails as soon as more bytes arrive, or when fewer arrived at
    // its end; every download also fails at its deadline (see Timeouts).
    bool Put(const QString& localFile, const QString& remotePath);
    bool Get(const QString& remotePath, const QString& localFile, qint64 expectedSize = -1);

    // Ends a running transfer at once (the connection is dropped); harmless when none runs.
    void Abort() { fAbortRequested = true; }
    bool WasAborted() const { return fWasAborted; }

    // The last complete server reply: its code (0 = none) and its first line without the code
    // (at most 512 characters).
    int LastReplyCode() const { return fLastReplyCode; }
    QString LastReplyText() const { return fLastReplyText; }
    // The last reply of the server that refused something (code 400 or more) since the last
    // ClearLastReply, as "<code> <text>"; empty when none.
    QString LastRefusal() const { return fLastRefusal; }
    void ClearLastReply();
    // What went wrong in the last failed operation, in words.
    QString LastErrorMessage() const { return fLastErrorMessage; }

Q_SIGNALS:
    void Connected();
    void Disconnected();
    void DataChannelCreate();
    void DataChannelDestroy();
    void WorkBegin(FtpClient::WorkMode mode, qint64 expected);
    void Work(FtpClient::WorkMode mode, qint64 bytes);
    void WorkEnd(FtpClient::WorkMode mode);

private:
    struct Session;
    enum class Event { Disconnected, DataOpen, DataClose };
    enum class Op { Connect, Command, List, Get, Put };

    bool Command(const QStringList& commands);
    bool RunOp(Op op);
    bool BeginOp();
    void ApplyCommonOptions();
    void FlushEvents();
    bool ControlClosedByServer() const;
    bool AppendListData(const char* data, size_t size);
    bool PastDeadline(qint64 elapsedMs);
    QString UrlFor(const QString& absolutePath) const;
    QStringList ListedLines() const;
    bool AbsolutePath(const QString& path, QString& absolute);
    bool RemoteFilePath(const QString& remotePath, QString& remote);
    static bool IsSafeArgument(const QString& text);

    friend struct FtpClientCallbacks; // the libcurl callbacks
    void OnReplyLine(const QByteArray& line);

    Session* fSession = nullptr;
    Timeouts fTimeouts;
    ListLimits fListLimits;
    bool fPassive = true;
    QString fHost;
    int fPort = 21;
    int fControlSocket = -1;
    int fDataSocket = -1;
    bool fControlDead = false; // the server closed the control connection; libcurl has not yet
    bool fLoggedIn = false;
    bool fTypeAscii = false;
    QString fCurrentDir; // empty = not known since the last change of folder

    bool fBusy = false;
    bool fAbortRequested = false;
    bool fWasAborted = false;
    bool fInDestructor = false;

    // State of the running operation.
    Op fOp = Op::Command;
    QByteArray fListBuffer;
    qint64 fListLineStart = 0; // offset in fListBuffer where the unfinished line begins
    qint64 fMaxBytes = -1;     // a download beyond this many bytes fails
    qint64 fDeadlineMs = 0;    // 0 = none; see Get
    qint64 fExpectedSize = -1;
    QString fLimitMessage; // set when a bound ended the operation
    QIODevice* fFile = nullptr;
    bool fFileError = false;
    qint64 fWorkBytes = 0;
    qint64 fWorkBytesSignalled = -1;
    qint64 fWorkExpected = 0;
    bool fWorkBegun = false;
    QVector<Event> fEvents;

    int fLastReplyCode = 0;
    QString fLastReplyText;
    QString fLastRefusal;
    bool fInMultiline = false;
    int fMultilineCode = 0;
    QString fLastErrorMessage;
};
