#include "platform/Profile.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ---------------------------------------------------------------------------------------------
// Encodings. Every decoder here maps each byte sequence of the file to text and back without
// loss, so that a write changes only the lines it means to change.

enum class Encoding { Ansi, Utf8, Utf8Bom, Utf16Le };

// Windows-1252 for the bytes 0x80..0x9F. The five bytes the code page leaves undefined map to
// the C1 control of the same value, as Windows does, so they survive a round trip.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// A byte of a UTF-8 file that is not part of a valid sequence is kept as a lone low surrogate
// U+DC80..U+DCFF and written back as the same byte.
constexpr char16_t kByteEscape = 0xDC00;

bool IsAscii(const char* data, qsizetype size) {
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 32 <= size; i += 32) {
        quint64 words[4];
        std::memcpy(words, data + i, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) & kHighBits)
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

QString DecodeAnsi(const char* data, qsizetype size) {
    QString text = QString::fromLatin1(data, size);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        if (out[i] >= 0x80 && out[i] < 0xA0)
            out[i] = kCp1252High[out[i] - 0x80];
    }
    return text;
}

bool EncodeAnsi(QStringView text, QByteArray& out) {
    out.resize(text.size());
    char* dest = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dest[i] = static_cast<char>(c);
            continue;
        }
        int found = -1;
        for (int b = 0; b < 32; ++b) {
            if (kCp1252High[b] == c) {
                found = b;
                break;
            }
        }
        if (found < 0)
            return false;
        dest[i] = static_cast<char>(0x80 + found);
    }
    return true;
}

