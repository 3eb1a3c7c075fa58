#include "compress/ZipArchiveWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zipengine {

namespace {

constexpr int kLevel = 6; // the usual zip default
constexpr int kMemLevel = 8;
constexpr std::int64_t kDictSize = 32 * 1024;
// Window of units handed to the workers ahead of the writer.
constexpr std::int64_t kInFlightBytes = 64 << 20;
constexpr std::size_t kInFlightUnits = 128; // also bounds the open file descriptors
constexpr std::int64_t kUnitOverhead = 4096;
// Entries from this size on get ZIP64 fields from the start: deflate may grow incompressible
// data a little beyond its input size.
constexpr std::int64_t kZip64Threshold = 0xF0000000LL;
// Unix host, format 6.3 (UTF-8 names). Zip tools on Unix read names of a FAT host as code page
// 437 even when flagged UTF-8, and a Unix host lets the file mode travel along.
constexpr uLong kVersionMadeBy = (3 << 8) | 63;
constexpr uLong kDosReadOnly = 0x01;
constexpr uLong kFlagUtf8Names = 1 << 11;
constexpr std::size_t kMaxZlibPiece = 1u << 30; // zlib counts in 32 bits

struct SourceFile {
    int fd = -1;
    std::int64_t size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Unit {
    std::shared_ptr<SourceFile> file;
    std::int64_t offset = 0;
    std::int64_t length = -1; // -1: the whole file, read up to its end
    bool last = true;
    std::int64_t windowBytes = 0;
    // Written by the thread that deflates the unit; read by the writer once `done` is set.
    std::vector<unsigned char> out;
    uLong crc = 0;
    std::int64_t inBytes = 0;
    bool ok = false;
    int error = 0; // errno of a failed read; 0 when the file ended before its planned size
    bool done = false;
};

struct FilePlan {
    bool planned = false;
    bool opened = false; // false when the file could not be opened
    int error = 0;       // errno of the failed open
    std::int64_t size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
    std::size_t firstUnit = 0; // sequence number of its first unit
    std::size_t unitCount = 0;
};

std::int64_t ReadAt(int fd, unsigned char* buf, std::int64_t length, std::int64_t offset) {
    std::int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buf + done, static_cast<size_t>(length - done), offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// One raw deflate stream, reused for every unit that a thread deflates.
class Deflater {
public:
    Deflater() {
        fReady =
            deflateInit2(&fStream, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (fReady)
            deflateEnd(&fStream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Run(Unit& unit) {
        errno = 0;
        unit.ok = fReady && Deflate(unit);
        if (!unit.ok)
            unit.error = errno;
        if (!unit.ok)
            unit.out.clear();
        unit.out.shrink_to_fit();
    }

private:
    bool ReadUnit(const Unit& unit, std::int64_t& dictLength, std::int64_t& dataLength) {
        const int fd = unit.file->fd;
        if (unit.length < 0) {
            // A small file is read to its end, so a file that grew is stored as it is now; a file
            // that keeps growing is cut at its size when opened plus one chunk, so that neither
            // memory nor time depends on how long another program goes on writing.
            const std::int64_t limit = std::max<std::int64_t>(unit.file->size, 0) + kDeflateChunk;
            std::int64_t capacity = std::max<std::int64_t>(unit.file->size, 0) + 1;
            fInput.resize(static_cast<std::size_t>(capacity));
            dictLength = 0;
            dataLength = 0;
            for (;;) {
                const std::int64_t n =
                    ReadAt(fd, fInput.data() + dataLength, capacity - dataLength, dataLength);
                if (n < 0)
                    return false;
                dataLength += n;
                if (dataLength < capacity || dataLength >= limit)
                    return true;
                capacity = std::min(capacity * 2, limit);
                fInput.resize(static_cast<std::size_t>(capacity));
            }
        }
        // A chunk of a large file: exactly its bytes, preceded by the dictionary bytes.
        dictLength = std::min(unit.offset, kDictSize);
        const std::int64_t wanted = dictLength + unit.length;
        fInput.resize(static_cast<std::size_t>(wanted));
        dataLength = unit.length;
        return ReadAt(fd, fInput.data(), wanted, unit.offset - dictLength) == wanted;
    }

    bool Deflate(Unit& unit) {
        std::int64_t dictLength = 0;
        std::int64_t dataLength = 0;
        if (!ReadUnit(unit, dictLength, dataLength))
            return false;
        const unsigned char* data = fInput.data() + dictLength;
        unit.inBytes = dataLength;
        // A full middle chunk of zeros after 32 KiB of zeros (holes of sparse files, empty
        // disk images) always deflates to the same bytes: deflate it once per run.
        if (!unit.last && dataLength == kDeflateChunk && dictLength == kDictSize &&
            AllZero(fInput.data(), static_cast<std::size_t>(dictLength + dataLength))) {
            const ZeroChunk& zero = ZeroChunkDeflated();
            unit.crc = zero.crc;
            unit.out = zero.out;
            return zero.ok;
        }
        unit.crc = crc32_z(0, data, static_cast<z_size_t>(dataLength));
        return DeflateInput(unit, data, dictLength, dataLength);
    }

    struct ZeroChunk {
        bool ok = false;
        uLong crc = 0;
        std::vector<unsigned char> out;
    };

    static bool AllZero(const unsigned char* p, std::size_t length) {
        return length == 0 || (p[0] == 0 && std::memcmp(p, p + 1, length - 1) == 0);
    }

    static const ZeroChunk& ZeroChunkDeflated() {
        static ZeroChunk zero;
        static std::once_flag once;
        std::call_once(once, [] {
            Deflater deflater;
            Unit unit;
            unit.last = false;
            deflater.fInput.assign(static_cast<std::size_t>(kDictSize + kDeflateChunk), 0);
            zero.crc = crc32_z(0, deflater.fInput.data(), static_cast<z_size_t>(kDeflateChunk));
            zero.ok = deflater.fReady && deflater.DeflateInput(unit, deflater.fInput.data() + kDictSize,
                                                               kDictSize, kDeflateChunk);
            zero.out = std::move(unit.out);
        });
        return zero;
    }

    // Deflates `dataLength` bytes at `data`, primed with the `dictLength` bytes of fInput in
    // front of them, into unit.out.
    bool DeflateInput(Unit& unit, const unsigned char* data, std::int64_t dictLength,
                      std::int64_t dataLength) {
        if (deflateReset(&fStream) != Z_OK)
            return false;
        if (dictLength > 0 &&
            deflateSetDictionary(&fStream, fInput.data(), static_cast<uInt>(dictLength)) != Z_OK)
            return false;

        std::vector<unsigned char>& out = unit.out;
        const uLong bound = dataLength < static_cast<std::int64_t>(kMaxZlibPiece)
                                ? deflateBound(&fStream, static_cast<uLong>(dataLength))
                                : static_cast<uLong>(dataLength);
        out.resize(bound + 64);
        std::size_t produced = 0;
        std::size_t remaining = static_cast<std::size_t>(dataLength);
        // Chunks before the last end with a sync flush: byte-aligned, not final, so the next
        // chunk's stream continues the same Deflate data.
        const int endFlush = unit.last ? Z_FINISH : Z_SYNC_FLUSH;
        do {
            const std::size_t piece = std::min(remaining, kMaxZlibPiece);
            fStream.next_in = const_cast<Bytef*>(data);
            fStream.avail_in = static_cast<uInt>(piece);
            data += piece;
            remaining -= piece;
            const int flush = remaining == 0 ? endFlush : Z_NO_FLUSH;
            for (;;) {
                if (produced == out.size())
                    out.resize(out.size() * 2 + 256);
                const std::size_t room = std::min(out.size() - produced, kMaxZlibPiece);
                fStream.next_out = out.data() + produced;
                fStream.avail_out = static_cast<uInt>(room);
                const int rc = deflate(&fStream, flush);
                produced += room - fStream.avail_out;
                if (rc == Z_STREAM_ERROR)
                    return false;
                if (flush == Z_FINISH) {
                    if (rc == Z_STREAM_END)
                        break;
                    continue;
                }
                if (fStream.avail_in == 0 && fStream.avail_out != 0)
                    break;
            }
        } while (remaining > 0);
        out.resize(produced);
        return true;
    }

    z_stream fStream{};
    bool fReady = false;
    std::vector<unsigned char> fInput;
};

// Hands units to the worker threads in file order, keeps the window bounded and lets the
// writer wait for units in sequence. Only the writer's thread calls the public functions.
class Scheduler {
public:
    Scheduler(const std::vector<ZipSource>& files, const std::vector<bool>& skip, int threads)
        : fFiles(files), fSkip(skip), fPlans(files.size()) {
        for (int i = 0; i < threads; ++i)
            fThreads.emplace_back([this] { WorkerLoop(); });
    }
    ~Scheduler() {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fStop = true;
            fPending.clear();
        }
        fWorkCv.notify_all();
        for (std::thread& t : fThreads)
            t.join();
    }
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    const FilePlan& Plan(std::size_t index) {
        while (!fPlans[index].planned)
            IssueNext();
        return fPlans[index];
    }

    // Waits until unit `seq` is deflated. Without worker threads it is deflated right here.
    Unit& Wait(std::size_t seq) {
        while (fIssuedUnits <= seq)
            IssueNext();
        FillWindow();
        Unit& unit = *fUnits[seq - fFirstSeq];
        if (fThreads.empty()) {
            if (unit.done)
                return unit;
            fInlineDeflater.Run(unit);
            unit.done = true;
            return unit;
        }
        std::unique_lock<std::mutex> lock(fMutex);
        fAwaited = &unit;
        fDoneCv.wait(lock, [&unit] { return unit.done; });
        fAwaited = nullptr;
        return unit;
    }

    // The writer is finished with every unit up to and including `seq`.
    void Release(std::size_t seq) {
        while (fFirstSeq <= seq && !fUnits.empty()) {
            fWindowBytes -= fUnits.front()->windowBytes;
            fUnits.pop_front();
            ++fFirstSeq;
        }
    }

private:
    bool WindowFull() const { return fUnits.size() >= kInFlightUnits || fWindowBytes >= kInFlightBytes; }

    void FillWindow() {
        if (fThreads.empty())
            return;
        while (!WindowFull() && fNextFile < fFiles.size())
            IssueNext();
    }

    // Plans the next file or issues the next unit of the file being cut into chunks.
    void IssueNext() {
        if (fNextFile >= fFiles.size())
            return;
        FilePlan& plan = fPlans[fNextFile];
        if (!plan.planned) {
            plan.planned = true;
            plan.firstUnit = fIssuedUnits;
            if (!fSkip.empty() && fSkip[fNextFile]) {
                ++fNextFile;
                return;
            }
            fCurrentFile = Open(fFiles[fNextFile].hostPath, plan.error);
            if (!fCurrentFile) {
                ++fNextFile;
                return;
            }
            plan.opened = true;
            plan.size = fCurrentFile->size;
            plan.mtime = fCurrentFile->mtime;
            plan.mode = fCurrentFile->mode;
            plan.unitCount = plan.size <= kDeflateChunk
                                 ? 1
                                 : static_cast<std::size_t>((plan.size + kDeflateChunk - 1) / kDeflateChunk);
            fNextChunk = 0;
        }
        auto unit = std::make_unique<Unit>();
        unit->file = fCurrentFile;
        if (plan.unitCount == 1) {
            unit->windowBytes = plan.size + kUnitOverhead;
        } else {
            unit->offset = static_cast<std::int64_t>(fNextChunk) * kDeflateChunk;
            unit->length = std::min(kDeflateChunk, plan.size - unit->offset);
            unit->last = fNextChunk + 1 == plan.unitCount;
            unit->windowBytes = unit->length + kUnitOverhead;
        }
        ++fNextChunk;
        if (fNextChunk == plan.unitCount) {
            ++fNextFile;
            fCurrentFile.reset(); // its units keep it open until they are released
        }
        fWindowBytes += unit->windowBytes;
        Unit* raw = unit.get();
        fUnits.push_back(std::move(unit));
        ++fIssuedUnits;
        if (!fThreads.empty()) {
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                fPending.push_back(raw);
                wake = fIdleWorkers > 0;
            }
            if (wake)
                fWorkCv.notify_one();
        }
    }

    static std::shared_ptr<SourceFile> Open(const QByteArray& hostPath, int& error) {
        auto file = std::make_shared<SourceFile>();
        file->fd = ::open(hostPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // never hang on a FIFO
        struct stat st {};
        if (file->fd < 0 || ::fstat(file->fd, &st) != 0) {
            error = errno;
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            error = EINVAL;
            return nullptr;
        }
        file->size = st.st_size;
        file->mtime = st.st_mtim.tv_sec;
        file->mode = st.st_mode;
        return file;
    }

    void WorkerLoop() {
        Deflater deflater;
        for (;;) {
            Unit* unit = nullptr;
            {
                std::unique_lock<std::mutex> lock(fMutex);
                ++fIdleWorkers;
                fWorkCv.wait(lock, [this] { return fStop || !fPending.empty(); });
                --fIdleWorkers;
                if (fStop)
                    return;
                unit = fPending.front();
                fPending.pop_front();
            }
            deflater.Run(*unit);
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                unit->done = true;
                wake = fAwaited == unit;
            }
            if (wake)
                fDoneCv.notify_one();
        }
    }

    const std::vector<ZipSource>& fFiles;
    const std::vector<bool>& fSkip;
    std::vector<FilePlan> fPlans;
    std::size_t fNextFile = 0;
    std::size_t fNextChunk = 0;
    std::shared_ptr<SourceFile> fCurrentFile; // the file whose units are being issued
    std::size_t fIssuedUnits = 0;
    std::deque<std::unique_ptr<Unit>> fUnits; // issued and not yet released, from fFirstSeq on
    std::size_t fFirstSeq = 0;
    std::int64_t fWindowBytes = 0;
    Deflater fInlineDeflater;

    std::mutex fMutex;
    std::condition_variable fWorkCv;
    std::condition_variable fDoneCv;
    std::deque<Unit*> fPending;
    Unit* fAwaited = nullptr; // the unit the writer waits for
    int fIdleWorkers = 0;
    bool fStop = false;
    std::vector<std::thread> fThreads;
};

uLong DosDateTime(time_t mtime) {
    struct tm t {};
    localtime_r(&mtime, &t);
    if (t.tm_year < 80)
        return (1u << 21) | (1u << 16); // 1 January 1980, the earliest DOS date
    if (t.tm_year > 207)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    const uLong date = (static_cast<uLong>(t.tm_year - 80) << 9) | (static_cast<uLong>(t.tm_mon + 1) << 5) |
                       static_cast<uLong>(t.tm_mday);
    const uLong time = (static_cast<uLong>(t.tm_hour) << 11) | (static_cast<uLong>(t.tm_min) << 5) |
                       static_cast<uLong>(t.tm_sec / 2);
    return (date << 16) | time;
}

enum class PassOutcome { Done, ArchiveError, StreamBroken, Cancelled };

struct Pass {
    PassOutcome outcome = PassOutcome::Done;
    int archiveError = 0; // errno when the archive could not be written
    std::size_t brokenFile = 0;
    int brokenError = 0;
    int added = 0;
    int failed = 0;
    std::vector<QString> failures;
};

QString FailureText(const QByteArray& hostPath, int error) {
    return QString::fromLocal8Bit(hostPath) + QStringLiteral(": ") +
           (error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                       : QStringLiteral("file changed while it was read"));
}

bool WriteRaw(zipFile zf, const std::vector<unsigned char>& data) {
    std::size_t offset = 0;
    while (offset < data.size()) {
        const std::size_t piece = std::min(data.size() - offset, kMaxZlibPiece);
        if (zipWriteInFileInZip(zf, data.data() + offset, static_cast<unsigned>(piece)) != ZIP_OK)
            return false;
        offset += piece;
    }
    return true;
}

void PutLe(unsigned char*& p, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        *p++ = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t GetLe(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// This minizip writes the ZIP64 end records only for archives beyond 4 GiB, not for more than
// 65 534 entries, and then leaves 0xFFFF in the entry count. Readers take that as "see the
// ZIP64 record", so add the record and its locator in front of the end record.
bool AddZip64EndRecords(const QByteArray& hostArchive, std::uint64_t entries) {
    if (entries < 0xFFFF)
        return true;
    const int fd = ::open(hostArchive.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    struct stat st {};
    unsigned char tail[42];
    if (::fstat(fd, &st) == 0 && st.st_size >= 42 && ReadAt(fd, tail, 42, st.st_size - 42) == 42) {
        const unsigned char* end = tail + 20;
        if (GetLe(end, 4) != 0x06054b50 || GetLe(end + 20, 2) != 0) {
            ok = false; // not the end record this writer leaves
        } else if (GetLe(tail, 4) == 0x07064b50) {
            ok = true; // minizip wrote the records itself
        } else {
            const std::uint64_t centralSize = GetLe(end + 12, 4);
            const std::uint64_t centralOffset = GetLe(end + 16, 4);
            const std::uint64_t recordPos = static_cast<std::uint64_t>(st.st_size) - 22;
            unsigned char records[56 + 20 + 22];
            unsigned char* p = records;
            PutLe(p, 0x06064b50, 4); // ZIP64 end of central directory record
            PutLe(p, 44, 8);
            PutLe(p, 45, 2);
            PutLe(p, 45, 2);
            PutLe(p, 0, 4);
            PutLe(p, 0, 4);
            PutLe(p, entries, 8);
            PutLe(p, entries, 8);
            PutLe(p, centralSize, 8);
            PutLe(p, centralOffset, 8);
            PutLe(p, 0x07064b50, 4); // its locator
            PutLe(p, 0, 4);
            PutLe(p, recordPos, 8);
            PutLe(p, 1, 4);
            std::memcpy(p, end, 22); // the end record, its counts already 0xFFFF
            ok = ::pwrite(fd, records, sizeof records, static_cast<off_t>(recordPos)) ==
                 static_cast<ssize_t>(sizeof records);
        }
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

Pass WritePass(const QByteArray& hostArchive, const std::vector<ZipSource>& files,
               const std::vector<bool>& skip, int threads, ZipControl* control) {
    Pass pass;
    zipFile zf = zipOpen64(hostArchive.constData(), APPEND_STATUS_CREATE);
    if (!zf) {
        pass.outcome = PassOutcome::ArchiveError;
        pass.archiveError = errno;
        return pass;
    }
    Scheduler scheduler(files, skip, threads);
    for (std::size_t i = 0; i < files.size() && pass.outcome == PassOutcome::Done; ++i) {
        if (skip[i])
            continue;
        if (control) {
            if (control->Cancelled()) {
                pass.outcome = PassOutcome::Cancelled;
                break;
            }
            control->SetCurrent(files[i].utf8Name ? QString::fromUtf8(files[i].entryName)
                                                  : QString::fromLocal8Bit(files[i].entryName));
            control->Report();
        }
        const FilePlan& plan = scheduler.Plan(i);
        if (!plan.opened) {
            ++pass.failed;
            pass.failures.push_back(FailureText(files[i].hostPath, plan.error));
            if (control)
                control->FileDone();
            continue;
        }
        const std::size_t first = plan.firstUnit;
        const std::size_t end = first + plan.unitCount;
        const bool streamed = plan.size > kWholeFileLimit;
        // A file that is not streamed goes in only when every unit of it was read.
        std::size_t ready = first;
        bool readable = true;
        int readError = 0;
        for (; ready < (streamed ? first + 1 : end) && readable; ++ready) {
            const Unit& unit = scheduler.Wait(ready);
            readable = unit.ok;
            readError = unit.error;
        }
        if (!readable) {
            for (; ready < end; ++ready)
                scheduler.Wait(ready);
            scheduler.Release(end - 1);
            ++pass.failed;
            pass.failures.push_back(FailureText(files[i].hostPath, readError));
            if (control)
                control->FileDone();
            continue;
        }

        zip_fileinfo info{};
        info.dosDate = DosDateTime(plan.mtime);
        info.external_fa =
            (static_cast<uLong>(plan.mode & 0xFFFF) << 16) | ((plan.mode & S_IWUSR) ? 0 : kDosReadOnly);
        const int zip64 = plan.size >= kZip64Threshold ? 1 : 0;
        if (zipOpenNewFileInZip4_64(zf, files[i].entryName.constData(), &info, nullptr, 0, nullptr, 0,
                                    nullptr, Z_DEFLATED, kLevel, 1, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY,
                                    nullptr, 0, kVersionMadeBy, files[i].utf8Name ? kFlagUtf8Names : 0,
                                    zip64) != ZIP_OK) {
            pass.outcome = PassOutcome::ArchiveError;
            pass.archiveError = errno;
            break;
        }
        uLong crc = 0;
        ZPOS64_T total = 0;
        for (std::size_t seq = first; seq < end; ++seq) {
            if (control && control->Cancelled()) {
                pass.outcome = PassOutcome::Cancelled;
                break;
            }
            Unit& unit = scheduler.Wait(seq);
            if (!unit.ok) {
                pass.outcome = PassOutcome::StreamBroken;
                pass.brokenFile = i;
                pass.brokenError = unit.error;
                break;
            }
            if (!WriteRaw(zf, unit.out)) {
                pass.outcome = PassOutcome::ArchiveError;
                pass.archiveError = errno;
                break;
            }
            const std::int64_t inBytes = unit.inBytes;
            crc = crc32_combine64(crc, unit.crc, inBytes);
            total += static_cast<ZPOS64_T>(inBytes);
            scheduler.Release(seq); // `unit` is gone from here on
            if (control) {
                control->AddBytes(inBytes);
                control->Report();
            }
        }
        if (zipCloseFileInZipRaw64(zf, total, crc) != ZIP_OK && pass.outcome == PassOutcome::Done) {
            pass.outcome = PassOutcome::ArchiveError;
            pass.archiveError = errno;
        }
        if (pass.outcome == PassOutcome::Done) {
            ++pass.added;
            if (control)
                control->FileDone();
        }
    }
    if (zipClose(zf, nullptr) != ZIP_OK && pass.outcome == PassOutcome::Done) {
        pass.outcome = PassOutcome::ArchiveError;
        pass.archiveError = errno;
    }
    if (pass.outcome == PassOutcome::Done &&
        !AddZip64EndRecords(hostArchive, static_cast<std::uint64_t>(pass.added))) {
        pass.outcome = PassOutcome::ArchiveError;
        pass.archiveError = errno;
    }
    return pass;
}

// Flushes a finished archive to the disk.
bool SyncFile(const QByteArray& hostPath) {
    const int fd = ::open(hostPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

ZipWriteResult WriteZipArchive(const QByteArray& hostArchive, const std::vector<ZipSource>& files,
                               int workerThreads, ZipControl* control) {
    int threads = workerThreads;
    if (threads == 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1)
        threads = 0; // deflate in the calling thread

    std::vector<bool> skip(files.size(), false);
    std::vector<QString> skipped;
    ZipWriteResult result;
    for (;;) {
        Pass pass = WritePass(hostArchive, files, skip, threads, control);
        if (pass.outcome == PassOutcome::StreamBroken) {
            // A streamed entry cannot be taken back once begun: write the archive again without it.
            ::unlink(hostArchive.constData());
            skip[pass.brokenFile] = true;
            skipped.push_back(FailureText(files[pass.brokenFile].hostPath, pass.brokenError));
            if (control)
                control->ResetCounts();
            continue;
        }
        result.cancelled = pass.outcome == PassOutcome::Cancelled;
        result.archiveOk = pass.outcome == PassOutcome::Done && SyncFile(hostArchive);
        result.archiveError = pass.outcome == PassOutcome::Done ? errno : pass.archiveError;
        result.filesAdded = pass.added;
        result.filesFailed = pass.failed + static_cast<int>(skipped.size());
        result.failures = std::move(pass.failures);
        result.failures.insert(result.failures.end(), skipped.begin(), skipped.end());
        if (control)
            control->Report(true);
        return result;
    }
}

} // namespace zipengine
