/*
 * Reduces the full archive check to its pass or fail verdict, dropping any error text.
 */
#include "compress/ZipArchiveCheck.h"

#include "compress/ZipArchiveReader.h"

namespace zipengine {

bool TestZipArchive(const QByteArray& hostArchive) {
    return CheckZipArchive(hostArchive).ok;
}

} // namespace zipengine
