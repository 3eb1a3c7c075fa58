// Packing: which files go in under which names, entry format, status values, failures.
#include "ZipFixture.h"

#include "compress/ZipArchiveWriter.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Fixture whose SetUp gives every test the same eight files under C:\SRC, three at the top and
// five below it, so the test expectations can rely on a known tree.
class ZipEngineTest : public ZipFixture {
protected:
    // The files are chosen for the filters below: an upper-case .ZIP file and a folder named
    // arch.zip.d both contain ".zip", a folder named Backup is there for the inverse word, and
    // .cds files sit at three depths.
    void SetUp() override {
        Write(QStringLiteral("C:\\SRC\\A.TXT"), "a");
        Write(QStringLiteral("C:\\SRC\\b.cds"), "b");
        Write(QStringLiteral("C:\\SRC\\old.ZIP"), "z");
        Write(QStringLiteral("C:\\SRC\\SUB\\name.cds"), "n");
        Write(QStringLiteral("C:\\SRC\\SUB\\keep.txt"), "k");
        Write(QStringLiteral("C:\\SRC\\SUB\\DEEP\\c.cds"), "c");
        Write(QStringLiteral("C:\\SRC\\Backup\\x.cds"), "x");
        Write(QStringLiteral("C:\\SRC\\arch.zip.d\\y.txt"), "y");
    }
};

// Each row runs one ExecuteZip call and checks its result, CountFilesLastZip, the status and the
// entry names read back from the archive.
TEST_F(ZipEngineTest, ModesChooseFilesNamesAndCounts) {
    struct Row {
        const char* name;
        QString source;
        QString filter;
        QString inverse;
        bool subDirs;
        // Value ExecuteZip must return: false when nothing matches or the source is missing.
        bool result;
        // Expected CountFilesLastZip; the two whole-tree rows expect 0 even though eight files go
        // in.
        int count;
        QStringList entries;
    };
    // Entries written in whole-tree mode use '/' as separator, while every filtered row below
    // expects '\\'.
    const QStringList wholeTree = {"A.TXT",        "Backup/x.cds",     "SUB/DEEP/c.cds", "SUB/keep.txt",
                                   "SUB/name.cds", "arch.zip.d/y.txt", "b.cds",          "old.ZIP"};
    // A non-empty inverse is enough to select filtered mode. For example, inverse "*.zip" with
    // subDirs true gives backslash names, and it drops old.ZIP and arch.zip.d/y.txt, which leaves
    // 6 of the 8 files.
    const Row rows[] = {
        {"whole tree", "C:\\SRC", "", "", true, true, 0, wholeTree},
        {"whole tree with *.* and trailing separator", "C:\\SRC\\", "*.*", "", true, true, 0, wholeTree},
        {"top folder only", "C:\\SRC", "", "", false, true, 3, {"A.TXT", "b.cds", "old.ZIP"}},
        {"mask over sub-folders",
         "C:\\SRC",
         "*.cds",
         "",
         true,
         true,
         4,
         {"Backup\\x.cds", "SUB\\DEEP\\c.cds", "SUB\\name.cds", "b.cds"}},
        {"mask is case-blind", "C:\\SRC", "*.CDS", "", false, true, 1, {"b.cds"}},
        {"inverse *.zip drops every path holding .zip",
         "C:\\SRC",
         "",
         "*.zip",
         true,
         true,
         6,
         {"A.TXT", "Backup\\x.cds", "SUB\\DEEP\\c.cds", "SUB\\keep.txt", "SUB\\name.cds", "b.cds"}},
        {"inverse word in any case",
         "C:\\SRC",
         "*.cds",
         "BACKUP",
         true,
         true,
         3,
         {"SUB\\DEEP\\c.cds", "SUB\\name.cds", "b.cds"}},
        {"inverse of wildcards only excludes nothing",
         "C:\\SRC",
         "",
         "*.*",
         false,
         true,
         3,
         {"A.TXT", "b.cds", "old.ZIP"}},
        {"no matching file", "C:\\SRC", "*.none", "", true, false, 0, {}},
        {"missing source in filtered mode", "C:\\NOPE", "*.cds", "", true, false, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row writes to the same target, under a folder SetUp does not create, so each run
        // has to create that folder and replace the archive from the row before.
        const QString target = QStringLiteral("C:\\OUT\\new\\t.zip");
        EXPECT_EQ(engine.ExecuteZip(row.source, target, row.filter, row.inverse, row.subDirs), row.result);
        EXPECT_EQ(engine.CountFilesLastZip(), row.count);
        // Status stays 0 even on the rows where ExecuteZip returns false, so "nothing to pack" and
        // "missing source" are not reported as errors here.
        EXPECT_EQ(engine.LastErrorStatusZip(), 0);
        ASSERT_TRUE(QFileInfo(Host(target)).isFile()); // also the empty archive is written
        EXPECT_EQ(EntryNames(Host(target)), row.entries);
    }
}

TEST_F(ZipEngineTest, EntriesAreDeflateWithUtf8FlagAndFileTime) {
    const QDateTime stamp(QDate(2021, 6, 15), QTime(13, 45, 10));
    // A non-ASCII name whose compressible content has a known modification time lets one entry's
    // DOS date be checked.
    Write(QStringLiteral("C:\\SRC\\Größe.txt"), QByteArray("ä").repeated(1000), stamp);
    // An empty folder checks that no directory entry is written for it.
    QDir().mkpath(Host(QStringLiteral("C:\\SRC\\empty folder")));
    for (const bool wholeTree : {true, false}) {
        SCOPED_TRACE(wholeTree ? "whole tree" : "filtered");
        const QString target = QStringLiteral("C:\\OUT\\t.zip");
        ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), target, wholeTree ? "" : "*.txt", "", true));
        const std::vector<CentralEntry> entries = ReadCentral(Host(target));
        ASSERT_FALSE(entries.empty());
        for (const CentralEntry& entry : entries) {
            SCOPED_TRACE(entry.name.toStdString());
            // Method 8 is deflate, and flag bit 0x800 is the ZIP language-encoding (UTF-8 name)
            // bit. Both must hold for every entry in both modes.
            EXPECT_EQ(entry.method, 8u);
            EXPECT_TRUE(entry.flag & 0x800);
            EXPECT_FALSE(entry.name.endsWith('/') || entry.name.endsWith('\\')); // no folder entries
            if (entry.name == QStringLiteral("Größe.txt").toUtf8()) {
                // DOS date and time packed into one word: 41 years since 1980 in bits 25 and up,
                // month 6, day 15, hour 13, minute 45, and the seconds halved (10/2 = 5) in the
                // low five bits.
                const unsigned long dosDate =
                    ((2021 - 1980) << 25) | (6 << 21) | (15 << 16) | (13 << 11) | (45 << 5) | (10 / 2);
                EXPECT_EQ(entry.dosDate, dosDate);
            }
        }
    }
}

