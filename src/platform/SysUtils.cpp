/*
 * Implements the Windows runtime's path-text and file functions. Each file function turns its
 * Windows path into a host path with ToHostPath first, and it fails, or returns an empty or -1
 * result, when that gives an empty string. The path-text functions share NameStart, which finds
 * where the last path component begins; they accept both "\" and "/" as separators and treat a
 * drive colon as the end of the folder part.
 */
#include "platform/SysUtils.h"

#include "platform/WinPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

bool IsSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Position after the last separator or drive colon.
qsizetype NameStart(const QString& path) {
    for (qsizetype i = path.size(); i > 0; --i) {
        const QChar c = path.at(i - 1);
        if (IsSeparator(c) || c == QLatin1Char(':'))
            return i;
    }
    return 0;
}

// Every code up to and including the space character, 0x20, counts as trimmable.
bool IsTrimmed(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

QString TrimLeft(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && IsTrimmed(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

QString TrimRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsTrimmed(text.at(end - 1)))
        --end;
    return text.left(end);
}

QString Trim(const QString& text) {
    return TrimLeft(TrimRight(text));
}

QString ExtractFileName(const QString& path) {
    return path.mid(NameStart(path));
}

QString ExtractFilePath(const QString& path) {
    return path.left(NameStart(path));
}

QString ExtractFileDir(const QString& path) {
    qsizetype start = NameStart(path);
    // The separator after a folder goes; the one of a drive root ("C:\") stays.
    if (start > 1 && IsSeparator(path.at(start - 1)) && path.at(start - 2) != QLatin1Char(':'))
        --start;
    return path.left(start);
}

QString ExtractFileExt(const QString& path) {
    const QString name = ExtractFileName(path);
    // Only the name is searched, so a dot in a folder name ("C:\d.x\file") gives no extension.
    // "a.tar.gz" gives ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString ExtractFileDrive(const QString& path) {
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return path.left(2);
    return {};
}

QString ChangeFileExt(const QString& path, const QString& ext) {
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "C:\d\a.txt" (size 10, name size 5, dot 1) the base is left(6), "C:\d\a". Without a dot,
    // ext is appended to the whole path.
    const QString base = dot < 0 ? path : path.left(path.size() - name.size() + dot);
    return base + ext;
}

QString IncludeTrailingPathDelimiter(const QString& path) {
    if (!path.isEmpty() && IsSeparator(path.back()))
        return path;
    return path + QLatin1Char('\\');
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
    QString result = path;
    if (!result.isEmpty() && IsSeparator(result.back()))
        result.chop(1);
    return result;
}

bool FileExists(const QString& winPath) {
    const QString host = ToHostPath(winPath);
    if (host.isEmpty())
        return false;
    const QFileInfo info(host);
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& winPath) {
    const QString host = ToHostPath(winPath);
    return !host.isEmpty() && QFileInfo(host).isDir();
}

bool ForceDirectories(const QString& winPath) {
    const QString host = ToHostPath(ExcludeTrailingPathDelimiter(winPath));
    return !host.isEmpty() && QDir().mkpath(host);
}

bool CreateDir(const QString& winPath) {
    const QString host = ToHostPath(ExcludeTrailingPathDelimiter(winPath));
    return !host.isEmpty() && QDir().mkdir(host);
}

bool RemoveDir(const QString& winPath) {
    const QString host = ToHostPath(ExcludeTrailingPathDelimiter(winPath));
    // A drive root is never removed, even though the host folder it maps to could be.
    return !host.isEmpty() && !IsDriveRoot(winPath) && QDir().rmdir(host);
}

bool DeleteFile(const QString& winPath) {
    const QString host = ToHostPath(winPath);
    if (host.isEmpty() || QFileInfo(host).isDir())
        return false;
    return QFile::remove(host);
}

bool RenameFile(const QString& oldPath, const QString& newPath) {
    const QString from = ToHostPath(oldPath);
    const QString to = ToHostPath(newPath);
    // An existing target makes the rename fail instead of being overwritten.
    if (from.isEmpty() || to.isEmpty() || QFileInfo::exists(to))
        return false;
    return QFile::rename(from, to);
}

bool CopyFileTo(const QString& source, const QString& target, bool failIfExists) {
    const QString from = ToHostPath(source);
    const QString to = ToHostPath(target);
    if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isFile())
        return false;
    if (QFileInfo::exists(to)) {
        if (failIfExists)
            return false;
        // Adds owner write permission first so that a read-only target can be removed before the
        // copy.
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
        if (!QFile::remove(to))
            return false;
    }
    if (!QFile::copy(from, to))
        return false;
    // Windows keeps the modification time of the source on copy.
    QFile copy(to);
    // Copying the source's modification time is done only when the copy opens for writing. A
    // failure here still leaves the result true, because the copy itself succeeded.
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

qint64 FileSize(const QString& winPath) {
    const QFileInfo info(ToHostPath(winPath));
    // A folder also gives -1, not only a missing path.
    return info.isFile() ? info.size() : -1;
}

TDateTime FileAge(const QString& winPath) {
    const QString host = ToHostPath(winPath);
    const QFileInfo info(host);
    if (host.isEmpty() || !info.exists())
        return -1;
    return FromQDateTime(info.lastModified());
}

bool FileSetDate(const QString& winPath, TDateTime age) {
    QFile file(ToHostPath(winPath));
    // Setting the time needs the file opened for read and write, so a file that cannot be written
    // gives false.
    if (!file.exists() || !file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(ToQDateTime(age), QFileDevice::FileModificationTime);
}

QStringList ListFiles(const QString& winDir) {
    const QString host = ToHostPath(winDir);
    if (host.isEmpty())
        return {};
    // Hidden and system entries are included, and the names are sorted.
    return QDir(host).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList ListDirectories(const QString& winDir) {
    const QString host = ToHostPath(winDir);
    if (host.isEmpty())
        return {};
    return QDir(host).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace platform
