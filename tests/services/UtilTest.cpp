// TUtil: masks, path and name helpers, date texts, the UTF-8 settings file, and the file and
// folder operations on a fresh prefix (never outside the folder given, never a drive root).
#include "services/uUtil_qz.h"

#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals into QString, so umlauts in the table rows reach the code intact.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The mask must cover the whole name: "brief.txt.bak" fails "*.txt". Case is ignored, umlauts
// included ("Müller" matches "MÜLLER*"). "*.*" matches names with no dot, and "?" stands for
// exactly one character. "*" must try later matches: "abcbc" fits "a*bc" through its final "bc".
TEST(UtilText, WindowsMasksMatchWithoutRegardToCase) {
    struct Row {
        const char* name;
        const char* mask;
        bool match;
    } rows[] = {
        {"Brief.TXT", "*.txt", true},    {"brief.txt.bak", "*.txt", false}, {"readme", "*.*", true},
        {"a.b.c", "*.*", true},          {"readme", "readme.*", true},      {"a.txt", "?.txt", true},
        {"ab.txt", "?.txt", false},      {"DATA1002", "data????", true},    {"DATA10023", "data????", false},
        {"x.cds", "*.CDS", true},        {"abcbc", "a*bc", true},           {"abcbd", "a*bc", false},
        {"Müller.txt", "MÜLLER*", true}, {"anything", "*", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " ~ " + row.mask);
        EXPECT_EQ(platform::MatchesMask(S(row.name), S(row.mask)), row.match);
    }
}

// Any run of trailing slashes or backslashes is stripped. The "path" forms then add exactly one
// backslash. A drive root gives "C:" and "C:\", and empty input gives "\".
TEST(UtilText, PathHelpers) {
    struct Row {
        const char* in;
        const char* dir;  // DirectoryNameChecked
        const char* path; // PathnameChecked
    } rows[] = {
        {"C:\\ZIDUDOD\\\\", "C:\\ZIDUDOD", "C:\\ZIDUDOD\\"},
        {"C:\\ZIDUDOD/\\/", "C:\\ZIDUDOD", "C:\\ZIDUDOD\\"},
        {"C:\\ZIDUDOD", "C:\\ZIDUDOD", "C:\\ZIDUDOD\\"},
        {"C:\\", "C:", "C:\\"},
        {"", "", "\\"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(TUtil::DirectoryNameChecked(S(row.in)), S(row.dir));
        EXPECT_EQ(TUtil::PathnameChecked(S(row.in)), S(row.path));
        EXPECT_EQ(TUtil::DirectoryMitBackSlash(S(row.in)), S(row.path));
    }
    // Only the last dot of the file part counts, so "Brief.2024.txt" keeps "Brief.2024" and the
    // dot in the folder "a.b" is ignored.
    EXPECT_EQ(TUtil::FileNamePure(S("C:\\a.b\\Brief.2024.txt")), S("Brief.2024"));
    EXPECT_EQ(TUtil::FilenameOhneExtension(S("C:\\a\\Brief")), S("Brief"));
    EXPECT_EQ(TUtil::PathNamePure(S("C:\\a\\Brief.txt")), S("C:\\a\\"));
    EXPECT_EQ(TUtil::ExtentionNamePureOhnePunkt(S("C:\\a\\Brief.txt")), S("txt"));
    EXPECT_EQ(TUtil::ExtentionNamePureOhnePunkt(S("C:\\a.b\\Brief")), S(""));

    // PosRetour returns the 1-based start of the last occurrence. "bc" in "abcabc" starts at 5. In
    // "E:\DATA\DATA1002" the first eight characters are "E:\DATA\", so the second "DATA" starts at
    // 9. 0 means not found, and an empty needle also gives 0.
    EXPECT_EQ(TUtil::PosRetour(S("bc"), S("abcabc")), 5);
    EXPECT_EQ(TUtil::PosRetour(S("DATA"), S("E:\\DATA\\DATA1002")), 9);
    EXPECT_EQ(TUtil::PosRetour(S("x"), S("abc")), 0);
    EXPECT_EQ(TUtil::PosRetour(S(""), S("abc")), 0);
}

// A name without a suffix gets "_1", and "_3" becomes "_4". "_9" yields an empty string, so no
// second digit is ever added. "_0" is not taken as a number, and a stem that is only "_1" carries
// no number either, so both get "_1" appended. Dots in folders are ignored, and only the last dot
// marks the extension.
TEST(UtilText, FilenamePlusNextNumber) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"C:\\Out\\Bericht.pdf", "C:\\Out\\Bericht_1.pdf"},
        {"C:\\Out\\Bericht_3.pdf", "C:\\Out\\Bericht_4.pdf"},
        {"C:\\Out\\Bericht_9.pdf", ""},
        {"C:\\Out\\Bericht_0.pdf", "C:\\Out\\Bericht_0_1.pdf"},
        {"C:\\Out\\_1.pdf", "C:\\Out\\_1_1.pdf"}, // too short to carry a number
        {"C:\\Out.v2\\Liste_2", "C:\\Out.v2\\Liste_3"},
        {"Liste.tar.gz", "Liste.tar_1.gz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(TUtil::FilenamePlusNextNumber(S(row.in)), S(row.out));
    }
}

