#pragma once
// File, folder and path-text functions of the Windows runtime, over Windows paths.
// Every file operation of the program goes through these (or ToHostPath) so that drive
// letters and case-insensitive names resolve the same way everywhere.
#include <QString>
#include <QStringList>

#include "platform/DateTime.h"

namespace platform {

// Blanks and control characters (codes up to 32) off the ends, as the runtime's Trim does;
// other Unicode spaces stay.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);

// Path texts (no file system access). Separators are "\"; "/" is accepted on input.
QString ExtractFileName(const QString& path);
QString ExtractFilePath(const QString& path);  // with trailing separator
QString ExtractFileDir(const QString& path);   // without trailing separator
QString ExtractFileExt(const QString& path);   // with the dot, "" when none
QString ExtractFileDrive(const QString& path); // "C:" or ""
QString ChangeFileExt(const QString& path, const QString& ext);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);

// File system.
bool FileExists(const QString& winPath);      // a file, not a folder
bool DirectoryExists(const QString& winPath); // a folder (a drive root counts)
bool ForceDirectories(const QString& winPath);
bool CreateDir(const QString& winPath);
bool RemoveDir(const QString& winPath); // only when empty
bool DeleteFile(const QString& winPath);
bool RenameFile(const QString& oldPath, const QString& newPath);
bool CopyFileTo(const QString& source, const QString& target, bool failIfExists);
qint64 FileSize(const QString& winPath);   // -1 when missing
TDateTime FileAge(const QString& winPath); // modification time, -1 when missing
bool FileSetDate(const QString& winPath, TDateTime age);

// One folder's entries (names only, no "." and ".."), files and folders apart.
QStringList ListFiles(const QString& winDir);
QStringList ListDirectories(const QString& winDir);

} // namespace platform
