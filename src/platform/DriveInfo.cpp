/*
 * Classifies the storage behind a drive of the prefix. GetDriveType turns the drive into its host
 * root with DriveHostRoot. FileSystemFactsOf gathers the statfs type number, the mount's type name
 * from /proc/self/mountinfo and the kernel's removable flag, and DriveKindOf maps those facts to a
 * DriveKind. Gathering and mapping are separate calls, so the mapping can be given prepared facts
 * without touching the file system. A missing root or a failed statfs or stat gives NoRootDir,
 * while a mount missing from the table only leaves the type name empty.
 */
#include "platform/DriveInfo.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

// These statfs f_type values are compared in DriveKindOf against the value FileSystemFactsOf masks
// to its low 32 bits.
constexpr quint64 NfsMagic = 0x6969;
constexpr quint64 SmbMagic = 0x517B;
constexpr quint64 CifsMagic = 0xFF534D42;
constexpr quint64 Smb2Magic = 0xFE534D42;
constexpr quint64 FuseMagic = 0x65735546;
constexpr quint64 Iso9660Magic = 0x9660;
constexpr quint64 UdfMagic = 0x15013346;
constexpr quint64 TmpfsMagic = 0x01021994;
constexpr quint64 RamfsMagic = 0x858458F6;

// The mount table is read with a bound: a machine with thousands of mounts still fits.
constexpr qint64 MaxMountInfoSize = 8 * 1024 * 1024;

// FUSE file systems whose data lies on another machine.
bool IsNetworkFuse(const QString& typeName) {
    // Only the FUSE subtypes listed here count as remote; any other subtype falls through to the
    // removable or fixed choice.
    static const char* const network[] = {"sshfs",      "rclone",   "s3fs",      "gcsfuse", "curlftpfs",
                                          "gvfsd-fuse", "smbnetfs", "glusterfs", "goofys",  "blobfuse"};
    if (!typeName.startsWith(QLatin1String("fuse.")))
        return false;
    // Drops the five characters of "fuse.", so "fuse.sshfs" gives "sshfs".
    const QString subtype = typeName.mid(5);
    for (const char* name : network) {
        if (subtype == QLatin1String(name))
            return true;
    }
    return false;
}

// The kernel's removable flag of a block device (the whole disk's flag for a partition).
bool BlockDeviceRemovable(dev_t device) {
    if (major(device) == 0)
        return false; // no block device behind the file system
    // canonicalFilePath resolves the sysfs link to the device's directory and is empty when no
    // entry exists for the numbers.
    const QString sysPath =
        QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device)))
            .canonicalFilePath();
    if (sysPath.isEmpty())
        return false;
    // A partition's directory holds a "partition" file and lies inside its disk's directory, so
    // the parent is taken: .../sda/sda1 becomes .../sda, whose removable flag counts.
    const QString disk =
        QFileInfo::exists(sysPath + QStringLiteral("/partition")) ? QFileInfo(sysPath).path() : sysPath;
    QFile flag(disk + QStringLiteral("/removable"));
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    // A removable device's file reads "1" and a line break, which trimmed drops; any other
    // content, or a failed read, counts as not removable.
    return flag.read(16).trimmed() == "1";
}

// The mountinfo fields "major:minor", type and source of the mount of a device.
bool FindMount(dev_t device, QString& typeName, QString& source) {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The table is read once, up to MaxMountInfoSize bytes; entries past that bound are not seen.
    const QByteArray table = file.read(MaxMountInfoSize);
    const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Index 2 is the "major:minor" column; lines with fewer than ten fields cannot hold the
        // fixed columns and the separator.
        if (fields.size() < 10 || fields.at(2) != wanted)
            continue;
        // The optional fields before "-" vary in number, so the separator is searched from index 6
        // on. The first matching line wins when a device is mounted at several places.
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        typeName = QString::fromUtf8(fields.at(dash + 1));
        source = QString::fromUtf8(fields.at(dash + 2));
        return true;
    }
    return false;
}

} // namespace

bool FileSystemFactsOf(const QString& hostPath, FileSystemFacts& facts) {
    const QByteArray path = QFile::encodeName(hostPath);
    struct statfs fs {};
    struct stat st {};
    if (statfs(path.constData(), &fs) != 0 || stat(path.constData(), &st) != 0)
        return false;
    facts = {};
    // Going through unsigned long and keeping the low 32 bits lets large constants such as
    // CifsMagic match even when f_type arrives sign-extended in a wider type.
    facts.Magic = static_cast<quint64>(static_cast<unsigned long>(fs.f_type)) & 0xFFFFFFFFu;
    QString source;
    // The result is ignored: with no mount entry, TypeName and source stay empty and the path's
    // own device is used.
    FindMount(st.st_dev, facts.TypeName, source);
    // A FUSE file system on a disk (ntfs-3g) has an anonymous device; its source names the disk.
    dev_t device = st.st_dev;
    struct stat sourceStat {};
    // Only a source that stats as a block device replaces the device; st_rdev is the device that
    // node stands for.
    if (source.startsWith(QLatin1String("/dev/")) &&
        stat(QFile::encodeName(source).constData(), &sourceStat) == 0 && S_ISBLK(sourceStat.st_mode))
        device = sourceStat.st_rdev;
    facts.Removable = BlockDeviceRemovable(device);
    return true;
}

DriveKind DriveKindOf(const FileSystemFacts& facts) {
    // Known type numbers decide first. Only FUSE needs the type name, and a FUSE mount that is not
    // listed as network falls through to the removable flag.
    switch (facts.Magic) {
    case NfsMagic:
    case SmbMagic:
    case CifsMagic:
    case Smb2Magic:
        return DriveKind::Remote;
    case Iso9660Magic:
    case UdfMagic:
        return DriveKind::CdRom;
    case TmpfsMagic:
    case RamfsMagic:
        return DriveKind::RamDisk;
    case FuseMagic:
        if (IsNetworkFuse(facts.TypeName))
            return DriveKind::Remote;
        break;
    default:
        break;
    }
    return facts.Removable ? DriveKind::Removable : DriveKind::Fixed;
}

DriveKind GetDriveType(const QString& drive) {
    const QString root = DriveHostRoot(drive);
    // isDir is false both for a missing folder and for a link whose target is gone.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return DriveKind::NoRootDir;
    FileSystemFacts facts;
    if (!FileSystemFactsOf(root, facts))
        return DriveKind::NoRootDir;
    return DriveKindOf(facts);
}

} // namespace platform