TEST_F(ZipEngineTest, ExistingArchiveIsReplaced) {
    // The old target holds plain text, so this checks that it is replaced rather than read or
    // appended to.
    const QString target = Write(QStringLiteral("C:\\OUT\\t.zip"), "not a zip, left from before");
    ASSERT_TRUE(
        engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", false));
    EXPECT_EQ(EntryNames(target), QStringList({"A.TXT", "b.cds", "old.ZIP"}));
}

// A backup of a folder that is not there fails and never costs the archive it would replace.
TEST_F(ZipEngineTest, WholeTreeOfMissingSourceFailsAndKeepsTheOldArchive) {
    // The old archive is plain text "old", and the check after the call expects exactly those
    // bytes.
    const QString target = Write(QStringLiteral("C:\\OUT\\t.zip"), "old");
    EXPECT_FALSE(
        engine.ExecuteZip(QStringLiteral("C:\\NOPE"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    // The missing source gives false but leaves the status at 0 and the count at 0.
    EXPECT_EQ(engine.LastErrorStatusZip(), 0);
    EXPECT_EQ(engine.CountFilesLastZip(), 0);
    EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\OUT\\t.zip")), "old");
}

TEST_F(ZipEngineTest, TargetThatIsNoWindowsPathIsRefusedBeforeAnythingIsDeleted) {
    // On the host these names are legal, so an old file of that name can exist.
    const QString outHost = Host(QStringLiteral("C:\\OUT"));
    QDir().mkpath(outHost);
    // Each of these names contains a character Windows does not allow in a file name, including
    // the colon that is not in a drive position.
    const QStringList names = {"a?.zip", "a*.zip", "a|b.zip", "a<b>.zip", "a\"b.zip", "x:y.zip"};
    for (const QString& name : names) {
        QFile old(outHost + '/' + name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep");
    }
    // Empty and blank targets, the illegal names and a name with a tab must all be rejected.
    QStringList targets = {"", "   "};
    for (const QString& name : names)
        targets << QStringLiteral("C:\\OUT\\") + name;
    targets << QStringLiteral("C:\\OUT\\tab\t.zip");
    // Each bad target is tried in whole-tree mode and in filtered mode; both must give status -1,
    // and the old files with the same names must keep "keep".
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        EXPECT_FALSE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), target, "", "", true));
        EXPECT_EQ(engine.LastErrorStatusZip(), -1);
        EXPECT_FALSE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), target, "*.cds", "", true));
        EXPECT_EQ(engine.LastErrorStatusZip(), -1);
    }
    for (const QString& name : names) {
        QFile old(outHost + '/' + name);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "keep");
    }
}

