// "IMPORTDELAVAL" run by the built program in a fresh prefix: the archive's working copy in the
// suite's temporary folder, the unpacked price list, messages, log lines and exit status, and
// what bad input leaves behind.
#include "platform/WinPath.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"

#include <minizip/zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Writes an archive with exactly these entry names (unsafe ones included) and contents.
bool MakeZip(const QString& aHostZip, const std::vector<std::pair<QByteArray, QByteArray>>& aEntries) {
    // The archive may be meant for a prefix folder that does not exist yet, such as
    // TEMP_DIRECTORY_TOVI, and opening a file for writing does not create its parent folders.
    QDir().mkpath(QFileInfo(aHostZip).absolutePath());
    // APPEND_STATUS_CREATE starts a new archive, replacing any file already at that path.
    zipFile zip = zipOpen64(QFile::encodeName(aHostZip).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    // Names go into the archive byte for byte, so "../boese.txt" and absolute paths are stored as
    // given. Once one entry fails, the && stops any further entry from being written.
    for (const auto& [name, content] : aEntries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose is evaluated before ok, so the archive is closed even after a failed entry. The
    // result is false if closing or any entry failed.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Every file below a host folder: relative path -> content.
QMap<QString, QByteArray> Tree(const QString& aHostDir) {
    QMap<QString, QByteArray> tree;
    // Only files are listed, hidden ones included, so empty folders never appear in a tree and
    // cannot make two trees differ.
    QDirIterator it(aHostDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        // A file that cannot be read still appears, with empty content, so its presence is still
        // compared.
        tree.insert(QDir(aHostDir).relativeFilePath(file),
                    f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return tree;
}

// Used both to build PREISE.ZIP in SetUp and as the tree an import must produce, so archive and
// expectation cannot drift apart. The second file sits in a subfolder whose name holds a space.
const QMap<QString, QByteArray> kPreise = {{S("preise.csv"), "Artikel;Preis\r\nMelkbecher;12.50\r\n"},
                                           {S("Bilder/Zitze 1.txt"), QByteArray(70000, 'z')}};

// A suite installation with the price list in C:\IN and a target folder holding a file of its own.
class PriceList : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test reads ERRORLOG.INI afterwards, so the run needs these settings with error
        // listing switched on.
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nLANGUAGE=D\r\nWRITEERRORLISTE=YES\r\n");
        // A file already in the target that each successful import must leave in place, beside the
        // unpacked files.
        fPrefix.WriteFile(S("C:\\OUT\\behalten.txt"), "bleibt");
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        // QMap iterates in key order, so the archive holds "Bilder/Zitze 1.txt" before
        // "preise.csv".
        for (auto it = kPreise.cbegin(); it != kPreise.cend(); ++it)
            entries.emplace_back(it.key().toUtf8(), it.value());
        ASSERT_TRUE(MakeZip(Host("C:\\IN\\PREISE.ZIP"), entries));
        // The archive's bytes as written, for checking later that neither the source nor its
        // working copy was altered.
        fArchive = fPrefix.ReadFile(S("C:\\IN\\PREISE.ZIP"));
    }
    QString Host(const char* winPath) const { return platform::ToHostPath(S(winPath)); }
    QString ErrorLog() const { return QString::fromLatin1(fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI"))); }

    TempPrefix fPrefix;
    QByteArray fArchive;
};

// Takes the tree by value, so kPreise stays unchanged and the caller gets a copy with one more
// file.
QMap<QString, QByteArray> With(QMap<QString, QByteArray> aTree, const QString& aName,
                               const QByteArray& aBytes) {
    aTree.insert(aName, aBytes);
    return aTree;
}

} // namespace

// A stale working copy holding alt.csv sits in the temporary folder before either run. Unpacking
// it instead would put alt.csv in the target and fail the tree check.
TEST_F(PriceList, WorkingCopyIsUnpackedIntoTheTarget) {
    // A working copy of an earlier import is replaced, not unpacked.
    ASSERT_TRUE(MakeZip(Host("C:\\ZIDUDOD\\TEMP_DIRECTORY_TOVI\\preise.zip"), {{"alt.csv", "alte Preise"}}));
    // Row two uses a dash before the job word, a full path in -ZIPNAME with other letter case,
    // ZIELDIR without a dash, and a target folder that does not exist yet.
    const struct {
        QStringList words;
        const char* target;
        const char* paramLog;
    } rows[] = {
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:PREISE.ZIP"), S("-ZIELPFAD:C:\\OUT")},
         "C:\\OUT",
         "-ZIPNAME:PREISE.ZIP -ZIELPFAD:C:\\OUT "},
        {{S("-IMPORTDELAVAL"), S("-ZIPNAME:C:\\IN\\Preise.zip"), S("ZIELDIR:C:\\NEU\\PREISE")},
         "C:\\NEU\\PREISE",
         "-ZIPNAME:C:\\IN\\PREISE.ZIP "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words.join(' ').toStdString());
        const ProgramResult run = RunDozizid(row.words);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // Only C:\OUT held behalten.txt beforehand, so only that target should contain it besides
        // the price list.
        const QMap<QString, QByteArray> expected =
            QString(row.target) == S("C:\\OUT") ? With(kPreise, S("behalten.txt"), "bleibt") : kPreise;
        EXPECT_EQ(Tree(Host(row.target)), expected);
        // The working copy must equal the new source archive, proving the stale one was
        // overwritten.
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\ZIDUDOD\\TEMP_DIRECTORY_TOVI\\preise.zip")), fArchive);
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\PREISE.ZIP")), fArchive);
        // The logged parameters are upper-cased, so "Preise.zip" from row two is expected as
        // "PREISE.ZIP".
        EXPECT_TRUE(ErrorLog().contains(S(", 999, 00:00_000, ") + S(row.paramLog)))
            << ErrorLog().toStdString();
        EXPECT_FALSE(run.standardError.contains(S("nicht gefunden"))) << run.standardError.toStdString();
    }
}

TEST_F(PriceList, ArchiveInTheTemporaryFolderIsUnpackedFromThere) {
    const QString temp = Host("C:\\ZIDUDOD\\TEMP_DIRECTORY_TOVI");
    QDir().mkpath(temp);
    // Moving the only archive into the temporary folder makes it both source and working copy.
    ASSERT_TRUE(QFile::rename(Host("C:\\IN\\PREISE.ZIP"), temp + S("/preise.zip")));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(temp + S("/preise.zip")).constData(), &before), 0);
    const ProgramResult run = RunDozizid({S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\ZIDUDOD\\TEMP_DIRECTORY_TOVI"),
                                          S("-ZIPNAME:PREISE.ZIP"), S("-ZIELPFAD:C:\\OUT")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(Tree(Host("C:\\OUT")), With(kPreise, S("behalten.txt"), "bleibt"));
    // The same file, not a copy of it.
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(temp + S("/preise.zip")).constData(), &after), 0);
    // An unchanged inode shows the file was not deleted or replaced by a new one during the
    // import.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // No second copy or other file is left beside it.
    EXPECT_EQ(QDir(temp).entryList(QDir::Files | QDir::Hidden), QStringList{S("preise.zip")});
}

TEST_F(PriceList, BadInputEndsWithStatusOneAndLosesNothing) {
    // Starts with the ZIP local-header signature but has no central directory.
    fPrefix.WriteFile(S("C:\\IN\\KAPUTT.ZIP"), QByteArray("PK\x03\x04") + " this is no archive");
    const QString outside = fPrefix.Root() + S("/draussen");
    ASSERT_TRUE(
        MakeZip(Host("C:\\IN\\BOESE.ZIP"), {{"gut.txt", "gut"},
                                            {"../boese.txt", "boese"},
                                            {QFile::encodeName(outside) + "/absolut.txt", "absolut"}}));
    // A file where the target's parent folder would have to be, so C:\BLOCK\SUB cannot be created.
    fPrefix.WriteFile(S("C:\\BLOCK"), "eine Datei, kein Ordner");
    const struct {
        QStringList words;
        const char* message; // on standard error, unattended
        // Rows without -ZIPNAME or -ZIELPFAD show how empty values appear: "C:\IN\" with nothing
        // after it, and an empty quoted target.
        const char* logText;
    } rows[] = {
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIELPFAD:C:\\OUT")},
         "C:\\IN\\\nDatei nicht gefunden / Abbruch",
         "Datei nicht gefunden: \r\n"},
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:FEHLT.ZIP"), S("-ZIELPFAD:C:\\OUT")},
         "C:\\IN\\fehlt.zip\nDatei nicht gefunden / Abbruch",
         "Datei nicht gefunden: fehlt.zip"},
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:KAPUTT.ZIP"), S("-ZIELPFAD:C:\\OUT")},
         nullptr,
         "kaputt.zip: no readable ZIP directory"},
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:BOESE.ZIP"), S("-ZIELPFAD:C:\\OUT")},
         nullptr,
         "boese.zip: ../boese.txt: name not allowed"},
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:PREISE.ZIP"), S("-ZIELPFAD:C:\\BLOCK\\SUB")},
         "Zielverzeichnis kann nicht erstellt werden",
         "Zielverzeichnis kann nicht erstellt werden: \"C:\\BLOCK\\SUB\\\""},
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:PREISE.ZIP"), S("-ZIELPFAD:Q:\\PREISE")},
         "Zielverzeichnis kann nicht erstellt werden",
         "Zielverzeichnis kann nicht erstellt werden: \"Q:\\PREISE\\\""},
        {{S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:PREISE.ZIP")},
         nullptr,
         "Zielverzeichnis kann nicht erstellt werden: \"\""},
    };
    // The checks after each row cover all rows, so an earlier row that left files in C:\OUT also
    // fails every later one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.words.join(' ').toStdString());
        const ProgramResult run = RunDozizid(row.words);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        // Rows with a null message are checked only in the log.
        if (row.message) {
            EXPECT_TRUE(run.standardError.contains(S(row.message))) << run.standardError.toStdString();
        }
        EXPECT_TRUE(ErrorLog().contains(S(row.logText))) << ErrorLog().toStdString();
        // The unsafe entries stay inside the target, the safe one may arrive.
        QMap<QString, QByteArray> out = Tree(Host("C:\\OUT"));
        // BOESE.ZIP may unpack gut.txt before refusing an unsafe name, so only that file is
        // ignored.
        out.remove(S("gut.txt"));
        EXPECT_EQ(out, (QMap<QString, QByteArray>{{S("behalten.txt"), "bleibt"}}));
        // "../boese.txt" taken relative to C:\OUT would be this file.
        EXPECT_FALSE(QFileInfo::exists(Host("C:\\boese.txt")));
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\IN\\PREISE.ZIP")), fArchive);
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\BLOCK")), QByteArray("eine Datei, kein Ordner"));
    }
}

