// Installing a group archive through staging and journal: the program folder is either as it was
// or as delivered, whatever step the swap is stopped at, and a journal that is not to be trusted
// is never followed.
#include "jobs/UpdateInstall.h"
#include "compress/ZipArchiveWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

using Tree = QMap<QString, QByteArray>; // relative path -> content; folders end in "/"

Tree ReadTree(const QString& dir) {
    Tree tree;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(dir).relativeFilePath(it.filePath());
        if (it.fileInfo().isSymLink()) {
            tree[rel] = "-> " + QFile::encodeName(it.fileInfo().symLinkTarget());
        } else if (it.fileInfo().isDir()) {
            tree[rel + S("/")] = QByteArray();
        } else {
            QFile file(it.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << rel.toStdString();
            tree[rel] = file.readAll();
        }
    }
    return tree;
}

void WriteTree(const QString& dir, const Tree& tree) {
    for (auto it = tree.begin(); it != tree.end(); ++it) {
        const QString path = dir + S("/") + it.key();
        if (it.key().endsWith(S("/"))) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(it.value());
    }
}

class UpdateInstall : public ::testing::Test {
public: // the table rows of the tests prepare the fixture
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fProgram = fDir.path() + S("/ZIDUDOD");
        fSource = fDir.path() + S("/source");
        fArchive = fDir.path() + S("/update.zip");
        QDir().mkpath(fProgram);
        // The installation before the group: one file stays untouched, two are replaced.
        WriteTree(fProgram, {{S("AUFTRAG.EXE"), "old program"},
                             {S("SYSTEM/lib.dll"), "old library"},
                             {S("DATA/kunden.dat"), "customers"}});
        // The delivery: a name in other case replaces the existing file under its own name,
        // two new files land in new folders.
        MakeArchive({{S("auftrag.exe"), QByteArray(100000, 'P')},
                     {S("SYSTEM/lib.dll"), "new library"},
                     {S("NEU/sub/neu.txt"), "new file"},
                     {S("NEU/zwei.txt"), "second new file"}});
        fBefore = ReadTree(fProgram);
    }

    void MakeArchive(const Tree& files) {
        QDir(fSource).removeRecursively();
        WriteTree(fSource, files);
        std::vector<zipengine::ZipSource> sources;
        for (auto it = files.begin(); it != files.end(); ++it)
            sources.push_back({QFile::encodeName(fSource + S("/") + it.key()), it.key().toUtf8(), true});
        QFile::remove(fArchive);
        ASSERT_TRUE(zipengine::WriteZipArchive(QFile::encodeName(fArchive), sources, 1).archiveOk);
    }

    Tree Delivered() const {
        Tree after = fBefore;
        after[S("AUFTRAG.EXE")] = QByteArray(100000, 'P');
        after[S("SYSTEM/lib.dll")] = "new library";
        after[S("NEU/")] = QByteArray();
        after[S("NEU/sub/")] = QByteArray();
        after[S("NEU/sub/neu.txt")] = "new file";
        after[S("NEU/zwei.txt")] = "second new file";
        return after;
    }

    updateinstall::InstallResult Install() {
        return updateinstall::InstallArchive(fArchive, fProgram, [this](const QString& t) { fLog << t; });
    }
    updateinstall::Recovery Recover() {
        return updateinstall::RecoverInstallation(fProgram, [this](const QString& t) { fLog << t; });
    }
    QString Work() const { return fProgram + S("/") + S(updateinstall::kInstallFolder); }

    // Runs the install in a child that stops itself after `renames` renames of the swap (the
    // test hook), and returns its pid, stopped. The child's exit status tells the result:
    // 0 installed, 2 failed and rolled back, 1 failed otherwise.
    pid_t StartStoppedAfter(int renames) {
        fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDERR_FILENO);
            qputenv("DOZIZID_TEST_PAUSE_SWAP_AFTER", QByteArray::number(renames));
            const updateinstall::InstallResult r =
                updateinstall::InstallArchive(fArchive, fProgram, [](const QString&) {});
            ::_exit(r.ok ? 0 : r.rolledBack ? 2 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        EXPECT_TRUE(WIFSTOPPED(status)) << "the swap ended before rename " << renames;
        return pid;
    }
    static int Finish(pid_t pid, int signal) {
        ::kill(pid, signal);
        if (signal != SIGKILL)
            ::kill(pid, SIGCONT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    QTemporaryDir fDir;
    QString fProgram, fSource, fArchive;
    Tree fBefore;
    QStringList fLog;
};

// Two replaced files take two renames each, two new files one each.
constexpr int kRenames = 6;

} // namespace

