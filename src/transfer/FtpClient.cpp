/*
 * Runs FTP over libcurl: one easy handle is driven through its own multi handle, and RunOp polls
 * it in a loop that lets Qt events run every few milliseconds, so a slot can abort a transfer
 * while it runs. Connect logs in once and keeps the control connection in a Session; each later
 * operation starts with BeginOp, which resets the shared handle, and ends in RunOp, which turns
 * libcurl's result into a truth value and a message in fLastErrorMessage. The static callbacks
 * feed reply lines, listing data and file bytes back into the client and queue socket events,
 * which FlushEvents turns into the Disconnected, DataChannel and Work signals after libcurl has
 * returned. fBusy allows one operation at a time.
 */
#include "transfer/FtpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QUrl>

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Also bounds how long a call to Abort can wait before RunOp notices it.
constexpr int kPollMs = 10;       // longest wait inside libcurl between two looks at the event loop
constexpr int kEventsEveryMs = 5; // how often the Qt events run while data flows
constexpr long kReceiveBuffer = 512 * 1024;
constexpr long kSendBuffer = 1024 * 1024;
// The raw line is read up to twice this length, then trimmed and cut to this many characters.
constexpr qsizetype kReplyTextMax = 512; // longer reply lines are cut for the caller and the log

void EnsureCurlInitialised() {
    // A function-local static runs its initialiser once, so curl_global_init is called by the
    // first FtpClient only; its result is not checked further.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

} // namespace

// One libcurl easy handle driven through its own multi handle; both live as long as the
// control connection (the multi handle holds the connection between operations).
struct FtpClient::Session {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* quote = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Checked by the Open callback: once set, an attempt to open another socket to the server port
    // is refused.
    bool established = false; // logged in once: from now on no new control connection is opened
    // Set only after a successful Connect; it decides whether a Disconnected signal is still owed.
    bool connectedSignalled = false;

    // The easy handle leaves the multi handle before the multi handle is cleaned up, and the quote
    // list is freed last because the easy handle may still point at it.
    ~Session() {
        if (multi != nullptr) {
            if (easy != nullptr)
                curl_multi_remove_handle(multi, easy);
            curl_multi_cleanup(multi); // signs off (QUIT) on a live connection
        }
        if (easy != nullptr)
            curl_easy_cleanup(easy);
        curl_slist_free_all(quote);
    }
};

