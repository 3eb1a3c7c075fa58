// The libcurl FTP client against the vendor server stand-in on loopback.
#include "transfer/FtpClient.h"
#include "transfer/FtpListParser.h"

#include "support/HostFile.h"
#include "support/VendorFtpServer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Test bytes from a formula: i*7 alone would repeat every 256 bytes, and the i/251 term shifts it,
// so byte 0 is 0 but byte 256 is (1792 + 1) & 0xFF = 1.
QByteArray Pattern(qint64 size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// Fast limits so that the fault cases end within seconds.
FtpClient::Timeouts QuickTimeouts() {
    FtpClient::Timeouts t;
    t.ConnectMs = 3000;
    // One second for each reply to a command.
    t.ResponseSeconds = 1;
    // A transfer that moves less than 1 byte in 1 s counts as stalled, which ends the stall faults
    // below quickly.
    t.LowSpeedSeconds = 1;
    t.LowSpeedBytes = 1;
    return t;
}

// Each test starts with a fresh default server and a client set to the quick limits; tests that
// need another behaviour assign a new server to fServer, which destroys the old one.
class FtpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A server that never printed its port fails the test at once.
        ASSERT_TRUE(fServer->Started());
        fClient.SetTimeouts(QuickTimeouts());
    }
    bool Login() {
        return fClient.Connect(fServer->Host(), fServer->Port(), fServer->User(), fServer->Password());
    }
    QString Local(const QString& name) const { return fLocal.filePath(name); }

    // Started by the member initialiser, before SetUp checks it.
    std::unique_ptr<VendorFtpServer> fServer = std::make_unique<VendorFtpServer>();
    FtpClient fClient;
    QTemporaryDir fLocal;
};

// Every operation once, checked against the exact commands the server received.
TEST_F(FtpClientTest, OperationsSendTheExpectedCommands) {
    // The two files the client finds after CWD; up.bin, a local copy of the zip, is uploaded
    // later.
    fServer->WriteFile(QStringLiteral("_PRIVATE/TOVINEU/updatex.ini"), "[UPLOAD]\r\n");
    fServer->WriteFile(QStringLiteral("_PRIVATE/TOVINEU/updatea.zip"), Pattern(5000));
    QFile::copy(fServer->Root() + QStringLiteral("/_PRIVATE/TOVINEU/updatea.zip"), Local("up.bin"));

    ASSERT_TRUE(Login());
    QString dir;
    ASSERT_TRUE(fClient.RetrieveCurrentDir(dir));
    EXPECT_EQ(dir, QStringLiteral("/"));
    ASSERT_TRUE(fClient.ChangeDir(QStringLiteral("/_PRIVATE/TOVINEU")));
    ASSERT_TRUE(fClient.RetrieveCurrentDir(dir));
    EXPECT_EQ(dir, QStringLiteral("/_PRIVATE/TOVINEU"));
    QStringList names;
    ASSERT_TRUE(fClient.ListNames(QStringLiteral("*.ini"), names));
    // The mask matches only the .ini, not the zip.
    EXPECT_EQ(names, QStringList{QStringLiteral("updatex.ini")});
    EXPECT_EQ(fClient.Size(QStringLiteral("updatea.zip")), 5000);
    ASSERT_TRUE(fClient.Get(QStringLiteral("/_PRIVATE/TOVINEU/updatea.zip"), Local("a.zip")));
    EXPECT_EQ(ReadBytes(Local("a.zip")), Pattern(5000));
    ASSERT_TRUE(fClient.MakeDir(QStringLiteral("NEU")));
    ASSERT_TRUE(fClient.Put(Local("up.bin"), QStringLiteral("/_PRIVATE/TOVINEU/NEU/up.bin")));
    EXPECT_EQ(fServer->ReadFile(QStringLiteral("_PRIVATE/TOVINEU/NEU/up.bin")), Pattern(5000));
    QStringList lines;
    ASSERT_TRUE(fClient.ListDetails(lines));
    // After the upload the folder holds updatex.ini, updatea.zip and NEU: three lines.
    EXPECT_EQ(lines.size(), 3);
    ASSERT_TRUE(fClient.Delete(QStringLiteral("NEU/up.bin")));
    ASSERT_TRUE(fClient.RemoveDir(QStringLiteral("NEU")));
    ASSERT_TRUE(fClient.ChangeDirUp());
    ASSERT_TRUE(fClient.RetrieveCurrentDir(dir));
    EXPECT_EQ(dir, QStringLiteral("/_PRIVATE"));
    fClient.Disconnect();
    EXPECT_FALSE(fClient.IsConnected());

    // Compared in full and in order, so any extra command, such as a CWD per path level before
    // RETR, or a missing one fails the test; the password shows only as ****.
    const QStringList expected{"USER vendoradmin",
                               "PASS ****",
                               "PWD", // login; libcurl asks for the entry folder
                               "PWD",
                               "CWD /_PRIVATE/TOVINEU",
                               "PWD",
                               "PASV",
                               "TYPE A",
                               "NLST *.ini",
                               "TYPE I",
                               "SIZE updatea.zip",
                               "PASV",
                               "TYPE I",
                               "RETR /_PRIVATE/TOVINEU/updatea.zip",
                               "MKD NEU",
                               "PASV",
                               "STOR /_PRIVATE/TOVINEU/NEU/up.bin",
                               "PASV",
                               "TYPE A",
                               "LIST",
                               "DELE NEU/up.bin",
                               "RMD NEU",
                               "CDUP",
                               "PWD",
                               "QUIT"};
    EXPECT_EQ(fServer->Commands(), expected);
    EXPECT_FALSE(fServer->Commands().join(' ').contains(fServer->Password()));
}

