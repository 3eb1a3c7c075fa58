// Update runs of the built program that are cut off while a group is installed: killed in the
// middle of the swap, or out of disk space. The program folder must afterwards hold exactly the
// installation before the group, byte for byte, once the program has started again.
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/DemoInstallation.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

using Tree = QMap<QString, QByteArray>;

// Every file and folder below `dir` with its bytes. The error log, the suite ini and the data set's
// run record table note every start and run (stamps, line state, run records); whether an install
// was noted there is checked on its own.
Tree ReadTree(const QString& dir) {
    Tree tree;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(dir).relativeFilePath(it.filePath());
        if (rel.compare(S("ERRORLOG.INI"), Qt::CaseInsensitive) == 0 || rel == S("tovi.ini") ||
            rel.endsWith(S("/Errorlog.cds")))
            continue;
        if (it.fileInfo().isDir()) {
            tree[rel + S("/")] = QByteArray();
            continue;
        }
        QFile file(it.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << rel.toStdString();
        tree[rel] = file.readAll();
    }
    return tree;
}

// The paths whose bytes differ between two trees, for a readable failure.
QStringList Differences(const Tree& a, const Tree& b) {
    QStringList paths;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b[it.key()] != it.value())
            paths << it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            paths << it.key();
    return paths;
}

class UpdateInstallRun : public ::testing::Test {
protected:
    // The demo installation with group A newer on the server: its archive replaces AUFTRAG.EXE
    // and adds SYSTEM/neu_a.txt, three renames in the swap.
    void SetUp() override {
        fServer = std::make_unique<VendorFtpServer>(VendorFtpServer::Options());
        ASSERT_TRUE(fServer->Started());
        ASSERT_TRUE(MakeDemoInstallation(fPrefix.Root()));
        ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S("A")));
        PointAtVendorServer(fServer->Host(), fServer->Port(), fServer->User());
        fFolder = platform::ToHostPath(S("C:\\ZIDUDOD"));
    }

    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(S("DOZIZID_UNATTENDED"), S("1"));
        environment.insert(S("QT_QPA_PLATFORM"), S("offscreen"));
        environment.insert(S("DOZIZID_EXE"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
        environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
        return environment;
    }

    QString ErrorLog() const {
        const QByteArray bytes = fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }

    TempPrefix fPrefix;
    std::unique_ptr<VendorFtpServer> fServer;
    QString fFolder;
};

} // namespace

// kill -9 after the first, second and third rename of the swap; the next start (any start,
// here one without a job) restores the installation before the group exactly, and the run
// after it installs the group.
TEST_F(UpdateInstallRun, KillDuringTheSwapIsUndoneByTheNextStart) {
    // The run's own traces before the install (the stamp of the last start, the archive in the
    // program folder) are what a start and an update run leave anyway: the reference is the
    // folder after one start.
    ASSERT_EQ(RunDozizid({}).exitCode, 0);
    for (int renames = 1; renames <= 3; ++renames) {
        SCOPED_TRACE(renames);
        Tree before = ReadTree(fFolder);
        QProcess run;
        QProcessEnvironment environment = Environment();
        environment.insert(S("DOZIZID_TEST_PAUSE_SWAP_AFTER"), QString::number(renames));
        run.setProcessEnvironment(environment);
        run.start(S(DOZIZID_BINARY), {S("TOVIUPDATEALL"), S("-OHNESAVE")});
        ASSERT_TRUE(run.waitForStarted(30000));
        const QByteArray paused = "Installation angehalten nach " + QByteArray::number(renames);
        QByteArray error;
        QElapsedTimer waited;
        waited.start();
        while (!error.contains(paused) && run.state() == QProcess::Running && waited.elapsed() < 120000) {
            run.waitForReadyRead(1000);
            error += run.readAllStandardError();
        }
        ASSERT_TRUE(error.contains(paused)) << error.toStdString();
        run.kill(); // SIGKILL, also to a stopped process
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_NE(ReadTree(fFolder)[S("AUFTRAG.EXE")], before[S("AUFTRAG.EXE")]) << "killed before the swap";

        const ProgramResult start = RunDozizid({});
        EXPECT_EQ(start.exitCode, 0) << start.standardError.toStdString();
        // What the killed run downloaded stays as any failed run leaves it; the next update
        // run removes it first thing.
        before[S("updatea.zip")] = fPrefix.ReadFile(S("C:\\ZIDUDOD\\updatea.zip"));
        EXPECT_EQ(Differences(ReadTree(fFolder), before), QStringList());
        EXPECT_TRUE(platform::GetPrivateProfileString(S("WWW"), S("LASTDOWNLOADUPDATE"), S(""),
                                                      S("C:\\ZIDUDOD\\tovi.ini"))
                        .isEmpty());
        EXPECT_TRUE(ErrorLog().contains(S("unvollendete Installation zurückgestellt")))
            << ErrorLog().toStdString();
        QFile::remove(fFolder + S("/updatea.zip"));
    }
    const ProgramResult run = RunDozizid({S("TOVIUPDATEALL"), S("-OHNESAVE")}, 120000, Environment());
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(fPrefix.ReadFile(S("C:\\ZIDUDOD\\AUFTRAG.EXE")).contains("Auslieferung"));
    EXPECT_FALSE(QFile::exists(fFolder + S("/.dozizid-install")));
}

