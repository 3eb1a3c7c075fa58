#include "compress/ZipArchiveReader.h"

#include "compress/ZipEntryDecoders.h"

#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <condition_variable>
#include <dirent.h>
#include <mutex>
#include <signal.h>
#include <unordered_set>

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

// Valid UTF-8 converts to text and back to the same bytes; anything else does not.
bool IsUtf8(QByteArrayView bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Key of a name component for comparisons without regard to case, as the drives match names.
// A component that is no UTF-8 (raw bytes of a legacy host) is compared byte for byte.
QString ComponentKey(QByteArrayView part) {
    if (IsUtf8(part))
        return QString::fromUtf8(part).toCaseFolded();
    return QChar(0xFFFF) + QString::fromLatin1(part);
}

// One record of the central directory, as far as extraction needs it.
struct Record {
    std::uint16_t madeBy = 0;
    std::uint16_t flag = 0;
    std::uint64_t external = 0;
    const char* name = nullptr;
    std::size_t nameLength = 0;
    std::uint64_t length = 0; // of the whole record
};

// A file or folder of the archive. Kept small (the name is read again from the central
// directory when needed), so that memory grows by well under 100 bytes an entry.
struct Entry {
    std::uint64_t record = 0;      // file offset of its central record
    std::uint64_t localHeader = 0; // file offset of the local header
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t folder = 0; // index of its host folder (files)
    std::uint16_t method = 0;
    bool isFolder = false;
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
    // Every record takes at least 46 bytes.
    if (cd.entries > cd.size / 46)
        return false;
    cd.base = cdEnd - cd.size - cd.offset;
    cd.offset += cd.base;
    return true;
}

// Reads the central directory record by record through a window of bounded size.
class CentralStream {
public:
    CentralStream(int fd, const CentralDirectory& cd) : fFd(fd), fCd(cd), fBuffer(kWindow) {}

    // The next record, valid until the following call; false at a damaged or cut record.
    bool Next(const unsigned char*& h, std::uint64_t& recordOffset) {
        if (!Fill(46))
            return false;
        h = fBuffer.data() + fStart;
        if (Le(h, 4) != 0x02014b50)
            return false;
        const std::uint64_t length = 46 + Le(h + 28, 2) + Le(h + 30, 2) + Le(h + 32, 2);
        if (!Fill(length))
            return false;
        h = fBuffer.data() + fStart;
        recordOffset = fCd.offset + fPos;
        fPos += length;
        fStart += static_cast<std::size_t>(length);
        return true;
    }

private:
    static constexpr std::size_t kWindow = 1 << 20; // larger than any record (3 * 64 KiB + 46)

    bool Fill(std::uint64_t need) {
        if (fCd.size - fPos < need)
            return false;
        if (fEnd - fStart >= need)
            return true;
        std::memmove(fBuffer.data(), fBuffer.data() + fStart, fEnd - fStart);
        fEnd -= fStart;
        fStart = 0;
        const std::uint64_t unread = fCd.size - fPos - fEnd;
        const std::uint64_t piece = std::min<std::uint64_t>(unread, kWindow - fEnd);
        if (!ReadExact(fFd, fBuffer.data() + fEnd, piece, fCd.offset + fPos + fEnd))
            return false;
        fEnd += static_cast<std::size_t>(piece);
        return fEnd >= need;
    }

    int fFd;
    CentralDirectory fCd;
    std::vector<unsigned char> fBuffer;
    std::size_t fStart = 0;
    std::size_t fEnd = 0;
    std::uint64_t fPos = 0; // of fBuffer[fStart] within the central directory
};

void ParseRecord(const unsigned char* h, Entry& entry, Record& record) {
    const std::uint64_t nameLength = Le(h + 28, 2);
    const std::uint64_t extraLength = Le(h + 30, 2);
    record.madeBy = static_cast<std::uint16_t>(Le(h + 4, 2));
    record.flag = static_cast<std::uint16_t>(Le(h + 8, 2));
    record.external = Le(h + 38, 4);
    record.name = reinterpret_cast<const char*>(h + 46);
    record.nameLength = static_cast<std::size_t>(nameLength);
    record.length = 46 + nameLength + extraLength + Le(h + 32, 2);
    entry.method = static_cast<std::uint16_t>(Le(h + 10, 2));
    entry.dosTime = static_cast<std::uint32_t>(Le(h + 12, 4));
    entry.crc = static_cast<std::uint32_t>(Le(h + 16, 4));
    entry.compressedSize = Le(h + 20, 4);
    entry.size = Le(h + 24, 4);
    entry.localHeader = Le(h + 42, 4);
    const unsigned char* extraEnd = h + 46 + nameLength + extraLength;
    for (const unsigned char* x = h + 46 + nameLength; x + 4 <= extraEnd;) {
        const std::uint64_t id = Le(x, 2);
        const std::uint64_t length = Le(x + 2, 2);
        const unsigned char* field = x + 4;
        const unsigned char* fieldEnd = std::min(field + length, extraEnd);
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
}

// The entry name as host bytes split into folder components; false when the name could point
// outside the target folder. Names flagged UTF-8 or valid as such stay UTF-8; other names of a
// Unix host keep their raw bytes (as Info-ZIP unzip does), names of DOS and Windows hosts are
// code page 437.
bool SplitEntryName(const Record& record, std::vector<QByteArray>& parts, bool& endsWithSeparator) {
    parts.clear();
    const QByteArrayView raw(record.name, static_cast<qsizetype>(record.nameLength));
    if (raw.isEmpty() || raw.contains('\0'))
        return false;
    QByteArray name = raw.toByteArray();
    constexpr std::uint16_t kUnixHost = 3;
    if (!(record.flag & kFlagUtf8Names) && (record.madeBy >> 8) != kUnixHost && !IsUtf8(raw)) {
        QString decoded;
        decoded.reserve(raw.size());
        for (const char c : raw) {
            const auto byte = static_cast<unsigned char>(c);
            decoded += byte < 128 ? QChar(byte) : QChar(kCp437High[byte - 128]);
        }
        name = decoded.toUtf8();
    }
    if (name.front() == '/' || name.front() == '\\')
        return false; // absolute or UNC
    endsWithSeparator = name.back() == '/' || name.back() == '\\';
    name.replace('\\', '/');
    for (const QByteArray& part : name.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == ".." || part.contains(':'))
            return false; // parent folder, drive letter or stream name
        parts.push_back(part);
    }
    return endsWithSeparator || !parts.empty();
}

// The archive's entries, checked: names, methods, encryption, links, and no two entries on the
// same path (compared without regard to case) or a file where another entry needs a folder.
// Paths are compared by a 64-bit hash of their case-folded form; a collision refuses the
// archive rather than letting one entry replace another. Without `checkNames` the names are
// taken as they are (a test of the archive's integrity only).
bool ReadEntries(int fd, std::vector<Entry>& entries, QString& error, QString& refusal, bool checkNames) {
    struct stat st {};
    CentralDirectory cd;
    if (::fstat(fd, &st) != 0 || !FindCentralDirectory(fd, static_cast<std::uint64_t>(st.st_size), cd)) {
        error = QStringLiteral("no readable ZIP directory");
        return false;
    }
    entries.reserve(static_cast<std::size_t>(cd.entries));
    std::vector<std::size_t> fileHashes;
    std::unordered_set<std::size_t> folderHashes;
    CentralStream stream(fd, cd);
    std::vector<QByteArray> parts;
    for (std::uint64_t i = 0; i < cd.entries; ++i) {
        const unsigned char* h = nullptr;
        Entry entry;
        Record record;
        if (!stream.Next(h, entry.record)) {
            error = QStringLiteral("damaged ZIP directory");
            return false;
        }
        ParseRecord(h, entry, record);
        const QString shownName = QString::fromUtf8(record.name, static_cast<qsizetype>(record.nameLength));
        bool endsWithSeparator = false;
        // Entries of a kind this engine cannot restore refuse the archive, named in the reason.
        if (record.flag & kFlagEncrypted) {
            refusal = QStringLiteral("Eintrag \"%1\" ist verschlüsselt und kann nicht entpackt werden")
                          .arg(shownName);
        } else if (((record.external >> 16) & kUnixHostModeMask) == kUnixSymlink) {
            refusal =
                QStringLiteral("Eintrag \"%1\" ist eine symbolische Verknüpfung und wird nicht entpackt")
                    .arg(shownName);
        } else if (!CanDecodeMethod(entry.method)) {
            refusal = QStringLiteral(
                          "Eintrag \"%1\" ist mit der Methode %2 komprimiert, die nicht entpackt werden kann")
                          .arg(shownName, MethodText(entry.method));
        }
        if (!refusal.isEmpty()) {
            error = refusal;
            return false;
        }
        if (!SplitEntryName(record, parts, endsWithSeparator)) {
            if (checkNames) {
                error = shownName + QStringLiteral(": name not allowed");
                return false;
            }
            const char last = record.nameLength > 0 ? record.name[record.nameLength - 1] : '/';
            endsWithSeparator = last == '/' || last == '\\';
        }
        // Some tools mark a folder by its attributes only, without a trailing separator; an
        // entry that holds data is a file whatever its attributes say.
        const bool folderAttribute =
            (record.external & kDosFolder) || ((record.external >> 16) & kUnixHostModeMask) == kUnixFolder;
        entry.isFolder =
            endsWithSeparator || (folderAttribute && entry.size == 0 && entry.compressedSize == 0);
        if (entry.localHeader > cd.offset - cd.base) {
            error = shownName + QStringLiteral(": damaged entry");
            return false;
        }
        entry.localHeader += cd.base;
        if (!checkNames) {
            entries.push_back(entry);
            continue;
        }

        QString key;
        const std::size_t folders = entry.isFolder ? parts.size() : parts.size() - 1;
        for (std::size_t p = 0; p < folders; ++p) {
            key += ComponentKey(parts[p]) + QLatin1Char('/');
            folderHashes.insert(qHash(key));
        }
        if (!entry.isFolder)
            fileHashes.push_back(qHash(key + ComponentKey(parts.back()) + QLatin1Char('/')));
        entries.push_back(entry);
    }
    std::sort(fileHashes.begin(), fileHashes.end());
    bool distinct = std::adjacent_find(fileHashes.begin(), fileHashes.end()) == fileHashes.end();
    for (std::size_t i = 0; distinct && i < fileHashes.size(); ++i)
        distinct = !folderHashes.contains(fileHashes[i]);
    if (!distinct)
        error = QStringLiteral("two entries on the same path");
    return distinct;
}

// Reads an entry's name again from its central record.
bool EntryParts(int fd, const Entry& entry, std::vector<QByteArray>& parts, QString* shown = nullptr) {
    unsigned char fixed[46];
    if (!ReadExact(fd, fixed, 46, entry.record))
        return false;
    const std::uint64_t nameLength = Le(fixed + 28, 2);
    std::vector<unsigned char> record(46 + nameLength);
    std::memcpy(record.data(), fixed, 46);
    if (!ReadExact(fd, record.data() + 46, nameLength, entry.record + 46))
        return false;
    Entry unused;
    Record parsed;
    // Only the fixed part and the name are present: the extra field is not parsed here.
    record[30] = record[31] = record[32] = record[33] = 0;
    ParseRecord(record.data(), unused, parsed);
    if (shown)
        *shown = QString::fromUtf8(parsed.name, static_cast<qsizetype>(parsed.nameLength));
    bool endsWithSeparator = false;
    return SplitEntryName(parsed, parts, endsWithSeparator);
}

bool IsLeftOverTemporary(const QByteArray& name) {
    // ".~dz<pid>-<n>.tmp" of a run that no longer lives.
    if (!name.startsWith(".~dz") || !name.endsWith(".tmp"))
        return false;
    const qsizetype dash = name.indexOf('-');
    if (dash < 0)
        return false;
    bool pidOk = false;
    bool counterOk = false;
    const qint64 pid = name.mid(4, dash - 4).toLongLong(&pidOk);
    name.mid(dash + 1, name.size() - dash - 5).toULongLong(&counterOk);
    if (!pidOk || !counterOk || pid <= 0)
        return false;
    return pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Host names in target folders: an existing entry of the same name, exactly or without regard
// to case, else the name as given. Each folder is listed once; the temporary files that an
// earlier, killed run left there are removed on the way.
class TargetResolver {
public:
    QByteArray Child(const QByteArray& hostDir, const QByteArray& name) {
        const Listing& listing = ListingOf(hostDir);
        if (!listing.exact.contains(name)) {
            const auto it = listing.folded.constFind(ComponentKey(name));
            if (it != listing.folded.constEnd())
                return *it;
        }
        return name;
    }

private:
    struct Listing {
        QSet<QByteArray> exact;
        QHash<QString, QByteArray> folded;
    };
    const Listing& ListingOf(const QByteArray& hostDir) {
        auto it = fListings.find(hostDir);
        if (it != fListings.end())
            return *it;
        Listing listing;
        if (DIR* dir = ::opendir(hostDir.constData())) {
            while (const dirent* item = ::readdir(dir)) {
                const QByteArray name(item->d_name);
                if (name == "." || name == "..")
                    continue;
                if (IsLeftOverTemporary(name) && ::unlink((hostDir + '/' + name).constData()) == 0)
                    continue;
                listing.exact.insert(name);
                const QString key = ComponentKey(name);
                if (!listing.folded.contains(key))
                    listing.folded.insert(key, name);
            }
            ::closedir(dir);
        }
        return *fListings.insert(hostDir, listing);
    }
    QHash<QByteArray, Listing> fListings;
};

bool MakeFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the files go: creates the folders, gives each file the index of its host folder and
// records the leaf names that take the case of an existing file.
struct Placement {
    std::vector<QByteArray> folders; // host folders, [0] the target
    QHash<std::uint32_t, QByteArray> leafOverrides;
};

bool PlaceEntries(int fd, const QByteArray& hostTargetDir, std::vector<Entry>& entries, Placement& placement,
                  QString& error) {
    TargetResolver resolver;
    QHash<QString, std::uint32_t> known; // folded relative folder -> index in placement.folders
    placement.folders.push_back(hostTargetDir);
    std::vector<QByteArray> parts;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        Entry& entry = entries[index];
        if (!EntryParts(fd, entry, parts)) {
            error = QStringLiteral("damaged ZIP directory");
            return false;
        }
        std::uint32_t folder = 0;
        QString key;
        const std::size_t count = entry.isFolder ? parts.size() : parts.size() - 1;
        for (std::size_t i = 0; i < count; ++i) {
            key += ComponentKey(parts[i]) + QLatin1Char('/');
            const auto it = known.constFind(key);
            if (it != known.constEnd()) {
                folder = *it;
                continue;
            }
            const QByteArray parent = placement.folders[folder];
            const QByteArray host = parent + '/' + resolver.Child(parent, parts[i]);
            if (!MakeFolder(host)) {
                error = QString::fromLocal8Bit(host) + QStringLiteral(": ") +
                        QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            folder = static_cast<std::uint32_t>(placement.folders.size());
            placement.folders.push_back(host);
            known.insert(key, folder);
        }
        entry.folder = folder;
        if (!entry.isFolder) {
            const QByteArray leaf = resolver.Child(placement.folders[folder], parts.back());
            if (leaf != parts.back())
                placement.leafOverrides.insert(static_cast<std::uint32_t>(index), leaf);
        }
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

enum class CopyOutcome { Ok, Corrupt, ReadError, WriteError, Cancelled };

// Decodes one entry (any method the decoders know) into `fd` (or nowhere when fd < 0); Ok when
// size and CRC match the central directory. `control` may cancel it and, with countBytes, counts
// its bytes.
CopyOutcome CopyEntryData(int archive, int fd, const Entry& entry, std::vector<unsigned char>& in,
                          std::vector<unsigned char>& out, ZipControl* control, bool countBytes) {
    unsigned char local[30];
    if (!ReadExact(archive, local, 30, entry.localHeader) || Le(local, 4) != 0x04034b50)
        return CopyOutcome::Corrupt;
    std::uint64_t offset = entry.localHeader + 30 + Le(local + 26, 2) + Le(local + 28, 2);
    std::uint64_t remaining = entry.compressedSize;
    std::uint64_t written = 0;
    uLong crc = crc32(0, nullptr, 0);
    CopyOutcome failure = CopyOutcome::Corrupt;
    const EntrySink emit = [&](const unsigned char* data, std::size_t length) {
        crc = crc32_z(crc, data, length);
        written += length;
        if (written > entry.size)
            return false;
        if (fd >= 0 && !WriteAll(fd, reinterpret_cast<const char*>(data), length)) {
            failure = CopyOutcome::WriteError;
            return false;
        }
        if (control && countBytes)
            control->AddBytes(static_cast<qint64>(length));
        return true;
    };
    const EntrySource readPiece = [&](const unsigned char*& data, std::size_t& length) {
        if (control && control->Cancelled()) {
            failure = CopyOutcome::Cancelled;
            return false;
        }
        length = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, in.size()));
        data = in.data();
        if (!ReadExact(archive, in.data(), length, offset)) {
            failure = CopyOutcome::ReadError;
            return false;
        }
        offset += length;
        remaining -= length;
        return true;
    };

    const std::unique_ptr<TEntryDecoder> decoder = MakeEntryDecoder(entry.method, entry.size, out);
    if (!decoder || !decoder->Decode(readPiece, emit))
        return failure;
    return written == entry.size && crc == entry.crc ? CopyOutcome::Ok : CopyOutcome::Corrupt;
}

QString OutcomeText(CopyOutcome outcome, int error) {
    switch (outcome) {
    case CopyOutcome::Ok:
        return QString();
    case CopyOutcome::Corrupt:
        return QStringLiteral("damaged data (size or CRC)");
    case CopyOutcome::Cancelled:
        return QStringLiteral("cancelled");
    case CopyOutcome::ReadError:
    case CopyOutcome::WriteError:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// Extracts one file under a temporary name beside its target and renames it over the target
// once it is complete; on any failure the temporary file goes and the target stays as it was.
CopyOutcome ExtractFile(int archive, const Entry& entry, const QByteArray& target, const QByteArray& dir,
                        std::vector<unsigned char>& in, std::vector<unsigned char>& out, ZipControl* control,
                        int& error) {
    QByteArray tempPath;
    const int fd = CreateTemporary(dir, tempPath);
    if (fd < 0) {
        error = errno;
        return CopyOutcome::WriteError;
    }
    CopyOutcome outcome = CopyEntryData(archive, fd, entry, in, out, control, true);
    error = errno;
    if (outcome == CopyOutcome::Ok) {
        struct stat old {};
        if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        const time_t mtime = EntryTime(entry.dosTime);
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        if (::futimens(fd, times) != 0) {
            error = errno;
            outcome = CopyOutcome::WriteError;
        }
    }
    if (::close(fd) != 0 && outcome == CopyOutcome::Ok) {
        error = errno;
        outcome = CopyOutcome::WriteError;
    }
    if (outcome == CopyOutcome::Ok && ::rename(tempPath.constData(), target.constData()) != 0) {
        error = errno;
        outcome = CopyOutcome::WriteError;
    }
    if (outcome != CopyOutcome::Ok)
        ::unlink(tempPath.constData());
    return outcome;
}

class FileDescriptor {
public:
    explicit FileDescriptor(const QByteArray& path) : fFd(::open(path.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor() {
        if (fFd >= 0)
            ::close(fFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

} // namespace

namespace {
std::atomic<unsigned> gTempCounter{0};
} // namespace

int CreateTemporary(const QByteArray& hostDir, QByteArray& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = hostDir + "/.~dz" + QByteArray::number(static_cast<qint64>(::getpid())) + '-' +
                   QByteArray::number(gTempCounter.fetch_add(1)) + ".tmp";
        const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void RemoveLeftOverTemporaries(const QByteArray& hostDir) {
    DIR* dir = ::opendir(hostDir.constData());
    if (!dir)
        return;
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (IsLeftOverTemporary(name))
            ::unlink((hostDir + '/' + name).constData());
    }
    ::closedir(dir);
}

ZipReadResult ExtractZipArchive(const QByteArray& hostArchive, const QString& hostTargetDir,
                                int workerThreads, ZipControl* control) {
    ZipReadResult result;
    std::vector<Entry> entries;
    Placement placement;
    {
        const FileDescriptor fd(hostArchive);
        if (fd.Get() < 0) {
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        if (!ReadEntries(fd.Get(), entries, result.error, result.refusal, true))
            return result;
        const QByteArray target = QFile::encodeName(hostTargetDir);
        if (!QDir().mkpath(hostTargetDir)) {
            result.error = hostTargetDir + QStringLiteral(": cannot create the folder");
            return result;
        }
        if (!PlaceEntries(fd.Get(), target, entries, placement, result.error))
            return result;
    }

    std::vector<std::uint32_t> files;
    qint64 totalBytes = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].isFolder) {
            files.push_back(static_cast<std::uint32_t>(i));
            totalBytes += static_cast<qint64>(entries[i].size);
        }
    }
    if (control)
        control->Start(static_cast<qint64>(files.size()), totalBytes);
    // Largest first, so that no thread is left with a big file at the end.
    std::stable_sort(files.begin(), files.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return entries[a].size > entries[b].size; });
    int threads = workerThreads > 0 ? workerThreads
                                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), files.size()));

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable finishedCv;
    int running = 0;
    const auto fail = [&](const QString& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed.exchange(true))
            result.error = text;
    };
    const auto work = [&](bool reporting) {
        const FileDescriptor archive(hostArchive);
        if (archive.Get() < 0) {
            fail(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        std::vector<unsigned char> in(kCopyBufferSize);
        std::vector<unsigned char> out(kCopyBufferSize);
        std::vector<QByteArray> parts;
        QString shown;
        while (!failed) {
            const std::size_t index = next.fetch_add(1);
            if (index >= files.size())
                break;
            const Entry& entry = entries[files[index]];
            if (!EntryParts(archive.Get(), entry, parts, &shown)) {
                fail(QStringLiteral("damaged ZIP directory"));
                break;
            }
            const QByteArray& dir = placement.folders[entry.folder];
            const QByteArray leaf = placement.leafOverrides.value(files[index], parts.back());
            if (control)
                control->SetCurrent(shown);
            int error = 0;
            const CopyOutcome outcome =
                ExtractFile(archive.Get(), entry, dir + '/' + leaf, dir, in, out, control, error);
            if (outcome == CopyOutcome::Cancelled) {
                cancelled = true;
                fail(QStringLiteral("cancelled"));
            } else if (outcome != CopyOutcome::Ok) {
                fail(shown + QStringLiteral(": ") + OutcomeText(outcome, error));
            } else if (control) {
                control->FileDone();
                if (reporting)
                    control->Report();
            }
        }
    };
    if (threads <= 1) {
        if (!files.empty())
            work(true);
    } else {
        std::vector<std::thread> pool;
        running = threads;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&] {
                work(false);
                std::lock_guard<std::mutex> lock(mutex);
                --running;
                finishedCv.notify_one();
            });
        }
        // The calling thread reports the progress while the workers extract.
        {
            std::unique_lock<std::mutex> lock(mutex);
            while (running > 0) {
                finishedCv.wait_for(lock, ZipControl::kReportInterval);
                if (control && running > 0) {
                    lock.unlock();
                    control->Report();
                    lock.lock();
                }
            }
        }
        for (std::thread& t : pool)
            t.join();
    }
    if (control)
        control->Report(true);
    result.cancelled = cancelled;
    result.entries = static_cast<qint64>(entries.size());
    result.ok = !failed;
    return result;
}