// When the archive cannot be copied into the temporary folder, the working copy of an earlier
// import is not unpacked in its place.
TEST_F(PriceList, FailedCopyDoesNotUnpackAnEarlierWorkingCopy) {
    const QString temp = Host("C:\\ZIDUDOD\\TEMP_DIRECTORY_TOVI");
    ASSERT_TRUE(MakeZip(temp + S("/preise.zip"), {{"alt.csv", "alte Preise"}}));
    // sh -c takes its next argument as $0, so the trailing "sh" leaves the program's command line
    // in "$@". Inside the mount namespace the temporary folder is read-only, so copying the
    // archive there fails.
    const QString readOnly =
        S("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && exec \"$@\"").arg(temp);
    const ProgramResult run = RunDozizid(
        {S("IMPORTDELAVAL"), S("-ZIPPFAD:C:\\IN"), S("-ZIPNAME:PREISE.ZIP"), S("-ZIELPFAD:C:\\OUT")}, 120000,
        QProcessEnvironment(), {S("unshare"), S("-m"), S("sh"), S("-c"), readOnly, S("sh")});
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    // alt.csv must not appear, proving the stale working copy was not unpacked.
    EXPECT_EQ(Tree(Host("C:\\OUT")), (QMap<QString, QByteArray>{{S("behalten.txt"), "bleibt"}}));
    // Matches only the ASCII start of the message, so the check does not depend on how the log
    // encodes the letters that follow.
    EXPECT_TRUE(ErrorLog().contains(S("Kopie in den Tempor"))) << ErrorLog().toStdString();
}