// A file that opens but cannot be read (reading /proc/self/mem at offset 0 fails) is left out
// whole, counted and named with the system's reason; the archive is completed and sound, and
// neither mode reports success.
TEST_F(ZipEngineTest, UnreadableFileIsLeftOutAndCounted) {
    // The link is named .cds so that the "*.cds" filter picks it up next to the four real .cds
    // files.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/proc/self/mem"), Host(QStringLiteral("C:\\SRC\\SUB\\locked.cds"))));
    const QString target = QStringLiteral("C:\\OUT\\t.zip");

    EXPECT_FALSE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), target, "*.cds", "", true));
    // Five files match, but only the four that went in are counted; the unreadable one is reported
    // only through FailedFiles.
    EXPECT_EQ(engine.CountFilesLastZip(), 4);
    EXPECT_EQ(engine.LastErrorStatusZip(), -1);
    // A FailedFiles entry ends with the path and the strerror text for EIO.
    ASSERT_EQ(engine.FailedFiles().size(), 1);
    EXPECT_TRUE(engine.FailedFiles()[0].endsWith(QStringLiteral("SUB/locked.cds: ") +
                                                 QString::fromLocal8Bit(std::strerror(EIO))))
        << engine.FailedFiles()[0].toStdString();
    EXPECT_EQ(EntryNames(Host(target)),
              QStringList({"Backup\\x.cds", "SUB\\DEEP\\c.cds", "SUB\\name.cds", "b.cds"}));
    // unzip -t confirms that the archive is complete even though one file was left out.
    EXPECT_EQ(RunTool("unzip", {"-tq", Host(target)}).exitCode, 0);

    // The whole-tree backup is completed too, but it is not reported as a success.
    EXPECT_FALSE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), target, "", "", true));
    EXPECT_EQ(engine.LastErrorStatusZip(), -1);
    // Whole tree: the eight SetUp files go in, and the link is left out.
    EXPECT_EQ(EntryNames(Host(target)).size(), 8);
    EXPECT_EQ(RunTool("unzip", {"-tq", Host(target)}).exitCode, 0);
}

// A file that vanished between listing and reading is counted and left out; the others go in.
TEST_F(ZipEngineTest, VanishedFileIsLeftOutAndCounted) {
    const QByteArray a = QFile::encodeName(Host(QStringLiteral("C:\\SRC\\A.TXT")));
    const QByteArray b = QFile::encodeName(Host(QStringLiteral("C:\\SRC\\b.cds")));
    // Each source pairs a host path with its entry name; the middle path does not exist, so it
    // fails when it is read rather than when the list is built.
    const std::vector<zipengine::ZipSource> sources = {{a, "A.TXT"}, {a + ".gone", "gone.txt"}, {b, "b.cds"}};
    const QString zip = prefix.Root() + "/vanished.zip";
    // One and two workers must both skip the missing file, keep the order of the others and still
    // give a valid archive.
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        const zipengine::ZipWriteResult result =
            zipengine::WriteZipArchive(QFile::encodeName(zip), sources, workers);
        // archiveOk stays true when single files fail; filesFailed carries the loss.
        EXPECT_TRUE(result.archiveOk);
        EXPECT_EQ(result.filesAdded, 2);
        EXPECT_EQ(result.filesFailed, 1);
        EXPECT_EQ(EntryNames(zip), QStringList({"A.TXT", "b.cds"}));
        EXPECT_EQ(RunTool("unzip", {"-tq", zip}).exitCode, 0);
    }
}