// Plain C callbacks for libcurl; each gets the FtpClient back from the user pointer set in
// ApplyCommonOptions.
struct FtpClientCallbacks {
    // Each header line, which for FTP is each server reply line, goes to OnReplyLine; returning
    // the full count tells libcurl it was consumed.
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<FtpClient*>(user);
        self->OnReplyLine(QByteArray(data, static_cast<qsizetype>(size * count)));
        return size * count;
    }

    // Returning 0 makes libcurl end the transfer with a write error. An abort request is checked
    // first, then listings are routed into the bounded list buffer; only file transfers reach the
    // size cap and the local file.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<FtpClient*>(user);
        const size_t n = size * count;
        if (self->fAbortRequested)
            return 0;
        if (self->fOp == FtpClient::Op::List)
            return self->AppendListData(data, n) ? n : 0;
        // Example: with 1000 bytes announced and 900 already written, a 200-byte chunk gives 1100
        // > 1000, so the chunk is refused before any of it reaches the file.
        if (self->fMaxBytes >= 0 && self->fWorkBytes + static_cast<qint64>(n) > self->fMaxBytes) {
            self->fLimitMessage =
                QStringLiteral("the server sent more than the announced %1 bytes").arg(self->fMaxBytes);
            return 0;
        }
        if (self->fFile == nullptr ||
            self->fFile->write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            self->fFileError = true;
            return 0;
        }
        self->fWorkBytes += static_cast<qint64>(n);
        return n;
    }

    // Feeds an upload from fFile; a read of 0 bytes at end of file tells libcurl the upload is
    // complete.
    static size_t Read(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<FtpClient*>(user);
        if (self->fAbortRequested)
            return CURL_READFUNC_ABORT;
        const qint64 got = self->fFile->read(data, static_cast<qint64>(size * count));
        if (got < 0) {
            self->fFileError = true;
            return CURL_READFUNC_ABORT;
        }
        self->fWorkBytes += got;
        return static_cast<size_t>(got);
    }

    // Tells the control connection from data connections by the server port. Once logged in,
    // a second control connection is refused: libcurl would otherwise log in again silently
    // and run the command in the login folder instead of the current one.
    static curl_socket_t Open(void* user, curlsocktype purpose, curl_sockaddr* address) {
        auto* self = static_cast<FtpClient*>(user);
        int port = -1;
        if (address->family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
        else if (address->family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
        // A socket counts as the control connection only when it goes to the server port and
        // neither socket is open yet; for example, a passive data connection to another port
        // counts as a data socket.
        const bool control = purpose == CURLSOCKTYPE_IPCXN && port == self->fPort && self->fDataSocket < 0 &&
                             self->fControlSocket < 0;
        // Returning CURL_SOCKET_BAD makes libcurl's connection attempt fail, so the operation ends
        // with an error rather than a second login.
        if (control && self->fSession != nullptr && self->fSession->established)
            return CURL_SOCKET_BAD;
        const curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
        if (s == CURL_SOCKET_BAD)
            return s;
        if (control) {
            self->fControlSocket = s;
        } else {
            self->fDataSocket = s;
            // Events are only queued here; FlushEvents emits the matching signals after
            // curl_multi_perform returns, so no slot runs inside a libcurl callback.
            self->fEvents.append(FtpClient::Event::DataOpen);
        }
        return s;
    }

    // Sockets other than the two tracked ones are closed without an event.
    static int Close(void* user, curl_socket_t s) {
        auto* self = static_cast<FtpClient*>(user);
        if (s == self->fControlSocket) {
            self->fControlSocket = -1;
            self->fEvents.append(FtpClient::Event::Disconnected);
        } else if (s == self->fDataSocket) {
            self->fDataSocket = -1;
            self->fEvents.append(FtpClient::Event::DataClose);
        }
        return ::close(s);
    }
};

FtpClient::FtpClient(QObject* parent) : QObject(parent) {
    EnsureCurlInitialised();
}

FtpClient::~FtpClient() {
    // Together with blockSignals, this keeps Disconnect from emitting Disconnected to receivers
    // while the object is being destroyed.
    fInDestructor = true;
    blockSignals(true);
    Disconnect();
}

void FtpClient::ClearLastReply() {
    fLastReplyCode = 0;
    fLastReplyText.clear();
    fLastRefusal.clear();
    // Also ends any multiline reply in progress, so a fresh reply is parsed from its first line.
    fInMultiline = false;
}

// Keeps a listing within its bounds; false (and the reason in fLimitMessage) beyond them.
bool FtpClient::AppendListData(const char* data, size_t size) {
    // Offsets in fListLineStart and lineEnd count from the start of the whole listing, not of this
    // chunk, so a line split across chunks is measured in full.
    const qint64 base = fListBuffer.size();
    const qint64 total = base + static_cast<qint64>(size);
    if (total > fListLimits.TotalBytes) {
        fLimitMessage = QStringLiteral("the listing exceeds %1 bytes").arg(fListLimits.TotalBytes);
        return false;
    }
    const char* at = data;
    const char* end = data + size;
    for (;;) {
        const auto* newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
        const qint64 lineEnd = newline != nullptr ? base + (newline - data) : total;
        // Example with LineBytes 100: 80 bytes of an unfinished line are buffered and a 30-byte
        // chunk has its newline at index 10; lineEnd is 90, within the limit, the next line starts
        // at 91, and the remaining 19 bytes give 110 - 91 = 19.
        if (lineEnd - fListLineStart > fListLimits.LineBytes) {
            fLimitMessage =
                QStringLiteral("a line of the listing exceeds %1 bytes").arg(fListLimits.LineBytes);
            return false;
        }
        if (newline == nullptr)
            break;
        fListLineStart = lineEnd + 1;
        at = newline + 1;
    }
    // On either refusal above nothing is appended, so the buffer never passes its limits.
    fListBuffer.append(data, static_cast<qsizetype>(size));
    return true;
}

// Keeps the code and text of the last coded reply. A multiline reply begins with "NNN-" and ends
// at the first line "NNN " with the same code; the lines in between and the closing line are
// skipped, so the first line's text is what is kept.
void FtpClient::OnReplyLine(const QByteArray& raw) {
    QByteArray line = raw;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                       std::isdigit(static_cast<unsigned char>(line[1])) &&
                       std::isdigit(static_cast<unsigned char>(line[2]));
    const int code = coded ? line.left(3).toInt() : 0;
    const char separator = line.size() > 3 ? line[3] : ' ';
    if (fInMultiline) {
        if (coded && code == fMultilineCode && separator == ' ')
            fInMultiline = false;
        return;
    }
    if (!coded)
        return;
    fLastReplyCode = code;
    fLastReplyText = QString::fromUtf8(line.mid(4, kReplyTextMax * 2)).trimmed().left(kReplyTextMax);
    // Example: "550 No such file" gives code 550, text "No such file" and the refusal "550 No such
    // file"; codes below 400 leave the refusal unchanged.
    if (code >= 400)
        fLastRefusal = QStringLiteral("%1 %2").arg(code).arg(fLastReplyText);
    if (separator == '-') {
        fInMultiline = true;
        fMultilineCode = code;
    }
}

bool FtpClient::IsSafeArgument(const QString& text) {
    // A CR, LF or NUL inside an argument could end the command early on the control connection, so
    // any text holding one is refused.
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) && !text.contains(QChar(0));
}

