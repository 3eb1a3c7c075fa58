// TUtilVcl: tree deletion that never leaves the folder given, the one-folder searches, file
// facts and the profile-file helpers, on a fresh prefix.
#include "services/uUtilVcl_qz.h"

#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include <gtest/gtest.h>

namespace {

// Turns UTF-8 literals into QString, so non-ASCII names arrive intact.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class UtilVcl : public ::testing::Test {
protected:
    void Write(const QString& winPath, const QByteArray& content = "x") {
        prefix.WriteFile(winPath, content);
    }
    // Creates a folder tree, empty folders included, at the host location of a Windows path.
    void MakeDir(const QString& winPath) { QDir().mkpath(Host(winPath)); }
    bool Exists(const QString& winPath) const { return QFileInfo::exists(Host(winPath)); }
    QString Host(const QString& winPath) const { return platform::ToHostPath(winPath); }

    TempPrefix prefix;
    TUtilVcl utilVcl;
};

TEST_F(UtilVcl, DelDirRemovesTheTreeAndNothingElse) {
    Write(S("C:\\TEMPTOVI\\a.txt"));
    Write(S("C:\\TEMPTOVI\\Sub\\b.txt"));
    Write(S("C:\\Draussen\\bleibt.txt"));
    ASSERT_TRUE(QFile::link(Host(S("C:\\Draussen")), Host(S("C:\\TEMPTOVI\\Link"))));

    // Lower case and a trailing backslash are accepted. The link inside the tree is removed
    // without its target being entered.
    EXPECT_TRUE(utilVcl.DelDir(S("c:\\temptovi\\")));
    EXPECT_FALSE(Exists(S("C:\\TEMPTOVI")));
    EXPECT_TRUE(Exists(S("C:\\Draussen\\bleibt.txt")));
    EXPECT_FALSE(utilVcl.DeleteDir(S("C:\\TEMPTOVI"))); // missing: the deletion reports a failure

    // Empty text, drive roots, a ".." that climbs to the root and wildcards are all refused.
    for (const char* refused : {"", "C:", "C:\\", "C:\\.", "C:\\Draussen\\..", "C:\\Drau*"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(utilVcl.DelDir(S(refused)));
    }
    EXPECT_TRUE(Exists(S("C:\\Draussen\\bleibt.txt")));
}

TEST_F(UtilVcl, FileFacts) {
    Write(S("C:\\D\\a.txt"), "12345");
    const TDateTime stamp = platform::EncodeDate(2021, 6, 30) + platform::EncodeTime(8, 15, 0, 0);
    ASSERT_TRUE(platform::FileSetDate(S("C:\\D\\a.txt"), stamp));

    // The tolerance is one second (1/86400 of a day), and the lookup ignores case.
    EXPECT_NEAR(utilVcl.FileDateTime(S("c:\\d\\A.TXT")), stamp, 1.0 / 86400);
    EXPECT_EQ(utilVcl.FileDateTime(S("C:\\D\\fehlt.txt")), 0);
    // A folder, like a missing file, gives 0 rather than a date.
    EXPECT_EQ(utilVcl.FileDateTime(S("C:\\D")), 0);
    EXPECT_EQ(utilVcl.FileGroesse(S("C:\\D\\a.txt")), 5);
    EXPECT_EQ(utilVcl.FileGroesse(S("C:\\D\\fehlt.txt")), 0);

    EXPECT_TRUE(utilVcl.DateiLoeschen(S("C:\\D\\a.txt")));
    EXPECT_FALSE(Exists(S("C:\\D\\a.txt")));
    // Deleting an already absent file still reports success.
    EXPECT_TRUE(utilVcl.DateiLoeschen(S("C:\\D\\a.txt")));

    // Unlike TUtil's function of the same name, this returns the whole path in lower case.
    EXPECT_EQ(TUtilVcl::FilenameOhneExtension(S("C:\\Daten.TXT\\Brief.txt")), S("c:\\daten\\brief"));
    EXPECT_EQ(TUtilVcl::FilenameOhneExtension(S("C:\\Daten\\Brief")), S("c:\\daten\\brief"));
}

TEST_F(UtilVcl, DateienLoeschenSumsTheSizesOfTheFolderItself) {
    Write(S("C:\\D\\a.tmp"), "123");
    Write(S("C:\\D\\B.TMP"), "1234567");
    Write(S("C:\\D\\c.txt"), "1");
    Write(S("C:\\D\\Sub\\d.tmp"), "12");

    // The application property "Tag" set to -1 makes DateienLoeschen return -1 and delete nothing.
    // It is reset to 0 so the next call works.
    QCoreApplication::instance()->setProperty("Tag", -1);
    EXPECT_EQ(utilVcl.DateienLoeschen(S("C:\\D"), S("*.tmp")), -1);
    EXPECT_TRUE(Exists(S("C:\\D\\a.tmp")));
    QCoreApplication::instance()->setProperty("Tag", 0);

    // 3 bytes of a.tmp plus 7 of B.TMP give 10. The mask ignores case, c.txt is outside the mask,
    // and Sub\d.tmp lies below the folder, so neither is counted.
    EXPECT_EQ(utilVcl.DateienLoeschen(S("C:\\D\\\\"), S("*.tmp")), 10);
    EXPECT_FALSE(Exists(S("C:\\D\\a.tmp")));
    EXPECT_TRUE(Exists(S("C:\\D\\c.txt")));
    EXPECT_TRUE(Exists(S("C:\\D\\Sub\\d.tmp")));
    // A missing folder sums to 0.
    EXPECT_EQ(utilVcl.DateienLoeschenAll(S("C:\\FEHLT"), S("")), 0);
}

TEST_F(UtilVcl, FolderSearches) {
    Write(S("C:\\S\\a.txt"));
    Write(S("C:\\S\\A1\\b.txt"));
    Write(S("C:\\S\\A1\\X\\c.txt"));
    Write(S("C:\\S\\B2\\d.cds"));
    Write(S("C:\\S\\.hidden\\e.txt"));
    MakeDir(S("C:\\Leer"));

    QStringList paths;
    // Only the direct sub-folders are listed, and the dot-named ".hidden" is skipped.
    utilVcl.ListPaths(S("C:\\S"), paths);
    EXPECT_EQ(paths, (QStringList{S("C:\\S\\A1"), S("C:\\S\\B2")}));
    paths.clear();
    utilVcl.ListPathsAll(S("C:\\S\\"), paths);
    // Recursion lists each folder right before its own sub-folders.
    EXPECT_EQ(paths, (QStringList{S("C:\\S\\A1"), S("C:\\S\\A1\\X"), S("C:\\S\\B2")}));

    QStringList files;
    // An empty mask selects every file in the folder itself.
    EXPECT_TRUE(utilVcl.ListFiles(S("C:\\S"), S(""), files));
    EXPECT_EQ(files, QStringList{S("C:\\S\\a.txt")}); // folders are not listed
    files.clear();
    // The mask ignores case, and e.txt is not listed because it lies under ".hidden".
    EXPECT_TRUE(utilVcl.ListFilesAll(S("C:\\S"), S("*.TXT"), files));
    EXPECT_EQ(files, (QStringList{S("C:\\S\\a.txt"), S("C:\\S\\A1\\b.txt"), S("C:\\S\\A1\\X\\c.txt")}));

    QStringList none;
    // The return value tells whether the search met any entry at all, not whether a file was
    // listed.
    EXPECT_TRUE(utilVcl.ListFiles(S("C:\\Leer"), S("*.*"), none)); // the search meets "." and ".."
    EXPECT_FALSE(utilVcl.ListFiles(S("C:\\S"), S("*.pdf"), none));
    EXPECT_TRUE(utilVcl.ListFiles(S("C:\\S"), S("A?"), none)); // finds folders, lists no files
    EXPECT_FALSE(utilVcl.ListFiles(S(""), S("*.*"), none));
    EXPECT_FALSE(utilVcl.ListFiles(S("C:\\FEHLT"), S("*.*"), none));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(UtilVcl, LadeSubDirListe) {
    MakeDir(S("C:\\ZIDUDOD\\DATA1001"));
    MakeDir(S("C:\\ZIDUDOD\\data1002"));
    MakeDir(S("C:\\ZIDUDOD\\DATA1003"));
    MakeDir(S("C:\\ZIDUDOD\\SYSTEM"));
    Write(S("C:\\ZIDUDOD\\DATA.ini"));

    std::array<QString, 5> all{S("old"), S("old"), S("old"), S("old"), S("old")};
    // Only folders are counted, so DATA.ini is not, and the match ignores case. Slots past the
    // last match are cleared to empty.
    EXPECT_EQ(utilVcl.LadeSubDirListe(S("C:\\ZIDUDOD\\"), S("DATA*"), all), 3);
    EXPECT_EQ(all, (std::array<QString, 5>{S("DATA1001"), S("data1002"), S("DATA1003"), S(""), S("")}));

    std::array<QString, 2> two;
    // The count stops at the size of the span, here 2.
    EXPECT_EQ(utilVcl.LadeSubDirListe(S("C:\\ZIDUDOD"), S(""), two), 2);
    EXPECT_EQ(two[1], S("data1002"));

    EXPECT_EQ(utilVcl.LadeSubDirListe(S("C:\\ZIDUDOD\\"), S("*"), std::span<QString>()), 0);
    // An empty path returns 0 and still clears the slots.
    EXPECT_EQ(utilVcl.LadeSubDirListe(S(""), S("*"), all), 0);
    EXPECT_EQ(all[0], S(""));
    // 5000 is the value this test expects for a path holding "|".
    EXPECT_EQ(utilVcl.LadeSubDirListe(S("C:\\ZID|UDOD"), S("*"), all), 5000);
}

TEST_F(UtilVcl, ProfileValues) {
    const QString ini = S("C:\\ZIDUDOD\\tovi.ini");
    Write(ini, "[GENERAL]\r\nLANGUAGE=F\r\nLeer=\r\n");

    EXPECT_EQ(utilVcl.LoadFromIni(ini, S("general"), S("language"), S("D")), S("F"));
    // Unlike LoadFromIniFmx, an empty value falls back to the default.
    EXPECT_EQ(utilVcl.LoadFromIni(ini, S("GENERAL"), S("Leer"), S("d")), S("d"));
    EXPECT_EQ(utilVcl.LoadFromIni(ini, S("GENERAL"), S("Fehlt"), S("d")), S("d"));

    const QByteArray before = prefix.ReadFile(ini);
    // An equal value, matched without regard to case of section and key, leaves the file byte for
    // byte unchanged.
    EXPECT_TRUE(utilVcl.SaveToIni(ini, S("General"), S("Language"), S("F")));
    EXPECT_EQ(prefix.ReadFile(ini), before); // unchanged value: nothing written
    EXPECT_TRUE(utilVcl.SaveToIni(ini, S("GENERAL"), S("LANGUAGE"), S("I")));
    EXPECT_EQ(utilVcl.LoadFromIni(ini, S("GENERAL"), S("LANGUAGE"), S("D")), S("I"));
    // A file name with ">" makes the save fail.
    EXPECT_FALSE(utilVcl.SaveToIni(S("C:\\a>b.ini"), S("A"), S("B"), S("C")));
}

} // namespace
