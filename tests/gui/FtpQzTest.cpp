// The FTP window against the vendor server stand-in: operations, error codes, error recording,
// green paths, the progress display and the stall watch.
#include "transfer/FTP_QZ.h"

#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Converts UTF-8 literals to QString, so the expected German and French texts with umlauts and
// accents keep their characters when compared with what the window returns.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// German text shared by four rows of the error-text table: codes -1, -718, -707 and -701 all map
// to it.
const char* const kLineNotOk = "Internet Verbindung i.O., aber Daten-Transfer trotzdem nicht möglich.";

class FtpQzTest : public ::testing::Test {
protected:
    // Starts with default options; tests that need faults or switches call StartServer again,
    // which replaces both the server and the window.
    void SetUp() override { StartServer({}); }
    void TearDown() override {
        // The window goes first while the global Tovi still points at fTovi; then Tovi is cleared
        // so nothing after this test holds a pointer into the destroyed fixture.
        fForm.reset();
        Tovi = nullptr;
    }

    // (Re)starts the stand-in and a fresh window pointing at it.
    void StartServer(const VendorFtpServer::Options& options) {
        // The old window is dropped before its server is replaced, so it never outlives the server
        // it was built against.
        fForm.reset();
        fServer = std::make_unique<VendorFtpServer>(options);
        // ASSERT_TRUE in a void helper only returns from the helper; the calling test goes on, but
        // it is already marked failed.
        ASSERT_TRUE(fServer->Started());
        // Tovi must point at the fixture's object before the window is built, because the ini path
        // below and the window both come from it.
        Tovi = &fTovi;
        const QString ini = fTovi.ToviIniFilename();
        // Host and Port are written before the window is constructed; the IPv6 test keeps the same
        // order, writing the entries and then building a fresh window for each host spelling.
        platform::WritePrivateProfileString(S("FTP"), S("Host"), fServer->Host(), ini);
        platform::WritePrivateProfileString(S("FTP"), S("Port"), QString::number(fServer->Port()), ini);
        fForm = std::make_unique<TfmFTP_QZ>();
        // Short timeouts keep every failing case well under the 8000 ms bound that the failure
        // tests check.
        FtpClient::Timeouts quick;
        quick.ConnectMs = 3000;
        quick.ResponseSeconds = 1;
        quick.LowSpeedSeconds = 1;
        fForm->SetFtpTimeouts(quick);
    }

    QString Acc() const { return fServer->User(); }
    QString Pw() const { return fServer->Password(); }
    QString Www(const char* key) const {
        return platform::GetPrivateProfileString(S("WWW"), S(key), S("<none>"), fTovi.ToviIniFilename());
    }
    // Reads the error log file from the prefix, so each test sees what the window recorded on
    // disk.
    QString ErrorLog() const { return QString::fromUtf8(fPrefix.ReadFile(fTovi.ErrorLogIniFilename())); }
    // The window's FtpClient child; tests connect to its signals or emit them directly to drive
    // the progress display.
    FtpClient* Client() const { return fForm->findChild<FtpClient*>(); }
    QProgressBar* Bar() const { return fForm->findChild<QProgressBar*>(S("ProgressBarFtp")); }
    // A local file of the given size (sparse: only its size matters).
    QString LocalFile(const QString& winPath, qint64 size) const {
        QFile file(fPrefix.WriteFile(winPath, QByteArray()));
        EXPECT_TRUE(file.resize(size));
        return winPath;
    }
    // QStringList::filter matches substrings, so Count("RETR") counts every RETR, and a longer
    // argument such as "DELE /_PRIVATE/..." narrows the count to that path.
    int Count(const QString& command) const { return fServer->Commands().filter(command).size(); }

