// Restoring archives whose entries use methods other than Deflate (7-Zip, Python's zipfile),
// with the same safety rules, and the clean refusal of what cannot be restored.
#include "ZipFixture.h"

#include "app/uTovi_Common.h"
#include "platform/Profile.h"

#include <zlib.h>
#ifdef DOZIZID_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

// Fixture with a small source tree in C:\SRC and an empty C:\IN for the archives; src holds the
// host path of the source tree, where every tool runs.
class OtherMethodsTest : public ZipFixture {
protected:
    void SetUp() override {
        Write(QStringLiteral("C:\\SRC\\readme.txt"), QByteArray("Grüezi mitenand\r\n").repeated(400));
        // An entry that holds no data; Methods leaves it out.
        Write(QStringLiteral("C:\\SRC\\empty.dat"), QByteArray());
        // Larger than the engine's read buffer, so entries are decoded from several pieces.
        Write(QStringLiteral("C:\\SRC\\Sub Folder\\data.bin"), BinaryBytes(700000, 3));
        Write(QStringLiteral("C:\\SRC\\Sub Folder\\Öl & Käse.txt"), QByteArray("Käse ").repeated(20000));
        src = Host(QStringLiteral("C:\\SRC"));
        QDir().mkpath(Host(QStringLiteral("C:\\IN")));
    }
    // Tovi may point at a TTovi local to a test; clearing it keeps it from dangling into later
    // tests.
    void TearDown() override { Tovi = nullptr; }

    // Archive of the whole source tree in C:\IN\<name>, made by 7-Zip with `method` or by
    // Python's zipfile with `pythonMethod` (ZIP_BZIP2, ZIP_LZMA).
    QString SevenZip(const QString& name, const QString& method) {
        // Archives "*" from inside the source folder, so entry names are relative to it.
        const ToolRun run = RunTool(
            QStringLiteral("7z"), {"a", "-tzip", "-bd", "-mm=" + method, Host("C:\\IN\\" + name), "*"}, src);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // The engine gets the Windows-style path, the tool the host path of the same file.
        return "C:\\IN\\" + name;
    }
    QString PythonZip(const QString& name, const QString& pythonMethod) {
        // The method name is spliced into the script as an attribute of zipfile, for example
        // zipfile.ZIP_BZIP2.
        const QString script = "import os, sys, zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile." +
                               pythonMethod +
                               ") as z:\n"
                               "    for root, dirs, files in os.walk('.'):\n"
                               "        for f in files: z.write(os.path.join(root, f))\n";
        const ToolRun run = RunTool(kPython, {"-c", script, Host("C:\\IN\\" + name)}, src);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return "C:\\IN\\" + name;
    }

    // Methods of the entries that hold data, as the central directory says.
    static QSet<unsigned long> Methods(const QString& hostZip) {
        QSet<unsigned long> methods;
        for (const CentralEntry& entry : ReadCentral(hostZip)) {
            // Entries of size 0 are left out, so the empty file counts whatever method it was
            // stored with; a one-element set then shows that every entry with data used the
            // expected method.
            if (entry.size > 0)
                methods.insert(entry.method);
        }
        return methods;
    }

    QString src;
};

