// Whole update runs of the built program against Debian's proftpd, a server as vendors really run
// it: Unix listings, its own replies to SIZE and NLST, a chroot()ed virtual user.
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/DemoInstallation.h"
#include "support/ProgramRun.h"
#include "support/RealFtpServer.h"
#include "support/TempPrefix.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

struct FileState {
    QByteArray content;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

// Every file below a host folder, by its "/"-separated relative path.
QMap<QString, FileState> Snapshot(const QString& folder) {
    QMap<QString, FileState> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        FileState state;
        if (file.open(QIODevice::ReadOnly))
            state.content = file.readAll();
        state.modified = it.fileInfo().lastModified();
        files.insert(QDir(folder).relativeFilePath(path), state);
    }
    return files;
}

// The relative paths whose file was added, removed or changed between two snapshots.
QStringList Differences(const QMap<QString, FileState>& before, const QMap<QString, FileState>& after) {
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            changed << it.key();
    changed.sort(Qt::CaseInsensitive);
    return changed;
}

class RealServerUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RealFtpServer::CanRun())
            GTEST_SKIP() << "proftpd serves a chroot()ed virtual user only when started as root";
    }

    // A demo installation, and proftpd serving a delivery in which the groups in aNewer are newer.
    void Prepare(const char* aNewer, const RealFtpServer::Options& aOptions = RealFtpServer::Options()) {
        fServer = std::make_unique<RealFtpServer>(aOptions);
        ASSERT_TRUE(fServer->Started()) << fServer->StartError().toStdString();
        ASSERT_TRUE(MakeDemoInstallation(fPrefix.Root()));
        ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S(aNewer)));
        fServer->HandOver();
        PointAtVendorServer(fServer->Host(), fServer->Port(), fServer->User());
        fBefore = Snapshot(ProgramFolder());
    }

    ProgramResult Update(const QString& aPassword) {
        QProcessEnvironment environment;
        environment.insert(S("DOZIZID_FTP_PASSWORD"), aPassword);
        return RunDozizid({S("TOVIUPDATEALL")}, 180000, environment);
    }

    QString ProgramFolder() const { return platform::ToHostPath(S("C:\\ZIDUDOD")); }
    // What a run changed in the program folder, besides the files that every start writes (the
    // start stamps in tovi.ini, the booking period in the data set's ini, the error log).
    QStringList ChangedInProgramFolder() const {
        QStringList changed = Differences(fBefore, Snapshot(ProgramFolder()));
        for (const char* written : {"DATA1001/data.ini", "DATA1001/Errorlog.cds", "ERRORLOG.INI", "tovi.ini"})
            changed.removeAll(S(written));
        return changed;
    }
    QString ToviIni(const char* section, const char* key) const {
        return platform::GetPrivateProfileString(S(section), S(key), S(""), S("C:\\ZIDUDOD\\tovi.ini"));
    }
    QString ErrorLog() const { return QString::fromUtf8(fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI"))); }
    QString Exchange() const { return fServer->Exchange().join(QLatin1Char('\n')); }
    // The replies to the downloads of one file: "226 ..." per completed RETR.
    QStringList RetrReplies(const char* aName) const {
        QStringList replies;
        for (const QString& line : fServer->Exchange())
            if (line.startsWith(S("RETR ")) &&
                line.section(S(" -> "), 0, 0).endsWith(S(aName), Qt::CaseInsensitive))
                replies << line.section(S(" -> "), 1);
        return replies;
    }

    TempPrefix fPrefix;
    std::unique_ptr<RealFtpServer> fServer;
    QMap<QString, FileState> fBefore;
};

} // namespace

