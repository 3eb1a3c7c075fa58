// Unpacking: round trips, archives of other tools, argument errors, hostile and broken archives.
#include "ZipFixture.h"

#include "compress/ZipArchiveCheck.h"
#include "compress/ZipArchiveReader.h"

#include <signal.h>

namespace {

// A sound archive written entirely in ZIP64 form: every 32-bit size and offset saturated, the
// real values in the ZIP64 extra fields, the central directory found through the ZIP64 end
// record, as archives beyond 4 GiB are written.
const char* const kAllZip64Script = R"(
import struct, sys, zlib
files = [(b"eins.txt", b"erster Inhalt " * 500), (b"zwei/zwei.txt", b"zweiter Inhalt")]
out, central = bytearray(), bytearray()
for name, data in files:
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = c.compress(data) + c.flush()
    crc, offset = zlib.crc32(data), len(out)
    extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed))
    out += struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0x800, 8, 0, 0x5021, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                       len(name), len(extra)) + name + extra + packed
    cextra = struct.pack("<HHQQQ", 1, 24, len(data), len(packed), offset)
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0x800, 8, 0, 0x5021, crc, 0xFFFFFFFF,
                           0xFFFFFFFF, len(name), len(cextra), 0, 0, 0, 0, 0xFFFFFFFF) + name + cextra
cd_offset = len(out)
out += central
eocd64 = len(out)
out += struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, len(files), len(files), len(central), cd_offset)
out += struct.pack("<IIQI", 0x07064b50, 0, eocd64, 1)
out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
open(sys.argv[1], "wb").write(out)
)";

// Fixture for the unpacking tests; its helpers build archives with Python and copy bytes between
// host paths.
class UnzipTest : public ZipFixture {
protected:
    // Writes an archive with Python's zipfile: a harmless "good.txt" first, then one entry per
    // (name, content) pair; a name starting with "symlink:" becomes a symbolic-link entry, one
    // starting with "dosfolder:" a folder marked by its attribute only.
    QString PythonZip(const QString& hostZip, const QStringList& namesAndContents) {
        // Warnings are silenced because zipfile warns about duplicate names, which the
        // duplicate-name rows need. For "dosfolder:" entries, create_system 0 with external_attr
        // 0x10 sets only the MS-DOS folder attribute, and the name has no trailing slash.
        static const char* script = R"(
import sys, zipfile, warnings
warnings.simplefilter('ignore')
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('good.txt', 'good')
    args = sys.argv[2:]
    for name, content in zip(args[0::2], args[1::2]):
        if name.startswith('symlink:'):
            info = zipfile.ZipInfo(name[8:])
            info.create_system = 3
            info.external_attr = 0o120777 << 16
            z.writestr(info, content)
        elif name.startswith('dosfolder:'):
            info = zipfile.ZipInfo(name[10:])
            info.create_system = 0
            info.external_attr = 0x10
            z.writestr(info, content)
        else:
            z.writestr(name, content)
)";
        // The archive's folder is created first; the script gets no working folder, so entry names
        // come only from the arguments.
        QDir().mkpath(QFileInfo(hostZip).absolutePath());
        QStringList args = {"-c", script, hostZip};
        args << namesAndContents;
        const ToolRun run = RunTool(kPython, args);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return hostZip;
    }

    // The file's bytes, or an empty array when it cannot be opened.
    static QByteArray ReadHost(const QString& host) {
        QFile file(host);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Creates any missing folders and replaces the whole file; a failed open ends only this
    // helper, not the calling test.
    static void WriteHost(const QString& host, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(host).absolutePath());
        QFile file(host);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(UnzipTest, RoundTripKeepsNamesBytesAndTimes) {
    WriteSampleTree(QStringLiteral("C:\\SRC"));
    // Eight seconds is even, so the two-second resolution of the DOS times in zip headers keeps
    // the stamp exactly.
    const QDateTime stamp(QDate(2019, 3, 4), QTime(5, 6, 8));
    Write(QStringLiteral("C:\\SRC\\Sub Folder\\stamped.txt"), "stamped", stamp);
    // The first pass packs the whole tree and unpacks to a target without a trailing backslash;
    // the second packs with the filter "*" and unpacks to a target ending in one. Both must give
    // the same tree.
    for (const bool wholeTree : {true, false}) {
        SCOPED_TRACE(wholeTree ? "whole tree" : "filtered");
        const QString target = wholeTree ? QStringLiteral("C:\\BACK1") : QStringLiteral("C:\\BACK2\\");
        ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"),
                                      wholeTree ? "" : "*", "", true));
        ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\OUT\\t.zip"), target));
        EXPECT_EQ(engine.LastErrorStatusZip(), 0);
        const QString back = Host(target);
        EXPECT_EQ(ReadTree(back), ReadTree(Host(QStringLiteral("C:\\SRC"))));
        EXPECT_FALSE(QFileInfo::exists(back + "/empty folder")); // folders are not stored
        EXPECT_EQ(QFileInfo(back + "/Sub Folder/stamped.txt").lastModified(), stamp);
    }
}