// A zip of one entry with the given compressed bytes, as a tool that writes `method` would.
QByteArray OneEntryZip(const QByteArray& name, std::uint16_t method, std::uint16_t flag,
                       const QByteArray& packed, const QByteArray& data) {
    // The CRC-32 of the uncompressed data, which both headers carry.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
    // Appends the lowest bytes of value in little-endian order, as zip header fields are stored.
    const auto le = [](QByteArray& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    // The fields the local and the central header share, in the order both use, from version
    // needed to the extra-field length, which is always 0 here.
    const auto fields = [&](QByteArray& out) {
        le(out, 63, 2); // version needed
        le(out, flag, 2);
        le(out, method, 2);
        le(out, 0x5A215C00, 4); // 2025-01-01 11:32
        le(out, crc, 4);
        le(out, static_cast<std::uint32_t>(packed.size()), 4);
        le(out, static_cast<std::uint32_t>(data.size()), 4);
        le(out, static_cast<std::uint32_t>(name.size()), 2);
        le(out, 0, 2);
    };
    QByteArray zip;
    // The local header sits at offset 0, which the central header's local header offset of 0
    // relies on; the name and the packed bytes follow it.
    le(zip, 0x04034b50, 4);
    fields(zip);
    zip += name + packed;
    // The central directory starts right after the packed data; its offset and size go into the
    // end record.
    const auto central = static_cast<std::uint32_t>(zip.size());
    le(zip, 0x02014b50, 4);
    le(zip, 63, 2); // made by: FAT
    fields(zip);
    le(zip, 0, 2); // comment
    le(zip, 0, 2); // disk
    le(zip, 0, 2); // internal attributes
    le(zip, 0, 4); // external attributes
    le(zip, 0, 4); // local header offset
    zip += name;
    const auto centralSize = static_cast<std::uint32_t>(zip.size()) - central;
    // End record: the two disk numbers as one 4-byte zero, one entry on this disk and in total,
    // the directory's size and offset, and no comment.
    le(zip, 0x06054b50, 4);
    le(zip, 0, 4);
    le(zip, 1, 2);
    le(zip, 1, 2);
    le(zip, centralSize, 4);
    le(zip, central, 4);
    le(zip, 0, 2);
    return zip;
}

TEST_F(OtherMethodsTest, ArchivesOfOtherMethodsExtractToTheSameBytes) {
    struct Row {
        const char* name;
        QString winZip;
        unsigned long method;
    };
    const Row rows[] = {
        {"7-Zip Deflate64", SevenZip("deflate64.zip", "Deflate64"), 9},
        {"7-Zip bzip2", SevenZip("bzip2.zip", "BZip2"), 12},
        {"7-Zip LZMA", SevenZip("lzma.zip", "LZMA"), 14},
        {"7-Zip XZ", SevenZip("xz.zip", "XZ"), 95},
        {"Python bzip2", PythonZip("py-bzip2.zip", "ZIP_BZIP2"), 12},
        {"Python LZMA", PythonZip("py-lzma.zip", "ZIP_LZMA"), 14},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The central directory must show that the tool really used the method this row is about.
        ASSERT_EQ(Methods(Host(row.winZip)), QSet<unsigned long>{row.method});
        // Each archive is unpacked with a worker-thread setting of 1 and of 0, each into its own
        // target named by method and setting, for example C:\BACK\12-0.
        for (const int threads : {1, 0}) {
            engine.SetWorkerThreads(threads);
            const QString target = QStringLiteral("C:\\BACK\\%1-%2").arg(row.method).arg(threads);
            // A file of the same name already there is replaced.
            Write(target + QStringLiteral("\\readme.txt"), "old");
            ASSERT_TRUE(engine.ExecuteUnzip(row.winZip, target));
            EXPECT_EQ(engine.LastErrorStatusZip(), 0);
            // Equality with the source also proves that the "old" readme was replaced.
            EXPECT_EQ(ReadTree(Host(target)), ReadTree(src));
        }
    }
}

#ifdef DOZIZID_HAVE_ZSTD
// No tool on this system writes Zstandard into a zip; the entry is put together here. Two
// frames in one entry, as a streaming compressor may write them.
TEST_F(OtherMethodsTest, ZstandardEntryExtracts) {
    const QByteArray data = BinaryBytes(300000, 5) + QByteArray("zstd ").repeated(50000);
    QByteArray packed;
    // Two separately compressed frames concatenated in one entry; the decoder has to go on after
    // the first frame ends.
    for (const QByteArray& part : {data.left(100000), data.mid(100000)}) {
        // ZSTD_compressBound gives the worst-case size, and the frame is then cut to the n bytes
        // actually written.
        QByteArray frame(static_cast<qsizetype>(ZSTD_compressBound(static_cast<std::size_t>(part.size()))),
                         '\0');
        const std::size_t n = ZSTD_compress(frame.data(), static_cast<std::size_t>(frame.size()),
                                            part.constData(), static_cast<std::size_t>(part.size()), 3);
        ASSERT_FALSE(ZSTD_isError(n));
        packed += frame.left(static_cast<qsizetype>(n));
    }
    // Method 93 with no flags; the headers carry the CRC and sizes of the whole data.
    prefix.WriteFile(QStringLiteral("C:\\IN\\zstd.zip"), OneEntryZip("z.bin", 93, 0, packed, data));
    ASSERT_TRUE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\zstd.zip"), QStringLiteral("C:\\BACK")));
    EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\BACK\\z.bin")), data);

    // Cut after the first frame: the entry is incomplete and nothing is written.
    prefix.WriteFile(QStringLiteral("C:\\IN\\cut.zip"),
                     OneEntryZip("z.bin", 93, 0, packed.left(packed.size() - 10), data));
    EXPECT_FALSE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\cut.zip"), QStringLiteral("C:\\CUT")));
    // The listing of C:\CUT must stay empty: no partial file and no temporary file.
    EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\CUT"))), QStringList());
}
#endif

// A damaged entry of any method fails the restore with -9, leaves the file it would replace as
// it was and no temporary file behind.
TEST_F(OtherMethodsTest, DamagedEntriesNeverReplaceAGoodFile) {
    const QString one = Host(QStringLiteral("C:\\ONE"));
    QDir().mkpath(one);
    // One file of 700000 bytes, so each archive has a single entry whose data starts right after
    // the first local header.
    QFile::copy(Host(QStringLiteral("C:\\SRC\\Sub Folder\\data.bin")), one + "/data.bin");
    for (const char* method : {"Deflate64", "BZip2", "LZMA", "XZ"}) {
        SCOPED_TRACE(method);
        const QString zip = prefix.Root() + "/" + method + ".zip";
        ASSERT_EQ(RunTool(QStringLiteral("7z"),
                          {"a", "-tzip", "-bd", QStringLiteral("-mm=") + method, zip, "data.bin"}, one)
                      .exitCode,
                  0);
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray good = file.readAll();
        // Where the entry's data starts: the 30 fixed bytes of the local header plus the name
        // length at offsets 26 and 27 and the extra-field length at 28 and 29, read little-endian.
        const auto dataStart = 30 +
                               static_cast<qsizetype>(static_cast<unsigned char>(good[26]) |
                                                      static_cast<unsigned char>(good[27]) << 8) +
                               static_cast<qsizetype>(static_cast<unsigned char>(good[28]) |
                                                      static_cast<unsigned char>(good[29]) << 8);
        // Offset of the first central header signature, taken here as the end of the entry's data.
        const qsizetype central = good.indexOf(QByteArray("PK\1\2", 4));
        struct Damage {
            const char* name;
            QByteArray bytes;
        };
        QByteArray flipped = good;
        // One bit flipped halfway between the start of the data and the central directory.
        flipped[(dataStart + central) / 2] = static_cast<char>(flipped[(dataStart + central) / 2] ^ 0x10);
        // The second half of the data is dropped while the central directory is kept, so the entry
        // ends early.
        QByteArray cut = good.left(dataStart + (central - dataStart) / 2) + good.mid(central);
        QByteArray garbage = good;
        // The first 64 bytes of compressed data are replaced by the low byte of i * 37.
        for (qsizetype i = dataStart; i < dataStart + 64; ++i)
            garbage[i] = static_cast<char>(i * 37);
        const Damage damages[] = {
            {"flipped bit", flipped}, {"cut in half", cut}, {"garbage at the start", garbage}};
        for (const Damage& damage : damages) {
            SCOPED_TRACE(damage.name);
            prefix.WriteFile(QStringLiteral("C:\\IN\\bad.zip"), damage.bytes);
            // Rewritten before each damage, so every case starts from the same good file.
            Write(QStringLiteral("C:\\BOX\\data.bin"), "good old content");
            EXPECT_FALSE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\bad.zip"), QStringLiteral("C:\\BOX")));
            EXPECT_EQ(engine.LastErrorStatusZip(), -9);
            // Only the original file is left: no partial output and no temporary file beside it.
            EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\BOX"))), QStringList{"data.bin"});
            EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\BOX\\data.bin")), "good old content");
        }
    }
}

// Entries that cannot be restored refuse the archive before anything is written, with a reason
// that names the entry, in the status text and in the error log.
TEST_F(OtherMethodsTest, UnrestorableEntriesAreRefusedByName) {
    // Tovi points at this local object for the rest of the test, so refusals are logged to its
    // error log; TearDown clears it again.
    TTovi tovi(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    Tovi = &tovi;
    // create_system 3 and the Unix mode 0o120777 in the upper 16 bits of external_attr mark
    // Sub/link as a symbolic link whose target is the stored text.
    const QString symlinkScript = "import sys, zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                  "    z.writestr('good.txt', 'good')\n"
                                  "    info = zipfile.ZipInfo('Sub/link')\n"
                                  "    info.create_system = 3\n"
                                  "    info.external_attr = 0o120777 << 16\n"
                                  "    z.writestr(info, '/etc/passwd')\n";
    struct Row {
        const char* name;
        QString program;
        QStringList args; // run in the source folder, writing C:\IN\r.zip
        QString reason;
    };
    const QString zip = Host(QStringLiteral("C:\\IN\\r.zip"));
    // In the PPMd row empty.dat comes first, yet the reason must name readme.txt.
    const Row rows[] = {
        {"ZipCrypto",
         "7z",
         {"a", "-tzip", "-bd", "-pGeheim", zip, "readme.txt"},
         "\"readme.txt\" ist verschlüsselt"},
        {"AES",
         "7z",
         {"a", "-tzip", "-bd", "-pGeheim", "-mem=AES256", zip, "readme.txt"},
         "\"readme.txt\" ist verschlüsselt"},
        {"symbolic link",
         kPython,
         {"-c", symlinkScript, zip},
         "\"Sub/link\" ist eine symbolische Verknüpfung"},
        {"PPMd",
         "7z",
         {"a", "-tzip", "-bd", "-mm=PPMd", zip, "empty.dat", "readme.txt"},
         "\"readme.txt\" ist mit der Methode 98 (PPMd) komprimiert"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // 7z a adds to an existing archive, so the archive of the previous row is removed first.
        QFile::remove(zip);
        const ToolRun run = RunTool(row.program, row.args, src);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(engine.ExecuteUnzip(QStringLiteral("C:\\IN\\r.zip"), QStringLiteral("C:\\BOX\\target")));
        EXPECT_EQ(engine.LastErrorStatusZip(), -9);
        EXPECT_TRUE(engine.LastErrorTextZip().contains(row.reason))
            << engine.LastErrorTextZip().toStdString();
        // The error text names the archive as well as the entry.
        EXPECT_TRUE(engine.LastErrorTextZip().contains(QStringLiteral("C:\\IN\\r.zip")));
        EXPECT_EQ(ListAll(Host(QStringLiteral("C:\\BOX"))), QStringList());
        QString log;
        // Gathers every value of every key in every section of the error log, so the reason is
        // found wherever it was logged.
        for (const QString& section : platform::GetProfileSectionNames(tovi.ErrorLogIniFilename())) {
            for (const QString& key : platform::GetProfileSectionKeys(section, tovi.ErrorLogIniFilename()))
                log += platform::GetPrivateProfileString(section, key, QString(), tovi.ErrorLogIniFilename());
        }
        EXPECT_TRUE(log.contains(row.reason)) << log.toStdString();
    }
    // The next restore that goes well leaves no stale reason.
    const QString good = SevenZip("good.zip", "BZip2");
    ASSERT_TRUE(engine.ExecuteUnzip(good, QStringLiteral("C:\\BOX\\target")));
    EXPECT_EQ(engine.LastErrorTextZip(), QString());
}

} // namespace
