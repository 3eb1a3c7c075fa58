// The backup and restore keywords run by the built program in a fresh prefix: archive names
// and contents, restored bytes, error-log lines and exit status, and what bad input leaves.
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QString Today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList ZipEntries(const QString& hostZip) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), hostZip});
    unzip.waitForFinished(30000);
    QStringList entries =
        QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

QString ErrorLog() {
    QFile log(platform::ToHostPath(S("C:\\ZIDUDOD\\ERRORLOG.INI")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};

ToolResult Tool(const QString& program, const QStringList& arguments, const QString& workDir = QString()) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        tool.setWorkingDirectory(workDir);
    tool.start(program, arguments);
    ToolResult result;
    if (tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit)
        result.exitCode = tool.exitCode();
    result.output = tool.readAll();
    return result;
}

// Every file below a host folder, by its raw relative name, with its bytes (without the run
// record table at its top).
std::vector<std::pair<QByteArray, QByteArray>> RawTree(const QByteArray& dir,
                                                       const QByteArray& relative = {}) {
    std::vector<std::pair<QByteArray, QByteArray>> tree;
    DIR* handle = ::opendir((dir + relative).constData());
    if (!handle)
        return tree;
    std::vector<QByteArray> names;
    while (const dirent* item = ::readdir(handle)) {
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(handle);
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        const QByteArray path = relative + '/' + name;
        // The run record table that every run of the program writes into its data set's folder.
        if (path == "/Errorlog.cds")
            continue;
        struct stat st {};
        if (::lstat((dir + path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const auto below = RawTree(dir, path);
            tree.insert(tree.end(), below.begin(), below.end());
        } else if (S_ISREG(st.st_mode)) {
            QFile file(QFile::decodeName(dir + path));
            FILE* raw = std::fopen((dir + path).constData(), "rb");
            QByteArray bytes;
            if (raw) {
                char buffer[65536];
                size_t n = 0;
                while ((n = std::fread(buffer, 1, sizeof buffer, raw)) > 0)
                    bytes.append(buffer, static_cast<qsizetype>(n));
                std::fclose(raw);
            }
            tree.emplace_back(path, bytes);
        }
    }
    return tree;
}

bool WriteRaw(const QByteArray& path, const QByteArray& bytes) {
    FILE* raw = std::fopen(path.constData(), "wb");
    if (!raw)
        return false;
    const bool ok = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), raw) ==
                    static_cast<size_t>(bytes.size());
    return std::fclose(raw) == 0 && ok;
}

// Bytes that deflate only a little, reproducible.
QByteArray NoisyBytes(int size, unsigned seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    unsigned state = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((state >> 16) & (i % 4 == 0 ? 0xff : 0x3f));
    }
    return bytes;
}

