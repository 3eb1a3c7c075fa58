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

// Every file below a host folder, by its raw relative name, with its bytes.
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
        EXPECT_EQ(ZipEntries(archive),
                  (QStringList{S("Kunden/Zürich.txt"), S("Kunden/k 1.txt"), S("data.ini")}));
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