// The archive must not depend on how many threads deflate: files below, at and above the
// chunk size and above the size from which a file is streamed into the archive.
TEST_F(ZipEngineTest, WorkerCountNeverChangesTheArchive) {
    // Sizes: 3 MiB and 1 MiB of binary data, and 32-byte text lines repeated 2^20 times (32 MiB)
    // plus 200000 binary bytes.
    QByteArray big = BinaryBytes(3 << 20, 3);
    Write(QStringLiteral("C:\\SRC\\chunks.bin"), big);
    Write(QStringLiteral("C:\\SRC\\exact.bin"), BinaryBytes(1 << 20, 4));
    QByteArray streamed = QByteArray("Zeile mit Text und Zahlen 12345\n").repeated(1 << 20);
    streamed.append(BinaryBytes(200000, 5));
    Write(QStringLiteral("C:\\SRC\\streamed.log"), streamed);
    // 300 small files f0..f299, where file i holds the decimal i repeated i times, so f0 is empty.
    for (int i = 0; i < 300; ++i)
        Write(QStringLiteral("C:\\SRC\\many\\f%1.txt").arg(i), QByteArray::number(i).repeated(i));

    QByteArray reference;
    for (const int workers : {1, 2, 3}) {
        SCOPED_TRACE(workers);
        // The worker count is set before each ExecuteZip; every count writes its own target so the
        // outputs can be compared.
        engine.SetWorkerThreads(workers);
        const QString target = QStringLiteral("C:\\OUT\\w%1.zip").arg(workers);
        ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), target, "", "", true));
        QFile file(Host(target));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The first run becomes the reference: it is checked by unzip -t, extracted, and its tree
        // compared with the source. Later runs only have to match it byte for byte.
        if (reference.isEmpty()) {
            reference = bytes;
            const ToolRun check = RunTool("unzip", {"-tq", Host(target)});
            EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
            const QString out = prefix.Root() + "/unzipped";
            ASSERT_EQ(RunTool("unzip", {"-q", Host(target), "-d", out}).exitCode, 0);
            EXPECT_EQ(ReadTree(out), ReadTree(Host(QStringLiteral("C:\\SRC"))));
        } else {
            EXPECT_TRUE(bytes == reference);
        }
    }
}

// More than 65 534 entries need the ZIP64 end records. Creating that many files takes long on
// most disks, so the writer gets one small file under many names.
TEST_F(ZipEngineTest, ManyEntriesGetZip64Records) {
    const QByteArray file = QFile::encodeName(Write(QStringLiteral("C:\\SRC\\one.txt"), "one"));
    std::vector<zipengine::ZipSource> sources;
    // Entry names are spread over folders d0..d65 (i/1000) so that no single folder holds all
    // 66000 names.
    for (int i = 0; i < 66000; ++i)
        sources.push_back({file, "d" + QByteArray::number(i / 1000) + "/" + QByteArray::number(i)});
    const QString zip = prefix.Root() + "/many.zip";
    // 66000 entries is more than the 65 534 in the comment above; unzip, 7z and a count of the
    // central directory all have to accept the ZIP64 end records.
    const zipengine::ZipWriteResult result = zipengine::WriteZipArchive(QFile::encodeName(zip), sources, 0);
    EXPECT_TRUE(result.archiveOk);
    EXPECT_EQ(result.filesAdded, 66000);
    const ToolRun check = RunTool("unzip", {"-tq", zip});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_EQ(RunTool("7z", {"t", zip}).exitCode, 0);
    EXPECT_EQ(ReadCentral(zip).size(), 66000u);
}

} // namespace

