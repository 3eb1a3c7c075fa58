#pragma once
// The profile (ini) file functions with the rules of the Windows functions of the same
// purpose: section and key names without regard to case, first match wins, values trimmed
// and one pair of surrounding double quotes removed on read; a write replaces a value in place,
// appends a new key at the end of its section and a new section at the end of the file, and
// keeps every other line as it was. Files are UTF-16LE with BOM, UTF-8 with or without BOM,
// else Windows-1252, and are written back in the encoding and line ends they had. A write
// replaces the file atomically (temporary file in the same folder, then rename).
// All file names are Windows paths.
#include <QString>
#include <QStringList>

namespace platform {

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& winFile);
// Writes (creating file and section when needed); false when the file could not be written,
// in which case the old file is left whole.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& winFile);
bool DeleteProfileKey(const QString& section, const QString& key, const QString& winFile);
bool DeleteProfileSection(const QString& section, const QString& winFile);
QStringList GetProfileSectionNames(const QString& winFile);
QStringList GetProfileSectionKeys(const QString& section, const QString& winFile);

} // namespace platform