    TempPrefix fPrefix;
    // With this exe path the program folder is C:\ZIDUDOD. The tests later find updatex.ini and
    // ERRORLOG.INI there.
    TTovi fTovi{S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE")};
    std::unique_ptr<VendorFtpServer> fServer;
    std::unique_ptr<TfmFTP_QZ> fForm;
};

// Building the window alone must create the SYSNET transfer folders, record a line check in the
// ini and leave the window hidden and centred on the primary screen.
TEST_F(FtpQzTest, CreationPreparesFoldersAndChecksTheLine) {
    EXPECT_TRUE(platform::DirectoryExists(S("C:\\ZIDUDOD\\SYSNET\\TOFTP")));
    EXPECT_TRUE(platform::DirectoryExists(S("C:\\ZIDUDOD\\SYSNET\\FROMFTP")));
    // The stand-in is on loopback, which counts as a line for a loopback vendor host.
    EXPECT_TRUE(fForm->LineStatusByStart());
    // Only checks that LASTLINE was written at all, not its value.
    EXPECT_NE(Www("LASTLINE"), S("<none>"));
    EXPECT_FALSE(fForm->isVisible());
    EXPECT_EQ(fForm->KbBeschraenkung(), 30000);
    EXPECT_EQ(fForm->windowTitle(), S("Doziviru Internet-Transfer (Upload/Download)"));
    EXPECT_FALSE(fForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(fForm->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}

// For each code and language, FehlerTextHolen must return this text. Codes -715 and -714 give the
// same English text under D and F, and unlisted codes such as -3, -720 and 0 fall back to a text
// that carries the number.
TEST_F(FtpQzTest, ErrorTextsByCodeAndLanguage) {
    struct Row {
        int code;
        const char* language;
        const char* text;
    } rows[] = {
        {-1, "D", kLineNotOk},
        {-718, "D", kLineNotOk},
        {-707, "D", kLineNotOk},
        {-701, "D", kLineNotOk},
        {-1, "F", "La liason Internet fonctionne bien, mais le transfert des données est impossible"},
        {-709, "D", "Der Computer kann die Internet-Verbindung nicht herstellen."},
        {-719, "I", "L'ordinateur n'arrive pas se connecter à Internet."},
        {-726, "D",
         "Das gespeicherte Passwort von Ihrem Tresor-Konto ist falsch. (Ändern Sie es im Menü "
         "Werkzeuge/Internet)."},
        {-550, "D", "Der Programmteil für die Komprimierung läuft nicht richtig (XCEEDZIP.DLL)"},
        {-500, "F", "L'outil de compression des données (XCEEDZIP.DLL) ne fonctionne pas correctement."},
        {-715, "D", "Internet-Data-Transfer interrupted."},
        {-714, "F", "Internet-Data-Transfer interrupted."},
        {-3, "D", "Internet-Error nr -3, not defined."},
        {-720, "D", "Internet-Error nr -720, not defined."},
        {0, "D", "Internet-Error nr 0, not defined."},
    };
    for (const Row& row : rows) {
        // Labels each row with code and language, e.g. "-1F", so a failing row can be found in the
        // output.
        SCOPED_TRACE(std::to_string(row.code) + row.language);
        // The language is switched on the shared TTovi before each lookup, so the window picks it
        // up without being rebuilt.
        fTovi.SetLanguageFDIE(S(row.language));
        EXPECT_EQ(fForm->FehlerTextHolen(row.code), S(row.text));
    }
}

// A successful CheckInitAccount logs in once, asks SIZE of the control file and then RETRs it,
// with no NLST. It writes the file to C:\ZIDUDOD and records 0 as LASTDOWNLOADCURRENTERROR.
TEST_F(FtpQzTest, CheckInitAccountFetchesTheControlFileOnOneConnection) {
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updatex.ini"), "[UPLOAD]\r\nKontrollFile=x\r\n");
    EXPECT_TRUE(fForm->CheckInitAccount(Acc(), Pw()));
    EXPECT_EQ(fForm->CurrentError(), 0);
    // After success ErrorTextKW is empty; the failed-download test expects "UnknowZipError"
    // instead.
    EXPECT_EQ(fForm->ErrorTextKW(), QString());
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\ZIDUDOD\\updatex.ini")), QByteArray("[UPLOAD]\r\nKontrollFile=x\r\n"));
    EXPECT_EQ(Www("LASTDOWNLOADCURRENTERROR"), S("0"));
    EXPECT_FALSE(fForm->isVisible());
    EXPECT_FALSE(fForm->TransferringData());
    const QStringList commands = fServer->Commands();
    EXPECT_EQ(commands.filter(S("USER")).size(), 1);
    EXPECT_TRUE(commands.contains(S("SIZE /_PRIVATE/TOVINEU/updatex.ini")));
    EXPECT_TRUE(commands.filter(S("NLST")).isEmpty());
    EXPECT_TRUE(commands.contains(S("RETR /_PRIVATE/TOVINEU/updatex.ini")));
    // A listing leaves a protocol line with number 0.
    EXPECT_TRUE(
        ErrorLog().contains(S("FTP_QZ, 0, 00:00_000, GreenDir - File \"/_PRIVATE/TOVINEU/updatex.ini\"")));
}

// The server numbers its connections. Expected marks are "1 CONNECT", "1 QUIT", "2 CONNECT": the
// first session is closed when the second operation starts, and the second stays open until
// ExecuteDisconnect sends its QUIT.
TEST_F(FtpQzTest, TwoOperationsUseTwoConnections) {
    fServer->WriteFile(S("A/x.txt"), "x");
    EXPECT_TRUE(fForm->FileExistByGreen(Acc(), Pw(), S("/A/x.txt")));
    EXPECT_TRUE(fForm->FileExistByGreen(Acc(), Pw(), S("/A/x.txt")));
    QStringList marks;
    for (const QString& line : fServer->LogLines())
        if (line.endsWith(S(" CONNECT")) || line.endsWith(S(" QUIT")))
            marks << line;
    EXPECT_EQ(marks, (QStringList{S("1 CONNECT"), S("1 QUIT"), S("2 CONNECT")}));
    fForm->ExecuteDisconnect();
    EXPECT_EQ(fServer->LogLines().last(), S("2 QUIT"));
}

// A source ending in "/" downloads every file in the folder. With the last argument true the files
// are deleted on the server afterwards, while the subfolder SUB is left alone.
TEST_F(FtpQzTest, DownloadOfAFolderFetchesEveryFileAndMayDeleteThem) {
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), QByteArray(3000, 'a'));
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.ini"), "ini");
    fServer->MakeDir(S("_PRIVATE/TOVINEU/SUB"));
    EXPECT_TRUE(fForm->DownloadFile(Acc(), S("/_PRIVATE/TOVINEU/"), Pw(), S("C:\\IN\\"), true));
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\updatea.zip")), QByteArray(3000, 'a'));
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\updatea.ini")), QByteArray("ini"));
    EXPECT_FALSE(fServer->Exists(S("_PRIVATE/TOVINEU/updatea.zip")));
    EXPECT_FALSE(fServer->Exists(S("_PRIVATE/TOVINEU/updatea.ini")));
    EXPECT_TRUE(fServer->Exists(S("_PRIVATE/TOVINEU/SUB")));
    // 3000 bytes of updatea.zip plus 3 bytes of updatea.ini give the total of 3003.
    EXPECT_EQ(fForm->BytesTransferedTotal(), 3003);
}

// Each row restarts the server with one fault and downloads a 1000000-byte file. The row gives the
// expected code, a text that must appear in the error log, and whether a RETR should have been
// sent before the failure.
TEST_F(FtpQzTest, FailedDownloadsSetTheirCodeAndRecordIt) {
    struct Row {
        const char* name;
        QStringList faults;
        bool wrongPassword;
        int code;
        const char* logText;
        bool retrSent;
    } rows[] = {
        {"wrong password", {}, true, -1, "ExecuteConnectIntern fehlerhaft", false},
        {"refused login", {S("refuse-login")}, false, -1, "ExecuteConnectIntern fehlerhaft", false},
        {"550 on RETR", {S("refuse-retr")}, false, -715, "RETR response: 550", true},
        {"cut mid-download",
         {S("drop-connection-after-bytes=100000")},
         false,
         -715,
         "C:\\IN\\updatea.zip",
         true},
        {"server stops sending", {S("stall-after-bytes=100000")}, false, -715, "Operation too slow", true},
        {"passive mode refused", {S("--refuse-pasv")}, false, -715, "502 Passive mode not allowed.", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VendorFtpServer::Options options;
        for (const QString& item : row.faults)
            (item.startsWith(S("--")) ? options.Switches : options.Faults) << item;
        StartServer(options);
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), QByteArray(1000000, 'z'));
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(fForm->DownloadFile(Acc(), S("/_PRIVATE/TOVINEU/updatea.zip"),
                                         row.wrongPassword ? S("wrong") : Pw(), S("C:\\IN\\"), false));
        // The bound holds only because StartServer installed the one-second response and low-speed
        // timeouts.
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_EQ(fForm->CurrentError(), row.code);
        // Every failed download in this table leaves the same ErrorTextKW, whatever its code.
        EXPECT_EQ(fForm->ErrorTextKW(), S("UnknowZipError"));
        EXPECT_TRUE(ErrorLog().contains(S(row.logText))) << ErrorLog().toStdString();
        EXPECT_TRUE(ErrorLog().contains(S("FTP_QZ, ") + QString::number(row.code)));
        // The text stored in the ini must equal the lookup for the same code, e.g. kLineNotOk for
        // -1 in German.
        EXPECT_EQ(Www("LASTERRORTEXT"), fForm->FehlerTextHolen(row.code));
        EXPECT_EQ(Count(S("RETR")) > 0, row.retrSent);
        // Even when 100000 bytes had arrived, no partial local file may remain.
        EXPECT_FALSE(platform::FileExists(S("C:\\IN\\updatea.zip")));
        EXPECT_TRUE(fServer->Exists(S("_PRIVATE/TOVINEU/updatea.zip")));
        EXPECT_FALSE(fForm->TransferringData());
        // The login failure rows (-1) skip this check; only failures after login are tested for
        // LASTDOWNLOADCURRENTERROR.
        if (row.code != -1) {
            EXPECT_EQ(Www("LASTDOWNLOADCURRENTERROR"), QString::number(row.code));
        }
        // The log is removed so the next row's contains checks see only its own lines.
        QFile::remove(fPrefix.DriveC() + S("/ZIDUDOD/ERRORLOG.INI"));
    }
}

