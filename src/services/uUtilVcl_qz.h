#pragma once
// TUtilVcl: further file helpers over one folder search (names matched with Windows masks,
// without regard to case), folder-tree deletion and plain profile-file access. All paths are
// Windows paths. The folder argument of the searches is taken with exactly one trailing "\".
// Folder walks never follow symbolic links to folders; deletions never leave the folder given.
#include <QString>
#include <QStringList>

#include <span>

#include "platform/DateTime.h"

class TUtilVcl {
public:
    TUtilVcl() = default;

    // Removes the folder and everything in it (a file path removes the file), silently.
    // True when the removal went through; false for a missing path, an empty path, a drive
    // root and a path resolving to a drive's own folder, which are never touched.
    bool DelDir(const QString& aDir);
    bool DeleteDir(const QString& aDirName) { return DelDir(aDirName); }

    // Last modification time; 0 when the file does not exist.
    TDateTime FileDateTime(const QString& aFileName);
    // True when the file does not exist afterwards.
    bool DateiLoeschen(const QString& aFileName);
    // Deletes the matching files (not folders) of the folder itself and returns the sum of
    // their sizes; -1 without deleting anything while the application's tag is negative
    // (the integer property "Tag" of the application object, which marks a run being ended).
    qint64 DateienLoeschen(const QString& Dir, const QString& FileFilter);
    qint64 DateienLoeschenAll(const QString& Dir, const QString& FileFilter) {
        return DateienLoeschen(Dir, FileFilter);
    }
    // Size in bytes; 0 when the file does not exist.
    qint64 FileGroesse(const QString& aFileName);
    // The whole path lower-cased without every occurrence of its lower-cased extension.
    static QString FilenameOhneExtension(const QString& aFilename);

    // Direct sub-folders (names not beginning with ".") as full paths.
    void ListPaths(const QString& StartDir, QStringList& xListe);
    // The same at any depth, each folder followed by its own sub-folders.
    void ListPathsAll(const QString& StartDir, QStringList& xListe);
    // Matching files (not folders) of the folder; an empty filter means "*.*". False when the
    // folder name is empty, the folder is missing, or the search finds no entry at all.
    bool ListFiles(const QString& DirSource, const QString& FileFilter, QStringList& xListe);
    // ListFiles of the folder and of every folder below it; false only on an error.
    bool ListFilesAll(const QString& StartDir, const QString& FileFilter, QStringList& xListe);

    // Profile-file value; Default when it is empty or missing.
    QString LoadFromIni(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                        const QString& Default);
    // Writes the value only when it differs from the stored one; false only on an error.
    bool SaveToIni(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                   const QString& Value);

    // Clears the caller's entries, then stores the names of the sub-folders matching
    // StartTeilSubDir (empty: "*.*") whose names do not begin with ".", at most as many as
    // there are entries. Returns how many were stored; 0 when there are no entries or the
    // start folder is empty; 5000 after an error.
    int LadeSubDirListe(const QString& StartDirMitBackslash, const QString& StartTeilSubDir,
                        std::span<QString> asListe);
};
