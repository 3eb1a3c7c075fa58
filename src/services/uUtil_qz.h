#pragma once
// TUtil: file and folder handling for the jobs (copy, delete, list), path normalisation,
// file-name cleaning, date texts, a small UTF-8 settings reader and the entry to the zip
// engine. All paths are Windows paths resolved through the drive map. No operation throws:
// each returns its truth value or a neutral value.
//
// Safety contract of the deleting operations: nothing outside the folder given is removed.
// Folder trees are walked without following symbolic links (a link is removed as a link),
// and ForceDeleteDirectory refuses an empty path, a drive root and any path that resolves to
// a drive's own folder.
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/DateTime.h"

class TZipEtUnzip2019;

// Helpers shared by TUtil and TUtilVcl.
namespace utilfs {

// True when the folder may be removed as a whole: a valid path that is no drive root, has no
// "." or ".." component and does not resolve to the host folder of a drive.
bool IsRemovableFolder(const QString& winDir);

// Removes a folder tree below its host path without following symbolic links; a link given
// as the folder itself is removed as a link. True when nothing of it is left.
bool RemoveHostTree(const QString& hostPath);

} // namespace utilfs

class TUtil {
public:
    TUtil();
    ~TUtil();
    TUtil(const TUtil&) = delete;
    TUtil& operator=(const TUtil&) = delete;

    // The zip engine; null when it could not be created (zip calls then return false).
    std::unique_ptr<TZipEtUnzip2019> ZipEtUnzip2019;

    // Copies the file, replacing an existing target and creating the target's folder when
    // it is missing. True only when the copy happened and the target exists.
    bool ForceCopyFile(const QString& SourceFilename, const QString& TargetFilename);
    // True when the file does not exist afterwards.
    bool ForceDeleteFile(const QString& Filename);
    // Deletes the folder with everything in it; true when it does not exist afterwards.
    bool ForceDeleteDirectory(const QString& StartDirectoryName);
    // Deletes the listed files (folders stay); true when every listed file was deleted.
    bool EmptyDir(const QString& StartDirectoryName, const QString& Filter, const QString& inverseFilter,
                  bool withSubDir);
    // Copies the matching files (or the whole tree) from DirFrom to DirTo.
    bool ForceCopyDir(const QString& DirFrom, const QString& DirTo, const QString& Filter,
                      const QString& inverseFilter, bool withSubDir);

    // Listing rule: an empty filter or "*.*" means every file; full Windows paths are appended
    // to the list (never cleared). False for an empty or missing folder, nothing appended.
    bool ListFiles(const QString& DirectoryName, const QString& FileFilter, QStringList& xListe);
    bool ListFilesIncludingSubDirs(const QString& StartDirectoryName, const QString& FileFilter,
                                   QStringList& xListe);
    // All sub-folders at any depth, each folder followed by its own sub-folders.
    bool ListDirectoryNames(const QString& StartDirectoryName, QStringList& xListe);

    // The path without any trailing "\" or "/"; "C:\" gives "C:".
    static QString DirectoryNameChecked(const QString& aDir);
    // DirectoryNameChecked plus exactly one "\".
    static QString PathnameChecked(const QString& aDir);
    static QString DirectoryMitBackSlash(const QString& aDir) { return PathnameChecked(aDir); }

    bool ExecuteZip(const QString& SourceStartDir, const QString& TargetFileZip, const QString& Filter,
                    const QString& InverseFilter, bool InclAllSubDir);
    bool ExecuteUnzip(const QString& SourceFileUnzip, const QString& TargetDirUnzip);
    int CountFilesLastZip() const;
    int LastErrorStatusZip() const;
    QString LastErrorTextZip() const;

    // "name_3.ext" gives "name_4.ext", a name without number gets "_1"; after "_9" the
    // result is empty.
    static QString FilenamePlusNextNumber(const QString& FileNameComplet);

    // Same-length cleaning for file names ("%" becomes "-") and search values ("%" kept):
    // ASCII letters and digits stay, blank , . / : ; \ _ become "_", the common accented
    // letters their base letter in upper case, everything else "-".
    static QString ChinesischToFilename(const QString& Value);
    static QString ChinesischToSearchValue(const QString& Value);
    // Cleans name and extension apart so that the extension's dot survives.
    static QString ChinesischToFilenameIncludingExtention(const QString& Value);

    // Position (from 1) of the last occurrence of SubStr in MainStr, 0 when none.
    static int PosRetour(const QString& SubStr, const QString& MainStr);
    static QString FileNamePure(const QString& PathFileName);
    static QString FilenameOhneExtension(const QString& PathFileName) { return FileNamePure(PathFileName); }
    static QString PathNamePure(const QString& PathFileName);
    static QString ExtentionNamePureOhnePunkt(const QString& PathFileName);

    // "yyyy-mm-dd hh:nn:ss" by fixed positions (separators free); 0 for an impossible value.
    static TDateTime DatumZeitStrInternationalInDateTime(const QString& aDatumZeitStr);
    // "dd.mm.yyyy hh:nn:ss"; one-digit day and month and a two-digit year before a time are
    // completed first. 0 for an impossible value.
    static TDateTime DatumZeitStrSwissInDateTime(const QString& aDatumZeitStr);

    // A settings file read and written as UTF-8 text lines, apart from the profile functions.
    QString LoadFromIniFmx(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                           const QString& Default);
    bool SaveToIniFmx(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                      const QString& Value);
    bool SaveToIniOK() const { return fSaveToIniOK; }

private:
    bool CollectFiles(const QString& StartDirectoryName, const QString& FileFilter,
                      const QString& inverseFilter, bool withSubDir, QStringList& winPaths,
                      QStringList* hostPaths);

    bool fSaveToIniOK = false;
};