TEST_F(UnzipTest, OurArchivesPassOtherTools) {
    WriteSampleTree(QStringLiteral("C:\\SRC"));
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    const QString zip = Host(QStringLiteral("C:\\OUT\\t.zip"));
    // Info-ZIP unzip and 7z must both pass the archive in a test run, and unzip must extract it to
    // the source tree.
    ToolRun run = RunTool("unzip", {"-tq", zip});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    run = RunTool("7z", {"t", zip});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QString out = prefix.Root() + "/infozip";
    run = RunTool("unzip", {"-q", zip, "-d", out});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(ReadTree(out), ReadTree(Host(QStringLiteral("C:\\SRC"))));
}

TEST_F(UnzipTest, ArchivesOfOtherToolsExtractToTheSameBytes) {
    WriteSampleTree(QStringLiteral("C:\\SRC"));
    const QString src = Host(QStringLiteral("C:\\SRC"));
    const QString out = Host(QStringLiteral("C:\\OUT"));
    QDir().mkpath(out);
    const QString python = "import os, sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                           "    for root, dirs, files in os.walk('.'):\n"
                           "        for f in files: z.write(os.path.join(root, f))\n";
    struct Row {
        QString archive; // written by the tool into C:\OUT
        QString program;
        QStringList args;
    };
    // Four tools, each archiving the sample tree from inside it ("."), so no tool adds the
    // folder's own name.
    const Row rows[] = {
        {"infozip.zip", "zip", {"-r", "-q", out + "/infozip.zip", "."}},
        {"7z.zip", "7z", {"a", "-tzip", "-bd", out + "/7z.zip", "."}},
        {"bsdtar.zip", "bsdtar", {"-a", "-cf", out + "/bsdtar.zip", "."}},
        {"python.zip", kPython, {"-c", python, out + "/python.zip"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive.toStdString());
        const ToolRun run = RunTool(row.program, row.args, src);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QString target = QStringLiteral("C:\\BACK\\") + row.archive;
        ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\OUT\\") + row.archive, target));
        EXPECT_EQ(ReadTree(Host(target)), ReadTree(src));
        // The same files, folders and bytes as the reference extractors make of it.
        for (const QString& tool : {QStringLiteral("unzip"), QStringLiteral("bsdtar")}) {
            SCOPED_TRACE(tool.toStdString());
            const QString reference =
                prefix.Root() + QStringLiteral("/ref-") + tool + QLatin1Char('-') + row.archive;
            QDir().mkpath(reference);
            const QString archive = out + QLatin1Char('/') + row.archive;
            // Info-ZIP unzip and bsdtar each extract into their own folder under the prefix root.
            const ToolRun run = tool == QLatin1String("unzip")
                                    ? RunTool("unzip", {"-q", archive, "-d", reference})
                                    : RunTool("bsdtar", {"-xf", archive, "-C", reference});
            ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
            // Both the file bytes and the listing, which also holds folders, must match the
            // reference.
            EXPECT_EQ(ReadTree(Host(target)), ReadTree(reference));
            EXPECT_EQ(ListAll(Host(target)), ListAll(reference));
        }
    }
}

TEST_F(UnzipTest, ArgumentErrorsGiveMinus8AndTouchNothing) {
    Write(QStringLiteral("C:\\SRC\\a.txt"), "a");
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    const QStringList before = ListAll(prefix.DriveC());
    struct Row {
        QString archive;
        QString target;
    };
    // The target is a drive root in three spellings or is empty; or the archive does not exist, is
    // a folder, or has an empty name.
    const Row rows[] = {
        {"C:\\OUT\\t.zip", "C:\\"}, {"C:\\OUT\\t.zip", "C:"},          {"C:\\OUT\\t.zip", "C:\\\\"},
        {"C:\\OUT\\t.zip", ""},     {"C:\\OUT\\none.zip", "C:\\BACK"}, {"C:\\OUT", "C:\\BACK"},
        {"", "C:\\BACK"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.archive + " -> " + row.target).toStdString());
        EXPECT_FALSE(engine.ExecuteUnzip(row.archive, row.target));
        EXPECT_EQ(engine.LastErrorStatusZip(), -8);
    }
    // None of these calls may create or change anything on drive C.
    EXPECT_EQ(ListAll(prefix.DriveC()), before);
}