// Each cleaning keeps the input length, character for character. Accented letters become their
// capital base letter (ü→U, à→A, ç→C). Space, comma, colon, semicolon, dot, slash and backslash
// become "_". "&", tab, "ß" and "€" become "-". Only "%" differs: "-" in file names, kept in
// search values.
TEST(UtilText, CleaningsKeepTheLength) {
    struct Row {
        const char* in;
        const char* filename;
        const char* search;
    } rows[] = {
        {"Müller & Co. AG\\2024", "MUller_-_Co__AG_2024", "MUller_-_Co__AG_2024"},
        {"50% Rabatt", "50-_Rabatt", "50%_Rabatt"},
        {"Élan,à:Öl;çaß€", "Elan_A_Ol_Ca--", "Elan_A_Ol_Ca--"},
        {"a/b\tc_d", "a_b-c_d", "a_b-c_d"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(TUtil::ChinesischToFilename(S(row.in)), S(row.filename));
        EXPECT_EQ(TUtil::ChinesischToSearchValue(S(row.in)), S(row.search));
    }
    // Only the part before the last dot is cleaned and the extension is kept. A doubled ".pdf.pdf"
    // comes back with one ".pdf", and a name without a dot is cleaned whole.
    EXPECT_EQ(TUtil::ChinesischToFilenameIncludingExtention(S("Offerte Nr. 5.pdf")), S("Offerte_Nr__5.pdf"));
    EXPECT_EQ(TUtil::ChinesischToFilenameIncludingExtention(S("Liste.pdf.pdf")), S("Liste.pdf"));
    EXPECT_EQ(TUtil::ChinesischToFilenameIncludingExtention(S("Ohne Punkt")), S("Ohne_Punkt"));
}

// Both readers return 0 for any text that is not a real date and time. Examples are month 13, 29
// February 2023, hour 24, minute 61, 31 April, letters in the year and empty text. The
// international form allows a space or "_" before the time and "-" inside it. The Swiss form
// allows one- or two-digit day and month and reads "24" as 2024. Date-only text gives midnight.
TEST(UtilText, DateTextReaders) {
    using platform::EncodeDate;
    using platform::EncodeTime;
    const TDateTime withTime = EncodeDate(2024, 3, 5) + EncodeTime(13, 45, 30, 0);
    const TDateTime dateOnly = EncodeDate(2024, 3, 5);
    struct Row {
        const char* text;
        bool swiss;
        TDateTime expected;
    } rows[] = {
        {"2024-03-05 13:45:30", false, withTime},
        {"2024-03-05_13-45-30", false, withTime},
        {"2024-03-05", false, dateOnly},
        {"2024-13-01 00:00:00", false, 0},
        {"2023-02-29", false, 0},
        {"2024-03-05 24:00:00", false, 0},
        {"20x4-03-05", false, 0},
        {"", false, 0},
        {"05.03.2024 13:45:30", true, withTime},
        {"5.3.2024 13:45:30", true, withTime},
        {"5.3.24 13:45:30", true, withTime},
        {"05.3.2024", true, dateOnly},
        {"5.03.2024", true, dateOnly},
        {"31.04.2024", true, 0},
        {"05.03.2024 13:61:00", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const TDateTime got = row.swiss ? TUtil::DatumZeitStrSwissInDateTime(S(row.text))
                                        : TUtil::DatumZeitStrInternationalInDateTime(S(row.text));
        // TDateTime is a fractional day count. 1e-9 days is under a tenth of a microsecond, so the
        // values must agree almost exactly.
        EXPECT_NEAR(got, row.expected, 1e-9);
    }
}

// Write creates a file (content "x" by default) at a Windows path inside the prefix. Exists and
// Host check the host file that the path maps to.
class UtilFiles : public ::testing::Test {
protected:
    void Write(const QString& winPath, const QByteArray& content = "x") {
        prefix.WriteFile(winPath, content);
    }
    bool Exists(const QString& winPath) const { return QFileInfo::exists(platform::ToHostPath(winPath)); }
    QString Host(const QString& winPath) const { return platform::ToHostPath(winPath); }

    TempPrefix prefix;
    TUtil util;
};

TEST_F(UtilFiles, SettingsFileReadAndWrittenAsUtf8Lines) {
    const QString ini = S("C:\\ZIDUDOD\\fmx.ini");
    Write(ini, "[Allgemein]\r\nName=Alt\r\nLeer=\r\n[Druck]\r\nRänder=5\r\n");

    // Section and key match without regard to case, non-ASCII "RÄNDER" included. An empty value
    // comes back empty, not as the default. A key found only in another section, or a missing
    // file, gives the default.
    EXPECT_EQ(util.LoadFromIniFmx(ini, S("ALLGEMEIN"), S("name"), S("d")), S("Alt"));
    EXPECT_EQ(util.LoadFromIniFmx(ini, S("druck"), S("RÄNDER"), S("d")), S("5"));
    EXPECT_EQ(util.LoadFromIniFmx(ini, S("Allgemein"), S("Leer"), S("d")), S(""));
    EXPECT_EQ(util.LoadFromIniFmx(ini, S("Druck"), S("Name"), S("d")), S("d")); // other section
    EXPECT_EQ(util.LoadFromIniFmx(S("C:\\ZIDUDOD\\fehlt.ini"), S("Druck"), S("Name"), S("d")), S("d"));

    // The existing spelling of section and key is kept and the value is replaced in place. New
    // keys go to the end of their section. A new section is appended in upper case as "[EXPORT]".
    // The file stays UTF-8 with CRLF line ends.
    EXPECT_TRUE(util.SaveToIniFmx(ini, S("allgemein"), S("NAME"), S("Neu")));
    EXPECT_TRUE(util.SaveToIniFmx(ini, S("Allgemein"), S("Farbe"), S("blau")));
    EXPECT_TRUE(util.SaveToIniFmx(ini, S("Druck"), S("Kopf"), S("ja")));
    EXPECT_TRUE(util.SaveToIniFmx(ini, S("Export"), S("Ziel"), S("C:\\Ü")));
    EXPECT_TRUE(util.SaveToIniOK());
    EXPECT_EQ(QString::fromUtf8(prefix.ReadFile(ini)),
              S("[Allgemein]\r\nName=Neu\r\nLeer=\r\nFarbe=blau\r\n[Druck]\r\nRänder=5\r\nKopf=ja\r\n"
                "[EXPORT]\r\nZiel=C:\\Ü\r\n"));

    // A 300-character value reads back as 255 characters.
    EXPECT_TRUE(util.SaveToIniFmx(ini, S("Export"), S("Lang"), QString(300, QLatin1Char('x'))));
    EXPECT_EQ(util.LoadFromIniFmx(ini, S("Export"), S("Lang"), S("d")).size(), 255);

    // Saving into a missing folder fails, SaveToIniOK then reports false, and the folder is not
    // created.
    EXPECT_FALSE(util.SaveToIniFmx(S("C:\\FEHLT\\neu.ini"), S("A"), S("B"), S("C")));
    EXPECT_FALSE(util.SaveToIniOK());
    EXPECT_FALSE(Exists(S("C:\\FEHLT")));
}

TEST_F(UtilFiles, ListingRule) {
    Write(S("C:\\D\\a.txt"));
    Write(S("C:\\D\\B.TXT"));
    Write(S("C:\\D\\c.cds"));
    Write(S("C:\\D\\Sub\\d.txt"));
    Write(S("C:\\D\\Sub\\Deep\\e.txt"));

    QStringList list{S("kept")};
    // ListFiles appends and keeps earlier entries such as "kept". It builds each result from the
    // folder as spelled by the caller, lower case included. It lists only that folder and matches
    // the mask without regard to case.
    EXPECT_TRUE(util.ListFiles(S("c:\\d\\"), S("*.txt"), list));
    EXPECT_EQ(list, (QStringList{S("kept"), S("c:\\d\\a.txt"), S("c:\\d\\B.TXT")}));

    list.clear();
    // Sub-folder files follow the folder's own files, and the deepest folder comes last.
    EXPECT_TRUE(util.ListFilesIncludingSubDirs(S("C:\\D"), S("*.*"), list));
    EXPECT_EQ(list, (QStringList{S("C:\\D\\a.txt"), S("C:\\D\\B.TXT"), S("C:\\D\\c.cds"),
                                 S("C:\\D\\Sub\\d.txt"), S("C:\\D\\Sub\\Deep\\e.txt")}));

    list.clear();
    EXPECT_TRUE(util.ListDirectoryNames(S("C:\\D"), list));
    EXPECT_EQ(list, (QStringList{S("C:\\D\\Sub"), S("C:\\D\\Sub\\Deep")}));

    list = QStringList{S("kept")};
    // An empty folder, a missing folder or a name with "|" each return false and leave the list as
    // it was.
    EXPECT_FALSE(util.ListFiles(S(""), S("*"), list));
    EXPECT_FALSE(util.ListFilesIncludingSubDirs(S("C:\\FEHLT"), S("*"), list));
    EXPECT_FALSE(util.ListFiles(S("C:\\D|x"), S("*"), list));
    EXPECT_EQ(list, QStringList{S("kept")});
}

TEST_F(UtilFiles, EmptyDirDeletesListedFilesAndHonoursTheExclusion) {
    Write(S("C:\\D\\a.zip"));
    Write(S("C:\\D\\keep_BACKUP.zip"));
    Write(S("C:\\D\\b.txt"));
    Write(S("C:\\D\\Sub\\c.zip"));

    // The arguments are folder, mask, exclusion mask and whether to descend. The exclusion ignores
    // case, so "*backup*" keeps keep_BACKUP.zip.
    EXPECT_TRUE(util.EmptyDir(S("C:\\D"), S("*.zip"), S("*backup*"), false));
    EXPECT_FALSE(Exists(S("C:\\D\\a.zip")));
    EXPECT_TRUE(Exists(S("C:\\D\\keep_BACKUP.zip")));
    EXPECT_TRUE(Exists(S("C:\\D\\b.txt")));
    EXPECT_TRUE(Exists(S("C:\\D\\Sub\\c.zip"))); // sub-folders only when asked

    // An empty mask selects every file, and descending removes c.zip in Sub as well.
    EXPECT_TRUE(util.EmptyDir(S("C:\\D"), S(""), S("*.*"), true)); // "*.*" excludes nothing
    EXPECT_TRUE(QDir(Host(S("C:\\D"))).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Exists(S("C:\\D\\Sub"))); // folders stay
    EXPECT_FALSE(Exists(S("C:\\D\\Sub\\c.zip")));

    // A missing folder is reported as failure.
    EXPECT_FALSE(util.EmptyDir(S("C:\\FEHLT"), S("*"), S(""), true));
}

TEST_F(UtilFiles, ForceCopyFile) {
    Write(S("C:\\Q\\neu.txt"), "neu");
    Write(S("C:\\Z\\alt.txt"), "alt");

    // An existing target is overwritten.
    EXPECT_TRUE(util.ForceCopyFile(S("C:\\Q\\neu.txt"), S("C:\\Z\\alt.txt")));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Z\\alt.txt")), QByteArray("neu"));

    // Missing target folders are created on the way.
    EXPECT_TRUE(util.ForceCopyFile(S("C:\\Q\\neu.txt"), S("C:\\Z\\Tief\\Tiefer\\neu.txt")));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Z\\Tief\\Tiefer\\neu.txt")), QByteArray("neu"));

    // A missing source fails and leaves the target untouched.
    EXPECT_FALSE(util.ForceCopyFile(S("C:\\Q\\fehlt.txt"), S("C:\\Z\\alt.txt")));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Z\\alt.txt")), QByteArray("neu"));
    // A "?" in the target name is refused.
    EXPECT_FALSE(util.ForceCopyFile(S("C:\\Q\\neu.txt"), S("C:\\Z\\a?.txt")));

    // The same file under another spelling is not deleted before the copy.
    EXPECT_TRUE(util.ForceCopyFile(S("C:\\Q\\neu.txt"), S("c:\\q\\NEU.TXT")));
    // The source still holds its content after a copy onto itself.
    EXPECT_EQ(prefix.ReadFile(S("C:\\Q\\neu.txt")), QByteArray("neu"));
}

TEST_F(UtilFiles, ForceDeleteFile) {
    Write(S("C:\\D\\a.txt"));
    // The file is found under another case, and a second delete of an absent file still succeeds.
    EXPECT_TRUE(util.ForceDeleteFile(S("c:\\d\\A.TXT")));
    EXPECT_FALSE(Exists(S("C:\\D\\a.txt")));
    EXPECT_TRUE(util.ForceDeleteFile(S("C:\\D\\a.txt")));
    // A wildcard name is refused rather than expanded.
    EXPECT_FALSE(util.ForceDeleteFile(S("C:\\D\\*.txt")));
}

TEST_F(UtilFiles, ForceDeleteDirectoryRemovesTheTreeOnly) {
    Write(S("C:\\Temp$1$2\\a.txt"));
    Write(S("C:\\Temp$1$2\\Sub\\Deep\\b.txt"));
    Write(S("C:\\Draussen\\bleibt.txt"));
    QDir().mkpath(Host(S("C:\\Temp$1$2\\Leer")));
    // A link inside the tree to a folder outside it: the link goes, the folder stays.
    ASSERT_TRUE(QFile::link(Host(S("C:\\Draussen")), Host(S("C:\\Temp$1$2\\Sub\\Link"))));

    // "$" in the name, lower case and a doubled trailing backslash are all accepted.
    EXPECT_TRUE(util.ForceDeleteDirectory(S("c:\\temp$1$2\\\\")));
    EXPECT_FALSE(Exists(S("C:\\Temp$1$2")));
    EXPECT_TRUE(Exists(S("C:\\Draussen\\bleibt.txt")));
    EXPECT_TRUE(util.ForceDeleteDirectory(S("C:\\Temp$1$2"))); // gone already

    // The folder given is itself a link: only the link is removed.
    ASSERT_TRUE(QFile::link(Host(S("C:\\Draussen")), Host(S("C:\\Verweis"))));
    EXPECT_TRUE(util.ForceDeleteDirectory(S("C:\\Verweis")));
    // The link itself is gone, while the folder it pointed to survives.
    EXPECT_FALSE(QFileInfo(Host(S("C:\\Verweis"))).isSymLink());
    EXPECT_TRUE(Exists(S("C:\\Draussen\\bleibt.txt")));
}

TEST_F(UtilFiles, ForceDeleteDirectoryRefusesDriveRootsAndBadPaths) {
    // A second drive lets "D:\" be refused on a drive that really exists.
    prefix.AddDrive('d');
    Write(S("C:\\ZIDUDOD\\tovi.ini"));
    Write(S("D:\\DATA1001\\data.ini"));
    // Each path is empty, a drive root in any spelling, resolves through "." or ".." to a root or
    // above, or holds a wildcard or an invalid character.
    const char* refused[] = {"",
                             "C:",
                             "C:\\",
                             "C:\\\\/",
                             "D:\\",
                             "C:\\.",
                             "C:\\ZIDUDOD\\..",
                             "D:\\DATA1001\\..\\..",
                             "C:\\ZID*",
                             "C:\\ZIDUDOD\\a<b"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(util.ForceDeleteDirectory(S(path)));
    }
    EXPECT_TRUE(Exists(S("C:\\ZIDUDOD\\tovi.ini")));
    EXPECT_TRUE(Exists(S("D:\\DATA1001\\data.ini")));
}

// The arguments are source, target, mask, exclusion and recurse.
TEST_F(UtilFiles, ForceCopyDir) {
    Write(S("C:\\Q\\a.cds"), "a");
    Write(S("C:\\Q\\b.txt"), "b");
    Write(S("C:\\Q\\Sub\\c.cds"), "c");
    Write(S("C:\\Q\\Sub\\alt.cds"), "alt");
    QDir().mkpath(Host(S("C:\\Q\\Leer")));

    // Whole tree, empty folders included, existing files replaced.
    Write(S("C:\\Z1\\a.cds"), "old");
    EXPECT_TRUE(util.ForceCopyDir(S("C:\\Q\\"), S("C:\\Z1"), S("*.*"), S(""), true));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Z1\\a.cds")), QByteArray("a"));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Z1\\Sub\\c.cds")), QByteArray("c"));
    EXPECT_TRUE(QFileInfo(Host(S("C:\\Z1\\Leer"))).isDir());

    // Filtered with exclusion, into a folder that does not exist yet.
    EXPECT_TRUE(util.ForceCopyDir(S("C:\\Q"), S("C:\\Z2\\Neu"), S("*.cds"), S("alt"), true));
    QStringList copied;
    // An empty mask lists every file.
    util.ListFilesIncludingSubDirs(S("C:\\Z2\\Neu"), S(""), copied);
    EXPECT_EQ(copied, (QStringList{S("C:\\Z2\\Neu\\a.cds"), S("C:\\Z2\\Neu\\Sub\\c.cds")}));

    // Into itself: nothing is lost.
    EXPECT_TRUE(util.ForceCopyDir(S("C:\\Q"), S("c:\\q"), S("*"), S("x"), true));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Q\\Sub\\c.cds")), QByteArray("c"));
    // A target inside the source is filled once, not recursively.
    EXPECT_TRUE(util.ForceCopyDir(S("C:\\Q"), S("C:\\Q\\Kopie"), S(""), S(""), true));
    EXPECT_TRUE(Exists(S("C:\\Q\\Kopie\\Sub\\c.cds")));
    EXPECT_FALSE(Exists(S("C:\\Q\\Kopie\\Kopie")));

    // A missing source folder fails.
    EXPECT_FALSE(util.ForceCopyDir(S("C:\\FEHLT"), S("C:\\Z3"), S(""), S(""), true));
}

TEST_F(UtilFiles, ZipCallsReachTheEngine) {
    Write(S("C:\\Q\\a.txt"), "a");
    Write(S("C:\\Q\\Sub\\b.txt"), "b");
    // The zip engine must be present, or the remaining calls would say nothing.
    ASSERT_TRUE(util.ZipEtUnzip2019);

    // Both .txt files are counted, the one in Sub included, because recurse is true.
    EXPECT_TRUE(util.ExecuteZip(S("C:\\Q\\"), S("C:\\Z\\q.zip"), S("*.txt"), S(""), true));
    EXPECT_EQ(util.CountFilesLastZip(), 2);
    // Unzipping restores the folder structure below the target.
    EXPECT_TRUE(util.ExecuteUnzip(S("C:\\Z\\q.zip"), S("C:\\Aus")));
    EXPECT_EQ(prefix.ReadFile(S("C:\\Aus\\Sub\\b.txt")), QByteArray("b"));

    EXPECT_FALSE(util.ExecuteUnzip(S("C:\\Z\\fehlt.zip"), S("C:\\Aus")));
    // -8 is the status this test expects after the failed open of a missing archive.
    EXPECT_EQ(util.LastErrorStatusZip(), -8);
}

} // namespace