// Existence, size and download work on the listings and refusals of every common server: SIZE
// where it is offered, else the folder's listing; never NLST of a file, no SIZE of a folder.
TEST_F(FtpQzTest, EveryCommonServerAnswersExistenceAndDownloads) {
    struct Row {
        const char* name;
        QStringList faults;
        const char* listStyle;
        QStringList switches;
    } rows[] = {
        {"MS-DOS listing (IIS)", {}, "dos", {}},
        {"Unix listing (vsftpd, proftpd)", {}, "unix", {}},
        {"NLST of a file refused (pure-ftpd)", {}, "unix", {S("--nlst-file-550")}},
        {"no SIZE, MS-DOS listing", {S("no-size")}, "dos", {}},
        {"no SIZE, Unix listing, NLST of a file refused", {S("no-size")}, "unix", {S("--nlst-file-550")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The Options arguments are faults, listing style and switches, in that order.
        StartServer(VendorFtpServer::Options(row.faults, S(row.listStyle), row.switches));
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatex.ini"), "[UPLOAD]\r\n");
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), QByteArray(2000, 'a'));
        fServer->MakeDir(S("_PRIVATE/TOVINEU/SUB.ZIP")); // a folder that matches the mask
        struct Probe {
            const char* path;
            bool exists;
        } probes[] = {
            {"/_PRIVATE/TOVINEU/updatex.ini", true},  {"/_PRIVATE/TOVINEU/UPDATEA.ZIP", true},
            {"/_PRIVATE/TOVINEU/updatey.ini", false}, {"/_PRIVATE/TOVINEU/sub.zip", false},
            {"/_PRIVATE/NOPE/updatex.ini", false},
        };
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.path);
            EXPECT_EQ(fForm->FileExistByGreen(Acc(), Pw(), S(probe.path)), probe.exists);
            // A missing file is not an error: CurrentError stays 0, and only LastErrorIsNotFound
            // tells the two results apart.
            EXPECT_EQ(fForm->CurrentError(), 0);
            EXPECT_EQ(fForm->LastErrorIsNotFound(), !probe.exists);
        }
        EXPECT_TRUE(fForm->CheckInitAccount(Acc(), Pw()));
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\ZIDUDOD\\updatex.ini")), QByteArray("[UPLOAD]\r\n"));
        // Commands from the probes and CheckInitAccount are kept before the log is cleared. The
        // SIZE check below then covers only the mask download, while the NLST and MKD checks cover
        // the whole row.
        const QStringList beforeMask = fServer->Commands();
        fServer->ClearLog();
        EXPECT_TRUE(fForm->DownloadFile(Acc(), S("/_PRIVATE/TOVINEU/*.zip"), Pw(), S("C:\\IN\\"), false));
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\updatea.zip")), QByteArray(2000, 'a'));
        // The folder SUB.ZIP matches *.zip but must not be fetched as a file.
        EXPECT_FALSE(QFileInfo::exists(fPrefix.DriveC() + S("/IN/SUB.ZIP")));
        EXPECT_TRUE(fServer->Commands().filter(S("SIZE")).isEmpty())
            << fServer->Commands().join(S(", ")).toStdString();
        const QStringList all = beforeMask + fServer->Commands();
        EXPECT_TRUE(all.filter(S("NLST ")).isEmpty()) << all.join(S(", ")).toStdString();
        EXPECT_TRUE(all.filter(S("MKD")).isEmpty());
    }
}

