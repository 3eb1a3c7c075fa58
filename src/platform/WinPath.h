#pragma once
// Windows drives and paths over a Wine-style prefix.
//
// All paths inside the program are Windows paths ("C:\ZIDUDOD\tovi.ini"). The prefix is
// $DOZIZID_PREFIX (default ~/.dozizid); drive x: is the folder or link <prefix>/dosdevices/x:,
// and without any dosdevices/c: entry drive C: is <prefix>/drive_c, created on first use; a link
// whose target is missing is a missing drive, never a fall-back. Components are
// matched exactly first and then without regard to case, as Windows does; components that do
// not exist yet keep the case given.
#include <QString>
#include <QStringList>

namespace platform {

QString PrefixDir();

// Host folder of a drive ("C:", "c", "D:\..." - only the letter counts); empty when unmapped
// or when its dosdevices link is dangling.
QString DriveHostRoot(const QString& drive);

// Mapped drives, upper-case with colon, sorted ("C:", "D:").
QStringList LogicalDrives();

// Host path of a Windows path; empty when the drive is not mapped or the path is empty.
// A path without drive letter is taken relative to the host's current folder.
QString ToHostPath(const QString& winPath);

// Windows view of a host path ("C:\ZIDUDOD\X"), empty when no mapped drive holds it.
QString ToWindowsPath(const QString& hostPath);

// True when a path is of the form "X:" or "X:\" (a drive root).
bool IsDriveRoot(const QString& winPath);

// Windows file-name mask without regard to case: "*" any run of characters, "?" exactly one.
// A mask ending in ".*" also matches a name without extension, so "*.*" matches every name.
bool MatchesMask(const QString& name, const QString& mask);

// False for an empty path and for one holding a character that Windows paths cannot hold
// (control characters, < > " | ? *, or a colon anywhere but after a leading drive letter).
bool IsValidWinPath(const QString& path);

} // namespace platform
