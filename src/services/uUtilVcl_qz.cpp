/*
 * Lists, deletes and measures files named by Windows paths by mapping each to its host path,
 * searching one folder level per call with entries sorted by name without regard to case. The
 * searches share SearchHostDir, Entries and the folder rule IsListedFolder. The recursive listings
 * build on the one-level ones: ListPathsAll gives a depth-first folder tree, and ListFilesAll runs
 * ListFiles once for the start folder and once for each folder below it. Folder removal goes
 * through utilfs, which refuses drive roots.
 */
#include "services/uUtilVcl_qz.h"

#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "services/uUtil_qz.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kAnyName = QStringLiteral("*.*");

// Host folder of a search folder; empty when it is not there or the path is not valid.
QString SearchHostDir(const QString& winDirWithBackslash) {
    if (!platform::IsValidWinPath(winDirWithBackslash))
        return {};
    const QString host = platform::ToHostPath(winDirWithBackslash);
    // Both checks are needed: a valid path can still map to nothing, and a mapped path can be a
    // file or be missing.
    return (!host.isEmpty() && QFileInfo(host).isDir()) ? host : QString();
}

QFileInfoList Entries(const QString& hostDir) {
    return QDir(hostDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::IgnoreCase);
}

// Sub-folders worth listing: real folders (links to folders are not walked) whose names do
// not begin with ".".
bool IsListedFolder(const QFileInfo& entry) {
    return entry.isDir() && !entry.isSymLink() && !entry.fileName().startsWith(QLatin1Char('.'));
}

int ApplicationTag() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object the tag counts as 0, so deletions go ahead.
    return app ? app->property("Tag").toInt() : 0;
}

} // namespace

bool TUtilVcl::DelDir(const QString& aDir) {
    if (!utilfs::IsRemovableFolder(aDir))
        return false;
    // Trailing separators are stripped before mapping, so "C:\x\" and "C:\x" name the same folder.
    return utilfs::RemoveHostTree(platform::ToHostPath(TUtil::DirectoryNameChecked(aDir)));
}

TDateTime TUtilVcl::FileDateTime(const QString& aFileName) {
    if (!platform::IsValidWinPath(aFileName) || !platform::FileExists(aFileName))
        return 0;
    const TDateTime age = platform::FileAge(aFileName);
    // A negative age from FileAge is reported as 0, as for a missing file.
    return age < 0 ? 0 : age;
}

bool TUtilVcl::DateiLoeschen(const QString& aFileName) {
    if (!platform::IsValidWinPath(aFileName))
        return false;
    if (platform::FileExists(aFileName))
        platform::DeleteFile(aFileName);
    // Checked afterwards, so a file that was already missing counts as deleted.
    return !platform::FileExists(aFileName);
}

qint64 TUtilVcl::DateienLoeschen(const QString& Dir, const QString& FileFilter) {
    if (ApplicationTag() < 0)
        return -1;
    const QString host = SearchHostDir(TUtil::PathnameChecked(Dir));
    // An empty Dir still gives "\" after PathnameChecked, so it is refused separately.
    if (Dir.isEmpty() || host.isEmpty())
        return 0;
    const QString mask = FileFilter.isEmpty() ? kAnyName : FileFilter;
    qint64 deleted = 0;
    for (const QFileInfo& entry : Entries(host)) {
        if (entry.isFile() && platform::MatchesMask(entry.fileName(), mask)) {
            // The size is read before removal, and only files that were really removed are summed;
            // a removed 300-byte file and a locked 500-byte file give 300.
            const qint64 size = entry.size();
            if (QFile::remove(entry.filePath()))
                deleted += size;
        }
    }
    return deleted;
}

qint64 TUtilVcl::FileGroesse(const QString& aFileName) {
    if (!platform::IsValidWinPath(aFileName) || !platform::FileExists(aFileName))
        return 0;
    const qint64 size = platform::FileSize(aFileName);
    return size < 0 ? 0 : size;
}

QString TUtilVcl::FilenameOhneExtension(const QString& aFilename) {
    QString result = aFilename.toLower();
    // Example: "C:\Data.TXT\Log.txt" gives the extension ".txt" and the result "c:\data\log".
    const QString ext = platform::ExtractFileExt(aFilename).toLower();
    if (!ext.isEmpty())
        result.remove(ext);
    return result;
}

