#pragma once
// TZipEtUnzip2019: packs a folder into a ZIP archive and unpacks a ZIP archive into a folder.
//
// All paths are Windows paths, resolved through the drive map. Neither operation shows a
// message or throws; the result and the status properties are the whole report. An archive
// that ExecuteUnzip refuses for one of its entries is also written to the error log.
//
// ExecuteZip has two modes:
//  - whole tree (Filter empty, "*.*" or "*", no InverseFilter, InclAllSubDir true): every file
//    below SourceStartDir under its relative path with "/" between folder levels;
//    CountFilesLastZip stays 0.
//  - filtered (every other call): the files matching Filter, minus those whose lower-cased full
//    path contains the InverseFilter text, under their relative path with "\" between folder
//    levels; CountFilesLastZip counts the files added, LastErrorStatusZip is minus the number of
//    files (or the whole run, once) that failed.
// Entries are Deflate with the UTF-8 name flag and the file's modification time; folders get no
// entries. ZIP64 records are written when the archive or an entry needs them.
//
// ExecuteUnzip checks every entry name before it writes anything, extracts each file under a
// temporary name, verifies its CRC and only then renames it over the target.
//
// Threading: one call at a time per object. ExecuteZip deflates on worker threads internally
// but the archive is byte for byte the same whatever the number of workers.
#include <QString>

class TZipEtUnzip2019 {
public:
    TZipEtUnzip2019();
    ~TZipEtUnzip2019();
    TZipEtUnzip2019(const TZipEtUnzip2019&) = delete;
    TZipEtUnzip2019& operator=(const TZipEtUnzip2019&) = delete;

    // True when the archive was written in whole-tree mode with every file in it, or when at
    // least one file was added in filtered mode. A file that cannot be opened or read is left
    // out whole and counted in LastErrorStatusZip; the archive is still completed. An empty
    // TargetFileZip or one holding characters a Windows path cannot hold returns false with
    // LastErrorStatusZip -1 before anything is touched.
    bool ExecuteZip(const QString& SourceStartDir, const QString& TargetFileZip, const QString& Filter,
                    const QString& InverseFilter, bool InclAllSubDir);

    // True when every entry was extracted below TargetDirUnzip. LastErrorStatusZip is -8 when
    // the archive is missing or the target is a bare drive, -9 when the archive is unreadable,
    // corrupt or holds an entry name that would leave the target folder.
    bool ExecuteUnzip(const QString& SourceFileUnzip, const QString& TargetDirUnzip);

    int CountFilesLastZip() const { return fCountFilesLastZip; }
    int LastErrorStatusZip() const { return fLastErrorStatusZip; }
    // Why the last ExecuteUnzip refused its archive before writing anything, naming the entry
    // (encrypted, a symbolic link, a method that cannot be decoded); empty otherwise. The same
    // text goes to the error log.
    QString LastErrorTextZip() const { return fLastErrorTextZip; }

    // Worker threads for deflating and extracting: 0 (default) one per core, 1 all in the
    // calling thread. Changes speed only, never the archive or the extracted files.
    void SetWorkerThreads(int aCount) { fWorkerThreads = aCount < 0 ? 0 : aCount; }

private:
    int fCountFilesLastZip = 0;
    int fLastErrorStatusZip = 0;
    QString fLastErrorTextZip;
    int fWorkerThreads = 0;
};