TEST_F(UnzipTest, UnzipReplacesExistingFilesMatchingNamesWithoutCase) {
    Write(QStringLiteral("C:\\SRC\\Prog\\README.TXT"), "new readme");
    Write(QStringLiteral("C:\\SRC\\Prog\\tool.exe"), "new tool");
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    // The existing file has a lowercase name in a lowercase folder and is longer than the new
    // content, so any left-over tail would show.
    Write(QStringLiteral("C:\\ZIDUDOD\\prog\\readme.txt"), "old readme, much longer than the new one");
    Write(QStringLiteral("C:\\ZIDUDOD\\prog\\other.txt"), "untouched");
    const QString root = Host(QStringLiteral("C:\\ZIDUDOD"));

    // Existing names keep their case, the new tool.exe lands in the existing prog folder, and
    // other.txt is left as it was.
    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\OUT\\t.zip"), QStringLiteral("C:\\ZIDUDOD\\")));
    const QMap<QString, QByteArray> expected = {
        {"prog/readme.txt", "new readme"}, {"prog/tool.exe", "new tool"}, {"prog/other.txt", "untouched"}};
    EXPECT_EQ(ReadTree(root), expected);
}

// The folder bit of the attributes makes a folder of an entry without data; an entry that holds
// data is a file whatever its attributes say, as Info-ZIP unzip makes it.
TEST_F(UnzipTest, FolderBitMakesAFolderOnlyOfAnEntryWithoutData) {
    // Daten has the folder bit and no data, so it becomes a folder that also holds Daten/x.txt.
    PythonZip(Host(QStringLiteral("C:\\IN\\f.zip")), {"dosfolder:Daten", "", "Daten/x.txt", "x"});
    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\f.zip"), QStringLiteral("C:\\BACK")));
    EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\BACK"))), QStringList({"Daten/", "Daten/x.txt", "good.txt"}));

    // Here the folder bit is on an entry with data, which must come out as a file, as Info-ZIP
    // unzip makes it.
    PythonZip(Host(QStringLiteral("C:\\IN\\g.zip")), {"dosfolder:Bericht.txt", "Inhalt des Berichts"});
    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\g.zip"), QStringLiteral("C:\\BACK2")));
    EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\BACK2\\Bericht.txt")), "Inhalt des Berichts");
    const QString infozip = prefix.Root() + QStringLiteral("/infozip");
    ASSERT_EQ(RunTool("unzip", {"-q", Host(QStringLiteral("C:\\IN\\g.zip")), "-d", infozip}).exitCode, 0);
    EXPECT_EQ(ReadTree(infozip), ReadTree(Host(QStringLiteral("C:\\BACK2"))));
}

