#pragma once
// What kind of storage holds a drive of the prefix, in the terms of the Windows drive types.
//
// The kind follows the file system that holds the drive's host folder (statfs, and the mount's
// entry in /proc/self/mountinfo for its type name and device): NFS, SMB/CIFS and FUSE file
// systems that reach a network are remote; ISO 9660 and UDF are CD-ROMs; tmpfs and ramfs are RAM
// disks; a file system on a block device that the kernel marks removable
// (/sys/block/<disk>/removable) is removable; every other file system is fixed. A drive that is
// not mapped, or whose link is dangling or whose folder is missing, has no root directory.
#include <QString>

namespace platform {

enum class DriveKind {
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// The file-system facts that decide the kind.
struct FileSystemFacts {
    quint64 Magic = 0;      // statfs f_type
    QString TypeName;       // the mount's type ("ext4", "fuse.sshfs"); empty when not found
    bool Removable = false; // the mount's block device is removable
};

// The kind of a drive ("C:", "c", "D:\..." - only the letter counts).
DriveKind GetDriveType(const QString& drive);

// The facts of the file system holding a host path; false when the path cannot be examined.
bool FileSystemFactsOf(const QString& hostPath, FileSystemFacts& facts);

// The kind for a set of file-system facts.
DriveKind DriveKindOf(const FileSystemFacts& facts);

} // namespace platform