// Length of the valid UTF-8 sequence at i (its code point in cp), 0 when it is invalid
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
int Utf8Sequence(const unsigned char* p, qsizetype i, qsizetype size, char32_t& cp) {
    const unsigned char b = p[i];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    int extra = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + extra >= size)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((p[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

bool IsValidUtf8(const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    char32_t cp = 0;
    for (qsizetype i = 0; i < size;) {
        const int length = Utf8Sequence(p, i, size, cp);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Decodes UTF-8; bytes outside valid sequences become byte escapes.
QString DecodeUtf8(const char* data, qsizetype size) {
    QString text(size, Qt::Uninitialized); // never more UTF-16 units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype o = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    char32_t cp = 0;
    for (qsizetype i = 0; i < size;) {
        const int length = Utf8Sequence(p, i, size, cp);
        if (length == 0) {
            out[o++] = static_cast<char16_t>(kByteEscape + p[i]);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out[o++] = QChar::highSurrogate(cp);
            out[o++] = QChar::lowSurrogate(cp);
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
        i += length;
    }
    text.truncate(o);
    return text;
}

QByteArray EncodeUtf8(QStringView text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 8 + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (c >= kByteEscape + 0x80 && c <= kByteEscape + 0xFF) {
            out.append(static_cast<char>(c - kByteEscape));
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (c < 0x800) {
            out.append(static_cast<char>(0xC0 | (c >> 6)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(static_cast<char>(0xE0 | (c >> 12)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.append(static_cast<char>(0xF0 | (c >> 18)));
            out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.append(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Advisory locks. A read-modify-write of a file holds flock on the file itself from before the
// read until after the rename. The rename puts a new inode under the name, so a lock on the old
// one counts only while the name still leads to it: whoever gets a lock checks that and else
// tries again on the file now there. A writer locks the new file before renaming it into place,
// so that the name never leads to an unlocked file while the writer still holds the lock.
// Locks nest per thread: a thread that holds a file's lock takes it again at no cost. Other
// threads and processes open the file themselves and wait for the kernel's lock.

constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockPollMax = std::chrono::milliseconds(20);

struct HeldLock {
    int fd = -1;
    int depth = 0;
    bool created = false; // the file did not exist and was created empty to be locked
};

QHash<QString, HeldLock>& HeldLocks() {
    thread_local QHash<QString, HeldLock> held;
    return held;
}

bool SameFile(int fd, const QByteArray& path) {
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

enum class LockResult { Locked, Missing, Failed };

// Takes the lock of a file, waiting at most kLockWait for another holder. A missing file is
// created empty when create is true (and removed again on release when nothing was written
// into it), else it gives Missing.
LockResult AcquireLock(const QString& hostPath, bool create) {
    QHash<QString, HeldLock>& held = HeldLocks();
    const auto it = held.find(hostPath);
    if (it != held.end()) {
        ++it->depth;
        return LockResult::Locked;
    }
    if (hostPath.isEmpty())
        return LockResult::Failed;
    const QByteArray path = QFile::encodeName(hostPath);
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < deadline) {
        bool created = false;
        int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
            if (fd < 0 && errno == EEXIST)
                continue; // made by another writer a moment ago
            created = fd >= 0;
        }
        if (fd < 0)
            return errno == ENOENT && !create ? LockResult::Missing : LockResult::Failed;
        bool locked = false;
        while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(pause);
            pause = std::min<std::chrono::microseconds>(pause * 2, kLockPollMax);
        }
        if (locked && SameFile(fd, path)) {
            held.insert(hostPath, HeldLock{fd, 1, created});
            return LockResult::Locked;
        }
        ::close(fd);
        if (!locked)
            return LockResult::Failed;
        // The file was replaced or removed while this one waited: lock the one there now.
    }
    return LockResult::Failed;
}

void ReleaseLock(const QString& hostPath) {
    QHash<QString, HeldLock>& held = HeldLocks();
    const auto it = held.find(hostPath);
    if (it == held.end() || --it->depth > 0)
        return;
    struct stat info = {};
    const QByteArray path = QFile::encodeName(hostPath);
    if (it->created && ::fstat(it->fd, &info) == 0 && info.st_size == 0 && SameFile(it->fd, path))
        ::unlink(path.constData());
    ::close(it->fd);
    held.erase(it);
}

class ScopedLock {
public:
    ScopedLock(const QString& hostPath, bool create)
        : fHostPath(hostPath), fResult(AcquireLock(hostPath, create)) {}
    ~ScopedLock() {
        if (fResult == LockResult::Locked)
            ReleaseLock(fHostPath);
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    LockResult Result() const { return fResult; }

private:
    QString fHostPath;
    LockResult fResult;
};

// ---------------------------------------------------------------------------------------------
// The file as read: its bytes, their encoding and where the text starts (after a BOM).

struct RawFile {
    QByteArray bytes;
    Encoding encoding = Encoding::Ansi;
    qsizetype textStart = 0;
    bool decided = false; // false: no BOM, and whether the text is UTF-8 is not looked at yet
};

// The encoding a BOM tells; a file without one is UTF-8 when all of it is valid UTF-8 with
// characters beyond ASCII, else Windows-1252 (for ASCII both are the same). That look at the
// whole file is made at once when decide is true, else only when a name or value of the file
// holds a byte beyond ASCII.
void Detect(RawFile& raw, bool decide) {
    const char* data = raw.bytes.constData();
    const qsizetype size = raw.bytes.size();
    raw.decided = true;
    if (size >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xFE) {
        raw.textStart = 2;
        raw.encoding = Encoding::Utf16Le;
    } else if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        raw.textStart = 3;
        raw.encoding = Encoding::Utf8Bom;
    } else if (!decide) {
        raw.decided = false;
    } else {
        raw.encoding = IsAscii(data, size) || !IsValidUtf8(data, size) ? Encoding::Ansi : Encoding::Utf8;
    }
}

enum class LoadResult { Loaded, Missing, Failed };

LoadResult LoadRaw(const QString& hostPath, RawFile& raw, bool decide) {
    if (hostPath.isEmpty())
        return LoadResult::Failed;
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        const QFileInfo info(hostPath);
        return info.exists() || info.isSymLink() ? LoadResult::Failed : LoadResult::Missing;
    }
    raw.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return LoadResult::Failed;
    Detect(raw, decide);
    return LoadResult::Loaded;
}

QString DecodeUtf16Le(const char* data, qsizetype units) {
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(data, units, text.data());
    return text;
}

QString DecodeText(Encoding encoding, const char* data, qsizetype size) {
    switch (encoding) {
    case Encoding::Utf16Le:
        return DecodeUtf16Le(data, size / 2);
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        return DecodeUtf8(data, size);
    case Encoding::Ansi:
        break;
    }
    return DecodeAnsi(data, size);
}

// The file as edited: the whole text decoded. Every decoder keeps every byte, so encoding
// the text again gives the old bytes wherever the text was not changed.
struct IniFile {
    QString text;
    Encoding encoding = Encoding::Ansi;
    QByteArray oddTail; // a last byte of a UTF-16 file that completes no character
};

QByteArray EncodeUtf16Le(QStringView text) {
    QByteArray out(2 + text.size() * 2, Qt::Uninitialized);
    out[0] = '\xFF';
    out[1] = '\xFE';
    qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + 2);
    return out;
}

// The bytes of the file. A Windows-1252 file is turned into UTF-16LE with BOM, which keeps every
// character and which the Windows programs of the suite read as well, when it has to hold a
// character the code page cannot store, or when its bytes would next be taken for UTF-8 (all
// its bytes beyond ASCII happen to form valid UTF-8 sequences, as "\xC3\xA9" for "Ã©" does once
// the last other such byte is gone): the file keeps the meaning of every line either way.
QByteArray Encode(const IniFile& ini) {
    switch (ini.encoding) {
    case Encoding::Utf16Le:
        return EncodeUtf16Le(ini.text) + ini.oddTail;
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + EncodeUtf8(ini.text);
    case Encoding::Utf8:
        return EncodeUtf8(ini.text);
    case Encoding::Ansi:
        break;
    }
    QByteArray out;
    if (EncodeAnsi(ini.text, out) &&
        (IsAscii(out.constData(), out.size()) || !IsValidUtf8(out.constData(), out.size())))
        return out;
    return EncodeUtf16Le(ini.text);
}

// A missing file loads as an empty one; a file that exists but cannot be read fails, so that
// a write never replaces what it could not read.
bool LoadForWrite(const QString& hostPath, IniFile& ini) {
    RawFile raw;
    const LoadResult result = LoadRaw(hostPath, raw, true);
    if (result == LoadResult::Failed)
        return false;
    if (result == LoadResult::Missing)
        return true;
    const qsizetype size = raw.bytes.size() - raw.textStart;
    ini.encoding = raw.encoding;
    ini.text = DecodeText(raw.encoding, raw.bytes.constData() + raw.textStart, size);
    if (raw.encoding == Encoding::Utf16Le && size % 2 != 0)
        ini.oddTail = raw.bytes.right(1);
    return true;
}

// Unbuffered: a buffered QSaveFile loses a short write (disk full) in its flush and would
// commit a cut-off file; written directly, the short count shows and the old file stays.
// The lock this thread holds moves to the new file before the rename (see the locks above).
bool Save(const QString& hostPath, const IniFile& ini) {
    QSaveFile file(hostPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = Encode(ini);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    const auto held = HeldLocks().find(hostPath);
    int newLock = -1;
    if (held != HeldLocks().end()) {
        newLock = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
        if (newLock < 0 || ::flock(newLock, LOCK_EX | LOCK_NB) != 0) {
            if (newLock >= 0)
                ::close(newLock);
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        if (newLock >= 0)
            ::close(newLock);
        return false;
    }
    if (newLock >= 0) {
        ::close(held->fd);
        held->fd = newLock;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scanning. The same scanner reads the bytes of a single-byte or UTF-8 file as they are (only
// names and values found are decoded) and UTF-16 text; all the characters it looks for are
// ASCII, which both kinds store as one unit.

inline char16_t Unit(char c) {
    return static_cast<unsigned char>(c);
}
inline char16_t Unit(char16_t c) {
    return c;
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x1A;
}
bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r';
}

struct Span {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype Size() const { return end - begin; }
};

class Utf16Source {
public:
    explicit Utf16Source(QStringView text) : fText(text) {}
    const char16_t* Data() const { return fText.utf16(); }
    qsizetype Size() const { return fText.size(); }
    qsizetype Find(char16_t c, qsizetype from) const { return fText.indexOf(QChar(c), from); }
    bool Same(Span span, QStringView name) const {
        return span.Size() == name.size() &&
               fText.sliced(span.begin, span.Size()).compare(name, Qt::CaseInsensitive) == 0;
    }
    QString Text(Span span) const { return fText.sliced(span.begin, span.Size()).toString(); }

private:
    QStringView fText;
};

bool IsAsciiName(QStringView name) {
    for (const QChar c : name) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

class ByteSource {
public:
    ByteSource(const char* data, qsizetype size, Encoding encoding, bool decided)
        : fData(data), fSize(size), fEncoding(encoding), fDecided(decided) {}
    const char* Data() const { return fData; }
    qsizetype Size() const { return fSize; }
    qsizetype Find(char c, qsizetype from) const {
        const void* hit = std::memchr(fData + from, c, static_cast<size_t>(fSize - from));
        return hit ? static_cast<const char*>(hit) - fData : -1;
    }
    bool Same(Span span, QStringView name) const {
        const char* p = fData + span.begin;
        if (!IsAscii(p, span.Size()) || !IsAsciiName(name))
            return Text(span).compare(name, Qt::CaseInsensitive) == 0;
        if (span.Size() != name.size())
            return false;
        for (qsizetype i = 0; i < span.Size(); ++i) {
            if (AsciiLower(Unit(p[i])) != AsciiLower(name[i].unicode()))
                return false;
        }
        return true;
    }
    QString Text(Span span) const {
        const char* p = fData + span.begin;
        if (IsAscii(p, span.Size()))
            return QString::fromLatin1(p, span.Size());
        if (!fDecided) {
            fEncoding = IsValidUtf8(fData, fSize) ? Encoding::Utf8 : Encoding::Ansi;
            fDecided = true;
        }
        return DecodeText(fEncoding, p, span.Size());
    }

private:
    const char* fData;
    qsizetype fSize;
    mutable Encoding fEncoding;
    mutable bool fDecided;
};

struct Line {
    qsizetype start = 0; // first character
    qsizetype end = 0;   // line end (CR, LF or the end of the text)
    qsizetype next = 0;  // first character of the next line
};

// The line that begins at start.
template <typename Source> Line LineAt(const Source& src, qsizetype start) {
    const auto* data = src.Data();
    const qsizetype size = src.Size();
    qsizetype end = start;
    while (end < size && !IsLineBreak(Unit(data[end])))
        ++end;
    qsizetype next = end;
    if (next < size)
        next += Unit(data[next]) == u'\r' && next + 1 < size && Unit(data[next + 1]) == u'\n' ? 2 : 1;
    return {start, end, next};
}

// The next line at or after from whose first non-blank character is "[". The search jumps
// from bracket to bracket, so the lines in between cost no more than a character search.
template <typename Source> bool NextBracketLine(const Source& src, qsizetype from, Line& line) {
    const auto* data = src.Data();
    while (from < src.Size()) {
        const qsizetype bracket = src.Find('[', from);
        if (bracket < 0)
            return false;
        qsizetype start = bracket;
        while (start > 0 && IsBlank(Unit(data[start - 1])))
            --start;
        if (start == 0 || IsLineBreak(Unit(data[start - 1]))) {
            line = LineAt(src, start);
            return true;
        }
        from = bracket + 1;
    }
    return false;
}

template <typename Source> Span Trimmed(const Source& src, qsizetype begin, qsizetype end) {
    const auto* data = src.Data();
    while (begin < end && IsBlank(Unit(data[begin])))
        ++begin;
    while (end > begin && IsBlank(Unit(data[end - 1])))
        --end;
    return {begin, end};
}

// One matching pair of single or double quotes around a value is not part of it.
template <typename Source> Span Unquoted(const Source& src, Span value) {
    const auto* data = src.Data();
    if (value.Size() >= 2) {
        const char16_t first = Unit(data[value.begin]);
        if ((first == u'"' || first == u'\'') && Unit(data[value.end - 1]) == first)
            return {value.begin + 1, value.end - 1};
    }
    return value;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    qsizetype contentStart = 0; // first non-blank character
    Span name;                  // section or key name, trimmed
    Span value;                 // key value, trimmed
};

template <typename Source> ParsedLine Parse(const Source& src, const Line& line) {
    const auto* data = src.Data();
    ParsedLine parsed;
    qsizetype first = line.start;
    while (first < line.end && IsBlank(Unit(data[first])))
        ++first;
    parsed.contentStart = first;
    if (first == line.end)
        return parsed;
    const char16_t lead = Unit(data[first]);
    if (lead == u';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (lead == u'[') {
        // As on Windows, the name ends at the first "]" (what follows is a remark) or, without
        // one, at the end of the line.
        qsizetype close = first + 1;
        while (close < line.end && Unit(data[close]) != u']')
            ++close;
        parsed.kind = LineKind::Section;
        parsed.name = Trimmed(src, first + 1, close);
        return parsed;
    }
    qsizetype equals = first;
    while (equals < line.end && Unit(data[equals]) != u'=')
        ++equals;
    if (equals == line.end) {
        parsed.kind = LineKind::Other;
        return parsed;
    }
    parsed.kind = LineKind::Key;
    parsed.name = Trimmed(src, first, equals);
    parsed.value = Trimmed(src, equals + 1, line.end);
    return parsed;
}

// What a look into one section found. Only the first section of a name counts.
struct SectionScan {
    bool sectionFound = false;
    Line header;
    // The section's last line that is neither blank nor a comment (the header when none):
    // comment lines after it introduce the next section and are not part of this one.
    Line lastEntry;
    // Where what follows the section belongs to the next one: the first comment line after
    // lastEntry, else the next section header (or the end of the text).
    qsizetype tailStart = 0;
    bool keyFound = false;
    Line keyLine;
    Span keyName;
    Span value;
    QStringList keys;
};

// FindKey: stops at the first line of the key (lastEntry and tailStart then are not known),
// else looks through the whole section;
// NoKey: looks through the whole section (its end, its keys) for no key.
enum class ScanStop { FindKey, NoKey };

template <typename Source>
SectionScan ScanSection(const Source& src, QStringView section, QStringView key, ScanStop stop,
                        bool collectKeys = false) {
    SectionScan scan;
    // Lines before the section: only headers matter.
    Line line;
    qsizetype from = 0;
    while (NextBracketLine(src, from, line)) {
        const ParsedLine parsed = Parse(src, line);
        if (parsed.kind == LineKind::Section && src.Same(parsed.name, section)) {
            scan.sectionFound = true;
            scan.header = line;
            scan.lastEntry = line;
            break;
        }
        from = line.next;
    }
    if (!scan.sectionFound)
        return scan;
    qsizetype firstTrailingComment = -1;
    scan.tailStart = src.Size();
    for (qsizetype pos = line.next; pos < src.Size(); pos = line.next) {
        line = LineAt(src, pos);
        const ParsedLine parsed = Parse(src, line);
        if (parsed.kind == LineKind::Section) {
            scan.tailStart = line.start;
            break;
        }
        if (parsed.kind == LineKind::Key || parsed.kind == LineKind::Other) {
            scan.lastEntry = line;
            firstTrailingComment = -1;
        } else if (parsed.kind == LineKind::Comment && firstTrailingComment < 0) {
            firstTrailingComment = line.start;
        }
        if (parsed.kind != LineKind::Key)
            continue;
        if (collectKeys)
            scan.keys << src.Text(parsed.name);
        if (stop == ScanStop::FindKey && src.Same(parsed.name, key)) {
            scan.keyFound = true;
            scan.keyLine = line;
            scan.keyName = parsed.name;
            scan.value = parsed.value;
            break;
        }
    }
    if (firstTrailingComment >= 0)
        scan.tailStart = firstTrailingComment;
    return scan;
}

// Runs f on a scanner over the file's text; false when the file could not be read.
template <typename F> bool WithSource(const QString& winFile, F f) {
    RawFile raw;
    if (LoadRaw(ToHostPath(winFile), raw, false) != LoadResult::Loaded)
        return false;
    const char* data = raw.bytes.constData() + raw.textStart;
    const qsizetype size = raw.bytes.size() - raw.textStart;
    if (raw.encoding == Encoding::Utf16Le) {
        // The text goes into a buffer kept for the next read: a fresh one of this size would
        // come straight from the kernel each time and cost more than the whole read.
        thread_local QString text;
        text.resize(size / 2);
        qFromLittleEndian<char16_t>(data, size / 2, text.data());
        f(Utf16Source(text));
    } else {
        f(ByteSource(data, size, raw.encoding, raw.decided));
    }
    return true;
}

QString TrimmedName(const QString& name) {
    const Utf16Source src(name);
    const Span span = Trimmed(src, 0, src.Size());
    return name.sliced(span.begin, span.Size());
}

QString LineEnd(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return QStringLiteral("\n");
        if (text[i] == u'\r')
            return i + 1 < text.size() && text[i + 1] == u'\n' ? QStringLiteral("\r\n")
                                                               : QStringLiteral("\r");
    }
    return QStringLiteral("\r\n");
}

// A line break inside a name or value would cut the line in two and could make up sections
// and keys of its own; each is stored as a blank.
QString OneLine(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (c == u'\r' || c == u'\n')
            c = u' ';
    }
    return result;
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& winFile) {
    qsizetype defEnd = def.size();
    while (defEnd > 0 && IsBlank(def[defEnd - 1].unicode()))
        --defEnd;
    QString result = def.left(defEnd);
    const QString sectionName = TrimmedName(section);
    const QString keyName = TrimmedName(key);
    WithSource(winFile, [&](const auto& src) {
        const SectionScan scan = ScanSection(src, sectionName, keyName, ScanStop::FindKey);
        if (scan.keyFound)
            result = src.Text(Unquoted(src, scan.value));
    });
    return result;
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& winFile) {
    const QString hostPath = ToHostPath(winFile);
    const ScopedLock lock(hostPath, true);
    IniFile ini;
    if (lock.Result() != LockResult::Locked || !LoadForWrite(hostPath, ini))
        return false;
    const QString sectionName = OneLine(TrimmedName(section));
    const QString keyName = OneLine(TrimmedName(key));
    const QString text = OneLine(value);
    const Utf16Source src(ini.text);
    const SectionScan scan = ScanSection(src, sectionName, keyName, ScanStop::FindKey);
    const QString eol = LineEnd(ini.text);
    if (scan.keyFound) {
        const QString newLine = src.Text(scan.keyName) + u'=' + text;
        const qsizetype from = scan.keyName.begin;
        const qsizetype length = scan.keyLine.end - from;
        if (QStringView(ini.text).sliced(from, length) == newLine)
            return true;
        ini.text.replace(from, length, newLine);
    } else if (scan.sectionFound) {
        const QString newLine = keyName + u'=' + text;
        const Line& anchor = scan.lastEntry;
        if (anchor.next == anchor.end) // last line of the file, without a line end
            ini.text.insert(anchor.end, eol + newLine);
        else
            ini.text.insert(anchor.next, newLine + eol);
    } else {
        if (!ini.text.isEmpty() && !ini.text.endsWith(u'\n') && !ini.text.endsWith(u'\r'))
            ini.text += eol;
        ini.text += u'[' + sectionName + u']' + eol + keyName + u'=' + text + eol;
    }
    return Save(hostPath, ini);
}

bool DeleteProfileKey(const QString& section, const QString& key, const QString& winFile) {
    const QString hostPath = ToHostPath(winFile);
    const ScopedLock lock(hostPath, false);
    if (lock.Result() == LockResult::Missing)
        return true;
    IniFile ini;
    if (lock.Result() != LockResult::Locked || !LoadForWrite(hostPath, ini))
        return false;
    const SectionScan scan =
        ScanSection(Utf16Source(ini.text), TrimmedName(section), TrimmedName(key), ScanStop::FindKey);
    if (!scan.keyFound)
        return true;
    ini.text.remove(scan.keyLine.start, scan.keyLine.next - scan.keyLine.start);
    return Save(hostPath, ini);
}

bool DeleteProfileSection(const QString& section, const QString& winFile) {
    const QString hostPath = ToHostPath(winFile);
    const ScopedLock lock(hostPath, false);
    if (lock.Result() == LockResult::Missing)
        return true;
    IniFile ini;
    if (lock.Result() != LockResult::Locked || !LoadForWrite(hostPath, ini))
        return false;
    const SectionScan scan = ScanSection(Utf16Source(ini.text), TrimmedName(section), {}, ScanStop::NoKey);
    if (!scan.sectionFound)
        return true;
    ini.text.remove(scan.header.start, scan.tailStart - scan.header.start);
    return Save(hostPath, ini);
}

QStringList GetProfileSectionNames(const QString& winFile) {
    QStringList names;
    WithSource(winFile, [&](const auto& src) {
        Line line;
        for (qsizetype from = 0; NextBracketLine(src, from, line); from = line.next) {
            const ParsedLine parsed = Parse(src, line);
            if (parsed.kind == LineKind::Section)
                names << src.Text(parsed.name);
        }
    });
    return names;
}

QStringList GetProfileSectionKeys(const QString& section, const QString& winFile) {
    QStringList keys;
    const QString sectionName = TrimmedName(section);
    WithSource(winFile, [&](const auto& src) {
        keys = ScanSection(src, sectionName, {}, ScanStop::NoKey, true).keys;
    });
    return keys;
}

ProfileLock::ProfileLock(const QString& winFile) : fHostPath(ToHostPath(winFile)) {
    fLocked = AcquireLock(fHostPath, true) == LockResult::Locked;
}

ProfileLock::~ProfileLock() {
    if (fLocked)
        ReleaseLock(fHostPath);
}

} // namespace platform