// Refusals keep the session usable and leave their reply code and text.
TEST_F(FtpClientTest, RefusedCommandsReportTheReplyAndKeepTheSession) {
    fServer->WriteFile(QStringLiteral("A/x.txt"), "x");
    ASSERT_TRUE(Login());
    // Each row is an operation the server refuses with 550, all on one session, to show that each
    // refusal leaves it usable for the next.
    struct Row {
        const char* name;
        std::function<bool()> run;
    } rows[] = {
        {"CWD missing", [&] { return fClient.ChangeDir(QStringLiteral("/NOPE")); }},
        {"RMD not empty", [&] { return fClient.RemoveDir(QStringLiteral("/A")); }},
        {"DELE missing", [&] { return fClient.Delete(QStringLiteral("/A/nope.txt")); }},
        {"SIZE of a folder", [&] { return fClient.Size(QStringLiteral("/A")) >= 0; }},
        {"RETR missing", [&] { return fClient.Get(QStringLiteral("/A/nope.txt"), Local("nope.txt")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(row.run());
        EXPECT_EQ(fClient.LastReplyCode(), 550);
        EXPECT_FALSE(fClient.LastReplyText().isEmpty());
        EXPECT_TRUE(fClient.IsConnected());
    }
    // The refused RETR must not leave an empty local file.
    EXPECT_FALSE(QFile::exists(Local("nope.txt")));
    QString dir;
    EXPECT_TRUE(fClient.RetrieveCurrentDir(dir));
    fClient.ClearLastReply();
    EXPECT_EQ(fClient.LastReplyCode(), 0);
    // A line break in an argument would smuggle in a second command: refused before sending.
    EXPECT_FALSE(fClient.Delete(QStringLiteral("x.txt\r\nRMD /A")));
    // The folder is still there, so no RMD reached the server.
    EXPECT_TRUE(fServer->Exists(QStringLiteral("A")));
}

TEST_F(FtpClientTest, EventsOfADownloadComeInOrderWith64BitCounts) {
    // 3 MiB + 17 bytes, 3145745 in all, the count both transfers must end at.
    fServer->WriteFile(QStringLiteral("big.bin"), Pattern(3 * 1024 * 1024 + 17));
    QStringList events;
    qint64 last = 0;
    QObject context;
    QObject::connect(&fClient, &FtpClient::Connected, &context, [&] { events << "connected"; });
    QObject::connect(&fClient, &FtpClient::Disconnected, &context, [&] { events << "disconnected"; });
    QObject::connect(&fClient, &FtpClient::DataChannelCreate, &context, [&] { events << "open"; });
    QObject::connect(&fClient, &FtpClient::DataChannelDestroy, &context, [&] { events << "close"; });
    // last is reset at each begin, so the upload's counts are checked from zero again.
    QObject::connect(&fClient, &FtpClient::WorkBegin, &context, [&](FtpClient::WorkMode m, qint64) {
        events << (m == FtpClient::WorkMode::Read ? "begin-read" : "begin-write");
        last = 0;
    });
    QObject::connect(&fClient, &FtpClient::Work, &context, [&](FtpClient::WorkMode, qint64 bytes) {
        EXPECT_GE(bytes, last);
        last = bytes;
        // Consecutive Work signals collapse into one "work" entry, so the list does not depend on
        // how many chunks arrived.
        if (events.last() != "work")
            events << "work";
    });
    QObject::connect(&fClient, &FtpClient::WorkEnd, &context, [&](FtpClient::WorkMode) { events << "end"; });

    ASSERT_TRUE(Login());
    ASSERT_TRUE(fClient.Get(QStringLiteral("/big.bin"), Local("big.bin")));
    EXPECT_EQ(last, 3 * 1024 * 1024 + 17);
    ASSERT_TRUE(fClient.Put(Local("big.bin"), QStringLiteral("/copy.bin")));
    EXPECT_EQ(last, 3 * 1024 * 1024 + 17);
    fClient.Disconnect();
    // Each transfer sits in its own open and close pair, both inside one connected and
    // disconnected pair.
    EXPECT_EQ(events, (QStringList{"connected", "open", "begin-read", "work", "end", "close", "open",
                                   "begin-write", "work", "end", "close", "disconnected"}));
}

TEST_F(FtpClientTest, RefusedLoginFailsWithoutConnectedEvent) {
    // refuse-login makes the server answer the login with 530, as checked below.
    fServer = std::make_unique<VendorFtpServer>(VendorFtpServer::Options{{QStringLiteral("refuse-login")}});
    ASSERT_TRUE(fServer->Started());
    bool connected = false;
    QObject context;
    QObject::connect(&fClient, &FtpClient::Connected, &context, [&] { connected = true; });
    EXPECT_FALSE(Login());
    EXPECT_FALSE(connected);
    EXPECT_FALSE(fClient.IsConnected());
    EXPECT_EQ(fClient.LastReplyCode(), 530);
    QString dir;
    // The failed login leaves no session to send commands on.
    EXPECT_FALSE(fClient.RetrieveCurrentDir(dir));
}

TEST_F(FtpClientTest, NoServerOnThePortFailsFast) {
    // Port of a server stopped on the next line; with nothing listening, the connect should be
    // refused at once rather than run into ConnectMs.
    const int port = fServer->Port();
    fServer.reset();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        fClient.Connect(QStringLiteral("127.0.0.1"), port, QStringLiteral("u"), QStringLiteral("p")));
    // The limit equals the 3000 ms ConnectMs, so waiting out the connect time-out fails this
    // check.
    EXPECT_LT(clock.elapsed(), 3000);
}

// A failed download leaves no partial file and keeps an older local copy whole.
TEST_F(FtpClientTest, FailedDownloadsKeepTheLocalFile) {
    // refuse-retr refuses the download and keeps the session; the other two lose the connection
    // after 200000 bytes, by a drop or by a stall that the one-second limit ends.
    struct Row {
        const char* fault;
        bool connectionLost;
    } rows[] = {
        {"refuse-retr", false},
        {"drop-connection-after-bytes=200000", true},
        {"stall-after-bytes=200000", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        fServer =
            std::make_unique<VendorFtpServer>(VendorFtpServer::Options{{QString::fromLatin1(row.fault)}});
        ASSERT_TRUE(fServer->Started());
        fServer->WriteFile(QStringLiteral("data.bin"), Pattern(1000000));
        // Removed and written anew so each round starts from the same 10-byte older copy.
        QFile::remove(Local("data.bin"));
        QFile old(Local("data.bin"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older copy");
        old.close();
        ASSERT_TRUE(Login());
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(fClient.Get(QStringLiteral("/data.bin"), Local("data.bin")));
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(fClient.LastErrorMessage().isEmpty());
        // Only the refused RETR keeps the control connection.
        EXPECT_EQ(fClient.IsConnected(), !row.connectionLost);
        EXPECT_EQ(ReadBytes(Local("data.bin")), QByteArray("older copy"));
        EXPECT_EQ(QDir(fLocal.path()).entryList(QDir::Files).size(), 1); // no temporary file left
        // The session ends before the next round replaces the server.
        fClient.Disconnect();
    }
}

// A hostile server cannot make a download grow beyond its announced size or last for ever, and
// the file it was to replace stays as it was.
TEST_F(FtpClientTest, DownloadsAreBoundedInSizeAndTime) {
    struct Row {
        const char* name;
        QStringList switches;
        qint64 announced; // the size the caller expects
        const char* message;
    } rows[] = {
        {"more bytes than announced",
         {QStringLiteral("--oversize-retr"), QStringLiteral("300000")},
         5000,
         "more than the announced 5000 bytes"},
        {"fewer bytes than announced", {}, 6000, "the server sent 5000 of the announced 6000 bytes"},
        {"one byte a second", {QStringLiteral("--trickle")}, 5000, "did not end within its 2 s"},
        {"one byte a second, size unknown", {QStringLiteral("--trickle")}, -1, "did not end within its 1 s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fServer = std::make_unique<VendorFtpServer>(
            VendorFtpServer::Options({}, QStringLiteral("dos"), row.switches));
        ASSERT_TRUE(fServer->Started());
        fServer->WriteFile(QStringLiteral("data.bin"), Pattern(5000));
        // The expected messages show the deadline: with a 1 s floor and 5000 bytes per second,
        // 5000 announced bytes get 2 s, and an unknown size (-1) only the 1 s floor.
        FtpClient::Timeouts t = QuickTimeouts();
        t.LowSpeedSeconds = 60; // the deadline, not the stall limit, ends the trickle
        t.DeadlineFloorSeconds = 1;
        t.DeadlineMinBytesPerSecond = 5000;
        fClient.SetTimeouts(t);
        QFile old(Local("data.bin"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("older copy");
        old.close();
        ASSERT_TRUE(Login());
        QElapsedTimer clock;
        clock.start();
        // The third argument is the announced size, held against the download in both directions:
        // more bytes fail as well as fewer.
        EXPECT_FALSE(fClient.Get(QStringLiteral("/data.bin"), Local("data.bin"), row.announced));
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_TRUE(fClient.LastErrorMessage().contains(QString::fromUtf8(row.message)))
            << fClient.LastErrorMessage().toStdString();
        EXPECT_EQ(ReadBytes(Local("data.bin")), QByteArray("older copy"));
        // Only the older copy remains in the folder, no partial file.
        EXPECT_EQ(QDir(fLocal.path()).entryList(QDir::Files).size(), 1);
        fClient.Disconnect();
    }
    // Within its bounds a download passes.
    fServer = std::make_unique<VendorFtpServer>();
    fServer->WriteFile(QStringLiteral("data.bin"), Pattern(5000));
    ASSERT_TRUE(Login());
    // Announced and served sizes agree, and 5000 bytes fit the 2 s deadline.
    EXPECT_TRUE(fClient.Get(QStringLiteral("/data.bin"), Local("data.bin"), 5000));
    EXPECT_EQ(ReadBytes(Local("data.bin")), Pattern(5000));
}

// A listing beyond its bounds fails at once instead of filling the memory.
TEST_F(FtpClientTest, ListingsAreBounded) {
    // 40 names of 9 or 10 characters plus CRLF make about 470 bytes, more than the 200-byte limit
    // below.
    for (int i = 0; i < 40; ++i)
        fServer->WriteFile(QStringLiteral("F/file%1.txt").arg(i), "x");
    ASSERT_TRUE(Login());
    ASSERT_TRUE(fClient.ChangeDir(QStringLiteral("/F")));
    QStringList names;
    // The first value limits the whole listing and the second each line, going by the two messages
    // checked in this test.
    fClient.SetListLimits({200, 4096});
    EXPECT_FALSE(fClient.ListNames(QString(), names));
    // On failure the list stays empty, not half filled.
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(fClient.LastErrorMessage().contains(QStringLiteral("exceeds 200 bytes")));
    // Empty limits let the 40 names through again.
    fClient.SetListLimits({});
    // Breaking off a listing may cost the session, so the test logs in again only when it has to.
    if (!fClient.IsConnected()) {
        ASSERT_TRUE(Login());
    }
    ASSERT_TRUE(fClient.ChangeDir(QStringLiteral("/F")));
    EXPECT_TRUE(fClient.ListNames(QString(), names));
    EXPECT_EQ(names.size(), 40);

    // By the message checked below, it is the 4096-byte line limit that stops this listing.
    fServer = std::make_unique<VendorFtpServer>(
        VendorFtpServer::Options({}, QStringLiteral("dos"), {QStringLiteral("--endless-nlst")}));
    ASSERT_TRUE(Login());
    QElapsedTimer clock;
    clock.start();
    QStringList lines;
    EXPECT_FALSE(fClient.ListNames(QString(), names));
    EXPECT_TRUE(
        fClient.LastErrorMessage().contains(QStringLiteral("a line of the listing exceeds 4096 bytes")))
        << fClient.LastErrorMessage().toStdString();
    if (!fClient.IsConnected()) {
        ASSERT_TRUE(Login());
    }
    // LIST on the same server must fail as well and leave lines empty.
    EXPECT_FALSE(fClient.ListDetails(lines));
    EXPECT_TRUE(lines.isEmpty());
    // Both bounded listings together, with logins, end within 5 s.
    EXPECT_LT(clock.elapsed(), 5000);

    // A listing that trickles in ends at its deadline.
    fServer = std::make_unique<VendorFtpServer>(VendorFtpServer::Options{{QStringLiteral("trickle-list")}});
    fServer->WriteFile(QStringLiteral("a.txt"), "a");
    FtpClient::Timeouts t = QuickTimeouts();
    t.LowSpeedSeconds = 60;
    // A listing has no announced size, so the 1 s floor is its whole deadline, as the message
    // expects.
    t.DeadlineFloorSeconds = 1;
    fClient.SetTimeouts(t);
    ASSERT_TRUE(Login());
    clock.restart();
    EXPECT_FALSE(fClient.ListDetails(lines));
    EXPECT_TRUE(fClient.LastErrorMessage().contains(QStringLiteral("did not end within its 1 s")))
        << fClient.LastErrorMessage().toStdString();
    // Room for login and the 1 s deadline.
    EXPECT_LT(clock.elapsed(), 4000);
}

// A refused STOR leaves its own reply, not the reply to a command before it.
TEST_F(FtpClientTest, RefusedStoreKeepsItsReply) {
    // refuse-stor makes the server refuse the upload with 553, the reply expected below.
    fServer = std::make_unique<VendorFtpServer>(VendorFtpServer::Options{{QStringLiteral("refuse-stor")}});
    ASSERT_TRUE(fServer->Started());
    QFile up(Local("up.bin"));
    ASSERT_TRUE(up.open(QIODevice::WriteOnly));
    up.write("data");
    up.close();
    ASSERT_TRUE(Login());
    QStringList lines;
    ASSERT_TRUE(fClient.ListDetails(lines)); // leaves the line in ASCII mode: TYPE I comes before STOR
    // Cleared first, so the refusal checked below can only come from this Put.
    fClient.ClearLastReply();
    EXPECT_FALSE(fClient.Put(Local("up.bin"), QStringLiteral("/up.bin")));
    // Code and text of the refusing reply as one line.
    EXPECT_EQ(fClient.LastRefusal(), QStringLiteral("553 Could not create file."));
    EXPECT_TRUE(fServer->Commands().contains(QStringLiteral("TYPE I")));
}

// A host given as an IPv6 address connects; nothing forces IPv4.
TEST_F(FtpClientTest, IPv6LoopbackConnects) {
    VendorFtpServer::Options options;
    // The server listens on ::1 instead of 127.0.0.1.
    options.Address = QStringLiteral("::1");
    fServer = std::make_unique<VendorFtpServer>(options);
    // Start fails where ::1 cannot be served, and the test is skipped rather than failed.
    if (!fServer->Started())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    fServer->WriteFile(QStringLiteral("A/data.bin"), Pattern(70000));
    // Both the bare address and the bracketed URL form must connect.
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        ASSERT_TRUE(fClient.Connect(QString::fromLatin1(host), fServer->Port(), fServer->User(),
                                    fServer->Password()));
        EXPECT_EQ(fClient.Size(QStringLiteral("/A/data.bin")), 70000);
        EXPECT_TRUE(fClient.Get(QStringLiteral("/A/data.bin"), Local("data.bin"), 70000));
        EXPECT_EQ(ReadBytes(Local("data.bin")), Pattern(70000));
        QStringList names;
        EXPECT_TRUE(fClient.ChangeDir(QStringLiteral("/A")));
        EXPECT_TRUE(fClient.ListNames(QString(), names));
        EXPECT_EQ(names, QStringList{QStringLiteral("data.bin")});
        fClient.Disconnect();
    }
}

TEST_F(FtpClientTest, UnansweredCommandEndsWithinTheResponseTimeout) {
    // mute=SIZE: the server never answers SIZE.
    fServer = std::make_unique<VendorFtpServer>(VendorFtpServer::Options{{QStringLiteral("mute=SIZE")}});
    ASSERT_TRUE(fServer->Started());
    fServer->WriteFile(QStringLiteral("a.txt"), "a");
    ASSERT_TRUE(Login());
    QElapsedTimer clock;
    clock.start();
    EXPECT_LT(fClient.Size(QStringLiteral("a.txt")), 0);
    // One second of response time-out, plus login around it, stays well under 4 s.
    EXPECT_LT(clock.elapsed(), 4000);
    // An unanswered command ends the session.
    EXPECT_FALSE(fClient.IsConnected());
    // A lost session is not silently replaced by a new login.
    QString dir;
    EXPECT_FALSE(fClient.RetrieveCurrentDir(dir));
}

TEST_F(FtpClientTest, AbortEndsARunningTransferAtOnce) {
    // The server stops sending after 100000 bytes; with the stall limit raised to 60 s below, only
    // Abort can end the download in time.
    fServer = std::make_unique<VendorFtpServer>(
        VendorFtpServer::Options{{QStringLiteral("stall-after-bytes=100000")}});
    ASSERT_TRUE(fServer->Started());
    fServer->WriteFile(QStringLiteral("data.bin"), Pattern(1000000));
    FtpClient::Timeouts slow = QuickTimeouts();
    slow.LowSpeedSeconds = 60;
    fClient.SetTimeouts(slow);
    ASSERT_TRUE(Login());
    QObject context;
    // Abort is queued 50 ms after 100000 bytes arrived; it can land only if Get keeps the event
    // loop running.
    QObject::connect(&fClient, &FtpClient::Work, &context, [&](FtpClient::WorkMode, qint64 bytes) {
        if (bytes >= 100000)
            QTimer::singleShot(50, &context,
                               [&] { fClient.Abort(); }); // as a button would, via the event loop
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(fClient.Get(QStringLiteral("/data.bin"), Local("data.bin")));
    // Well under the 60 s stall limit: the abort ended it.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(fClient.WasAborted());
    // No older copy existed, so after the abort no local file may exist at all.
    EXPECT_FALSE(QFile::exists(Local("data.bin")));
    EXPECT_TRUE(QDir(fLocal.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(FtpClientTest, NestedOperationFromAnEventIsRefused) {
    fServer->WriteFile(QStringLiteral("data.bin"), Pattern(100000));
    ASSERT_TRUE(Login());
    // Starts true, so the test also fails if WorkBegin never fires.
    bool nested = true;
    QObject context;
    QObject::connect(&fClient, &FtpClient::WorkBegin, &context, [&](FtpClient::WorkMode, qint64) {
        QString dir;
        nested = fClient.RetrieveCurrentDir(dir);
    });
    // The outer Get completes despite the refused inner call.
    EXPECT_TRUE(fClient.Get(QStringLiteral("/data.bin"), Local("data.bin")));
    EXPECT_FALSE(nested);
}

// Small files on a reused connection must not wait on libcurl (a stall of about a second on
// some transfers, and waits of one whole poll at the start of others). The peer, measured in
// turns with them: downloads that each open a session of their own and so pay for connect,
// login and sign-off on top of the same transfer. A download on the reused connection costs
// less than such a session; with an upload beside each, all stay far below ten times as much.
TEST_F(FtpClientTest, SmallTransfersOnAReusedConnectionAreQuick) {
    constexpr int kRounds = 20;
    fServer->WriteFile(QStringLiteral("small.ini"), "[UPLOAD]\r\nKontrollFile=x\r\n");
    QFile::copy(fServer->Root() + QStringLiteral("/small.ini"), Local("up.ini"));
    ASSERT_TRUE(Login());
    qint64 ownSessions = 0;
    qint64 reusedGets = 0;
    qint64 reusedPuts = 0;
    QElapsedTimer clock;
    for (int i = 0; i < kRounds; ++i) {
        // start() each round and restart() between parts, so each sum holds only its own part.
        clock.start();
        {
            // The block makes own's destruction part of the measured session.
            FtpClient own;
            own.SetTimeouts(QuickTimeouts());
            ASSERT_TRUE(own.Connect(fServer->Host(), fServer->Port(), fServer->User(), fServer->Password()));
            ASSERT_TRUE(own.Get(QStringLiteral("/small.ini"), Local("own.ini")));
        }
        ownSessions += clock.nsecsElapsed();
        clock.restart();
        ASSERT_TRUE(fClient.Get(QStringLiteral("/small.ini"), Local("small.ini")));
        reusedGets += clock.nsecsElapsed();
        clock.restart();
        ASSERT_TRUE(fClient.Put(Local("up.ini"), QStringLiteral("/up.ini")));
        reusedPuts += clock.nsecsElapsed();
    }
    // Sums stay in nanoseconds for the comparisons; ms is only for the failure messages.
    const auto ms = [](qint64 ns) { return ns / 1000000; };
    EXPECT_LT(reusedGets, ownSessions) << ms(reusedGets) << " ms against " << ms(ownSessions) << " ms";
    EXPECT_LT(reusedGets + reusedPuts, 10 * ownSessions)
        << ms(reusedGets + reusedPuts) << " ms against " << ms(ownSessions) << " ms";
}

TEST_F(FtpClientTest, UnixStyleListingIsParsed) {
    // Lines in the unix style instead of the default dos style.
    fServer = std::make_unique<VendorFtpServer>(VendorFtpServer::Options{{}, QStringLiteral("unix")});
    ASSERT_TRUE(fServer->Started());
    // Names with spaces check that the parser keeps the whole name.
    fServer->MakeDir(QStringLiteral("SUB DIR"));
    fServer->WriteFile(QStringLiteral("a file.txt"), "12345");
    ASSERT_TRUE(Login());
    QStringList lines;
    ASSERT_TRUE(fClient.ListDetails(lines));
    QStringList seen;
    for (const QString& line : lines) {
        FtpListEntry entry;
        ASSERT_TRUE(ParseFtpListLine(line, entry)) << line.toStdString();
        seen << QStringLiteral("%1:%2:%3").arg(entry.Name).arg(entry.IsDir).arg(entry.Size);
    }
    // A folder's size reads as 0, the file's as its 5 bytes.
    EXPECT_EQ(seen, (QStringList{"SUB DIR:1:0", "a file.txt:0:5"}));
}

// Counts and sizes beyond 32 bits: a sparse file of 2 GiB + 1 MiB on the server.
TEST_F(FtpClientTest, FilesOver2GiBCountIn64Bits) {
    // 2 << 30 is 2147483648; adding 1 << 20 (1048576) gives 2148532224, past the signed 32-bit
    // maximum of 2147483647.
    const qint64 size = (Q_INT64_C(2) << 30) + (1 << 20);
    // WriteFile creates the empty file and returns its path, which resize then extends.
    QFile sparse(fServer->WriteFile(QStringLiteral("huge.bin"), QByteArray()));
    ASSERT_TRUE(sparse.resize(size));
    ASSERT_TRUE(Login());
    EXPECT_EQ(fClient.Size(QStringLiteral("/huge.bin")), size);
    qint64 last = 0;
    QObject context;
    QObject::connect(&fClient, &FtpClient::Work, &context,
                     [&](FtpClient::WorkMode, qint64 bytes) { last = bytes; });
    ASSERT_TRUE(fClient.Get(QStringLiteral("/huge.bin"), Local("huge.bin")));
    EXPECT_EQ(last, size);
    EXPECT_EQ(QFileInfo(Local("huge.bin")).size(), size);
    // The local copy is removed at once instead of waiting for the temporary folder to go.
    QFile::remove(Local("huge.bin"));
}

TEST(FtpListParser, ClassifiesMsDosAndUnixLines) {
    struct Row {
        const char* line;
        bool entry;
        const char* name;
        bool dir;
        // 64 bits, as two rows exceed 32: 3000000000 and 2147483648.
        qint64 size;
    } rows[] = {
        {"04-27-00  09:09PM       <DIR>          licensed", true, "licensed", true, 0},
        {"04-14-00  03:47PM                  589 readme.htm", true, "readme.htm", false, 589},
        {"12-31-2023  11:59AM       <dir>          Mixed Case Dir", true, "Mixed Case Dir", true, 0},
        {"01-02-24  14:05                 3000000000 huge.zip", true, "huge.zip", false, 3000000000LL},
        {"drwxr-xr-x   2 owner group     4096 Apr 27  2000 licensed", true, "licensed", true, 0},
        {"-rw-r--r--   1 owner group      589 Apr 14 15:47 read me.htm", true, "read me.htm", false, 589},
        {"-rw-r--r--   1 1000     1000  2147483648 Jan  1 10:00 two.gib", true, "two.gib", false,
         2147483648LL},
        {"drwxrwxrwx   1 owner       0 Aug 31 18:50 no-group", true, "no-group", true, 0},
        {"lrwxrwxrwx   1 root root 7 Jan  1  2020 bin -> usr/bin", true, "bin", false, 7},
        {"total 12", false, "", false, 0},
        {"", false, "", false, 0},
        {"226 Transfer complete.", false, "", false, 0},
    };
    // Rows cover 24-hour DOS times, four-digit years, a lower-case <dir>, a Unix line without
    // group, a symbolic link whose name ends before " -> ", and three lines that are no entries.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        FtpListEntry entry;
        // ASSERT ends the test at the first misclassified line, before its fields are compared.
        ASSERT_EQ(ParseFtpListLine(QString::fromLatin1(row.line), entry), row.entry);
        if (!row.entry)
            continue;
        EXPECT_EQ(entry.Name, QString::fromLatin1(row.name));
        EXPECT_EQ(entry.IsDir, row.dir);
        EXPECT_EQ(entry.Size, row.size);
    }
}

} // namespace
