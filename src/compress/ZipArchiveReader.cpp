#include "compress/ZipArchiveReader.h"

#include <minizip/unzip.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zipengine {

namespace {

constexpr uLong kFlagEncrypted = 1 << 0;
constexpr uLong kFlagUtf8Names = 1 << 11;
constexpr uLong kUnixHostModeMask = 0170000;
constexpr uLong kUnixSymlink = 0120000;
constexpr uLong kUnixFolder = 0040000;
constexpr uLong kDosFolder = 0x10;
constexpr std::size_t kNameBufferSize = 65536; // names are at most 65535 bytes
constexpr std::size_t kCopyBufferSize = 256 * 1024;

// Code page 437, the original IBM PC character set, for names without the UTF-8 flag that are
// not valid UTF-8 either (archives of old DOS and Windows tools).
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

QString DecodeName(const char* data, std::size_t length, uLong flag) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(length));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8.decode(bytes);
    if ((flag & kFlagUtf8Names) || !utf8.hasError())
        return name;
    name.clear();
    name.reserve(static_cast<qsizetype>(length));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        name += byte < 128 ? QChar(byte) : QChar(kCp437High[byte - 128]);
    }
    return name;
}

// Splits an entry name into folder components; false when the name could point outside the
// target folder.
bool SplitEntryName(const QString& name, QStringList& parts, bool& isFolder) {
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    if (name.front() == QLatin1Char('/') || name.front() == QLatin1Char('\\'))
        return false; // absolute or UNC
    isFolder = name.back() == QLatin1Char('/') || name.back() == QLatin1Char('\\');
    parts.clear();
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString& part : slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") || part.contains(QLatin1Char(':')))
            return false; // parent folder, drive letter or stream name
        parts << part;
    }
    return isFolder || !parts.isEmpty();
}

struct Entry {
    unz64_file_pos pos{};
    QStringList parts;
    bool isFolder = false;
    ZPOS64_T size = 0;
    tm_unz time{};
    QByteArray hostTarget; // final path, set for files
};

// Reads and checks the central directory.
bool ReadEntries(unzFile uf, std::vector<Entry>& entries) {
    std::vector<char> name(kNameBufferSize + 1);
    int rc = unzGoToFirstFile(uf);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            return false;
        const std::size_t length = std::min<std::size_t>(info.size_filename, kNameBufferSize);
        if (std::memchr(name.data(), 0, length) != nullptr)
            return false;
        if (info.flag & kFlagEncrypted)
            return false;
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return false;
        if (((info.external_fa >> 16) & kUnixHostModeMask) == kUnixSymlink)
            return false;
        Entry entry;
        if (!SplitEntryName(DecodeName(name.data(), length, info.flag), entry.parts, entry.isFolder))
            return false;
        // Some tools mark a folder by its attributes only, without a trailing separator.
        if ((info.external_fa & kDosFolder) || ((info.external_fa >> 16) & kUnixHostModeMask) == kUnixFolder)
            entry.isFolder = true;
        if (unzGetFilePos64(uf, &entry.pos) != UNZ_OK)
            return false;
        entry.size = info.uncompressed_size;
        entry.time = info.tmu_date;
        entries.push_back(std::move(entry));
        rc = unzGoToNextFile(uf);
    }
    return rc == UNZ_END_OF_LIST_OF_FILE;
}

// Two entries on the same path, or a file where another entry needs a folder, make the
// archive ambiguous; paths are compared without regard to case, as the drives match them.
bool PathsAreDistinct(const std::vector<Entry>& entries) {
    enum Kind { Folder, File };
    QHash<QString, Kind> seen;
    for (const Entry& entry : entries) {
        QString key;
        const qsizetype folders = entry.isFolder ? entry.parts.size() : entry.parts.size() - 1;
        for (qsizetype i = 0; i < folders; ++i) {
            key += entry.parts[i].toCaseFolded() + QLatin1Char('/');
            const auto it = seen.constFind(key);
            if (it != seen.constEnd() && *it == File)
                return false;
            seen.insert(key, Folder);
        }
        if (!entry.isFolder) {
            key += entry.parts.back().toCaseFolded() + QLatin1Char('/');
            if (seen.contains(key))
                return false;
            seen.insert(key, File);
        }
    }
    return true;
}

// Host names of folder entries: an existing entry of the same name, exactly or without regard
// to case, else the name as given. Each folder is listed once.
class TargetResolver {
public:
    QString Child(const QString& hostDir, const QString& name) {
        Listing& listing = ListingOf(hostDir);
        if (!listing.exact.contains(name)) {
            const auto it = listing.folded.constFind(name.toCaseFolded());
            if (it != listing.folded.constEnd())
                return hostDir + QLatin1Char('/') + *it;
            listing.exact.insert(name);
            listing.folded.insert(name.toCaseFolded(), name);
        }
        return hostDir + QLatin1Char('/') + name;
    }

private:
    struct Listing {
        QSet<QString> exact;
        QHash<QString, QString> folded;
    };
    Listing& ListingOf(const QString& hostDir) {
        auto it = fListings.find(hostDir);
        if (it == fListings.end()) {
            Listing listing;
            const QStringList names = QDir(hostDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                              QDir::NoDotAndDotDot);
            for (const QString& name : names) {
                listing.exact.insert(name);
                const QString folded = name.toCaseFolded();
                if (!listing.folded.contains(folded))
                    listing.folded.insert(folded, name);
            }
            it = fListings.insert(hostDir, listing);
        }
        return *it;
    }
    QHash<QString, Listing> fListings;
};