// The program folder on a small disk of its own (a tmpfs in a mount namespace): a group that
// does not fit, by bytes (refused before staging) or by inodes (the staging itself runs out),
// installs nothing; the group is "nicht OK", the run ends with 1 and the log says why.
TEST_F(UpdateInstallRun, FullDiskInstallsNothing) {
    if (!RunTool(S("unshare"), {S("-rm"), S("true")}))
        GTEST_SKIP() << "no mount namespaces here";
    // 3 MB of program and 200 small files, a few kilobytes to download.
    const QString delivery = fPrefix.Root() + S("/delivery");
    QDir().mkpath(delivery + S("/SYSTEM"));
    QFile big(delivery + S("/AUFTRAG.EXE"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(3 * 1024 * 1024, 'P'));
    big.close();
    for (int i = 0; i < 200; ++i) {
        QFile part(delivery + S("/SYSTEM/teil") + QString::number(i) + S(".dll"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("Teil " + QByteArray::number(i));
    }
    const QString archive = fServer->Root() + S("/_PRIVATE/TOVINEU/updatea.zip");
    QFile::remove(archive);
    QProcess zip;
    zip.setWorkingDirectory(delivery);
    zip.start(S("zip"), {S("-q"), S("-r"), archive, S("AUFTRAG.EXE"), S("SYSTEM")});
    ASSERT_TRUE(zip.waitForFinished(60000) && zip.exitCode() == 0);

    // The first start sets the folder up; the reference is the folder as a start leaves it.
    ASSERT_EQ(RunDozizid({}).exitCode, 0);
    const int entries = static_cast<int>(ReadTree(fFolder).size());
    struct Case {
        const char* name;
        QString mount;
        const char* logged;
    };
    // Inodes: room for what the run writes before the install, not for the 200 staged files.
    const std::vector<Case> cases = {
        {"bytes", S("size=6m"), "zu wenig Platz"},
        {"inodes", S("nr_inodes=") + QString::number(entries + 40),
         "Installation nicht begonnen: Entpacken in den Zwischenordner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tree before = ReadTree(fFolder);
        const QString small = fPrefix.Root() + S("/small-") + S(c.name);
        const QString after = fPrefix.Root() + S("/after-") + S(c.name);
        QDir().mkpath(small);
        QDir().mkpath(after);
        const QString script =
            S("mount -t tmpfs -o ") + c.mount +
            S(" tmpfs \"$1\" && cp -a \"$2\"/. \"$1\"/ && mount --bind \"$1\" \"$2\" || exit 99\n"
              "d=$1 a=$3; shift 3; \"$@\"; rc=$?; cp -a \"$d\"/. \"$a\"/; exit $rc");
        QProcessEnvironment environment;
        environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
        const ProgramResult run =
            RunDozizid({S("TOVIUPDATEALL"), S("-OHNESAVE")}, 120000, environment,
                       {S("unshare"), S("-rm"), S("sh"), S("-c"), script, S("sh"), small, fFolder, after});
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        Tree left = ReadTree(after);
        left.remove(S("updatea.zip")); // kept for inspection, as after any failed install
        EXPECT_EQ(Differences(left, before), QStringList());
        QFile suiteIni(after + S("/tovi.ini"));
        ASSERT_TRUE(suiteIni.open(QIODevice::ReadOnly));
        EXPECT_FALSE(suiteIni.readAll().contains("LASTDOWNLOADUPDATE"));
        QFile log(after + S("/ERRORLOG.INI"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromLatin1(log.readAll());
        EXPECT_TRUE(text.contains(S(c.logged))) << text.toStdString() << run.standardError.toStdString();
        EXPECT_TRUE(text.contains(S("UNZIP-Error"))) << text.toStdString();
    }
}
