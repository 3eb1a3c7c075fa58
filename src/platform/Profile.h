#pragma once
// The profile (ini) file functions with the rules of the Windows functions of the same
// purpose: section and key names without regard to case and trimmed, the first section and
// the first key of a name win, values trimmed and one pair of surrounding double or single
// quotes removed on read. Lines starting with ";" are comments, lines before the first
// section belong to none, lines without "=" are no keys; CR LF, LF and CR end lines.
// A write replaces a value in place, appends a new key after the last non-blank line of its
// section and a new section at the end of the file, and keeps every other byte as it was.
// Files are UTF-16LE with BOM, UTF-8 with or without BOM, else Windows-1252, and are written
// back in the encoding and line ends they had; a new file is Windows-1252 with CR LF, and a
// Windows-1252 file that has to store a character the code page lacks becomes UTF-16LE with
// BOM. A write replaces the file atomically (temporary file in the same folder, then rename);
// the folder must exist. Line breaks in written names and values are stored as blanks.
// All file names are Windows paths.
#include <QString>
#include <QStringList>

namespace platform {

// The value, or def without trailing blanks when the file, section or key is missing.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& winFile);
// Writes (creating file and section when needed); false when the file could not be read or
// written, in which case the old file is left whole.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& winFile);
// Remove a key's line, or a section's header and lines. True when there was nothing to remove
// (the file is not touched); false when the file could not be read or written.
bool DeleteProfileKey(const QString& section, const QString& key, const QString& winFile);
bool DeleteProfileSection(const QString& section, const QString& winFile);
// Section names in file order; the key names of a section's key lines in file order.
QStringList GetProfileSectionNames(const QString& winFile);
QStringList GetProfileSectionKeys(const QString& section, const QString& winFile);

} // namespace platform
