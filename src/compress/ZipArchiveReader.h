#pragma once
// Extracting a ZIP archive into a host folder, safely.
//
// Every entry is checked before anything is written: a name that is absolute, holds a drive
// letter or a UNC prefix, has a ".." component (either separator), holds a NUL, or belongs to a
// symbolic link, as well as two entries that would land on the same path (compared without
// regard to case, as the drives are), an encrypted entry or an unknown method refuse the whole
// archive. Entry names are UTF-8 when flagged or valid as such, else code page 437.
//
// Stored and Deflate entries are read with zlib; Deflate64, bzip2, LZMA, XZ and Zstandard
// through the decoders of ZipEntryDecoders.h. Each file is decoded into a temporary file in its
// target folder, its size and CRC checked, its time set from the entry, and only then renamed
// over the target, so a corrupt archive never replaces a good file with a broken one. Existing
// files and folders are matched without regard to case and keep their names. Files are
// extracted on worker threads, each with its own handle.
//
// The central directory and the entries are read here with zlib directly: the minizip reader of
// this platform compares the saturated ZIP64 fields with a 64-bit -1 and so misreads the sizes
// and offsets of every archive or entry beyond 4 GiB.
#include <QByteArray>
#include <QString>

namespace zipengine {

// workerThreads: 0 = one per core, 1 = extract in the calling thread, n = n threads.
// False when the archive cannot be read, is refused, or a file cannot be extracted; files
// completed before such an error stay. When an entry that is encrypted, a symbolic link or
// compressed by a method the engine cannot decode refuses the archive, `refusal` (if given)
// receives the reason, naming the entry; otherwise it is cleared.
bool ExtractZipArchive(const QByteArray& hostArchive, const QString& hostTargetDir, int workerThreads,
                       QString* refusal = nullptr);

} // namespace zipengine