TEST_F(UpdateInstall, InstallsTheWholeGroupAndLeavesNoWorkFolder) {
    const updateinstall::InstallResult result = Install();
    EXPECT_TRUE(result.ok) << result.error.toStdString() << fLog.join('\n').toStdString();
    EXPECT_EQ(ReadTree(fProgram), Delivered());
    EXPECT_TRUE(fLog.isEmpty()) << fLog.join('\n').toStdString();
    EXPECT_EQ(Recover(), updateinstall::Recovery::Nothing);
}

// A start after a kill at any point of the swap, also after the last rename before the journal
// was marked done, brings back the installation before the group byte for byte.
TEST_F(UpdateInstall, KillAtEveryStepOfTheSwapIsRolledBackAtTheNextStart) {
    for (int step = 1; step <= kRenames; ++step) {
        SCOPED_TRACE(step);
        fLog.clear();
        EXPECT_EQ(Finish(StartStoppedAfter(step), SIGKILL), -SIGKILL);
        EXPECT_EQ(Recover(), updateinstall::Recovery::RolledBack) << fLog.join('\n').toStdString();
        EXPECT_EQ(ReadTree(fProgram), fBefore);
        EXPECT_TRUE(fLog.join('\n').contains(S("zurückgestellt"))) << fLog.join('\n').toStdString();
        // A second start finds nothing left to do.
        EXPECT_EQ(Recover(), updateinstall::Recovery::Nothing);
    }
    // The next run installs the group as if nothing had happened.
    EXPECT_TRUE(Install().ok);
    EXPECT_EQ(ReadTree(fProgram), Delivered());
}

// A rename that fails in the middle of the swap (here: the staged files vanish while it is
// stopped) makes the install itself put every old file back and remove every new one.
TEST_F(UpdateInstall, FailureDuringTheSwapRollsBackAtOnce) {
    for (int step = 1; step < kRenames; ++step) {
        SCOPED_TRACE(step);
        const pid_t pid = StartStoppedAfter(step);
        QDir(Work() + S("/staging")).removeRecursively();
        EXPECT_EQ(Finish(pid, SIGCONT), 2);
        EXPECT_EQ(ReadTree(fProgram), fBefore);
    }
}

// Before the swap nothing of the program folder is touched: a pre-flight or staging failure
// leaves it exactly as it was, without a work folder.
TEST_F(UpdateInstall, FailureBeforeTheSwapChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(UpdateInstall&)> prepare;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"file to replace is a folder",
         [](UpdateInstall& t) { QDir().mkpath(t.fProgram + S("/NEU/zwei.txt")); }, "nicht ersetzbar"},
        {"new folder's place holds a file",
         [](UpdateInstall& t) {
             WriteTree(t.fProgram, {{S("NEU"), "a file"}});
         },
         "nicht beschreibbar"},
        {"corrupt data",
         [](UpdateInstall& t) {
             QFile zip(t.fArchive);
             ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
             QByteArray bytes = zip.readAll();
             bytes[bytes.indexOf("PK\x01\x02") + 16] ^= 0x55; // the first entry's CRC
             zip.seek(0);
             zip.write(bytes);
         },
         "Zwischenordner fehlgeschlagen"},
        {"not a zip",
         [](UpdateInstall& t) {
             WriteTree(t.fDir.path(), {{S("update.zip"), "PK no zip"}});
         },
         "Archiv nicht lesbar"},
        {"entry in the work folder",
         [](UpdateInstall& t) {
             t.MakeArchive({{S(".dozizid-install/journal"), "R\t../x\n"}});
         },
         "ausserhalb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fLog.clear();
        QDir(fProgram).removeRecursively();
        SetUp();
        c.prepare(*this);
        const Tree before = ReadTree(fProgram);
        const updateinstall::InstallResult result = Install();
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.rolledBack);
        EXPECT_TRUE(result.error.contains(S(c.logged))) << result.error.toStdString();
        EXPECT_EQ(fLog, QStringList{result.error});
        EXPECT_EQ(ReadTree(fProgram), before);
    }
}

TEST_F(UpdateInstall, AnUnfinishedWorkFolderBlocksTheNextInstall) {
    QDir().mkpath(Work() + S("/staging"));
    const Tree before = ReadTree(fProgram);
    EXPECT_FALSE(Install().ok);
    EXPECT_EQ(ReadTree(fProgram), before);
    // A staging cut short (no journal yet) is only removed at the start; then the install runs.
    EXPECT_EQ(Recover(), updateinstall::Recovery::CleanedUp);
    EXPECT_EQ(ReadTree(fProgram), fBefore);
    EXPECT_TRUE(Install().ok);
}