void FtpClient::ApplyCommonOptions() {
    CURL* e = fSession->easy;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    // Commands name their paths in full; libcurl itself never changes the server's folder.
    curl_easy_setopt(e, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(e, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(e, CURLOPT_FTP_SKIP_PASV_IP, 1L); // data only ever goes to the server's own address
    // A null FTPPORT selects passive mode; "-" selects active mode on the control connection's own
    // address.
    curl_easy_setopt(e, CURLOPT_FTPPORT, fPassive ? nullptr : "-");
    curl_easy_setopt(e, CURLOPT_TRANSFERTEXT, 0L);
    // Keeps libcurl from judging a download by its own size lookup; Get checks the length against
    // the caller's expected size instead.
    curl_easy_setopt(e, CURLOPT_IGNORE_CONTENT_LENGTH, 1L); // RETR without a SIZE of its own
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(fTimeouts.ConnectMs));
    curl_easy_setopt(e, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(fTimeouts.ConnectMs));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(fTimeouts.ResponseSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(fTimeouts.LowSpeedSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(fTimeouts.LowSpeedBytes));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kSendBuffer);
    // One cached connection: the multi handle keeps just the control connection between
    // operations.
    curl_easy_setopt(e, CURLOPT_MAXCONNECTS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, fSession->errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &FtpClientCallbacks::Header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &FtpClientCallbacks::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &FtpClientCallbacks::Read);
    curl_easy_setopt(e, CURLOPT_READDATA, this);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &FtpClientCallbacks::Open);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &FtpClientCallbacks::Close);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
}

// Example: the path "/A/b.zip" becomes "%2FA/b%2Ezip" after the base, with "/" left as is and "."
// encoded. An empty path leaves just the base, which names the current folder.
QString FtpClient::UrlFor(const QString& absolutePath) const {
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(fHost);
    url.setPort(fPort);
    QString base = url.toString(QUrl::FullyEncoded) + QLatin1Char('/');
    if (absolutePath.isEmpty())
        return base; // the current folder
    // "%2F" makes the path absolute for libcurl; dots are encoded so that no ".." is resolved
    // on the way.
    return base + QStringLiteral("%2F") +
           QString::fromLatin1(QUrl::toPercentEncoding(absolutePath.mid(1), "/", "."));
}

