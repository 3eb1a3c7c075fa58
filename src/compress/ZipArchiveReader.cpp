#include "compress/ZipArchiveReader.h"

#include "compress/ZipEntryDecoders.h"

#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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
    QStringList parts;
    bool isFolder = false;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t dosTime = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeader = 0; // file offset of the local header
    QByteArray hostTarget;         // final path, set for files
};

std::uint64_t Le(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

bool ReadExact(int fd, unsigned char* buf, std::uint64_t length, std::uint64_t offset) {
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, buf + done, static_cast<size_t>(length - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Where the central directory lies, from the end record and, for ZIP64 archives, the ZIP64 end
// record. Data in front of the archive (self-extractors) shifts every offset by `base`.
struct CentralDirectory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0; // in the file, base included
    std::uint64_t size = 0;
    std::uint64_t base = 0;
};

bool FindCentralDirectory(int fd, std::uint64_t fileSize, CentralDirectory& cd) {
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 22 + 65535);
    if (tailSize < 22)
        return false;
    std::vector<unsigned char> tail(tailSize);
    const std::uint64_t tailStart = fileSize - tailSize;
    if (!ReadExact(fd, tail.data(), tailSize, tailStart))
        return false;
    std::int64_t end = -1;
    for (std::int64_t i = static_cast<std::int64_t>(tailSize) - 22; i >= 0; --i) {
        const unsigned char* p = tail.data() + i;
        if (Le(p, 4) == 0x06054b50 && static_cast<std::uint64_t>(i) + 22 + Le(p + 20, 2) <= tailSize) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;
    const unsigned char* record = tail.data() + end;
    const std::uint64_t endPos = tailStart + static_cast<std::uint64_t>(end);
    cd.entries = Le(record + 10, 2);
    cd.size = Le(record + 12, 4);
    cd.offset = Le(record + 16, 4);
    std::uint64_t cdEnd = endPos; // the central directory ends where the end records begin
    unsigned char locator[20];
    if (endPos >= 20 && ReadExact(fd, locator, 20, endPos - 20) && Le(locator, 4) == 0x07064b50) {
        // The ZIP64 record's own position may be shifted by prepended data too; it sits right in
        // front of its locator.
        const std::uint64_t recordPos = endPos - 20 - 56;
        unsigned char zip64[56];
        if (endPos < 76 || !ReadExact(fd, zip64, 56, recordPos) || Le(zip64, 4) != 0x06064b50)
            return false;
        cd.entries = Le(zip64 + 32, 8);
        cd.size = Le(zip64 + 40, 8);
        cd.offset = Le(zip64 + 48, 8);
        cdEnd = recordPos;
    }
    if (cd.size > cdEnd || cd.offset > cdEnd - cd.size)
        return false;
    cd.base = cdEnd - cd.size - cd.offset;
    cd.offset += cd.base;
    return true;
}

// Reads and checks the central directory. Sizes and offsets saturated at 0xFFFFFFFF are taken
// from the entry's ZIP64 extra field. `refusal` says why an entry of a kind that cannot be
// extracted refused the archive.
bool ReadEntries(int fd, std::vector<Entry>& entries, QString& refusal) {
    struct stat st {};
    CentralDirectory cd;
    if (::fstat(fd, &st) != 0 || !FindCentralDirectory(fd, static_cast<std::uint64_t>(st.st_size), cd))
        return false;
    std::vector<unsigned char> dir(cd.size);
    if (!ReadExact(fd, dir.data(), cd.size, cd.offset))
        return false;
    std::uint64_t pos = 0;
    for (std::uint64_t i = 0; i < cd.entries; ++i) {
        if (cd.size - pos < 46 || Le(dir.data() + pos, 4) != 0x02014b50)
            return false;
        const unsigned char* h = dir.data() + pos;
        const std::uint64_t nameLength = Le(h + 28, 2);
        const std::uint64_t extraLength = Le(h + 30, 2);
        const std::uint64_t recordLength = 46 + nameLength + extraLength + Le(h + 32, 2);
        if (cd.size - pos < recordLength)
            return false;
        const auto flag = static_cast<std::uint16_t>(Le(h + 8, 2));
        const std::uint64_t external = Le(h + 38, 4);
        Entry entry;
        entry.method = static_cast<std::uint16_t>(Le(h + 10, 2));
        entry.dosTime = static_cast<std::uint32_t>(Le(h + 12, 4));
        entry.crc = static_cast<std::uint32_t>(Le(h + 16, 4));
        entry.compressedSize = Le(h + 20, 4);
        entry.size = Le(h + 24, 4);
        entry.localHeader = Le(h + 42, 4);
        const char* name = reinterpret_cast<const char*>(h + 46);
        for (const unsigned char* x = h + 46 + nameLength; x + 4 <= h + 46 + nameLength + extraLength;) {
            const std::uint64_t id = Le(x, 2);
            const std::uint64_t length = Le(x + 2, 2);
            const unsigned char* field = x + 4;
            const unsigned char* fieldEnd = std::min(field + length, h + 46 + nameLength + extraLength);
            if (id == 0x0001) {
                for (std::uint64_t* value : {&entry.size, &entry.compressedSize, &entry.localHeader}) {
                    if (*value == 0xFFFFFFFFu && field + 8 <= fieldEnd) {
                        *value = Le(field, 8);
                        field += 8;
                    }
                }
            }
            x += 4 + length;
        }
        pos += recordLength;

        if (std::memchr(name, 0, nameLength) != nullptr)
            return false;
        // Entries of a kind this engine cannot restore refuse the archive, named in the reason.
        const QString entryName = DecodeName(name, nameLength, flag);
        if (flag & kFlagEncrypted) {
            refusal = QStringLiteral("Eintrag \"%1\" ist verschlüsselt und kann nicht entpackt werden")
                          .arg(entryName);
            return false;
        }
        if (((external >> 16) & kUnixHostModeMask) == kUnixSymlink) {
            refusal =
                QStringLiteral("Eintrag \"%1\" ist eine symbolische Verknüpfung und wird nicht entpackt")
                    .arg(entryName);
            return false;
        }
        if (!CanDecodeMethod(entry.method)) {
            refusal = QStringLiteral(
                          "Eintrag \"%1\" ist mit der Methode %2 komprimiert, die nicht entpackt werden kann")
                          .arg(entryName, MethodText(entry.method));
            return false;
        }
        if (!SplitEntryName(entryName, entry.parts, entry.isFolder))
            return false;
        // Some tools mark a folder by its attributes only, without a trailing separator.
        if ((external & kDosFolder) || ((external >> 16) & kUnixHostModeMask) == kUnixFolder)
            entry.isFolder = true;
        if (entry.localHeader > cd.offset - cd.base)
            return false;
        entry.localHeader += cd.base;
        entries.push_back(std::move(entry));
    }
    return true;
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

time_t EntryTime(std::uint32_t dosTime) {
    struct tm local {};
    local.tm_year = static_cast<int>(dosTime >> 25) + 80;
    local.tm_mon = static_cast<int>((dosTime >> 21) & 15) - 1;
    local.tm_mday = static_cast<int>((dosTime >> 16) & 31);
    local.tm_hour = static_cast<int>((dosTime >> 11) & 31);
    local.tm_min = static_cast<int>((dosTime >> 5) & 63);
    local.tm_sec = static_cast<int>(dosTime & 31) * 2;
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

// Decodes one entry into `fd`; true when size and CRC match the central directory.
bool CopyEntryData(int archive, int fd, const Entry& entry, std::vector<unsigned char>& in,
                   std::vector<unsigned char>& out) {
    unsigned char local[30];
    if (!ReadExact(archive, local, 30, entry.localHeader) || Le(local, 4) != 0x04034b50)
        return false;
    std::uint64_t offset = entry.localHeader + 30 + Le(local + 26, 2) + Le(local + 28, 2);
    std::uint64_t remaining = entry.compressedSize;
    std::uint64_t written = 0;
    uLong crc = crc32(0, nullptr, 0);
    const EntrySink emit = [&](const unsigned char* data, std::size_t length) {
        crc = crc32_z(crc, data, length);
        written += length;
        return written <= entry.size && WriteAll(fd, reinterpret_cast<const char*>(data), length);
    };
    const EntrySource readPiece = [&](const unsigned char*& data, std::size_t& length) {
        length = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, in.size()));
        data = in.data();
        if (!ReadExact(archive, in.data(), length, offset))
            return false;
        offset += length;
        remaining -= length;
        return true;
    };
    const std::unique_ptr<TEntryDecoder> decoder = MakeEntryDecoder(entry.method, entry.size, out);
    return decoder && decoder->Decode(readPiece, emit) && written == entry.size && crc == entry.crc;
}

bool ExtractFile(int archive, const Entry& entry, std::vector<unsigned char>& in,
                 std::vector<unsigned char>& out) {
    QByteArray tempPath;
    const int fd = CreateTemporary(entry.hostTarget, tempPath);
    if (fd < 0)
        return false;
    bool ok = CopyEntryData(archive, fd, entry, in, out);
    if (ok) {
        struct stat old {};
        if (::stat(entry.hostTarget.constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        const time_t mtime = EntryTime(entry.dosTime);
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ok = ::futimens(fd, times) == 0;
    }
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = ::rename(tempPath.constData(), entry.hostTarget.constData()) == 0;
    if (!ok)
        ::unlink(tempPath.constData());
    return ok;
}

} // namespace

bool ExtractZipArchive(const QByteArray& hostArchive, const QString& hostTargetDir, int workerThreads,
                       QString* refusal) {
    std::vector<Entry> entries;
    QString reason;
    {
        const int fd = ::open(hostArchive.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool readable = ReadEntries(fd, entries, reason);
        ::close(fd);
        if (refusal)
            *refusal = reason;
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
        const int archive = ::open(hostArchive.constData(), O_RDONLY | O_CLOEXEC);
        if (archive < 0) {
            failed = true;
            return;
        }
        std::vector<unsigned char> in(kCopyBufferSize);
        std::vector<unsigned char> out(kCopyBufferSize);
        while (!failed) {
            const std::size_t index = next.fetch_add(1);
            if (index >= files.size())
                break;
            if (!ExtractFile(archive, *files[index], in, out))
                failed = true;
        }
        ::close(archive);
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
