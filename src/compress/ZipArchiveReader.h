#pragma once
// Extracting a ZIP archive into a host folder, safely.
//
// Every entry is checked before anything is written: a name that is absolute, holds a drive
// letter or a UNC prefix, has a ".." component (either separator), holds a NUL, or belongs to a
// symbolic link, as well as two entries that would land on the same path (compared without
// regard to case, as the drives are), an encrypted entry or an unknown method refuse the whole
// archive. Entry names are UTF-8 when flagged or valid as such; other names keep their raw
// bytes when a Unix host wrote them, and are code page 437 from any other host. An entry that
// holds data is a file even when its attributes carry the folder bit.
//
// Stored and Deflate entries are read with zlib; Deflate64, bzip2, LZMA, XZ and Zstandard
// through the decoders of ZipEntryDecoders.h. Each file is decoded into a temporary file in its target
// folder, its size and CRC checked, its time set from the entry, and only then renamed over the target, so a
// corrupt archive never replaces a good file with a broken one. Existing files and folders are matched
// without regard to case and keep their names. Files are extracted on worker threads, each with its own
// handle. Temporary files (".~dz<pid>-<n>.tmp") of runs that no longer live are removed from every folder the
// archive writes to.
//
// Memory: the central directory is streamed; each entry keeps about 70 bytes, its name is read
// again from the archive when it is extracted.
//
// The central directory and the entries are read here with zlib directly: the minizip reader of
// this platform compares the saturated ZIP64 fields with a 64-bit -1 and so misreads the sizes
// and offsets of every archive or entry beyond 4 GiB.
#include "compress/ZipControl.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace zipengine {

struct ZipReadResult {
    bool ok = false;
    bool cancelled = false; // stopped by ZipControl::Cancel
    qint64 entries = 0;     // entries in the archive's directory
    QString error;          // what failed, with the entry name where there is one
    QString refusal;        // set (and error too) when an entry that is encrypted, a symbolic
                            // link or of a method that cannot be decoded refused the archive
};

// A new, empty temporary file ".~dz<pid>-<n>.tmp" in hostDir, opened for writing; -1 (errno
// set) when it cannot be made.
int CreateTemporary(const QByteArray& hostDir, QByteArray& tempPath);

// Removes the temporary files that runs which no longer live left in hostDir.
void RemoveLeftOverTemporaries(const QByteArray& hostDir);

// workerThreads: 0 = one per core, 1 = extract in the calling thread, n = n threads.
// Not ok when the archive cannot be read, is refused, or a file cannot be extracted; files
// completed before such an error stay, a file being extracted never. `control`, when given,
// receives progress on the calling thread and may cancel the run.
ZipReadResult ExtractZipArchive(const QByteArray& hostArchive, const QString& hostTargetDir,
                                int workerThreads, ZipControl* control = nullptr);

// Everything extraction would check, without writing: the directory and names are checked the
// same way and every entry is inflated and its size and CRC compared. Ok exactly when
// ExtractZipArchive would extract the archive (given a writable target); an archive without
// entries is ok here (see `entries`). With checkNames false the entry names are not judged (no
// path, duplicate or case rules): a test of the archive's integrity, as `zip -T` makes it.
ZipReadResult CheckZipArchive(const QByteArray& hostArchive, ZipControl* control = nullptr,
                              bool checkNames = true);

// The archive's files as extraction would place them, from the central directory alone (no entry
// is inflated): each name's host components joined by '/', and the sum of the uncompressed sizes
// the directory states. Not ok when extraction would refuse the directory or a name.
struct ZipListing {
    bool ok = false;
    QString error;
    std::uint64_t totalBytes = 0;
    std::vector<QByteArray> files;
};
ZipListing ListZipArchive(const QByteArray& hostArchive);

} // namespace zipengine