// Archives beyond 4 GiB keep sizes and offsets in ZIP64 fields. This one is small but written
// the way such an archive is: every 32-bit size and offset saturated, the real values in the
// ZIP64 extra fields, the central directory found through the ZIP64 end record.
TEST_F(UnzipTest, Zip64FieldsAreRead) {
    const char* script = kAllZip64Script;
    const QString zip = Host(QStringLiteral("C:\\IN\\z64.zip"));
    QDir().mkpath(QFileInfo(zip).absolutePath());
    const ToolRun made = RunTool(kPython, {"-c", script, zip});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // Two other tools must accept the archive first, so that a failure below lies with the engine.
    ASSERT_EQ(RunTool("unzip", {"-tq", zip}).exitCode, 0); // the archive itself is sound
    ASSERT_EQ(RunTool("7z", {"t", zip}).exitCode, 0);

    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\z64.zip"), QStringLiteral("C:\\BACK")));
    const QMap<QString, QByteArray> expected = {{"eins.txt", QByteArray("erster Inhalt ").repeated(500)},
                                                {"zwei/zwei.txt", "zweiter Inhalt"}};
    EXPECT_EQ(ReadTree(Host(QStringLiteral("C:\\BACK"))), expected);
}

// Archives whose names point anywhere but below the target are refused as a whole: nothing is
// written, not even the harmless entry in front of the hostile one.
TEST_F(UnzipTest, HostileNamesRefuseTheWholeArchive) {
    const QString outside = prefix.Root() + "/outside.txt";
    struct Row {
        const char* name;
        QStringList entries;
    };
    // Each row is written after a harmless good.txt. The rows cover parent steps, absolute, UNC
    // and drive paths, a link out of the target, duplicate names, and one path needed both as a
    // file and as a folder.
    const Row rows[] = {
        {"parent with slash", {"../x.txt", "evil"}},
        {"parent deeper", {"a/../../x.txt", "evil"}},
        {"parent with backslash", {"a\\..\\..\\x.txt", "evil"}},
        {"parent alone", {"..", "evil"}},
        {"absolute", {outside, "evil"}},
        {"absolute with backslash", {"\\x.txt", "evil"}},
        {"UNC", {"\\\\server\\share\\x.txt", "evil"}},
        {"drive letter", {"C:\\x.txt", "evil"}},
        {"drive letter with slash", {"c:/x.txt", "evil"}},
        {"drive letter deeper", {"a/C:/x.txt", "evil"}},
        {"symbolic link", {"symlink:link", outside}},
        {"duplicate name", {"d.txt", "1", "d.txt", "2"}},
        {"duplicate without regard to case", {"Dir/D.txt", "1", "dir/d.TXT", "2"}},
        {"file where a folder is needed", {"a", "1", "a/b.txt", "2"}},
        {"folder where a file is needed", {"a/b.txt", "1", "a", "2"}},
    };
    const QString sandbox = Host(QStringLiteral("C:\\BOX"));
    QDir().mkpath(sandbox);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built at a host path outside the drive, then copied into C:\IN so that the engine can be
        // given its Windows-style path.
        const QString zip = PythonZip(prefix.Root() + "/hostile.zip", row.entries);
        WriteHost(Host(QStringLiteral("C:\\IN\\h.zip")), ReadHost(zip));
        EXPECT_FALSE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\h.zip"), QStringLiteral("C:\\BOX\\target")));
        EXPECT_EQ(engine.LastErrorStatusZip(), -9);
        // The archive check must refuse the same archive as well.
        EXPECT_FALSE(zipengine::TestZipArchive(QFile::encodeName(Host(QStringLiteral("C:\\IN\\h.zip")))));
        // Not even good.txt, the first entry, may be written.
        EXPECT_EQ(ListAll(sandbox), QStringList());
        // Nothing may appear at the link's target, at the prefix root or at the top of drive C.
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(prefix.Root() + "/x.txt"));
        EXPECT_FALSE(QFileInfo::exists(prefix.DriveC() + "/x.txt"));
    }
}