ZipReadResult CheckZipArchive(const QByteArray& hostArchive, ZipControl* control, bool checkNames) {
    ZipReadResult result;
    std::vector<Entry> entries;
    {
        const FileDescriptor fd(hostArchive);
        if (fd.Get() < 0) {
            result.error = QString::fromLocal8Bit(std::strerror(errno));
            return result;
        }
        if (!ReadEntries(fd.Get(), entries, result.error, result.refusal, checkNames))
            return result;
    }
    result.entries = static_cast<qint64>(entries.size());
    // Entries are inflated on one thread per core, each with its own handle.
    const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                                      std::max<std::size_t>(entries.size(), 1));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    const auto work = [&] {
        const FileDescriptor fd(hostArchive);
        std::vector<unsigned char> in(kCopyBufferSize);
        std::vector<unsigned char> out(kCopyBufferSize);
        std::vector<QByteArray> parts;
        QString shown;
        while (!failed) {
            const std::size_t index = next.fetch_add(1);
            if (index >= entries.size())
                break;
            const Entry& entry = entries[index];
            if (entry.isFolder)
                continue;
            const CopyOutcome outcome = fd.Get() < 0
                                            ? CopyOutcome::ReadError
                                            : CopyEntryData(fd.Get(), -1, entry, in, out, control, false);
            if (outcome == CopyOutcome::Ok)
                continue;
            const int error = errno;
            if (outcome != CopyOutcome::Cancelled)
                EntryParts(fd.Get(), entry, parts, &shown);
            std::lock_guard<std::mutex> lock(mutex);
            if (!failed.exchange(true)) {
                result.cancelled = outcome == CopyOutcome::Cancelled;
                result.error = result.cancelled ? QStringLiteral("cancelled")
                                                : shown + QStringLiteral(": ") + OutcomeText(outcome, error);
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < threads; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    result.ok = !failed;
    return result;
}

ZipListing ListZipArchive(const QByteArray& hostArchive) {
    ZipListing listing;
    const FileDescriptor fd(hostArchive);
    if (fd.Get() < 0) {
        listing.error = QString::fromLocal8Bit(std::strerror(errno));
        return listing;
    }
    std::vector<Entry> entries;
    QString refusal; // an entry that cannot be extracted refuses the listing too (error says why)
    if (!ReadEntries(fd.Get(), entries, listing.error, refusal, true))
        return listing;
    std::vector<QByteArray> parts;
    QString shown;
    for (const Entry& entry : entries) {
        if (entry.isFolder)
            continue;
        if (!EntryParts(fd.Get(), entry, parts, &shown)) {
            listing.error = shown + QStringLiteral(": damaged ZIP directory");
            return listing;
        }
        QByteArray name;
        for (const QByteArray& part : parts)
            name += (name.isEmpty() ? QByteArray() : QByteArray("/")) + part;
        listing.files.push_back(name);
        // A hostile directory may state sizes whose sum does not fit: it then counts as endless.
        listing.totalBytes =
            entry.size > UINT64_MAX - listing.totalBytes ? UINT64_MAX : listing.totalBytes + entry.size;
    }
    listing.ok = true;
    return listing;
}

} // namespace zipengine