TEST_F(RealServerUpdate, NewerGroupsAreInstalledExactly) {
    ASSERT_NO_FATAL_FAILURE(Prepare("A,B"));
    const ProgramResult run = Update(fServer->Password());
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << Exchange().toStdString();

    // What the archives hold replaced what was installed, with the delivery's date; nothing else
    // of the installation moved.
    for (const char* program : {"AUFTRAG.EXE", "BUCHHALT.EXE"}) {
        const QString path = ProgramFolder() + S("/") + S(program);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << program;
        EXPECT_EQ(
            file.readAll(),
            (S("Programm %1, Auslieferung 2026-06-01 12:00\r\n").arg(S(program))).toUtf8().repeated(200))
            << program;
        EXPECT_EQ(QFileInfo(path).lastModified(), QDateTime(QDate(2026, 6, 1), QTime(12, 0))) << program;
    }
    EXPECT_EQ(ChangedInProgramFolder(), (QStringList{S("AUFTRAG.EXE"), S("BUCHHALT.EXE"),
                                                     S("SYSTEM/neu_a.txt"), S("SYSTEM/neu_b.txt")}));

    // Each newer archive came down once and whole; the current groups' archives stayed put.
    EXPECT_EQ(RetrReplies("updatea.zip"), QStringList{S("226 Transfer complete")})
        << Exchange().toStdString();
    EXPECT_EQ(RetrReplies("updateb.zip"), QStringList{S("226 Transfer complete")})
        << Exchange().toStdString();
    EXPECT_TRUE(RetrReplies("updated.zip").isEmpty());
    EXPECT_TRUE(RetrReplies("updatex.zip").isEmpty());

    const QString log = ErrorLog();
    EXPECT_EQ(log.count(S("Neues Download-Filedatum ist 2026-06-01_12-00")), 2) << log.toStdString();
    EXPECT_EQ(log.count(S("Aktuelles-Filedatum ist 2024-01-15_10-00")), 4) << log.toStdString();
    EXPECT_FALSE(log.contains(S("Download-Error"))) << log.toStdString();
    EXPECT_FALSE(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty());
    // A and B both installed: the run closes with the request to reorganise the database.
    EXPECT_TRUE(run.standardError.contains(S("bitte die \nReorganisation in der Datenbank")))
        << run.standardError.toStdString();
}

// proftpd answers NLST of a missing file with 450, not 550: a control ini that is not on the server
// still means "current", and the run goes on with the next group.
TEST_F(RealServerUpdate, MissingControlIniCountsAsCurrent) {
    ASSERT_NO_FATAL_FAILURE(Prepare("B,X"));
    ASSERT_TRUE(QFile::remove(fServer->Root() + S("/_PRIVATE/TOVINEU/updateb.ini")));
    const ProgramResult run = Update(fServer->Password());
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << Exchange().toStdString();
    EXPECT_TRUE(RetrReplies("updateb.zip").isEmpty()) << Exchange().toStdString();
    EXPECT_EQ(ChangedInProgramFolder(), (QStringList{S("EXTRAS.EXE"), S("SYSTEM/neu_x.txt")}));
}

// A refused login is a failed run that says why, keeps the installation and writes no password.
TEST_F(RealServerUpdate, WrongPasswordFailsWithTheServersReply) {
    ASSERT_NO_FATAL_FAILURE(Prepare("A,B"));
    const QString wrong = S("not-the-password-42");
    const ProgramResult run = Update(wrong);
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_TRUE(fServer->Exchange().contains(S("PASS (hidden) -> 530 Login incorrect.")))
        << Exchange().toStdString();
    // The log keeps the server's own reason, so the user's support can tell a wrong password from
    // a server that is down.
    EXPECT_TRUE(ErrorLog().contains(S("530"))) << ErrorLog().toStdString();
    EXPECT_TRUE(RetrReplies(".zip").isEmpty()) << Exchange().toStdString();
    EXPECT_TRUE(ChangedInProgramFolder().isEmpty()) << ChangedInProgramFolder().join(S(" ")).toStdString();
    EXPECT_TRUE(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty());

    QDirIterator it(fPrefix.Root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray content = file.readAll();
        for (const QString& password : {wrong, fServer->Password()}) {
            EXPECT_FALSE(content.contains(password.toUtf8())) << file.fileName().toStdString();
            EXPECT_FALSE(content.contains(
                QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)))
                << file.fileName().toStdString() << " (UTF-16)";
        }
    }
}

// A host given as an IPv6 address connects.
TEST_F(RealServerUpdate, ServerOnIPv6Loopback) {
    if (!QFileInfo(S("/proc/net/if_inet6")).exists())
        GTEST_SKIP() << "no IPv6 on this machine";
    RealFtpServer::Options options;
    options.IPv6 = true;
    ASSERT_NO_FATAL_FAILURE(Prepare("A", options));
    const ProgramResult run = Update(fServer->Password());
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << ErrorLog().toStdString();
    EXPECT_EQ(RetrReplies("updatea.zip"), QStringList{S("226 Transfer complete")})
        << Exchange().toStdString();
    EXPECT_EQ(ChangedInProgramFolder(), (QStringList{S("AUFTRAG.EXE"), S("SYSTEM/neu_a.txt")}));
}