// A NUL inside a stored name cannot be written with Python's zipfile; patch one in.
TEST_F(UnzipTest, NulInNameRefusesTheArchive) {
    // The name has one byte, X, which is swapped for a NUL below, so its length of 10 stays right
    // in both headers.
    const QString zip = PythonZip(prefix.Root() + "/nul.zip", {"evil_X.txt", "evil"});
    QByteArray bytes = ReadHost(zip);
    ASSERT_EQ(bytes.count("evil_X.txt"), 2); // local and central header
    bytes.replace("evil_X.txt", QByteArray("evil_\0.txt", 10));
    WriteHost(Host(QStringLiteral("C:\\IN\\nul.zip")), bytes);
    EXPECT_FALSE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\nul.zip"), QStringLiteral("C:\\BOX\\target")));
    EXPECT_EQ(engine.LastErrorStatusZip(), -9);
    // The target folder is not even created.
    EXPECT_FALSE(QFileInfo::exists(Host(QStringLiteral("C:\\BOX"))));
}

// Broken archives fail with -9, do not crash, and never replace a good file with a broken one.
TEST_F(UnzipTest, BrokenArchivesFailWithoutDamage) {
    Write(QStringLiteral("C:\\SRC\\data.txt"),
          QByteArray("Inhalt der Datei, gut komprimierbar. ").repeated(4000));
    Write(QStringLiteral("C:\\SRC\\more.txt"), QByteArray("weitere Daten ").repeated(3000));
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    const QByteArray good = ReadHost(Host(QStringLiteral("C:\\OUT\\t.zip")));
    const std::vector<CentralEntry> entries = ReadCentral(Host(QStringLiteral("C:\\OUT\\t.zip")));
    ASSERT_EQ(entries.size(), 2u);
    const int dataStart = 30 + entries[0].name.size(); // our local headers carry no extra field

    // Offset 14 of the local header and offset 16 of the central header hold the CRC-32; both are
    // changed alike, so they agree with each other but not with the data.
    QByteArray wrongCrc = good;
    wrongCrc[14] = static_cast<char>(wrongCrc[14] ^ 0x55); // local header
    const int central = static_cast<int>(good.indexOf(QByteArray("PK\1\2", 4)));
    wrongCrc[central + 16] = static_cast<char>(wrongCrc[central + 16] ^ 0x55);
    QByteArray flipped = good;
    // One byte 40 bytes into the first entry's compressed data, with every bit inverted.
    flipped[dataStart + 40] = static_cast<char>(flipped[dataStart + 40] ^ 0xff);
    QByteArray garbageData = good;
    for (int i = dataStart; i < dataStart + 200; ++i)
        garbageData[i] = static_cast<char>(i * 37);
    // Offset 24 of the central header and offset 22 of the local header hold the uncompressed
    // size; both grow by one, so the headers agree but the data comes out one byte short.
    QByteArray wrongSize = good;
    wrongSize[central + 24] = static_cast<char>(wrongSize[central + 24] + 1);
    wrongSize[22] = static_cast<char>(wrongSize[22] + 1);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"empty file", QByteArray()},
        {"random bytes", BinaryBytes(5000, 11)},
        {"truncated in the middle", good.left(good.size() / 2)},
        {"truncated end record", good.left(good.size() - 5)},
        {"central directory only", good.mid(central)},
        {"wrong CRC", wrongCrc},
        {"flipped byte in data", flipped},
        {"garbage deflate data", garbageData},
        {"uncompressed size too large", wrongSize},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteHost(Host(QStringLiteral("C:\\IN\\bad.zip")), row.bytes);
        // data.txt is rewritten before each row, so every row starts with the same good file to
        // protect.
        Write(QStringLiteral("C:\\BOX\\target\\data.txt"), "good old content");
        EXPECT_FALSE(
            engine.ExecuteUnzip(QStringLiteral("C:\\IN\\bad.zip"), QStringLiteral("C:\\BOX\\target")));
        EXPECT_EQ(engine.LastErrorStatusZip(), -9);
        EXPECT_FALSE(zipengine::TestZipArchive(QFile::encodeName(Host(QStringLiteral("C:\\IN\\bad.zip")))));
        const QStringList left = ListAll(Host(QStringLiteral("C:\\BOX")));
        // more.txt may or may not be there; data.txt must keep its old content, and no other name
        // may appear.
        EXPECT_TRUE(left == QStringList({"target/", "target/data.txt"}) ||
                    left == QStringList({"target/", "target/data.txt", "target/more.txt"}))
            << left.join(' ').toStdString(); // no temporary file is left behind
        EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\BOX\\target\\data.txt")), "good old content");
    }
}

