// Drive kinds from the file systems behind the prefix's drives.
#include "platform/DriveInfo.h"

#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::DriveKind;
using platform::DriveKindOf;
using platform::FileSystemFacts;

TEST(DriveInfo, KindFollowsTheFileSystem) {
    struct Row {
        const char* name;
        FileSystemFacts facts;
        DriveKind kind;
    };
    const Row rows[] = {
        {"nfs", {0x6969, QStringLiteral("nfs4"), false}, DriveKind::Remote},
        {"cifs", {0xFF534D42, QStringLiteral("cifs"), false}, DriveKind::Remote},
        {"smb2", {0xFE534D42, QStringLiteral("smb3"), false}, DriveKind::Remote},
        {"smb", {0x517B, QStringLiteral("smbfs"), false}, DriveKind::Remote},
        {"sshfs", {0x65735546, QStringLiteral("fuse.sshfs"), false}, DriveKind::Remote},
        {"gvfs", {0x65735546, QStringLiteral("fuse.gvfsd-fuse"), false}, DriveKind::Remote},
        {"ntfs-3g on a stick", {0x65735546, QStringLiteral("fuseblk"), true}, DriveKind::Removable},
        {"ntfs-3g on a disk", {0x65735546, QStringLiteral("fuseblk"), false}, DriveKind::Fixed},
        {"local fuse", {0x65735546, QStringLiteral("fuse.portal"), false}, DriveKind::Fixed},
        {"iso9660", {0x9660, QStringLiteral("iso9660"), true}, DriveKind::CdRom},
        {"udf", {0x15013346, QStringLiteral("udf"), false}, DriveKind::CdRom},
        {"tmpfs", {0x01021994, QStringLiteral("tmpfs"), false}, DriveKind::RamDisk},
        {"ramfs", {0x858458F6, QStringLiteral("ramfs"), false}, DriveKind::RamDisk},
        {"vfat stick", {0x4d44, QStringLiteral("vfat"), true}, DriveKind::Removable},
        {"ext4 disk", {0xEF53, QStringLiteral("ext4"), false}, DriveKind::Fixed},
        {"unknown mount", {0x9123683E, QString(), false}, DriveKind::Fixed},
    };
    // DriveKindOf decides from the facts alone. Several rows share the same magic value and are
    // told apart by the type name: sshfs and gvfsd-fuse are remote, other named types are fixed.
    // For fuseblk, the third field, true on the stick row, makes the drive removable. An unknown
    // magic with no name falls back to Fixed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DriveKindOf(row.facts), row.kind);
    }
}

TEST(DriveInfo, UnmappedDanglingAndMissingDrivesHaveNoRoot) {
    TempPrefix prefix;
    // Drive e: gets a link to a path that is never created, so it dangles. Q: has no entry at all,
    // and an empty name names no drive. All three must report NoRootDir.
    QDir().mkpath(prefix.Root() + QStringLiteral("/dosdevices"));
    QFile::link(prefix.Root() + QStringLiteral("/gone"), prefix.Root() + QStringLiteral("/dosdevices/e:"));
    EXPECT_EQ(platform::GetDriveType(QStringLiteral("E:")), DriveKind::NoRootDir);
    EXPECT_EQ(platform::GetDriveType(QStringLiteral("Q:")), DriveKind::NoRootDir);
    EXPECT_EQ(platform::GetDriveType(QString()), DriveKind::NoRootDir);
}

namespace {

// Returns false when statfs fails. Otherwise it compares the magic value with the two that the
// table pairs with tmpfs and ramfs.
bool IsRamFileSystem(const QString& path) {
    struct statfs fs {};
    if (statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return false;
    // f_type is masked to its low 32 bits, so a value kept in a wider signed field still equals
    // 0x858458F6.
    const auto magic = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFu;
    return magic == 0x01021994 || magic == 0x858458F6;
}

} // namespace

// A tmpfs mounted in a private mount namespace over a drive's folder makes that drive a RAM
// disk, while a drive on the ordinary folder beside it stays a hard disk.
TEST(DriveInfo, TmpfsAndOrdinaryFolderInAMountNamespace) {
    TempPrefix prefix;
    const QString ram = prefix.AddDrive('r');
    prefix.AddDrive('d');
    // The mount happens in a forked child, so the namespace and the tmpfs end with it. The pipe
    // carries three bytes back: the two drive kinds as digits and "." when everything worked, or
    // "SSS" when any step failed.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        char answer[3] = {'S', 'S', 'S'};
        // As root a mount namespace suffices; other users need a user namespace around it.
        const bool unshared = unshare(CLONE_NEWNS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        // Every mount is made private before the tmpfs goes on, so the tmpfs does not spread to
        // the parent's namespace.
        if (unshared && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("dozizid-test", QFile::encodeName(ram).constData(), "tmpfs", 0, "size=1m") == 0) {
            // Each kind is sent as one digit. The second call names its drive as a bare "d",
            // without a colon.
            answer[0] = char('0' + int(platform::GetDriveType(QStringLiteral("R:"))));
            answer[1] = char('0' + int(platform::GetDriveType(QStringLiteral("d"))));
            answer[2] = '.';
        }
        [[maybe_unused]] const ssize_t written = write(fds[1], answer, sizeof answer);
        // _exit ends the forked copy without running destructors or test reporting. That keeps it
        // from removing the prefix or writing results in the parent's place.
        _exit(0);
    }
    close(fds[1]);
    char answer[3] = {};
    const ssize_t got = read(fds[0], answer, sizeof answer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Three bytes arrive whether or not the mount worked; only the third tells the two outcomes
    // apart.
    ASSERT_EQ(got, 3);
    if (answer[2] == 'S')
        GTEST_SKIP() << "no permission for a mount namespace here";
    EXPECT_EQ(answer[0] - '0', int(DriveKind::RamDisk));
    // The ordinary drive can be expected as Fixed only when the prefix itself is not on tmpfs or
    // ramfs. Otherwise that check is skipped rather than failed.
    if (IsRamFileSystem(prefix.Root()))
        GTEST_SKIP() << "the temporary folder itself lies on a RAM file system";
    EXPECT_EQ(answer[1] - '0', int(DriveKind::Fixed));
}
