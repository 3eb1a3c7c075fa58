#pragma once
// TZipEtUnzip2019: packs a folder into a ZIP archive and unpacks a ZIP archive into a folder.
//
// All paths are Windows paths, resolved through the drive map. Neither operation shows a
// message or throws; the result, the status properties and the error-log lines written where a
// fault is found are the whole report.
//
// ExecuteZip has two modes:
//  - whole tree (Filter empty, "*.*" or "*", no InverseFilter, InclAllSubDir true): every file
//    below SourceStartDir under its relative path with "/" between folder levels;
//    CountFilesLastZip stays 0.
//  - filtered (every other call): the files matching Filter, minus those whose lower-cased full
//    path contains the InverseFilter text, under their relative path with "\" between folder
//    levels; CountFilesLastZip counts the files added.
// Entries are Deflate with the file's modification time and the UTF-8 name flag; a name that
// is not valid UTF-8 on the host is stored with its raw bytes and without the flag, so that a
// restore gives the same bytes back. Folders get no entries. Only regular files are stored
// (followed links included): FIFOs, sockets, devices and dangling links are left out with a
// log line, and a linked folder is not entered again inside itself.
//
// The archive is written under a temporary name in the target folder, flushed to the disk,
// read back whole (directory, every entry inflated and its CRC compared) and only then renamed
// over an existing archive. On any failure, cancel or crash the old archive stays as it was.
//
// ExecuteUnzip checks every entry name before it writes anything, extracts each file under a
// temporary name, verifies its CRC and only then renames it over the target; temporary files
// that a killed run left in the target folders are removed.
//
// Threading: one call at a time per object, on any thread. ExecuteZip deflates on worker
// threads internally but the archive is byte for byte the same whatever the number of workers.
// Cancel and nothing else may be called from another thread while a call runs.
#include "compress/ZipControl.h"

#include <QString>
#include <QStringList>

#include <functional>

class TZipEtUnzip2019 {
public:
    // Values of LastErrorStatusZip besides those of the calls below.
    static constexpr int kStatusCancelled = -10; // a call stopped by Cancel

    TZipEtUnzip2019();
    ~TZipEtUnzip2019();
    TZipEtUnzip2019(const TZipEtUnzip2019&) = delete;
    TZipEtUnzip2019& operator=(const TZipEtUnzip2019&) = delete;

    // True when every listed file is in the archive (whole tree), or when at least one file was
    // added and none failed (filtered). A file that cannot be opened or read is left out, logged
    // with the system's reason (FailedFiles) and counted: LastErrorStatusZip is minus the number
    // of such files, minus one more when the archive itself could not be written, checked or
    // put in place. An empty TargetFileZip or one holding characters a Windows path cannot hold
    // returns false with LastErrorStatusZip -1 before anything is touched.
    bool ExecuteZip(const QString& SourceStartDir, const QString& TargetFileZip, const QString& Filter,
                    const QString& InverseFilter, bool InclAllSubDir);

    // True when every entry was extracted below TargetDirUnzip. LastErrorStatusZip is -8 when
    // the archive is missing or the target is a bare drive, -9 when the archive is unreadable,
    // corrupt, holds an entry name that would leave the target folder, or a file cannot be
    // written (the reason is logged).
    bool ExecuteUnzip(const QString& SourceFileUnzip, const QString& TargetDirUnzip);

    int CountFilesLastZip() const { return fCountFilesLastZip; }
    int LastErrorStatusZip() const { return fLastErrorStatusZip; }
    // "host path: reason" of each file the last ExecuteZip could not read.
    const QStringList& FailedFiles() const { return fFailedFiles; }

    // Worker threads for deflating and extracting: 0 (default) one per core, 1 all in the
    // calling thread. Changes speed only, never the archive or the extracted files.
    void SetWorkerThreads(int aCount) { fWorkerThreads = aCount < 0 ? 0 : aCount; }

    // Called on the thread that runs ExecuteZip or ExecuteUnzip, at most every 50 ms and once
    // at the end of the files: files and bytes done of the totals and the current entry. The
    // read-back check of a zip is not counted. Set it while no call runs.
    void SetProgressHandler(std::function<void(const TZipProgress&)> handler);

    // Thread-safe. Stops the running call within a second (or the next call at its start, so
    // that a cancel just before a call begins is not lost); every call clears it when it
    // returns. The call returns false with LastErrorStatusZip kStatusCancelled: a zip leaves no
    // new archive (the old one stays), an unzip keeps the files completed so far and never a
    // half-written one.
    void Cancel();

private:
    int fCountFilesLastZip = 0;
    int fLastErrorStatusZip = 0;
    int fWorkerThreads = 0;
    QStringList fFailedFiles;
    zipengine::ZipControl fControl;
};