// A file or folder that the server says is not there is told apart from a session that failed;
// the log keeps the server's own reply and never the password.
TEST_F(FtpQzTest, MissingFilesAreToldApartFromFailedSessions) {
    // Each row gives the source, the expected code, whether the result counts as not found, and a
    // fragment of the server reply that LastServerReply must hold.
    struct Row {
        const char* name;
        QStringList switches;
        const char* source;
        bool wrongPassword;
        int code;
        bool notFound;
        const char* reply;
    } rows[] = {
        {"file not there", {}, "/_PRIVATE/TOVINEU/updatey.ini", false, -715, true, "550 "},
        {"folder not there", {}, "/_PRIVATE/NOPE/updatex.ini", false, -718, true, "550 "},
        {"login refused", {}, "/_PRIVATE/TOVINEU/updatex.ini", true, -1, false, "530 "},
        {"passive mode refused",
         {S("--refuse-pasv")},
         "/_PRIVATE/TOVINEU/updatex.ini",
         false,
         -715,
         false,
         "502 Passive mode not allowed."},
        {"no greeting", {S("--no-greeting")}, "/_PRIVATE/TOVINEU/updatex.ini", false, -1, false, "timeout"},
    };
    // A distinctive wrong password, so the log and the reply can be searched for it below.
    const QString wrong = S("Wrong-Secret-17");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartServer(VendorFtpServer::Options({}, S("dos"), row.switches));
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatex.ini"), "[UPLOAD]\r\n");
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(fForm->DownloadFile(Acc(), S(row.source), row.wrongPassword ? wrong : Pw(),
                                         S("C:\\IN\\"), false));
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_EQ(fForm->CurrentError(), row.code);
        EXPECT_EQ(fForm->LastErrorIsNotFound(), row.notFound);
        // The match ignores case. The "no greeting" row expects the word "timeout" because the
        // server never answered.
        EXPECT_TRUE(fForm->LastServerReply().contains(S(row.reply), Qt::CaseInsensitive))
            << fForm->LastServerReply().toStdString();
        // The log must hold the reply exactly as LastServerReply returns it.
        EXPECT_TRUE(ErrorLog().contains(fForm->LastServerReply())) << ErrorLog().toStdString();
        EXPECT_FALSE(ErrorLog().contains(wrong));
        EXPECT_FALSE(ErrorLog().contains(Pw()));
        EXPECT_FALSE(fForm->LastServerReply().contains(wrong));
        EXPECT_FALSE(QFileInfo::exists(fPrefix.DriveC() + S("/IN/updatex.ini")));
        EXPECT_TRUE(fServer->Commands().filter(S("MKD")).isEmpty());
        // The log is removed so the next row is checked against its own lines only.
        QFile::remove(fPrefix.DriveC() + S("/ZIDUDOD/ERRORLOG.INI"));
    }

    // The server goes away in the middle of a run: later operations fail as a session, they
    // do not report the files as missing.
    StartServer(VendorFtpServer::Options({}, S("dos"), {S("--die-after-retr"), S("1")}));
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), QByteArray(2000, 'a'));
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updateb.ini"), "b");
    EXPECT_TRUE(fForm->DownloadFile(Acc(), S("/_PRIVATE/TOVINEU/updatea.zip"), Pw(), S("C:\\IN\\"), false));
    QElapsedTimer clock;
    clock.start();
    // Waits up to 5 s for the server to stop, so the calls below meet a dead server instead of
    // racing its shutdown.
    while (fServer->Running() && clock.elapsed() < 5000)
        QThread::msleep(20);
    // Both the existence check and the download must give -1 with not-found false, because a lost
    // session must not look like a missing file.
    EXPECT_FALSE(fForm->FileExistByGreen(Acc(), Pw(), S("/_PRIVATE/TOVINEU/updateb.ini")));
    EXPECT_EQ(fForm->CurrentError(), -1);
    EXPECT_FALSE(fForm->LastErrorIsNotFound());
    EXPECT_FALSE(fForm->LastServerReply().isEmpty());
    EXPECT_FALSE(fForm->DownloadFile(Acc(), S("/_PRIVATE/TOVINEU/updateb.ini"), Pw(), S("C:\\IN\\"), false));
    EXPECT_EQ(fForm->CurrentError(), -1);
    EXPECT_FALSE(fForm->LastErrorIsNotFound());
}

