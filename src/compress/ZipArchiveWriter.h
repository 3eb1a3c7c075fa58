#pragma once
// Writing a ZIP archive from a list of host files, deflating on worker threads.
//
// Files are cut into deflate units: a file up to one chunk is one unit, a larger file one unit
// per chunk, each chunk primed with the 32 KiB before it and ended on a byte boundary, so the
// units join into one Deflate stream. Workers deflate units in any order; the calling thread
// adds them to the archive strictly in list order as raw entries. The unit layout never depends
// on the number of workers, which is why every worker count writes the same bytes.
//
// Memory stays bounded: at most a fixed number of units and input bytes are in flight. A file
// up to kWholeFileLimit is added only when all its units are deflated, so a read error leaves
// it out whole. A larger file is streamed; when one of its later chunks cannot be read the
// entry cannot be taken back from the archive, so the archive is written again without it.
#include "compress/ZipControl.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace zipengine {

struct ZipSource {
    QByteArray hostPath;  // file to read (host bytes)
    QByteArray entryName; // name in the archive: UTF-8, or the host's raw bytes when !utf8Name
    bool utf8Name = true; // sets the UTF-8 name flag of the entry
};

struct ZipWriteResult {
    bool archiveOk = false; // the archive was created and closed without error
    bool cancelled = false; // stopped by ZipControl::Cancel; the archive is unfinished
    int archiveError = 0;   // errno of the first failed write of the archive, when !archiveOk
    int filesAdded = 0;
    int filesFailed = 0;           // files that could not be opened or read, left out
    std::vector<QString> failures; // one "host path: system reason" for each of them
};

inline constexpr std::int64_t kDeflateChunk = 1 << 20;
inline constexpr std::int64_t kWholeFileLimit = 32 << 20;

// workerThreads: 0 = one per core, 1 = deflate in the calling thread, n = n threads.
// `control`, when given, receives progress on the calling thread and may cancel the run.
// The archive is flushed to the disk (fsync) before a successful return.
ZipWriteResult WriteZipArchive(const QByteArray& hostArchive, const std::vector<ZipSource>& files,
                               int workerThreads, ZipControl* control = nullptr);

} // namespace zipengine