void TUtilVcl::ListPaths(const QString& StartDir, QStringList& xListe) {
    if (StartDir.isEmpty())
        return;
    const QString dir = TUtil::PathnameChecked(StartDir);
    const QString host = SearchHostDir(dir);
    if (host.isEmpty())
        return;
    for (const QFileInfo& entry : Entries(host)) {
        if (IsListedFolder(entry))
            xListe << dir + entry.fileName();
    }
}

void TUtilVcl::ListPathsAll(const QString& StartDir, QStringList& xListe) {
    QStringList direct;
    ListPaths(StartDir, direct);
    // The recursion ends at folders with no listed sub-folders; links to folders are never
    // entered, so a link cycle cannot recurse without end.
    for (const QString& path : direct) {
        xListe << path;
        ListPathsAll(path, xListe);
    }
}

bool TUtilVcl::ListFiles(const QString& DirSource, const QString& FileFilter, QStringList& xListe) {
    if (DirSource.isEmpty())
        return false;
    const QString dir = TUtil::PathnameChecked(DirSource);
    const QString host = SearchHostDir(dir);
    if (host.isEmpty())
        return false;
    const QString mask = FileFilter.isEmpty() ? kAnyName : FileFilter;
    // The folder search also meets "." and "..", so a mask that matches them finds something
    // even in an empty folder.
    bool found =
        platform::MatchesMask(QStringLiteral("."), mask) || platform::MatchesMask(QStringLiteral(".."), mask);
    for (const QFileInfo& entry : Entries(host)) {
        if (!platform::MatchesMask(entry.fileName(), mask))
            continue;
        // Any matching entry, folder or file, makes the result true, but only files are added.
        found = true;
        if (entry.isFile())
            xListe << dir + entry.fileName();
    }
    return found;
}

bool TUtilVcl::ListFilesAll(const QString& StartDir, const QString& FileFilter, QStringList& xListe) {
    if (!platform::IsValidWinPath(StartDir))
        return false;
    // The results of the single-folder searches are ignored; true only says the start path is a
    // valid Windows path, even when the folder is missing.
    ListFiles(StartDir, FileFilter, xListe);
    QStringList folders;
    ListPathsAll(StartDir, folders);
    for (const QString& folder : folders)
        ListFiles(folder, FileFilter, xListe);
    return true;
}

QString TUtilVcl::LoadFromIni(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                              const QString& Default) {
    if (!platform::IsValidWinPath(aFileName))
        return Default;
    const QString value = platform::GetPrivateProfileString(SectionTitel, IdZeile, QString(), aFileName);
    return value.isEmpty() ? Default : value;
}

bool TUtilVcl::SaveToIni(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                         const QString& Value) {
    if (!platform::IsValidWinPath(aFileName))
        return false;
    if (platform::GetPrivateProfileString(SectionTitel, IdZeile, QString(), aFileName) == Value)
        return true;
    return platform::WritePrivateProfileString(SectionTitel, IdZeile, Value, aFileName);
}

int TUtilVcl::LadeSubDirListe(const QString& StartDirMitBackslash, const QString& StartTeilSubDir,
                              std::span<QString> asListe) {
    // Entries are cleared even when the call returns early.
    for (QString& entry : asListe)
        entry.clear();
    if (asListe.empty() || StartDirMitBackslash.isEmpty())
        return 0;
    const QString dir = TUtil::PathnameChecked(StartDirMitBackslash);
    // 5000 comes only from an invalid start path; a missing folder returns 0.
    if (!platform::IsValidWinPath(dir))
        return 5000;
    const QString host = SearchHostDir(dir);
    if (host.isEmpty())
        return 0;
    const QString mask = StartTeilSubDir.isEmpty() ? kAnyName : StartTeilSubDir;
    std::size_t count = 0;
    for (const QFileInfo& entry : Entries(host)) {
        // Stops once every entry is filled, so later matching folders are dropped.
        if (count == asListe.size())
            break;
        if (IsListedFolder(entry) && platform::MatchesMask(entry.fileName(), mask))
            asListe[count++] = entry.fileName();
    }
    return int(count);
}
