// The drive map: Windows paths over a Wine-style prefix, resolved without regard to case.
#include "platform/WinPath.h"
#include "platform/SysUtils.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Parent folders are created first because QFile cannot open a file in a missing folder.
// ASSERT_TRUE here only returns from this void helper, so the calling test goes on after a failed
// touch.
void Touch(const QString& hostPath) {
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile file(hostPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(WinPath, DriveCDefaultsToDriveCFolderOfThePrefix) {
    TempPrefix prefix;
    // With no dosdevices entries, C: falls back to drive_c under the prefix root. The letter is
    // accepted in either case and with or without a colon.
    EXPECT_EQ(DriveHostRoot(QStringLiteral("C:")), prefix.Root() + QStringLiteral("/drive_c"));
    EXPECT_EQ(DriveHostRoot(QStringLiteral("c")), prefix.Root() + QStringLiteral("/drive_c"));
    // Any other letter is unmapped here, so its root and any path on it come back empty.
    EXPECT_TRUE(DriveHostRoot(QStringLiteral("E:")).isEmpty());
    EXPECT_TRUE(ToHostPath(QStringLiteral("E:\\ZIDUDOD")).isEmpty());
    // Only C: is listed for a fresh prefix.
    EXPECT_EQ(LogicalDrives(), QStringList{QStringLiteral("C:")});
}

TEST(WinPath, DosdevicesLinksMapDrivesLikeWine) {
    TempPrefix prefix;
    // AddDrive returns the host folder the new drive maps to. The expected host paths below are
    // built from these return values.
    const QString d = prefix.AddDrive('d');
    const QString c = prefix.AddDrive('c'); // a dosdevices link for C: wins over drive_c
    // The drives are listed in letter order with a colon, even though D was added before C.
    EXPECT_EQ(LogicalDrives(), (QStringList{QStringLiteral("C:"), QStringLiteral("D:")}));
    EXPECT_EQ(ToHostPath(QStringLiteral("D:\\ZIDUDOD\\tovi.ini")), d + QStringLiteral("/ZIDUDOD/tovi.ini"));
    EXPECT_EQ(ToHostPath(QStringLiteral("c:\\x")), c + QStringLiteral("/x"));
    // ToWindowsPath maps the other way. A host path under a drive's folder becomes that letter
    // with backslashes, and the folder itself becomes the drive root with a trailing backslash.
    EXPECT_EQ(ToWindowsPath(d + QStringLiteral("/ZIDUDOD/a.txt")), QStringLiteral("D:\\ZIDUDOD\\a.txt"));
    EXPECT_EQ(ToWindowsPath(d), QStringLiteral("D:\\"));
    // A host path outside every drive's folder has no Windows form and comes back empty.
    EXPECT_TRUE(ToWindowsPath(QStringLiteral("/definitely/not/mapped")).isEmpty());
}

TEST(WinPath, DanglingDosdevicesLinkIsAMissingDrive) {
    TempPrefix prefix;
    // Unplugged disks: the links stay, their targets are gone. drive_c exists and must not serve.
    QDir().mkpath(prefix.DriveC());
    QDir().mkpath(prefix.Root() + QStringLiteral("/dosdevices"));
    // Both links point at the same missing folder. C: gets one too, so the test shows that a link,
    // even a dangling one, is used instead of drive_c.
    for (const char* letter : {"c", "e"}) {
        const QString link =
            prefix.Root() + QStringLiteral("/dosdevices/") + QLatin1String(letter) + QLatin1Char(':');
        ASSERT_TRUE(QFile::link(prefix.Root() + QStringLiteral("/unplugged"), link));
    }
    for (const char* drive : {"C:", "e"}) {
        SCOPED_TRACE(drive);
        // Asking by "C:" or by the bare letter "e" both give no root when the link dangles.
        EXPECT_TRUE(DriveHostRoot(QString::fromLatin1(drive)).isEmpty());
    }
    EXPECT_TRUE(ToHostPath(QStringLiteral("C:\\ZIDUDOD\\tovi.ini")).isEmpty());
    // A rooted path with no letter resolves through C: here, as the rows of the next test show, so
    // it is empty too.
    EXPECT_TRUE(ToHostPath(QStringLiteral("\\ZIDUDOD\\tovi.ini")).isEmpty());
    EXPECT_FALSE(DirectoryExists(QStringLiteral("C:\\")));
    // Drives whose link dangles are left out, so the list is empty even though drive_c exists.
    EXPECT_TRUE(LogicalDrives().isEmpty());
    // Plugged in again, the same link serves.
    const QString disk = prefix.Root() + QStringLiteral("/unplugged");
    QDir().mkpath(disk);
    // No earlier failure is remembered: once the target folder exists, the same link resolves.
    EXPECT_EQ(ToHostPath(QStringLiteral("E:\\x")), disk + QStringLiteral("/x"));
}

TEST(WinPath, ComponentsResolveWithoutRegardToCase) {
    TempPrefix prefix;
    // Only this mixed-case file exists on disk. Each row must reach it through its own spelling.
    Touch(prefix.DriveC() + QStringLiteral("/Zidudod/System/ErrorTexte.ini"));
    // Either slash separates parts, and parts that do not exist keep the case given. "." and ".."
    // are resolved, and ".." at the drive root is ignored. For "C:\NEW\..\zidudod\system", NEW
    // does not exist, ".." drops it, and zidudod and system then match Zidudod and System.
    struct Row {
        const char* winPath;
        const char* hostTail;
    } rows[] = {
        {"C:\\ZIDUDOD\\SYSTEM\\ERRORTEXTE.INI", "/Zidudod/System/ErrorTexte.ini"},
        {"C:/zidudod/system/errortexte.ini", "/Zidudod/System/ErrorTexte.ini"},
        {"C:\\ZIDUDOD\\NEW\\Sub\\File.Txt", "/Zidudod/NEW/Sub/File.Txt"}, // new parts keep their case
        {"C:\\ZIDUDOD\\.\\SYSTEM\\..\\SYSTEM", "/Zidudod/System"},
        {"C:\\..\\..\\zidudod\\system", "/Zidudod/System"}, // ".." stops at the drive root
        {"\\..\\ZIDUDOD\\SYSTEM", "/Zidudod/System"},
        {"C:\\NEW\\..\\zidudod\\system", "/Zidudod/System"}, // back from a missing part
        {"C:\\", "/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.winPath);
        EXPECT_EQ(ToHostPath(QString::fromUtf8(row.winPath)),
                  prefix.DriveC() + QString::fromUtf8(row.hostTail));
    }
    // FileExists and DirectoryExists use the same case-free resolution, and they tell files from
    // folders.
    EXPECT_TRUE(FileExists(QStringLiteral("c:\\zidudod\\system\\ERRORTEXTE.ini")));
    EXPECT_TRUE(DirectoryExists(QStringLiteral("C:\\ZIDUDOD\\SYSTEM\\")));
    EXPECT_FALSE(FileExists(QStringLiteral("C:\\ZIDUDOD\\SYSTEM")));
}

TEST(WinPath, ExactMatchWinsOverCaseInsensitiveOne) {
    TempPrefix prefix;
    // Two folders differ only in case. A part spelled exactly like an existing entry takes that
    // entry, so b.txt is found under DATA and a.txt under data.
    Touch(prefix.DriveC() + QStringLiteral("/data/a.txt"));
    Touch(prefix.DriveC() + QStringLiteral("/DATA/b.txt"));
    EXPECT_EQ(ToHostPath(QStringLiteral("C:\\DATA\\b.txt")), prefix.DriveC() + QStringLiteral("/DATA/b.txt"));
    EXPECT_EQ(ToHostPath(QStringLiteral("C:\\data\\a.txt")), prefix.DriveC() + QStringLiteral("/data/a.txt"));
}

TEST(WinPath, DriveRootsAreRecognised) {
    // Spaces around the text are allowed, and either separator may follow the colon.
    for (const char* root : {"C:", "c:\\", "D:/", " E: "})
        EXPECT_TRUE(IsDriveRoot(QString::fromUtf8(root))) << root;
    // A letter without a colon, a longer path, a bare separator, two letters and an empty text are
    // not roots.
    for (const char* other : {"", "C", "C:\\ZIDUDOD", "\\", "CC:"})
        EXPECT_FALSE(IsDriveRoot(QString::fromUtf8(other))) << other;
}

TEST(SysUtils, PathTextsFollowTheWindowsRules) {
    // "C:\tovi.ini" keeps "C:\" as its folder, unlike "C:\ZIDUDOD". "C:tovi" has no separator, so
    // both the path and the folder are "C:". The dot in folder "a.b" is not an extension. In
    // "archiv.tar.zip" only the last dot counts, giving ".zip".
    struct Row {
        const char* path;
        const char* name;
        const char* filePath;
        const char* dir;
        const char* ext;
    } rows[] = {
        {"C:\\ZIDUDOD\\tovi.ini", "tovi.ini", "C:\\ZIDUDOD\\", "C:\\ZIDUDOD", ".ini"},
        {"C:\\tovi.ini", "tovi.ini", "C:\\", "C:\\", ".ini"},
        {"C:tovi", "tovi", "C:", "C:", ""},
        {"a.b\\c", "c", "a.b\\", "a.b", ""},
        {"archiv.tar.zip", "archiv.tar.zip", "", "", ".zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const QString path = QString::fromUtf8(row.path);
        EXPECT_EQ(ExtractFileName(path), QString::fromUtf8(row.name));
        EXPECT_EQ(ExtractFilePath(path), QString::fromUtf8(row.filePath));
        EXPECT_EQ(ExtractFileDir(path), QString::fromUtf8(row.dir));
        EXPECT_EQ(ExtractFileExt(path), QString::fromUtf8(row.ext));
    }
    // ChangeFileExt replaces only the name's last extension and adds one when there is none. The
    // dot in folder "a.b" is left alone.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("C:\\a.b\\file.zip"), QStringLiteral(".tmp")),
              QStringLiteral("C:\\a.b\\file.tmp"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("C:\\a.b\\file"), QStringLiteral(".tmp")),
              QStringLiteral("C:\\a.b\\file.tmp"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("C:\\X")), QStringLiteral("C:\\X\\"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("C:\\X\\")), QStringLiteral("C:\\X"));
}

TEST(SysUtils, FileOperationsWorkThroughTheDriveMap) {
    TempPrefix prefix;
    // One call creates every missing level of C:\A\B\C through the drive map.
    ASSERT_TRUE(ForceDirectories(QStringLiteral("C:\\A\\B\\C")));
    prefix.WriteFile(QStringLiteral("C:\\A\\f.txt"), "hello");
    // 5 is the byte count of "hello". A spelling in another case still finds f.txt.
    EXPECT_EQ(FileSize(QStringLiteral("c:\\a\\F.TXT")), 5);
    EXPECT_TRUE(CopyFileTo(QStringLiteral("C:\\A\\f.txt"), QStringLiteral("C:\\A\\B\\g.txt"), true));
    // With true as the third argument, the second copy fails because g.txt now exists, and the
    // content stays the first copy's.
    EXPECT_FALSE(CopyFileTo(QStringLiteral("C:\\A\\f.txt"), QStringLiteral("C:\\A\\B\\g.txt"), true));
    EXPECT_EQ(prefix.ReadFile(QStringLiteral("C:\\A\\B\\g.txt")), QByteArray("hello"));
    EXPECT_FALSE(
        RenameFile(QStringLiteral("C:\\A\\f.txt"), QStringLiteral("C:\\A\\B\\g.txt"))); // never overwrites
    EXPECT_TRUE(RenameFile(QStringLiteral("C:\\A\\f.txt"), QStringLiteral("C:\\A\\h.txt")));
    EXPECT_FALSE(RemoveDir(QStringLiteral("C:\\A\\B"))); // not empty
    EXPECT_TRUE(DeleteFile(QStringLiteral("C:\\A\\B\\g.txt")));
    EXPECT_FALSE(DeleteFile(QStringLiteral("C:\\A\\B"))); // a folder is no file
    EXPECT_TRUE(RemoveDir(QStringLiteral("C:\\A\\B\\C")));
    // The listings give bare names, files and folders kept apart. After the deletes, only h.txt
    // and folder B are left in A.
    EXPECT_EQ(ListFiles(QStringLiteral("C:\\A")), QStringList{QStringLiteral("h.txt")});
    EXPECT_EQ(ListDirectories(QStringLiteral("C:\\A")), QStringList{QStringLiteral("B")});
    // A letter with no mapping makes ForceDirectories fail; the next line checks that a missing
    // file has an age of -1.
    EXPECT_FALSE(ForceDirectories(QStringLiteral("Q:\\unmapped")));
    EXPECT_EQ(FileAge(QStringLiteral("C:\\nothing")), -1);
}