// A hostile server ends each download within its bounds, with its code and a log line, and the
// local file that the download was to replace stays as it was.
TEST_F(FtpQzTest, HostileServersCannotHarmTheLocalFiles) {
    // Each row pre-installs a local copy of updatea.zip and expects the download to fail with the
    // given code and log text.
    struct Row {
        const char* name;
        QStringList switches;
        const char* source;
        int code;
        const char* log;
    } rows[] = {
        {"endless listing",
         {S("--endless-nlst")},
         "/_PRIVATE/TOVINEU/*.zip",
         -711,
         "a line of the listing exceeds 4096 bytes"},
        {"more bytes than SIZE announced",
         {S("--oversize-retr"), S("300000")},
         "/_PRIVATE/TOVINEU/updatea.zip",
         -715,
         "more than the announced 2000 bytes"},
        {"one byte a second",
         {S("--trickle")},
         "/_PRIVATE/TOVINEU/updatea.zip",
         -715,
         "did not end within its 2 s"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartServer(VendorFtpServer::Options({}, S("dos"), row.switches));
        FtpClient::Timeouts t;
        t.ConnectMs = 3000;
        t.ResponseSeconds = 2;
        // The low-speed limit is raised to 60 s so that it cannot end the trickle row; the
        // per-transfer deadline must end it instead.
        t.LowSpeedSeconds = 60;
        t.DeadlineFloorSeconds = 1; // 2000 bytes at 2000 bytes/s: 2 s in all
        t.DeadlineMinBytesPerSecond = 2000;
        fForm->SetFtpTimeouts(t);
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), QByteArray(2000, 'n'));
        // This local copy must survive every failed download unchanged.
        fPrefix.WriteFile(S("C:\\IN\\updatea.zip"), "installed copy");
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(fForm->DownloadFile(Acc(), S(row.source), Pw(), S("C:\\IN\\"), false));
        EXPECT_LT(clock.elapsed(), 8000);
        EXPECT_EQ(fForm->CurrentError(), row.code);
        EXPECT_FALSE(fForm->LastErrorIsNotFound());
        EXPECT_TRUE(ErrorLog().contains(S(row.log))) << ErrorLog().toStdString();
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\updatea.zip")), QByteArray("installed copy"));
        // Exactly one file in C:\IN, so no temporary or partial file is left beside the installed
        // copy.
        EXPECT_EQ(QDir(fPrefix.DriveC() + S("/IN")).entryList(QDir::Files), QStringList{S("updatea.zip")});
        QFile::remove(fPrefix.DriveC() + S("/ZIDUDOD/ERRORLOG.INI"));
    }
}

// A server that adds a name to its answers never gets that file into the installation.
TEST_F(FtpQzTest, OnlyTheNamesAskedForAreFetched) {
    // Runs once with SIZE available and once with the no-size fault, so both ways of resolving a
    // name are covered.
    for (const char* fault : {"", "no-size"}) {
        SCOPED_TRACE(fault);
        // The --extra-name switch makes the server add tovi.ini to its answers, next to the real
        // names.
        StartServer(VendorFtpServer::Options(*fault != 0 ? QStringList{S(fault)} : QStringList{}, S("dos"),
                                             {S("--extra-name"), S("tovi.ini")}));
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatex.ini"), "[UPLOAD]\r\n");
        fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.ini"), "a");
        EXPECT_TRUE(fForm->CheckInitAccount(Acc(), Pw()));
        EXPECT_TRUE(
            fForm->DownloadFile(Acc(), S("/_PRIVATE/TOVINEU/update?.ini"), Pw(), S("C:\\ZIDUDOD\\"), false));
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\ZIDUDOD\\updatea.ini")), QByteArray("a"));
        // Together with the RETR check below, this shows that the extra name was neither fetched
        // nor written over the program's ini.
        EXPECT_FALSE(fPrefix.ReadFile(fTovi.ToviIniFilename()).contains("hostile"));
        EXPECT_TRUE(
            fServer->Commands().filter(S("RETR")).filter(S("tovi.ini"), Qt::CaseInsensitive).isEmpty());
    }
}

// The reply to the STOR itself is logged for a refused upload.
TEST_F(FtpQzTest, RefusedUploadLogsTheReplyToTheStore) {
    // The brace list fills the first Options argument, the faults.
    StartServer({{S("refuse-stor")}});
    LocalFile(S("C:\\OUT\\a.zip"), 10);
    EXPECT_FALSE(fForm->UploadFile(S("C:\\OUT\\"), S("a.zip"), Pw(), Acc(), S("/UP")));
    EXPECT_EQ(fForm->CurrentError(), -714);
    // The log line carries the reply to STOR itself, not an earlier command's reply.
    EXPECT_TRUE(
        ErrorLog().contains(S("FTP_QZ, -714, 00:00_000, LastCommandResult: 553 Could not create file.")))
        << ErrorLog().toStdString();
    EXPECT_EQ(fForm->LastServerReply().left(4), S("553 "));
}

// The vendor host may be an IPv6 address, with or without brackets.
TEST_F(FtpQzTest, IPv6HostConnects) {
    VendorFtpServer::Options options;
    options.Address = S("::1");
    // The old window is dropped before the server is replaced, the same order StartServer keeps.
    fForm.reset();
    fServer = std::make_unique<VendorFtpServer>(options);
    // Without an IPv6 loopback the server cannot start, so the test is skipped rather than failed.
    if (!fServer->Started())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updatex.ini"), "[UPLOAD]\r\n");
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        platform::WritePrivateProfileString(S("FTP"), S("Host"), S(host), fTovi.ToviIniFilename());
        platform::WritePrivateProfileString(S("FTP"), S("Port"), QString::number(fServer->Port()),
                                            fTovi.ToviIniFilename());
        fForm = std::make_unique<TfmFTP_QZ>();
        EXPECT_TRUE(fForm->CheckInitAccount(Acc(), Pw())) << fForm->LastServerReply().toStdString();
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\ZIDUDOD\\updatex.ini")), QByteArray("[UPLOAD]\r\n"));
        // The fetched file is removed so the next host spelling must download it again.
        QFile::remove(fPrefix.DriveC() + S("/ZIDUDOD/updatex.ini"));
    }
}