bool MakeFolder(const QString& hostPath) {
    const QByteArray path = QFile::encodeName(hostPath);
    if (::mkdir(path.constData(), 0777) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folders and fixes the host path of every file.
bool PlaceEntries(const QString& hostTargetDir, std::vector<Entry>& entries) {
    TargetResolver resolver;
    QHash<QString, QString> folders; // folded relative folder -> host folder
    for (Entry& entry : entries) {
        QString host = hostTargetDir;
        QString key;
        const qsizetype count = entry.isFolder ? entry.parts.size() : entry.parts.size() - 1;
        for (qsizetype i = 0; i < count; ++i) {
            key += entry.parts[i].toCaseFolded() + QLatin1Char('/');
            const auto it = folders.constFind(key);
            if (it != folders.constEnd()) {
                host = *it;
                continue;
            }
            host = resolver.Child(host, entry.parts[i]);
            if (!MakeFolder(host))
                return false;
            folders.insert(key, host);
        }
        if (!entry.isFolder)
            entry.hostTarget = QFile::encodeName(resolver.Child(host, entry.parts.back()));
    }
    return true;
}

time_t EntryTime(const tm_unz& t) {
    struct tm local {};
    local.tm_sec = static_cast<int>(t.tm_sec);
    local.tm_min = static_cast<int>(t.tm_min);
    local.tm_hour = static_cast<int>(t.tm_hour);
    local.tm_mday = static_cast<int>(t.tm_mday);
    local.tm_mon = static_cast<int>(t.tm_mon);
    local.tm_year = static_cast<int>(t.tm_year) - 1900;
    local.tm_isdst = -1;
    return mktime(&local);
}

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

std::atomic<unsigned> gTempCounter{0};

// A new file next to `target` that no other entry or run uses.
int CreateTemporary(const QByteArray& target, QByteArray& tempPath) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = target.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = dir + ".~dz" + QByteArray::number(static_cast<qint64>(::getpid())) + '-' +
                   QByteArray::number(gTempCounter.fetch_add(1)) + ".tmp";
        const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool ExtractFile(unzFile uf, const Entry& entry, std::vector<char>& buffer) {
    unz64_file_pos pos = entry.pos;
    if (unzGoToFilePos64(uf, &pos) != UNZ_OK || unzOpenCurrentFile(uf) != UNZ_OK)
        return false;
    QByteArray tempPath;
    int fd = CreateTemporary(entry.hostTarget, tempPath);
    bool ok = fd >= 0;
    ZPOS64_T total = 0;
    while (ok) {
        const int n = unzReadCurrentFile(uf, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        total += static_cast<ZPOS64_T>(n);
        ok = total <= entry.size && WriteAll(fd, buffer.data(), static_cast<std::size_t>(n));
    }
    // Closing the entry checks the CRC once all of it was read.
    const int closeRc = unzCloseCurrentFile(uf);
    ok = ok && closeRc == UNZ_OK && total == entry.size;
    if (ok) {
        struct stat old {};
        if (::stat(entry.hostTarget.constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        const time_t mtime = EntryTime(entry.time);
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ok = ::futimens(fd, times) == 0;
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(tempPath.constData(), entry.hostTarget.constData()) == 0;
    if (!ok && fd >= 0)
        ::unlink(tempPath.constData());
    return ok;
}

} // namespace

bool ExtractZipArchive(const QByteArray& hostArchive, const QString& hostTargetDir, int workerThreads) {
    std::vector<Entry> entries;
    {
        unzFile uf = unzOpen64(hostArchive.constData());
        if (!uf)
            return false;
        const bool readable = ReadEntries(uf, entries);
        unzClose(uf);
        if (!readable || !PathsAreDistinct(entries))
            return false;
    }
    if (!QDir().mkpath(hostTargetDir) || !PlaceEntries(hostTargetDir, entries))
        return false;

    std::vector<const Entry*> files;
    for (const Entry& entry : entries) {
        if (!entry.isFolder)
            files.push_back(&entry);
    }
    // Largest first, so that no thread is left with a big file at the end.
    std::stable_sort(files.begin(), files.end(),
                     [](const Entry* a, const Entry* b) { return a->size > b->size; });
    int threads = workerThreads > 0 ? workerThreads
                                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), files.size()));

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        unzFile uf = unzOpen64(hostArchive.constData());
        if (!uf) {
            failed = true;
            return;
        }
        std::vector<char> buffer(kCopyBufferSize);
        while (!failed) {
            const std::size_t index = next.fetch_add(1);
            if (index >= files.size())
                break;
            if (!ExtractFile(uf, *files[index], buffer))
                failed = true;
        }
        unzClose(uf);
    };
    if (threads <= 1) {
        if (!files.empty())
            work();
    } else {
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i)
            pool.emplace_back(work);
        for (std::thread& t : pool)
            t.join();
    }
    return !failed;
}

} // namespace zipengine
