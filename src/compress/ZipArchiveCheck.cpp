#include "compress/ZipArchiveCheck.h"

#include <minizip/unzip.h>

#include <vector>

namespace zipengine {

bool TestZipArchive(const QByteArray& hostArchive) {
    unzFile archive = unzOpen64(hostArchive.constData());
    if (!archive)
        return false;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    int entries = 0;
    for (int step = unzGoToFirstFile(archive); ok && step == UNZ_OK; step = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(archive) != UNZ_OK) {
            ok = false;
            break;
        }
        ++entries;
        ZPOS64_T total = 0;
        int read = 0;
        while ((read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
            total += static_cast<ZPOS64_T>(read);
        // Closing reports a CRC mismatch once the entry was read to its end.
        const int closed = unzCloseCurrentFile(archive);
        ok = read == 0 && closed == UNZ_OK && total == info.uncompressed_size;
    }
    unzClose(archive);
    return ok && entries > 0;
}

} // namespace zipengine