// A journal marked done is never rolled back: the start only removes what is left of it.
TEST_F(UpdateInstall, DoneJournalIsOnlyCleanedUp) {
    WriteTree(fProgram,
              {{S(".dozizid-install/journal"), "DOZIZID-INSTALL 1\nR\tAUFTRAG.EXE\tAUFTRAG.EXE\nEND\nDONE\n"},
               {S(".dozizid-install/rollback/AUFTRAG.EXE"), "older program"}});
    EXPECT_EQ(Recover(), updateinstall::Recovery::CleanedUp);
    EXPECT_EQ(ReadTree(fProgram), fBefore);
}

// A journal that is damaged or would lead out of the program folder is refused: logged, and
// nothing inside or outside the folder is touched.
TEST_F(UpdateInstall, HostileJournalIsRefusedAndNothingIsTouched) {
    struct Row {
        const char* name;
        QByteArray journal;
    };
    const QByteArray head = "DOZIZID-INSTALL 1\n";
    const std::vector<Row> rows = {
        {"truncated, no end", head + "R\tAUFTRAG.EXE\tAUFTRAG.EXE\n"},
        {"last line cut", head + "R\tAUFTRAG.EXE\tAUFTRAG.EXE\nEND"},
        {"empty", ""},
        {"unknown header", "DOZIZID-INSTALL 9\nN\tx\nEND\n"},
        {"absolute new file", head + "N\t" + QFile::encodeName(fDir.path()) + "/outside/victim\nEND\n"},
        {"parent folder", head + "N\t../outside/victim\nEND\n"},
        {"parent folder inside", head + "N\tSYSTEM/../../outside/victim\nEND\n"},
        {"encoded parent folder", head + "N\t%2E%2E/outside/victim\nEND\n"},
        {"encoded absolute", head + "N\t%2F" + QFile::encodeName(fDir.path()).mid(1).toPercentEncoding() +
                                 "%2Foutside%2Fvictim\nEND\n"},
        {"encoded NUL", head + "N\tAUFTRAG.EXE%00x\nEND\n"},
        {"rollback out of the folder", head + "R\tAUFTRAG.EXE\t../../../outside/victim\nEND\n"},
        {"through a link", head + "N\tlink/victim\nEND\n"},
        {"unknown row", head + "X\tAUFTRAG.EXE\nEND\n"},
        {"missing field", head + "R\tAUFTRAG.EXE\nEND\n"},
        {"extra field", head + "N\tAUFTRAG.EXE\tx\nEND\n"},
        {"row after the end", head + "END\nN\tAUFTRAG.EXE\n"},
        {"row after done", head + "END\nDONE\nN\tAUFTRAG.EXE\n"},
    };
    WriteTree(fDir.path(), {{S("outside/victim"), "not ours"}});
    ASSERT_TRUE(QFile::link(fDir.path() + S("/outside"), fProgram + S("/link")));
    WriteTree(fProgram, {{S(".dozizid-install/rollback/AUFTRAG.EXE"), "rolled back"}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fLog.clear();
        WriteTree(fProgram, {{S(".dozizid-install/journal"), row.journal}});
        const Tree before = ReadTree(fDir.path());
        EXPECT_EQ(Recover(), updateinstall::Recovery::Refused);
        EXPECT_EQ(ReadTree(fDir.path()), before);
        ASSERT_EQ(fLog.size(), 1);
        EXPECT_TRUE(fLog.first().contains(S("Journal abgelehnt, nichts verändert")))
            << fLog.first().toStdString();
        // No install starts while the refused journal is there.
        EXPECT_FALSE(Install().ok);
        EXPECT_EQ(ReadTree(fDir.path()), before);
    }
}

// The work folder or the journal replaced by a link is not followed either.
TEST_F(UpdateInstall, LinkedWorkFolderOrJournalIsRefused) {
    WriteTree(fDir.path(), {{S("outside/journal"), "DOZIZID-INSTALL 1\nN\tAUFTRAG.EXE\nEND\n"}});
    for (const char* link : {".dozizid-install", ".dozizid-install/journal"}) {
        SCOPED_TRACE(link);
        QFile::remove(Work());
        QDir(Work()).removeRecursively();
        if (QByteArray(link).contains('/'))
            QDir().mkpath(Work());
        ASSERT_TRUE(QFile::link(fDir.path() +
                                    (QByteArray(link).contains('/') ? S("/outside/journal") : S("/outside")),
                                fProgram + S("/") + S(link)));
        const Tree before = ReadTree(fDir.path());
        EXPECT_EQ(Recover(), updateinstall::Recovery::Refused);
        EXPECT_EQ(ReadTree(fDir.path()), before);
    }
}
