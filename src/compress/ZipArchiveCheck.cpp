#include "compress/ZipArchiveCheck.h"

#include "compress/ZipArchiveReader.h"

namespace zipengine {

bool TestZipArchive(const QByteArray& hostArchive) {
    const ZipReadResult check = CheckZipArchive(hostArchive);
    return check.ok && check.entries > 0;
}

} // namespace zipengine