// Every byte of the central directory and end record set to 0x00 and to 0xFF in turn: the
// engine must neither crash nor write outside the target, whatever it makes of the result.
TEST_F(UnzipTest, DamagedDirectoryNeverEscapesOrCrashes) {
    Write(QStringLiteral("C:\\SRC\\a.txt"), QByteArray("abc ").repeated(100));
    Write(QStringLiteral("C:\\SRC\\sub\\b.txt"), "b");
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    const QByteArray good = ReadHost(Host(QStringLiteral("C:\\OUT\\t.zip")));
    // Start of the central directory: every byte from here to the end of the file is damaged in
    // turn, twice per byte.
    const qsizetype central = good.indexOf(QByteArray("PK\1\2", 4));
    ASSERT_GT(central, 0);
    const QString box = Host(QStringLiteral("C:\\BOX"));
    for (qsizetype i = central; i < good.size(); ++i) {
        for (const char value : {'\x00', '\xff'}) {
            QByteArray bad = good;
            bad[i] = value;
            WriteHost(Host(QStringLiteral("C:\\IN\\bad.zip")), bad);
            // The box is emptied before each run, so the listing below shows only this run's
            // output.
            QDir(box).removeRecursively();
            const bool ok =
                engine.ExecuteUnzip(QStringLiteral("C:\\IN\\bad.zip"), QStringLiteral("C:\\BOX\\t"));
            // Success must report 0 and failure -9, never any other status.
            EXPECT_EQ(engine.LastErrorStatusZip(), ok ? 0 : -9);
            // The check before an unpack gives the same verdict as the unpack.
            EXPECT_EQ(
                zipengine::CheckZipArchive(QFile::encodeName(Host(QStringLiteral("C:\\IN\\bad.zip")))).ok, ok)
                << i;
            // Whatever is written must lie under the target t.
            for (const QString& left : ListAll(box))
                EXPECT_TRUE(left.startsWith("t/")) << i << ": " << left.toStdString();
        }
    }
    // After all runs, the top of drive C holds nothing but the four folders the test itself uses.
    EXPECT_EQ(ListAll(prefix.DriveC()).filter(QRegularExpression("^(?!BOX|IN|OUT|SRC)")), QStringList());
}

} // namespace

// A cancelled unzip keeps the files it completed, each whole, and leaves no half-written file
// or temporary file behind.
TEST_F(UnzipTest, CancelKeepsCompletedFilesWhole) {
    // Twelve files of 4 MiB each, so the cancel after the third finished file comes well before
    // the end.
    const QByteArray content = BinaryBytes(4 << 20, 11);
    for (int i = 0; i < 12; ++i)
        Write(QStringLiteral("C:\\SRC\\f%1.bin").arg(i, 2, 10, QLatin1Char('0')), content);
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));

    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        const QString target = QStringLiteral("C:\\BACK%1").arg(workers);
        engine.SetWorkerThreads(workers);
        // Cancel is requested from the progress handler once three files are done; more may finish
        // before it takes effect, which the bounds below allow.
        engine.SetProgressHandler([&](const TZipProgress& progress) {
            if (progress.FilesDone >= 3)
                engine.Cancel();
        });
        EXPECT_FALSE(engine.ExecuteUnzip(QStringLiteral("C:\\OUT\\t.zip"), target));
        EXPECT_EQ(engine.LastErrorStatusZip(), TZipEtUnzip2019::kStatusCancelled);
        const QMap<QString, QByteArray> tree = ReadTree(Host(target));
        // At least the three files done when cancel was requested, and fewer than all twelve.
        EXPECT_GE(tree.size(), 3);
        EXPECT_LT(tree.size(), 12);
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            // Only archive names, with no temporary file among them, and each with its full
            // content.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^f\\d\\d\\.bin$")).match(it.key()).hasMatch())
                << it.key().toStdString();
            EXPECT_TRUE(it.value() == content) << it.key().toStdString();
        }
    }
}

