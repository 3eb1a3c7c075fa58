#pragma once
// The profile (ini) file functions with the rules of the Windows functions of the same
// purpose: section and key names without regard to case and trimmed, the first section and
// the first key of a name win, values trimmed and one pair of surrounding double or single
// quotes removed on read. Lines starting with ";" are comments, lines before the first
// section belong to none, lines without "=" are no keys; CR LF, LF and CR end lines. A line
// starting with "[" is a section header whose name ends at the first "]" (text after it is a
// remark) or, without one, at the end of the line.
// A write replaces a value in place, appends a new key after the last line of its section that
// is neither blank nor a comment (comment lines after it introduce the next section), and a new
// section at the end of the file; every other byte stays as it was. Deleting a section removes
// its header and its lines up to the comment lines that introduce the next section, which stay.
// Files are UTF-16LE with BOM, UTF-8 with or without BOM, else Windows-1252, and are written
// back in the encoding and line ends they had (see below); a new file is Windows-1252 with
// CR LF, and a Windows-1252 file that has to store a character the code page lacks becomes
// UTF-16LE with BOM. A write replaces the file atomically (temporary file in the same folder,
// then rename); the folder must exist. Line breaks in written names and values are stored as
// blanks.
// All file names are Windows paths.
//
// Encodings are decided by the bytes alone, so that every process reads a file alike: a BOM
// tells UTF-16LE or UTF-8; a file without one is UTF-8 when all of it is valid UTF-8 and holds
// at least one character beyond ASCII, else Windows-1252 (what the suite's Windows programs
// write). A write keeps that decision true: text goes out in the encoding the file had, and a
// Windows-1252 file whose new bytes would read as UTF-8 is written as UTF-16LE with BOM instead,
// so a write never changes how the file's other lines read.
//
// Concurrent runs: every write holds an advisory lock (flock) on the file from before it reads
// the file until after the rename, so writes of several processes follow one another and none
// is lost. Readers take no lock; the rename lets them see the old or the new file, whole.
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

// Holds a file's write lock over several reads and writes of this thread, so that they form one
// step that other runs cannot interleave (look up the free key, then write it). The functions
// above nest in it. A missing file is created empty to be locked and removed again at the end
// when nothing was written to it. Waits at most a few seconds for another holder; Locked() is
// false when the lock could not be had, and the caller should then not write.
class ProfileLock {
public:
    explicit ProfileLock(const QString& winFile);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;
    bool Locked() const { return fLocked; }

private:
    QString fHostPath;
    bool fLocked = false;
};

} // namespace platform