// Fails at once while another operation runs; otherwise any old session is dropped first, so each
// call starts a fresh login.
bool FtpClient::Connect(const QString& host, int port, const QString& user, const QString& password) {
    if (fBusy) {
        fLastErrorMessage = QStringLiteral("another FTP operation is running");
        return false;
    }
    Disconnect();
    ClearLastReply();
    fLastErrorMessage.clear();
    // A bracketed IPv6 literal such as "[::1]" is stored as "::1"; QUrl::setHost adds the brackets
    // back when the URL is built.
    fHost = host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))
                ? host.mid(1, host.size() - 2)
                : host;
    fPort = port;
    fControlDead = false;
    fTypeAscii = true; // the transfer type of a new session is ASCII
    fCurrentDir.clear();
    fSession = new Session;
    fSession->easy = curl_easy_init();
    fSession->multi = curl_multi_init();
    if (fSession->easy == nullptr || fSession->multi == nullptr) {
        fLastErrorMessage = QStringLiteral("libcurl could not be initialised");
        delete fSession;
        fSession = nullptr;
        return false;
    }
    ApplyCommonOptions();
    curl_easy_setopt(fSession->easy, CURLOPT_USERNAME, user.toUtf8().constData());
    curl_easy_setopt(fSession->easy, CURLOPT_PASSWORD, password.toUtf8().constData());
    curl_easy_setopt(fSession->easy, CURLOPT_URL, UrlFor(QString()).toUtf8().constData());
    // With NOBODY on the current-folder URL, the operation only connects and logs in, with no
    // listing.
    curl_easy_setopt(fSession->easy, CURLOPT_NOBODY, 1L);
    fBusy = true;
    // fBusy is set here because RunOp clears it; a failed login also drops the half-built session.
    const bool ok = RunOp(Op::Connect) && IsConnected();
    if (ok) {
        fSession->established = true;
        fSession->connectedSignalled = true;
        Q_EMIT Connected();
    } else {
        Disconnect();
    }
    return ok;
}

void FtpClient::Disconnect() {
    if (fSession == nullptr)
        return;
    // The session cannot be deleted while libcurl is running it inside RunOp, so this path calls
    // Abort instead.
    if (fBusy) { // called from an event during a transfer: end it; the connection goes with it
        Abort();
        return;
    }
    const bool signalled = fSession->connectedSignalled;
    delete fSession; // QUIT on a live connection, then the sockets close
    fSession = nullptr;
    fControlSocket = -1;
    fDataSocket = -1;
    fCurrentDir.clear();
    fEvents.clear();
    // Disconnected is emitted only if Connected was emitted and the Disconnected event has not
    // already been signalled.
    if (signalled && !fInDestructor)
        Q_EMIT Disconnected();
}