// The check run before an update is unpacked accepts exactly what the extraction accepts: a
// deflate stream without its final block is refused by both, a sound all-ZIP64 archive passes
// both.
TEST_F(UnzipTest, CheckGivesTheExtractorsVerdict) {
    // A sync flush ends the deflate data on a byte boundary without a final block; the CRC and
    // sizes in both headers are right, so the missing final block is all that sets this archive
    // apart from a sound one.
    static const char* unfinished = R"(
import struct, sys, zlib
data = b"Programmdatei " * 40
c = zlib.compressobj(6, zlib.DEFLATED, -15)
packed = c.compress(data) + c.flush(zlib.Z_SYNC_FLUSH)  # no final block
name, crc = b"prog.exe", zlib.crc32(data)
out = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0x5021, crc, len(packed), len(data), len(name), 0)
out += name + packed
cd = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 8, 0, 0x5021, crc, len(packed), len(data),
                 len(name), 0, 0, 0, 0, 0, 0) + name
out += cd + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1, len(cd), len(out), 0)
open(sys.argv[1], "wb").write(out)
)";
    struct Row {
        const char* name;
        const char* script;
        bool sound;
    };
    const Row rows[] = {{"deflate stream without its end", unfinished, false},
                        {"written entirely in ZIP64 form", kAllZip64Script, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString zip = Host(QStringLiteral("C:\\IN\\u.zip"));
        QDir().mkpath(QFileInfo(zip).absolutePath());
        ASSERT_EQ(RunTool(kPython, {"-c", row.script, zip}).exitCode, 0);
        EXPECT_EQ(zipengine::TestZipArchive(QFile::encodeName(zip)), row.sound);
        // The extraction must reach the same verdict as the check.
        EXPECT_EQ(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\u.zip"), QStringLiteral("C:\\BOX")), row.sound);
        if (!row.sound) {
            EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\BOX"))), QStringList());
        }
        // C:\BOX is removed after each row, so the next row starts with an empty listing.
        QDir(Host(QStringLiteral("C:\\BOX"))).removeRecursively();
    }
}

// Temporary files of a killed run (its process is gone) are removed from every folder an unzip
// writes to; those of a living run and files that merely look alike stay.
TEST_F(UnzipTest, TemporaryFilesOfKilledRunsAreRemoved) {
    Write(QStringLiteral("C:\\SRC\\a.txt"), "a");
    Write(QStringLiteral("C:\\SRC\\Sub\\b.txt"), "b");
    ASSERT_TRUE(engine.ExecuteZip(QStringLiteral("C:\\SRC"), QStringLiteral("C:\\OUT\\t.zip"), "", "", true));
    pid_t gone = 0;
    // Looks for a process id with no process, in steps of 7919 down from 4000000: signal 0 only
    // checks for existence, and ESRCH means no process has that id.
    for (pid_t pid = 4000000; pid > 1000 && gone == 0; pid -= 7919) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            gone = pid;
    }
    ASSERT_NE(gone, 0);
    const QString dead = QStringLiteral(".~dz%1-3.tmp").arg(gone);
    // The parent of the test process lives for the whole run, so files named after it must stay.
    const QString living = QStringLiteral(".~dz%1-4.tmp").arg(::getppid());
    // Each name goes both to the top of the target and into SUB, which the archive's Sub folder
    // maps onto regardless of case.
    for (const QString& name : {dead, living, QStringLiteral(".~dzmine.tmp")}) {
        Write(QStringLiteral("C:\\BACK\\") + name, "left over");
        Write(QStringLiteral("C:\\BACK\\SUB\\") + name, "left over");
    }
    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\OUT\\t.zip"), QStringLiteral("C:\\BACK")));
    // Only the files named after the dead process are gone from both folders; those of the living
    // run and .~dzmine.tmp, which carries no process id, remain beside a.txt and SUB/b.txt.
    const QStringList expected = {".~dzmine.tmp", "SUB/", "SUB/.~dzmine.tmp", "SUB/" + living, "SUB/b.txt",
                                  "a.txt",        living};
    // Sorted to match the order in which the listing comes back.
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\BACK"))), sortedExpected);
}