// Progress comes on the calling thread, counts up to the totals; Cancel from another thread
// stops a long zip within a second, with its own status, and the old archive stays whole.
TEST_F(ZipEngineTest, ProgressAndCancelFromAnotherThread) {
    const QString big = Host(QStringLiteral("C:\\BIG\\zeros.bin"));
    QDir().mkpath(QFileInfo(big).absolutePath());
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A 3 GiB (3<<30) sparse file, so there is time to cancel while it is being compressed.
        ASSERT_TRUE(file.resize(qint64(3) << 30)); // sparse: costs no disk
    }
    Write(QStringLiteral("C:\\BIG\\small.txt"), "small");

    // A whole run first: the last report is complete.
    std::vector<TZipProgress> reports;
    const std::thread::id caller = std::this_thread::get_id();
    bool otherThread = false;
    // Collects every report and records whether any arrived on a thread other than the one calling
    // ExecuteZip.
    engine.SetProgressHandler([&](const TZipProgress& progress) {
        reports.push_back(progress);
        otherThread = otherThread || std::this_thread::get_id() != caller;
    });
    ASSERT_TRUE(
        engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\old.zip"), "", "", true));
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(otherThread);
    // Totals match the eight SetUp files, and the last report has all bytes done.
    EXPECT_EQ(reports.back().FilesDone, 8);
    EXPECT_EQ(reports.back().FilesTotal, 8);
    EXPECT_EQ(reports.back().BytesDone, reports.back().BytesTotal);
    const QByteArray oldArchive = prefix.ReadFile(QStringLiteral("C:\\OUT\\old.zip"));

    // Atomic because the handler runs on the zip thread while the main thread polls it.
    std::atomic<bool> started{false};
    engine.SetProgressHandler([&](const TZipProgress& progress) {
        if (progress.BytesDone > 0)
            started = true;
    });
    bool result = true;
    std::chrono::steady_clock::time_point returned;
    // ExecuteZip runs on its own thread so the main thread can call Cancel; result and returned
    // are read only after join.
    std::thread run([&] {
        result =
            engine.ExecuteZip(QStringLiteral("C:\\BIG"), QStringLiteral("C:\\OUT\\old.zip"), "", "", true);
        returned = std::chrono::steady_clock::now();
    });
    // Cancel is sent only once bytes have flowed, so it stops a run that is under way instead of
    // one that has not started.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto cancelled = std::chrono::steady_clock::now();
    engine.Cancel();
    run.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(engine.LastErrorStatusZip(), TZipEtUnzip2019::kStatusCancelled);
    EXPECT_LT(returned - cancelled, std::chrono::seconds(1));
    EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\OUT\\old.zip")), oldArchive);
    // Only old.zip is left in C:\OUT, so a cancelled run leaves no partial or temporary file
    // behind.
    EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\OUT"))), QStringList({"old.zip"}));

    // The cancel is spent: the next call runs to its end.
    engine.SetProgressHandler(nullptr);
    EXPECT_TRUE(
        engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\new.zip"), "", "", true));
}

// A name that is not valid UTF-8 (Latin-1 from an old Windows share) goes in with its raw bytes
// and without the UTF-8 flag, in both modes; the other entries keep the flag. This engine and
// Info-ZIP unzip give the same bytes back.
TEST_F(ZipEngineTest, NameThatIsNoUtf8KeepsItsBytes) {
    // The name contains a byte that is not valid UTF-8, so the engine cannot store it as a UTF-8
    // name.
    const QByteArray latin1 = "caf\xe9.txt";
    const QString src = Host(QStringLiteral("C:\\RAW"));
    QDir().mkpath(src + QStringLiteral("/Sub"));
    for (const QByteArray& name : {QByteArray("Sub/") + latin1, QByteArray("Grüße.txt")}) {
        const QByteArray path = QFile::encodeName(src) + '/' + name;
        // The file is created through fopen with the byte path, so the name reaches the file
        // system without a QString conversion.
        FILE* raw = std::fopen(path.constData(), "wb");
        ASSERT_NE(raw, nullptr);
        std::fputs(name.constData(), raw);
        std::fclose(raw);
    }
    struct Row {
        const char* mode;
        QString filter;
        QByteArray rawEntry;
    };
    // The raw entry name differs only by separator: '/' in whole-tree mode, '\\' in filtered mode.
    const Row rows[] = {{"whole tree", "", QByteArray("Sub/") + latin1},
                        {"filtered", "*.txt", QByteArray("Sub\\") + latin1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\RAW"), QStringLiteral("C:\\OUT\\raw.zip"),
                                      row.filter, "", true));
        const std::vector<CentralEntry> entries = ReadCentral(Host(QStringLiteral("C:\\OUT\\raw.zip")));
        ASSERT_EQ(entries.size(), 2u);
        for (const CentralEntry& entry : entries) {
            const bool isRaw = entry.name == row.rawEntry;
            EXPECT_TRUE(isRaw || entry.name == "Grüße.txt") << entry.name.toStdString();
            // Bit 11 is the same UTF-8 flag as 0x800: it must be set on Grüße.txt and clear on the
            // raw name.
            EXPECT_EQ((entry.flag & (1u << 11)) != 0, !isRaw) << entry.name.toStdString();
        }
    }
    const QString back = Host(QStringLiteral("C:\\BACK"));
    // Extracts the last archive, the filtered one, into C:\BACK with this engine.
    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\OUT\\raw.zip"), QStringLiteral("C:\\BACK")));
    // The filtered archive holds "Sub\\caf\xe9.txt": backslashes are folder separators too.
    EXPECT_EQ(RawNames(back + QStringLiteral("/Sub")), std::vector<QByteArray>({latin1}));
    // Rebuilds in whole-tree mode so that Info-ZIP reads the '/' form of the raw name.
    ASSERT_TRUE(
        engine.ExecuteZip(QStringLiteral("C:\\RAW"), QStringLiteral("C:\\OUT\\raw.zip"), "", "", true));
    const QString infozip = prefix.Root() + QStringLiteral("/infozip");
    const ToolRun run = RunTool("unzip", {"-q", Host(QStringLiteral("C:\\OUT\\raw.zip")), "-d", infozip});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(RawNames(infozip + QStringLiteral("/Sub")), std::vector<QByteArray>({latin1}));
    // Besides Sub, the top-level raw names extracted by Info-ZIP must match the source byte for
    // byte, Grüße.txt included.
    EXPECT_EQ(RawNames(infozip), RawNames(src));
}