// Response and low-speed limits are set to 60 s, so only the stall watch can end the download
// within the 5 s bound.
TEST_F(FtpQzTest, StallWatchAbortsATransferWithoutProgress) {
    StartServer({{S("stall-after-bytes=100000")}});
    FtpClient::Timeouts patient;
    patient.ResponseSeconds = 60;
    patient.LowSpeedSeconds = 60;
    fForm->SetFtpTimeouts(patient);
    fForm->SetStallCheckInterval(20); // 31 unchanged checks: about 0.6 s
    fServer->WriteFile(S("X/big.bin"), QByteArray(1000000, 'b'));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(fForm->DownloadFile(Acc(), S("/X/big.bin"), Pw(), S("C:\\IN\\"), false));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(fForm->CurrentError(), -715);
    EXPECT_FALSE(platform::FileExists(S("C:\\IN\\big.bin")));
}

// 30720000 is 30000 × 1024, the KbBeschraenkung value checked at creation. The next row is one
// byte past it, and the 4 GiB row, 4294967396 bytes, expects its own code, -701.
TEST_F(FtpQzTest, UploadSizeLimitsAndTargetFolders) {
    struct Row {
        const char* name;
        qint64 size;
        const char* target;
        int code;
        bool stored;
    } rows[] = {
        {"exactly the limit", 30720000, "/UP", 0, true},
        {"one byte more", 30720001, "/UP", -707, false},
        {"4 GiB and 100 bytes", (Q_INT64_C(4) << 30) + 100, "/UP", -701, false},
        {"missing folders made level by level", 600, "/NEU/sub/TIEF", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fServer->ClearLog();
        // The same local path is reused and resized for each row.
        LocalFile(S("C:\\OUT\\data.zip"), row.size);
        // UP is made and any earlier upload is removed, so Exists below reflects only this row.
        fServer->MakeDir(S("UP"));
        QFile::remove(fServer->Root() + S("/UP/data.zip"));
        // Folder and name are given in other cases than the local file was created with
        // (C:\OUT\data.zip), so the local lookup must ignore case.
        const bool ok = fForm->UploadFile(S("C:\\out\\"), S("DATA.ZIP"), Pw(), Acc(), S(row.target));
        EXPECT_EQ(ok, row.code == 0);
        EXPECT_EQ(fForm->CurrentError(), row.code);
        EXPECT_EQ(Count(S("STOR")) > 0, row.stored);
        // The expected remote path has the target folders in upper case and the file name in lower
        // case. E.g. "/NEU/sub/TIEF" becomes "NEU/SUB/TIEF/data.zip".
        const QString remote = QString::fromUtf8(row.target).toUpper().mid(1) + S("/data.zip");
        EXPECT_EQ(fServer->Exists(remote), row.stored);
        if (row.stored) {
            EXPECT_EQ(QFileInfo(fServer->Root() + QLatin1Char('/') + remote).size(), row.size);
        }
    }
    // Missing folders are created one MKD per level, each with an upper-cased name.
    EXPECT_TRUE(fServer->Commands().contains(S("MKD NEU")));
    EXPECT_TRUE(fServer->Commands().contains(S("MKD SUB")));
    EXPECT_TRUE(fServer->Commands().contains(S("MKD TIEF")));
    EXPECT_TRUE(QFileInfo(fServer->Root() + S("/NEU/SUB/TIEF")).isDir());
}

// With the flag set, UploadFile reports success without any STOR and clears the flag, so the next
// call uploads for real.
TEST_F(FtpQzTest, UploadSperreOnceSkipsTheTransferOnce) {
    LocalFile(S("C:\\OUT\\a.zip"), 10);
    fForm->SetUploadSperreOnce(true);
    EXPECT_TRUE(fForm->UploadFile(S("C:\\OUT\\"), S("a.zip"), Pw(), Acc(), S("/UP")));
    EXPECT_EQ(Count(S("STOR")), 0);
    EXPECT_FALSE(fForm->UploadSperreOnce());
    EXPECT_TRUE(fForm->UploadFile(S("C:\\OUT\\"), S("a.zip"), Pw(), Acc(), S("/UP")));
    EXPECT_EQ(Count(S("STOR")), 1);
}

// Both folder and file names must match regardless of case. A missing file or folder gives false
// while CurrentError stays 0.
TEST_F(FtpQzTest, ExistenceAndDeletionIgnoreCase) {
    fServer->WriteFile(S("_PRIVATE/TOVINEU/Updatex.INI"), "x");
    struct Row {
        const char* path;
        bool exists;
    } rows[] = {
        {"/_PRIVATE/TOVINEU/updatex.ini", true},
        {"/_private/tovineu/UPDATEX.INI", true},
        {"/_PRIVATE/TOVINEU/updatey.ini", false},
        {"/NO/SUCH/FOLDER/updatex.ini", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(fForm->FileExistByGreen(Acc(), Pw(), S(row.path)), row.exists);
        EXPECT_EQ(fForm->CurrentError(), 0);
    }
    fServer->ClearLog();
    // Deleting a missing file counts as success and sends no DELE.
    EXPECT_TRUE(fForm->FileDeleteByGreen(Acc(), Pw(), S("/_PRIVATE/TOVINEU/missing.ini")));
    EXPECT_EQ(Count(S("DELE")), 0);
    EXPECT_TRUE(fForm->FileDeleteByGreen(Acc(), Pw(), S("/_PRIVATE/TOVINEU/updatex.ini")));
    // The DELE carries the caller's spelling, yet the server's file Updatex.INI must be gone
    // afterwards.
    EXPECT_EQ(Count(S("DELE /_PRIVATE/TOVINEU/updatex.ini")), 1);
    EXPECT_FALSE(fServer->Exists(S("_PRIVATE/TOVINEU/Updatex.INI")));
}

// Malformed folder paths make the window print a developer message on stderr and still work on the
// repaired path. "/A//B//C" gets its message but reports false, because no folder C exists.
TEST_F(FtpQzTest, GreenFolderNamesAreRepairedWithADeveloperMessage) {
    fServer->WriteFile(S("_PRIVATE/X/f.txt"), "f");
    fServer->WriteFile(S("A/B/f.txt"), "f");
    struct Row {
        const char* path;
        const char* message;
        int messages;
        bool exists;
    } rows[] = {
        {"_private/x/f.txt", "Info für Entwickler: GreenDirName \"/\" fehlt vorne: _PRIVATE/X", 1, true},
        {"/A//B/f.txt", "Info für Entwickler: GreenDirName fehlerhaft: /A//B", 1, true},
        {"/A//B//C/f.txt", "Info für Entwickler: GreenDirName fehlerhaft: /A//B//C", 1, false},
        {"/A/B/f.txt", "", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Stderr is captured around each call, so every row counts only the messages that call
        // printed.
        testing::internal::CaptureStderr();
        const bool exists = fForm->FileExistByGreen(Acc(), Pw(), S(row.path));
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(exists, row.exists);
        EXPECT_EQ(err.count(S("Info für Entwickler")), row.messages) << err.toStdString();
        // For the clean row the message is empty and always matches, so its count of 0 is what
        // checks it.
        EXPECT_TRUE(err.contains(S(row.message)));
    }
}

// RemoveDirAndSubdirAll deletes files and nested folders of /OLD and leaves its siblings. Any path
// that names the root, "/", "//" or "", is refused with false.
TEST_F(FtpQzTest, RemoveDirAndSubdirAllRemovesTheTreeButNeverTheRoot) {
    fServer->WriteFile(S("OLD/a.txt"), "a");
    fServer->WriteFile(S("OLD/SUB1/b.txt"), "b");
    fServer->WriteFile(S("OLD/SUB1/DEEP/c.txt"), "c");
    fServer->MakeDir(S("OLD/SUB2"));
    fServer->WriteFile(S("KEEP/k.txt"), "k");
    EXPECT_TRUE(fForm->RemoveDirAndSubdirAll(Acc(), Pw(), S("/OLD")));
    EXPECT_EQ(fForm->CurrentError(), 0);
    EXPECT_FALSE(fServer->Exists(S("OLD")));
    EXPECT_TRUE(fServer->Exists(S("KEEP/k.txt")));
    for (const char* root : {"/", "//", ""}) {
        SCOPED_TRACE(root);
        EXPECT_FALSE(fForm->RemoveDirAndSubdirAll(Acc(), Pw(), S(root)));
        EXPECT_TRUE(fServer->Exists(S("KEEP/k.txt")));
    }
}

// A listing is outside input: names that reach out of their folder are never used.
TEST_F(FtpQzTest, HostileNamesInListingsAreSkipped) {
    // Each name reaches outside its folder: a parent reference, a drive-relative name, or a
    // backslash path.
    for (const char* hostile : {"../escape.txt", "..", "C:escape.txt", "sub\\escape.txt"}) {
        SCOPED_TRACE(hostile);
        // The hostile-name fault makes the server add the given name to its listing of DL.
        StartServer({{S("hostile-name=") + S(hostile)}});
        fServer->WriteFile(S("DL/good.txt"), "good");
        EXPECT_TRUE(fForm->DownloadFile(Acc(), S("/DL/"), Pw(), S("C:\\IN\\DL\\"), true));
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\DL\\good.txt")), QByteArray("good"));
        EXPECT_EQ(QDir(fPrefix.DriveC() + S("/IN")).entryList(QDir::Files).size(), 0);
        EXPECT_EQ(QDir(fPrefix.DriveC() + S("/IN/DL")).entryList(QDir::Files), QStringList{S("good.txt")});
        EXPECT_FALSE(platform::FileExists(S("C:\\escape.txt")));
        // With deletion on, exactly one DELE shows that only good.txt was handled and the extra
        // name was never acted on.
        EXPECT_EQ(Count(S("DELE")), 1);
    }
    // Many such names give one log line that counts them.
    StartServer({});
    fServer->WriteFile(S("DL/good.txt"), "good");
    // Three hundred drive-relative names, each of which must be skipped.
    for (int i = 0; i < 300; ++i)
        fServer->WriteFile(S("DL/c:evil%1.txt").arg(i), "evil");
    QFile::remove(fPrefix.DriveC() + S("/ZIDUDOD/ERRORLOG.INI"));
    EXPECT_TRUE(fForm->DownloadFile(Acc(), S("/DL/"), Pw(), S("C:\\IN\\MANY\\"), false));
    EXPECT_EQ(QDir(fPrefix.DriveC() + S("/IN/MANY")).entryList(QDir::Files), QStringList{S("good.txt")});
    // One match for 300 skipped names shows that they are summed up in a single log line.
    EXPECT_EQ(ErrorLog().count(S("bergangen")), 1); // the log is Windows-1252
    // The summary line quotes a skipped name, here one starting with "c:evil".
    EXPECT_TRUE(ErrorLog().contains(S("bergangen: \"c:evil"))) << ErrorLog().toStdString();

    // Folder removal does not follow such a name to the parent.
    StartServer({{S("hostile-name=..")}});
    fServer->WriteFile(S("KEEP/k.txt"), "k");
    fServer->WriteFile(S("OLD/a.txt"), "a");
    // The result is not checked; only the survival of the sibling folder KEEP matters.
    fForm->RemoveDirAndSubdirAll(Acc(), Pw(), S("/OLD"));
    EXPECT_TRUE(fServer->Exists(S("KEEP/k.txt")));
}

// A second DownloadFile started from the WorkBegin handler of the first must return false with
// -710 and write nothing.
TEST_F(FtpQzTest, SecondTransferWhileOneRunsIsRefused) {
    fServer->WriteFile(S("A/x.bin"), QByteArray(100000, 'x'));
    // Starts true, so a handler that never ran would also fail the test.
    bool nested = true;
    int nestedCode = 0;
    // Connections made with this context object end when it goes out of scope, so no later test
    // triggers the lambda.
    QObject context;
    QObject::connect(Client(), &FtpClient::WorkBegin, &context, [&] {
        nested = fForm->DownloadFile(Acc(), S("/A/x.bin"), Pw(), S("C:\\OTHER\\"), false);
        nestedCode = fForm->CurrentError();
    });
    fForm->DownloadFile(Acc(), S("/A/x.bin"), Pw(), S("C:\\IN\\"), false);
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedCode, -710);
    EXPECT_FALSE(platform::FileExists(S("C:\\OTHER\\x.bin")));
}

// IsFtpOK must succeed, remove its local temporary folder, and leave testftp.ini on the server
// holding FTPOK=FALSE.
TEST_F(FtpQzTest, IsFtpOkLeavesNothingBehind) {
    EXPECT_TRUE(fForm->IsFtpOK(Acc(), Pw()));
    EXPECT_EQ(fForm->CurrentError(), 0);
    EXPECT_FALSE(platform::DirectoryExists(S("C:\\Temp$1$2")));
    EXPECT_TRUE(fServer->Exists(S("_PRIVATE/TEST/testftp.ini")));
    EXPECT_TRUE(fServer->ReadFile(S("_PRIVATE/TEST/testftp.ini")).contains("FTPOK=FALSE"));
}

// With SetAbbruch(true), both download and upload fail before any login, so no USER is ever sent.
TEST_F(FtpQzTest, AbbruchStopsEveryLaterOperation) {
    fServer->WriteFile(S("A/x.txt"), "x");
    fForm->SetAbbruch(true);
    EXPECT_FALSE(fForm->DownloadFile(Acc(), S("/A/x.txt"), Pw(), S("C:\\IN\\"), false));
    LocalFile(S("C:\\OUT\\a.zip"), 10);
    EXPECT_FALSE(fForm->UploadFile(S("C:\\OUT\\"), S("a.zip"), Pw(), Acc(), S("/A")));
    EXPECT_TRUE(fServer->Commands().filter(S("USER")).isEmpty());
    EXPECT_FALSE(platform::FileExists(S("C:\\IN\\x.txt")));
}

// Each upload records whether the bar was visible at WorkBegin and its maximum. 400 bytes shows no
// bar, though the maximum is still set to 400. A SizeAnzeigeVariante of 1000 fixes the maximum at
// 1000 for a 600-byte file.
TEST_F(FtpQzTest, ProgressBarAndByteCounters) {
    struct Row {
        const char* name;
        qint64 size;
        int sizeAnzeigeVariante;
        bool barShown;
        int barMaximum;
    } rows[] = {
        {"400 bytes: no bar", 400, 0, false, 400},
        {"600 bytes: bar", 600, 0, true, 600},
        {"fixed maximum", 600, 1000, true, 1000},
    };
    bool shown = false;
    int maximum = 0;
    QObject context;
    // Runs after the window's own handler of the same event.
    QObject::connect(Client(), &FtpClient::WorkBegin, &context, [&] {
        shown = Bar()->isVisible();
        maximum = Bar()->maximum();
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LocalFile(S("C:\\OUT\\p.zip"), row.size);
        fForm->SetSizeAnzeigeVariante(row.sizeAnzeigeVariante);
        // ASSERT so that a failed upload stops the test instead of checking stale shown and
        // maximum values.
        ASSERT_TRUE(fForm->UploadFile(S("C:\\OUT\\"), S("p.zip"), Pw(), Acc(), S("/P")));
        EXPECT_EQ(shown, row.barShown);
        EXPECT_EQ(maximum, row.barMaximum);
        EXPECT_EQ(fForm->BytesTransfered(), row.size);
    }
    // 400 + 600 + 600 bytes give the total of 1600.
    EXPECT_EQ(fForm->BytesTransferedTotal(), 1600);

    // Work events while the window is hidden count nothing.
    fForm->hide();
    // The signals are emitted by hand, with no server involved. Afterwards the per-transfer
    // counter is 0, neither 5000 nor the previous 600, and the total stays 1600.
    Q_EMIT Client()->WorkBegin(FtpClient::WorkMode::Read, 0);
    Q_EMIT Client()->Work(FtpClient::WorkMode::Read, 5000);
    Q_EMIT Client()->WorkEnd(FtpClient::WorkMode::Read);
    EXPECT_EQ(fForm->BytesTransfered(), 0);
    EXPECT_EQ(fForm->BytesTransferedTotal(), 1600);
}

TEST_F(FtpQzTest, StatusTexts) {
    // 3000000000 exceeds the 32-bit int range, so BytesText must take a 64-bit count.
    EXPECT_EQ(TfmFTP_QZ::BytesText(Q_INT64_C(3000000000)), S("3000000000 Bytes übertragen"));
    // One hour, two minutes and five seconds as a fraction of a day (3725 / 86400). SinceText
    // shows only "02:05", so the hour does not appear.
    const TDateTime elapsed = (1 * 3600 + 2 * 60 + 5) / 86400.0;
    EXPECT_EQ(TfmFTP_QZ::SinceText(elapsed), S("seit: 02:05"));
    // The window is shown first; the previous test showed that a hidden window ignores work
    // events.
    fForm->show();
    Q_EMIT Client()->DataChannelCreate();
    EXPECT_EQ(fForm->findChild<QLabel*>(S("lbBytes"))->text(), S("Daten-Kanal aufbauen"));
    Q_EMIT Client()->Disconnected();
    EXPECT_EQ(fForm->findChild<QLabel*>(S("lbBytes"))->text(), S("Verbindung schliessen"));
    // After Disconnected the progress bar is hidden.
    EXPECT_FALSE(Bar()->isVisible());
}

} // namespace