QStringList TemporaryFiles(const QString& hostDir) {
    QStringList found;
    QDirIterator it(hostDir, {S(".~dz*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Starts the built program the way RunDozizid does, without waiting for it.
void StartDozizid(QProcess& process, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(S("DOZIZID_UNATTENDED"), S("1"));
    environment.insert(S("QT_QPA_PLATFORM"), S("offscreen"));
    environment.insert(S("DOZIZID_EXE"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    process.setProcessEnvironment(environment);
    process.start(S(DOZIZID_BINARY), arguments);
    process.waitForStarted(10000);
}

// Runs the program inside a mount namespace: `setup` (sh) first, `after` once the program
// ended (to copy out what the mounts hold); the mounts end with the namespace.
ProgramResult RunMounted(const QString& setup, const QString& after, const QStringList& arguments) {
    const QString script = setup + S(" && { \"$@\"; rc=$?; ") + after + S("; exit $rc; }");
    return RunDozizid(arguments, 120000, QProcessEnvironment(),
                      {S("unshare"), S("-m"), S("sh"), S("-c"), script, S("sh")});
}

// A suite installation with one data set holding a few files.
class BackupJobs : public ::testing::Test {
protected:
    void SetUp() override {
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nLANGUAGE=D\r\nWRITEERRORLISTE=YES\r\n");
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\data.ini"), "[MWST]\r\nMWSTpflicht=1\r\n");
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Kunden\\k 1.txt"), "Muster AG\r\n");
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Kunden\\Zürich.txt"), QByteArray(5000, 'z'));
    }
    QString Host(const char* winPath) const { return platform::ToHostPath(S(winPath)); }
    TempPrefix fPrefix;
};

} // namespace

TEST_F(BackupJobs, ToviDataDirSaveInBothFormsNamesTheArchiveAfterTheFolder) {
    for (const char* word :
         {"TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099", "C:\\ZIDUDOD\\DATA1099\\TOVIDATADIRSAVE"}) {
        SCOPED_TRACE(word);
        const QString archive = Host("C:\\ZIDUDOD_HISTORY") + S("/data1099_") + Today() + S(".zip");
        QFile::remove(archive);
        const ProgramResult run = RunDozizid({S(word)});
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        ASSERT_TRUE(QFile::exists(archive));
        // The run table that the first start saved in the data folder is backed up by the second.
        QStringList entries = ZipEntries(archive);
        entries.removeAll(S("Errorlog.cds"));
        EXPECT_EQ(entries, (QStringList{S("Kunden/Zürich.txt"), S("Kunden/k 1.txt"), S("data.ini")}));
    }
}

TEST_F(BackupJobs, DatensicherungWritesTheNamedArchiveAndTheSecondCopy) {
    fPrefix.AddDrive('e');
    const ProgramResult run =
        RunDozizid({S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099"), S("-ZIPPFAD:C:\\SICHERUNG"),
                    S("-ZIPNAME:Kunde.ZIP"), S("-TARGETPATHPLUS:E:\\KOPIE")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The archive folder did not exist: the archive goes to the history folder.
    const QString archive = Host("C:\\ZIDUDOD_HISTORY\\kunde.zip");
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_EQ(ZipEntries(archive).size(), 3);
    QFile original(archive), copy(Host("E:\\KOPIE\\kunde.zip"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), copy.readAll());
}

TEST_F(BackupJobs, DrittDataDirSaveNamesTheArchiveAfterTheWholePath) {
    const ProgramResult run =
        RunDozizid({S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099\\KUNDEN"), S("DRITTDATADIRSAVE")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QString archive =
        Host("C:\\ZIDUDOD_HISTORY") + S("/c-_zidudod_data1099_kunden__") + Today() + S(".zip");
    ASSERT_TRUE(QFile::exists(archive))
        << QDir(Host("C:\\ZIDUDOD_HISTORY")).entryList().join(' ').toStdString();
    EXPECT_EQ(ZipEntries(archive), (QStringList{S("Zürich.txt"), S("k 1.txt")}));
}

TEST_F(BackupJobs, RestoreBringsBackTheBytesAndLogsIt) {
    RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")});
    const QString name = S("data1099_") + Today() + S(".zip");
    const ProgramResult run = RunDozizid(
        {S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD_HISTORY\\") + name, S("-ZIELPFAD:C:\\RUECK\\ZIEL")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\ZIEL\\Kunden\\Zürich.txt")), QByteArray(5000, 'z'));
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\ZIEL\\Kunden\\k 1.txt")), QByteArray("Muster AG\r\n"));
    EXPECT_TRUE(ErrorLog().contains(S(" OK-Unzippen: c:\\zidudod_history\\") + name))
        << ErrorLog().toStdString();
}

TEST_F(BackupJobs, BadInputEndsWithStatusOneAndLosesNothing) {
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\kaputt.zip"), QByteArray("PK\x03\x04") + " this is no archive");
    fPrefix.WriteFile(S("C:\\RUECK\\behalten.txt"), "bleibt");
    struct Row {
        QStringList words;
        const char* logText;
    } rows[] = {
        {{S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD\\fehlt.zip"), S("-ZIELPFAD:C:\\RUECK")},
         "Error-Unzippen: "},
        {{S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD\\kaputt.zip"), S("-ZIELPFAD:C:\\RUECK")},
         "Error-Unzippen: "},
        {{S("TOVIDATADIRSAVEC:\\GIBTESNICHT")}, "Verzeichnis nicht gefunden: \"C:\\GIBTESNICHT\\\""},
        // Without a folder the save does not fall back to the whole drive C:.
        {{S("TOVIDATADIRSAVE")}, "Verzeichnis nicht gefunden: \"\""},
        {{S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099")}, nullptr}, // no archive name given
        {{S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099"), S("-ZIPNAME:x.zip"),
          S("-TARGETPATHPLUS:Q:\\NIRGENDS")},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words.join(' ').toStdString());
        const ProgramResult run = RunDozizid(row.words);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        if (row.logText) {
            EXPECT_TRUE(ErrorLog().contains(S(row.logText))) << ErrorLog().toStdString();
        }
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\behalten.txt")), QByteArray("bleibt"));
    }
    // The archive of the failed second copy stays where it was made.
    EXPECT_TRUE(QFile::exists(Host("C:\\ZIDUDOD_HISTORY\\x.zip")));
    EXPECT_EQ(QDir(Host("C:\\ZIDUDOD_HISTORY")).entryList(QDir::Files), QStringList{S("x.zip")});
}

// A name that is not valid UTF-8 is saved and comes back with the same bytes, through this
// program and through Info-ZIP unzip.
TEST_F(BackupJobs, NameThatIsNoUtf8ComesBackWithItsBytes) {
    const QByteArray data = QFile::encodeName(Host("C:\\ZIDUDOD\\DATA1099"));
    ASSERT_TRUE(WriteRaw(data + "/Kunden/caf\xe9.txt", "Latin-1 name"));
    ASSERT_EQ(RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")}).exitCode, 0);
    const QString name = S("data1099_") + Today() + S(".zip");
    const ProgramResult run = RunDozizid(
        {S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD_HISTORY\\") + name, S("-ZIELPFAD:C:\\RUECK")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(RawTree(QFile::encodeName(Host("C:\\RUECK"))), RawTree(data));
    const QString infozip = fPrefix.Root() + S("/infozip");
    ASSERT_EQ(
        Tool(S("unzip"), {S("-q"), Host("C:\\ZIDUDOD_HISTORY") + '/' + name, S("-d"), infozip}).exitCode, 0);
    EXPECT_EQ(RawTree(QFile::encodeName(infozip)), RawTree(data));
}

// A file that cannot be read fails the save (exit status 1) with its name and the system's
// reason in the log, while the archive holds every other file.
TEST_F(BackupJobs, UnreadableFileFailsTheSaveAndIsNamed) {
    ASSERT_TRUE(QFile::link(S("/proc/self/mem"), Host("C:\\ZIDUDOD\\DATA1099\\gesperrt.cds")));
    const ProgramResult run = RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")});
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_TRUE(ErrorLog().contains(S("gesperrt.cds: Input/output error"))) << ErrorLog().toStdString();
    const QString archive = Host("C:\\ZIDUDOD_HISTORY") + S("/data1099_") + Today() + S(".zip");
    EXPECT_EQ(ZipEntries(archive), (QStringList{S("Kunden/Zürich.txt"), S("Kunden/k 1.txt"), S("data.ini")}));
}

// A save that fails on a full disk leaves the archive it would have replaced as it was, and no
// temporary file; so does a save killed with SIGKILL at any moment, and the next save cleans
// up after the killed one.
TEST_F(BackupJobs, FailedOrKilledSaveKeepsThePreviousArchive) {
    for (int i = 0; i < 12; ++i)
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Gross\\teil%1.bin").arg(i), NoisyBytes(2 << 20, i));
    const QString history = Host("C:\\ZIDUDOD_HISTORY");
    const QString archive = history + S("/data1099_") + Today() + S(".zip");
    const QStringList save = {S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")};
    const QByteArray previous = "PK\x05\x06" + QByteArray(18, '\0'); // an empty archive
    QDir().mkpath(history);

    // Full disk: the history folder is a 1 MB tmpfs holding the previous archive.
    const QString previousFile = fPrefix.Root() + S("/previous.zip");
    ASSERT_TRUE(WriteRaw(QFile::encodeName(previousFile), previous));
    const QString copyBack = fPrefix.Root() + S("/after-full");
    QDir().mkpath(copyBack);
    const ProgramResult full = RunMounted(
        S("mount -t tmpfs -o size=1m tmpfs '%1' && cp '%2' '%3'").arg(history, previousFile, archive),
        S("cp -a '%1/.' '%2/'").arg(history, copyBack), save);
    EXPECT_EQ(full.exitCode, 1) << full.standardError.toStdString();
    EXPECT_EQ(QDir(copyBack).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(archive).fileName()});
    QFile kept(copyBack + '/' + QFileInfo(archive).fileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), previous);
    EXPECT_TRUE(ErrorLog().contains(S("No space left on device"))) << ErrorLog().toStdString();

    // Killed before the archive is begun, and at several moments after.
    ASSERT_TRUE(WriteRaw(QFile::encodeName(archive), previous));
    ProgramResult whole = RunDozizid(save);
    ASSERT_EQ(whole.exitCode, 0) << whole.standardError.toStdString();
    QFile made(archive);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray good = made.readAll();
    made.close();
    int killedWhileWriting = 0;
    for (const int delay : {-1, 0, 150, 400}) {
        SCOPED_TRACE(delay);
        ASSERT_TRUE(WriteRaw(QFile::encodeName(archive), previous));
        QProcess process;
        StartDozizid(process, save);
        QElapsedTimer waited;
        waited.start();
        while (delay >= 0 && TemporaryFiles(history).isEmpty() && waited.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QThread::msleep(2);
        QThread::msleep(static_cast<unsigned long>(std::max(delay, 0)));
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(10000);
        QFile left(archive);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        const QByteArray bytes = left.readAll();
        EXPECT_TRUE(bytes == previous || bytes == good) << bytes.size(); // never a torn archive
        killedWhileWriting += TemporaryFiles(history).isEmpty() ? 0 : 1;
    }
    EXPECT_GT(killedWhileWriting, 0);
    whole = RunDozizid(save);
    EXPECT_EQ(whole.exitCode, 0) << whole.standardError.toStdString();
    EXPECT_EQ(Tool(S("unzip"), {S("-tq"), archive}).exitCode, 0);
    EXPECT_EQ(TemporaryFiles(history), QStringList());
}

// A restore killed at several moments leaves only whole files under their final names (each
// either restored or as it was before); the next restore removes the temporary files the killed
// one left and completes.
TEST_F(BackupJobs, KilledRestoreLeavesOnlyWholeFiles) {
    for (int i = 0; i < 12; ++i)
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Gross\\teil%1.bin").arg(i), NoisyBytes(2 << 20, i));
    ASSERT_EQ(RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")}).exitCode, 0);
    const QStringList restore = {S("-DATENRUECKHOLUNG"),
                                 S("-ZIPNAME:C:\\ZIDUDOD_HISTORY\\data1099_") + Today() + S(".zip"),
                                 S("-ZIELPFAD:C:\\RUECK")};
    const QByteArray source = QFile::encodeName(Host("C:\\ZIDUDOD\\DATA1099"));
    const QByteArray target = QFile::encodeName(Host("C:\\RUECK"));
    const auto original = RawTree(source);
    const QByteArray before = "alter Inhalt";
    int killedWhileWriting = 0;
    for (const int delay : {0, 40, 120}) {
        SCOPED_TRACE(delay);
        QDir(QFile::decodeName(target)).removeRecursively();
        fPrefix.WriteFile(S("C:\\RUECK\\Kunden\\k 1.txt"), before);
        QProcess process;
        StartDozizid(process, restore);
        QElapsedTimer waited;
        waited.start();
        while (TemporaryFiles(QFile::decodeName(target)).isEmpty() && waited.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QThread::msleep(1);
        QThread::msleep(static_cast<unsigned long>(delay));
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(10000);
        killedWhileWriting += TemporaryFiles(QFile::decodeName(target)).isEmpty() ? 0 : 1;
        for (const auto& [name, bytes] : RawTree(target)) {
            if (name.contains("/.~dz"))
                continue;
            const auto it = std::find_if(original.begin(), original.end(),
                                         [&](const auto& file) { return file.first == name; });
            ASSERT_NE(it, original.end()) << name.toStdString();
            EXPECT_TRUE(bytes == it->second || (name == "/Kunden/k 1.txt" && bytes == before))
                << name.toStdString();
        }
    }
    EXPECT_GT(killedWhileWriting, 0);
    const ProgramResult run = RunDozizid(restore);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(RawTree(target), original);
}

// What a restore cannot do ends with exit status 1, the reason in the log, and every file that
// was in the target before still there: a read-only or full target, entries that repeat a
// name or differ only in case. An entry that holds data but carries the folder bit is a file.
TEST_F(BackupJobs, RestoreOfAwkwardArchivesAndTargets) {
    const QString target = Host("C:\\RUECK");
    const QString in = fPrefix.Root() + S("/in");
    QDir().mkpath(in);
    const QString script =
        S("import sys, zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
          "    for n in sys.argv[2:]:\n"
          "        if n.startswith('dosfolder:'):\n"
          "            i = zipfile.ZipInfo(n[10:]); i.create_system = 0; i.external_attr = 0x10\n"
          "            z.writestr(i, 'Inhalt ' * 100)\n"
          "        else:\n"
          "            z.writestr(n, bytes(300000) if n.startswith('gross') else n.encode())\n");
    struct Row {
        const char* name;
        QStringList entries;
        QString setup; // sh, in the restore's mount namespace
        int exitCode;
        const char* logText;
    };
    const Row rows[] = {
        {"repeated name", {S("a.txt"), S("a.txt")}, S("true"), 1, "two entries on the same path"},
        {"names differing in case",
         {S("Kunden/A.txt"), S("kunden/a.TXT")},
         S("true"),
         1,
         "two entries on the same path"},
        {"read-only target",
         {S("neu.txt")},
         S("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'").arg(target),
         1,
         "Read-only file system"},
        {"full target",
         {S("gross1.bin"), S("gross2.bin")},
         S("mount -t tmpfs -o size=200k tmpfs '%1' && cp -a '%2/.' '%1/'").arg(target, in + S("/before")),
         1,
         "No space left on device"},
        {"folder bit on an entry with data", {S("dosfolder:Bericht.txt")}, S("true"), 0, nullptr},
    };
    fPrefix.WriteFile(S("C:\\RUECK\\behalten.txt"), "bleibt");
    QDir().mkpath(in + S("/before"));
    QFile::copy(Host("C:\\RUECK\\behalten.txt"), in + S("/before/behalten.txt"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString zip = Host("C:\\IN\\a.zip");
        QDir().mkpath(QFileInfo(zip).absolutePath());
        QFile::remove(zip);
        ASSERT_EQ(Tool(S("/usr/bin/python3"), QStringList{S("-c"), script, zip} + row.entries).exitCode, 0);
        const QString copyBack = in + S("/after");
        QDir(copyBack).removeRecursively();
        QDir().mkpath(copyBack);
        const ProgramResult run =
            RunMounted(row.setup, S("cp -a '%1/.' '%2/'").arg(target, copyBack),
                       {S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\IN\\a.zip"), S("-ZIELPFAD:C:\\RUECK")});
        EXPECT_EQ(run.exitCode, row.exitCode) << run.standardError.toStdString();
        if (row.logText) {
            EXPECT_TRUE(ErrorLog().contains(S(row.logText))) << ErrorLog().toStdString();
        }
        QFile kept(copyBack + S("/behalten.txt"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "bleibt");
        EXPECT_EQ(TemporaryFiles(copyBack), QStringList());
    }
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\Bericht.txt")), QByteArray("Inhalt ").repeated(100));
}

// A source tree with names in four scripts, a FIFO, a link loop, a dangling link and a file
// that grows while it is saved: every regular file goes in, the rest is logged and skipped,
// nothing hangs.
TEST_F(BackupJobs, SaveOfAwkwardTreeHoldsEveryRegularFile) {
    const QString data = Host("C:\\ZIDUDOD\\DATA1099");
    const QStringList scripts = {S("Zürich Grüße.txt"), S("Ελληνικά.txt"), S("Русский.txt"),
                                 S("日本語の名前.txt")};
    for (const QString& name : scripts)
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Schriften\\") + name, name.toUtf8());
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + S("/rohr")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(S("."), data + S("/Kunden/schleife")));
    ASSERT_TRUE(QFile::link(data + S("/nirgends"), data + S("/verweis")));
    const QString growing = data + S("/waechst.log");
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\waechst.log"), QByteArray(100000, 'g'));
    QProcess writer;
    writer.start(S("sh"), {S("-c"), S("while :; do echo Zeile >> '%1'; done").arg(growing)});
    ASSERT_TRUE(writer.waitForStarted());
    const ProgramResult run = RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")});
    writer.kill();
    writer.waitForFinished();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_LT(run.milliseconds, 60000);
    QStringList expected = {S("Kunden/Zürich.txt"), S("Kunden/k 1.txt"), S("data.ini"), S("waechst.log")};
    for (const QString& name : scripts)
        expected << S("Schriften/") + name;
    expected.sort();
    const QString archive = Host("C:\\ZIDUDOD_HISTORY") + S("/data1099_") + Today() + S(".zip");
    EXPECT_EQ(ZipEntries(archive), expected);
    EXPECT_TRUE(ErrorLog().contains(S("rohr: no regular file"))) << ErrorLog().toStdString();
    EXPECT_TRUE(ErrorLog().contains(S("verweis: dangling link"))) << ErrorLog().toStdString();
}

// 100 000 files, and apart a sparse file of 5 GB, are saved and checked within a test's time.
TEST_F(BackupJobs, SaveOfManyFilesOrAHugeSparseFile) {
    const QString data = Host("C:\\ZIDUDOD\\DATA1099");
    const QString archive = Host("C:\\ZIDUDOD_HISTORY") + S("/data1099_") + Today() + S(".zip");
    ASSERT_EQ(
        Tool(S("/usr/bin/python3"),
             {S("-c"),
              S("import os, sys\n"
                "for d in range(100):\n"
                "    p = os.path.join(sys.argv[1], 'viele', 'd%03d' % d); os.makedirs(p)\n"
                "    for f in range(1000): open(os.path.join(p, 'f%04d.txt' % f), 'w').write(str(f))\n"),
              data})
            .exitCode,
        0);
    ProgramResult run = RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")}, 200000);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(ZipEntries(archive).size(), 100000 + 3);

    QDir(data + S("/viele")).removeRecursively();
    QFile sparse(data + S("/leer.img"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(5) << 30));
    sparse.close();
    run = RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")}, 200000);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const ToolResult info = Tool(S("unzip"), {S("-Zl"), archive, S("leer.img")});
    EXPECT_TRUE(info.output.contains(QByteArray::number(qint64(5) << 30))) << info.output.toStdString();
}

// Before an install the backup of today counts only when it is whole: one that a killed run
// left truncated is made again; a whole one stays as it is.
TEST_F(BackupJobs, TruncatedBackupOfTodayIsMadeAgainBeforeAnInstall) {
    VendorFtpServer server;
    ASSERT_TRUE(server.Started());
    ASSERT_EQ(Tool(S(DOZIZID_SOURCE_DIR "/tools/make_demo_installation.sh"), {fPrefix.Root()}).exitCode, 0);
    ASSERT_EQ(Tool(S("/usr/bin/python3"),
                   {S(DOZIZID_SOURCE_DIR "/tools/make_demo_delivery.py"), server.Root(), S("--newer"), S("")})
                  .exitCode,
              0);
    const QString ini = S("C:\\ZIDUDOD\\tovi.ini");
    platform::WritePrivateProfileString(S("FTP"), S("Host"), server.Host(), ini);
    platform::WritePrivateProfileString(S("FTP"), S("Port"), QString::number(server.Port()), ini);
    platform::WritePrivateProfileString(S("FTP"), S("Account"), server.User(), ini);
    QProcessEnvironment environment;
    environment.insert(S("DOZIZID_FTP_PASSWORD"), server.Password());
    const QString archive = Host("C:\\ZIDUDOD_HISTORY") + S("/zidudod_vor_install_") + Today() + S(".zip");

    ProgramResult run = RunDozizid({S("TOVIUPDATEALL")}, 180000, environment);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    QFile made(archive);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray whole = made.readAll();
    made.close();
    ASSERT_TRUE(WriteRaw(QFile::encodeName(archive), whole.left(whole.size() / 2)));

    run = RunDozizid({S("TOVIUPDATEALL")}, 180000, environment);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(ErrorLog().contains(S("Sicherung fehlerhaft, wird neu erstellt")))
        << ErrorLog().toStdString();
    EXPECT_EQ(Tool(S("unzip"), {S("-tq"), archive}).exitCode, 0);
    const QByteArray remade = [&] {
        QFile file(archive);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    run = RunDozizid({S("TOVIUPDATEALL")}, 180000, environment);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    QFile again(archive);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), remade);
}