// The one easy handle keeps every option between operations, so each operation first restores the
// defaults here: the current-folder URL, no upload, no body suppression, no custom request and no
// quote list.
bool FtpClient::BeginOp() {
    fLastErrorMessage.clear();
    if (fBusy) {
        fLastErrorMessage = QStringLiteral("another FTP operation is running");
        return false;
    }
    if (!IsConnected()) {
        fLastErrorMessage = QStringLiteral("not connected");
        return false;
    }
    fBusy = true;
    CURL* e = fSession->easy;
    curl_easy_setopt(e, CURLOPT_URL, UrlFor(QString()).toUtf8().constData());
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(e, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(e, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(e, CURLOPT_FTPPORT, fPassive ? nullptr : "-");
    return true;
}

bool FtpClient::RunOp(Op op) {
    fOp = op;
    // All state of one operation is reset here, so results from the previous one cannot leak into
    // this one.
    fAbortRequested = false;
    fWasAborted = false;
    fFileError = false;
    fListBuffer.clear();
    fListLineStart = 0;
    fLimitMessage.clear();
    fWorkBytes = 0;
    fWorkBytesSignalled = -1;
    fWorkBegun = false;
    fSession->errorBuffer[0] = '\0';

    CURL* e = fSession->easy;
    CURLM* m = fSession->multi;
    CURLcode result = CURLE_OK;
    bool finished = false;
    curl_multi_add_handle(m, e);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    QElapsedTimer clock;
    clock.start();
    // The first wait of an operation does not block: on a reused connection libcurl 7.88 takes
    // its next step only when called again, with no socket event or timer to say so, and would
    // otherwise sit out the whole poll.
    int waitMs = 0;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(m, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                result = msg->data.result;
                finished = true;
            }
        }
        FlushEvents();
        // A finished transfer or a multi-handle error ends the loop before any further event
        // processing.
        if (finished || mc != CURLM_OK)
            break;
        // Qt events run at most every 5 ms; a slot such as an abort button may set
        // fAbortRequested, which is checked right after.
        if (!fAbortRequested && sinceEvents.elapsed() >= kEventsEveryMs &&
            QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        if (fAbortRequested) {
            fWasAborted = true;
            break;
        }
        // Only downloads and listings have an overall deadline; uploads and commands rely on
        // libcurl's own time-outs.
        if ((op == Op::Get || op == Op::List) && PastDeadline(clock.elapsed()))
            break;
        // std::exchange hands over the current wait (0 on the first round) and sets 10 ms for all
        // later rounds.
        curl_multi_poll(m, nullptr, 0, std::exchange(waitMs, kPollMs), nullptr);
    }
    curl_multi_remove_handle(m, e); // a transfer still running ends here and drops its connection
    curl_easy_setopt(e, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(fSession->quote);
    fSession->quote = nullptr;
    FlushEvents();
    if (fWorkBegun) {
        Q_EMIT WorkEnd(fOp == Op::Put ? WorkMode::Write : WorkMode::Read);
        fWorkBegun = false;
    }
    fBusy = false;

    // When several reasons apply, the message follows this order: abort, then a limit, then an
    // unfinished transfer, then a local file error, then libcurl's error text.
    bool ok = finished && result == CURLE_OK && !fFileError && fLimitMessage.isEmpty();
    if (fWasAborted) {
        ok = false;
        fLastErrorMessage = QStringLiteral("transfer aborted");
    } else if (!fLimitMessage.isEmpty()) {
        fLastErrorMessage = fLimitMessage;
    } else if (!finished) {
        fLastErrorMessage = QStringLiteral("libcurl failed");
    } else if (fFileError) {
        fLastErrorMessage = QStringLiteral("the local file could not be read or written");
    } else if (result != CURLE_OK) {
        fLastErrorMessage = fSession->errorBuffer[0] != '\0' ? QString::fromUtf8(fSession->errorBuffer)
                                                             : QString::fromUtf8(curl_easy_strerror(result));
    }
    // Only after a failure is the control socket probed; a connection the server closed is
    // reported as lost at once.
    if (!ok && IsConnected() && ControlClosedByServer()) {
        // libcurl keeps such a connection until its next use; for the caller it is gone now.
        fControlDead = true;
        fEvents.append(Event::Disconnected);
        FlushEvents();
    }
    if (!IsConnected()) {
        fCurrentDir.clear();
        // Without a connection the type is unknown; Connect sets it to ASCII again for the next
        // session.
        fTypeAscii = false;
    }
    return ok;
}

// A download or listing that has not ended in its time is ended; the reason goes to fLimitMessage.
bool FtpClient::PastDeadline(qint64 elapsedMs) {
    if (fTimeouts.DeadlineFloorSeconds <= 0)
        return false;
    qint64 allowedMs = qint64(fTimeouts.DeadlineFloorSeconds) * 1000;
    const qint64 received = fOp == Op::List ? fListBuffer.size() : fWorkBytes;
    if (fTimeouts.DeadlineMinBytesPerSecond > 0)
        allowedMs +=
            (fExpectedSize >= 0 ? fExpectedSize : received) * 1000 / fTimeouts.DeadlineMinBytesPerSecond;
    if (elapsedMs <= allowedMs)
        return false;
    fLimitMessage = QStringLiteral("the transfer did not end within its %1 s").arg((allowedMs + 999) / 1000);
    return true;
}

bool FtpClient::ControlClosedByServer() const {
    // A poll with zero timeout never blocks. A hang-up or error, or a one-byte peek that returns 0
    // (orderly close), means the server has closed; pending reply bytes mean it is still open.
    pollfd probe{fControlSocket, POLLIN, 0};
    if (::poll(&probe, 1, 0) <= 0)
        return false;
    if ((probe.revents & (POLLHUP | POLLERR)) != 0)
        return true;
    char byte = 0;
    return ::recv(fControlSocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void FtpClient::FlushEvents() {
    const WorkMode mode = fOp == Op::Put ? WorkMode::Write : WorkMode::Read;
    const bool fileOp = fOp == Op::Get || fOp == Op::Put;
    // The queue is swapped out before signals are emitted, so events a slot causes are kept for
    // the next flush instead of changing this list during the loop.
    const QVector<Event> events = std::exchange(fEvents, {});
    for (const Event event : events) {
        switch (event) {
        case Event::Disconnected:
            if (fSession != nullptr && fSession->connectedSignalled) {
                fSession->connectedSignalled = false;
                Q_EMIT Disconnected();
            }
            break;
        case Event::DataOpen:
            Q_EMIT DataChannelCreate();
            if (fileOp && !fWorkBegun) {
                fWorkBegun = true;
                Q_EMIT WorkBegin(mode, fWorkExpected);
            }
            break;
        case Event::DataClose:
            // A closing data channel first reports its final byte count, then WorkEnd, so
            // receivers see the full total before the end.
            if (fWorkBegun) {
                if (fWorkBytes != fWorkBytesSignalled) {
                    fWorkBytesSignalled = fWorkBytes;
                    Q_EMIT Work(mode, fWorkBytes);
                }
                fWorkBegun = false;
                Q_EMIT WorkEnd(mode);
            }
            Q_EMIT DataChannelDestroy();
            break;
        }
    }
    // fWorkBytesSignalled stays below 0 until the first Work signal of the operation, so this
    // fallback can begin the work at most once.
    if (fileOp && fWorkBytes > 0 && !fWorkBegun && fWorkBytesSignalled < 0) {
        fWorkBegun = true; // active mode: the data socket was accepted, not opened
        Q_EMIT WorkBegin(mode, fWorkExpected);
    }
    if (fWorkBegun && fWorkBytes != fWorkBytesSignalled && fWorkBytes > 0) {
        fWorkBytesSignalled = fWorkBytes;
        Q_EMIT Work(mode, fWorkBytes);
    }
}

bool FtpClient::Command(const QStringList& commands) {
    for (const QString& command : commands) {
        // Every command is checked before BeginOp, so a refused command never marks the client
        // busy.
        if (!IsSafeArgument(command)) {
            fLastErrorMessage = QStringLiteral("a command may not hold line breaks");
            return false;
        }
    }
    if (!BeginOp())
        return false;
    for (const QString& command : commands) // "*": a refusal does not end the session
        fSession->quote = curl_slist_append(fSession->quote, ("*" + command).toUtf8().constData());
    curl_easy_setopt(fSession->easy, CURLOPT_QUOTE, fSession->quote);
    curl_easy_setopt(fSession->easy, CURLOPT_NOBODY, 1L);
    ClearLastReply();
    const bool ran = RunOp(Op::Command);
    curl_easy_setopt(fSession->easy, CURLOPT_NOBODY, 0L);
    if (!ran)
        return false;
    // The last reply of the operation decides: a code of 0 (no reply at all) or 400 and above
    // fails, with the code and text as the message.
    if (fLastReplyCode < 100 || fLastReplyCode >= 400) {
        fLastErrorMessage = QStringLiteral("%1 %2").arg(fLastReplyCode).arg(fLastReplyText);
        return false;
    }
    return true;
}

bool FtpClient::RetrieveCurrentDir(QString& dir) {
    // Example: 257 "/a""b" is current gives "/a\"b" (a doubled quote becomes one); the result is
    // also cached in fCurrentDir.
    if (!Command({QStringLiteral("PWD")}) || fLastReplyCode != 257)
        return false;
    // 257 "<folder>" text; a double quote inside the name is doubled.
    const QString text = fLastReplyText;
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return false;
    QString name;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                name += QLatin1Char('"');
                ++i;
                continue;
            }
            dir = name;
            fCurrentDir = name;
            return true;
        }
        name += text[i];
    }
    return false;
}

bool FtpClient::ChangeDir(const QString& dir) {
    // The cache is cleared before the command, so even a refused CWD leaves it empty, and the next
    // relative path asks the server with PWD.
    fCurrentDir.clear();
    return Command({QStringLiteral("CWD ") + dir});
}

bool FtpClient::ChangeDirUp() {
    fCurrentDir.clear();
    return Command({QStringLiteral("CDUP")});
}

bool FtpClient::MakeDir(const QString& dir) {
    return Command({QStringLiteral("MKD ") + dir});
}

bool FtpClient::RemoveDir(const QString& dir) {
    return Command({QStringLiteral("RMD ") + dir});
}

bool FtpClient::Delete(const QString& file) {
    return Command({QStringLiteral("DELE ") + file});
}

// Returns the size, -1 when the server gives none (for example, a 550 refusal), or -2 when the
// session failed or no reply came.
qint64 FtpClient::Size(const QString& file) {
    // The size of a file is only defined in binary mode; a listing leaves the line in ASCII mode.
    QStringList commands;
    if (fTypeAscii)
        commands << QStringLiteral("TYPE I");
    commands << QStringLiteral("SIZE ") + file;
    const bool ok = Command(commands);
    if (!IsConnected() || (!ok && fLastReplyCode == 0))
        return -2;
    fTypeAscii = false;
    if (!ok || fLastReplyCode != 213)
        return -1;
    bool number = false;
    // Example: "213 1048576" gives 1048576; text that is not a number gives -1.
    const qint64 size = fLastReplyText.section(QLatin1Char(' '), 0, 0).toLongLong(&number);
    return number && size >= 0 ? size : -1;
}

bool FtpClient::ListNames(const QString& mask, QStringList& names) {
    names.clear();
    if (!IsSafeArgument(mask)) {
        fLastErrorMessage = QStringLiteral("a command may not hold line breaks");
        return false;
    }
    if (!BeginOp())
        return false;
    // An empty mask leaves the request to libcurl's own name listing of the current folder;
    // otherwise "NLST mask" is sent as a custom request.
    const QByteArray request = mask.isEmpty() ? QByteArray() : (QStringLiteral("NLST ") + mask).toUtf8();
    curl_easy_setopt(fSession->easy, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(fSession->easy, CURLOPT_CUSTOMREQUEST,
                     request.isEmpty() ? nullptr : request.constData());
    const bool ok = RunOp(Op::List);
    curl_easy_setopt(fSession->easy, CURLOPT_CUSTOMREQUEST, nullptr);
    fTypeAscii = true;
    if (!ok)
        return false;
    names = ListedLines();
    return true;
}

bool FtpClient::ListDetails(QStringList& lines) {
    lines.clear();
    if (!BeginOp())
        return false;
    const bool ok = RunOp(Op::List);
    fTypeAscii = true;
    if (!ok)
        return false;
    lines = ListedLines();
    return true;
}

// The non-blank lines of the last listing, read as UTF-8 unless that fails, then as Latin-1.
QStringList FtpClient::ListedLines() const {
    // A replacement character in the decoded text shows it was not valid UTF-8, so the same bytes
    // are decoded again as Latin-1. CR characters are removed and blank lines dropped.
    QString text = QString::fromUtf8(fListBuffer);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(fListBuffer);
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString entry = QString(line).remove(QLatin1Char('\r'));
        if (!entry.trimmed().isEmpty())
            lines << entry;
    }
    return lines;
}

// Example: with current folder "/A", "b.zip" becomes "/A/b.zip"; with "/" it becomes "/b.zip"; a
// path that starts with "/" is used as it is.
bool FtpClient::AbsolutePath(const QString& path, QString& absolute) {
    if (path.startsWith(QLatin1Char('/'))) {
        absolute = path;
        return true;
    }
    QString dir = fCurrentDir;
    if (dir.isEmpty() && !RetrieveCurrentDir(dir))
        return false;
    absolute = dir.endsWith(QLatin1Char('/')) ? dir + path : dir + QLatin1Char('/') + path;
    return true;
}

// The absolute server path of a file name given to a transfer; false for an empty name or one
// that could smuggle a second command onto the control connection.
bool FtpClient::RemoteFilePath(const QString& remotePath, QString& remote) {
    if (!IsSafeArgument(remotePath) || remotePath.isEmpty()) {
        fLastErrorMessage = QStringLiteral("invalid remote file name");
        return false;
    }
    return AbsolutePath(remotePath, remote);
}

bool FtpClient::Put(const QString& localFile, const QString& remotePath) {
    QString remote;
    if (!RemoteFilePath(remotePath, remote))
        return false;
    // The local file is opened before BeginOp, so a missing file fails without marking the client
    // busy.
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        fLastErrorMessage = QStringLiteral("the local file cannot be opened: ") + file.errorString();
        return false;
    }
    if (!BeginOp())
        return false;
    fFile = &file;
    // The file size goes out with WorkBegin and to libcurl as the upload size.
    fWorkExpected = file.size();
    curl_easy_setopt(fSession->easy, CURLOPT_URL, UrlFor(remote).toUtf8().constData());
    curl_easy_setopt(fSession->easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(fSession->easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    const bool ok = RunOp(Op::Put);
    curl_easy_setopt(fSession->easy, CURLOPT_UPLOAD, 0L);
    // fFile points at this function's stack object, so it is cleared before the function returns.
    fFile = nullptr;
    fWorkExpected = 0;
    if (ok)
        fTypeAscii = false;
    return ok;
}

bool FtpClient::Get(const QString& remotePath, const QString& localFile, qint64 expectedSize) {
    QString remote;
    if (!RemoteFilePath(remotePath, remote))
        return false;
    // The data goes to a temporary file beside the target, renamed over it only when complete.
    // (No fsync: losing a download in a crash costs a new download, not a damaged file.)
    QTemporaryFile file(localFile + QStringLiteral(".part-XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open()) {
        fLastErrorMessage = QStringLiteral("the local file cannot be written: ") + file.errorString();
        return false;
    }
    if (!BeginOp())
        return false;
    fFile = &file;
    fWorkExpected = 0;
    fExpectedSize = expectedSize;
    // A negative expected size means no limit and no length check; otherwise Write refuses bytes
    // beyond it and the check below refuses too few.
    fMaxBytes = expectedSize;
    curl_easy_setopt(fSession->easy, CURLOPT_URL, UrlFor(remote).toUtf8().constData());
    bool ok = RunOp(Op::Get);
    fFile = nullptr;
    fExpectedSize = -1;
    fMaxBytes = -1;
    // Example: 5000 bytes announced but 4000 received fails with "the server sent 4000 of the
    // announced 5000 bytes".
    if (ok && expectedSize >= 0 && fWorkBytes != expectedSize) {
        ok = false;
        fLastErrorMessage =
            QStringLiteral("the server sent %1 of the announced %2 bytes").arg(fWorkBytes).arg(expectedSize);
    }
    if (ok) {
        // The temporary file is created readable by its owner only; the result is made readable by
        // everyone and writable by the owner.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
        ok = file.flush() && ::rename(QFile::encodeName(file.fileName()).constData(),
                                      QFile::encodeName(localFile).constData()) == 0;
        // After the rename the temporary name no longer exists, so removing it on destruction is
        // switched off.
        if (ok)
            file.setAutoRemove(false);
        else
            fLastErrorMessage = QStringLiteral("the local file cannot be written: ") + localFile;
    }
    if (ok)
        fTypeAscii = false;
    return ok;
}
