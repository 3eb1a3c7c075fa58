#include "platform/Profile.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <cstring>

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
    unsigned char any = 0;
    for (qsizetype i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(data[i]);
    return any < 0x80;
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

// Decodes UTF-8. Strict: false at the first invalid sequence (overlong forms, surrogates and
// code points above U+10FFFF are invalid). Lenient: invalid bytes become byte escapes.
bool DecodeUtf8(const char* data, qsizetype size, bool strict, QString& text) {
    text.resize(size); // never more UTF-16 units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype o = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    qsizetype i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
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
        }
        bool valid = extra > 0 && i + extra < size;
        for (int k = 1; valid && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            valid = false;
        if (!valid) {
            if (strict)
                return false;
            out[o++] = static_cast<char16_t>(kByteEscape + b);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out[o++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    text.truncate(o);
    return true;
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
// The file in memory.

struct IniFile {
    QString text;
    Encoding encoding = Encoding::Ansi;
    QByteArray oddTail; // a last byte of a UTF-16 file that completes no character
    bool exists = false;
};

void Decode(const QByteArray& bytes, IniFile& ini) {
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    if (size >= 2 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xFE) {
        ini.encoding = Encoding::Utf16Le;
        const qsizetype units = (size - 2) / 2;
        ini.text.resize(units);
        qFromLittleEndian<char16_t>(data + 2, units, ini.text.data());
        if ((size - 2) % 2 != 0)
            ini.oddTail = bytes.right(1);
        return;
    }
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        ini.encoding = Encoding::Utf8Bom;
        DecodeUtf8(data + 3, size - 3, false, ini.text);
        return;
    }
    if (IsAscii(data, size)) {
        ini.encoding = Encoding::Ansi;
        ini.text = QString::fromLatin1(data, size);
        return;
    }
    if (DecodeUtf8(data, size, true, ini.text)) {
        ini.encoding = Encoding::Utf8;
        return;
    }
    ini.encoding = Encoding::Ansi;
    ini.text = DecodeAnsi(data, size);
}

QByteArray EncodeUtf16Le(QStringView text) {
    QByteArray out(2 + text.size() * 2, Qt::Uninitialized);
    out[0] = '\xFF';
    out[1] = '\xFE';
    qToLittleEndian<char16_t>(text.utf16(), text.size(), out.data() + 2);
    return out;
}

// The bytes of the file. A Windows-1252 file that has to hold a character the code page cannot
// store is turned into UTF-16LE with BOM, which keeps every character and which the Windows
// programs of the suite read as well.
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
    if (EncodeAnsi(ini.text, out))
        return out;
    return EncodeUtf16Le(ini.text);
}

enum class LoadResult { Loaded, Missing, Failed };

LoadResult Load(const QString& hostPath, IniFile& ini) {
    if (hostPath.isEmpty())
        return LoadResult::Failed;
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        const QFileInfo info(hostPath);
        return info.exists() || info.isSymLink() ? LoadResult::Failed : LoadResult::Missing;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return LoadResult::Failed;
    ini.exists = true;
    Decode(bytes, ini);
    return LoadResult::Loaded;
}

// Unbuffered: a buffered QSaveFile loses a short write (disk full) in its flush and would
// commit a cut-off file; written directly, the short count shows and the old file stays.
bool Save(const QString& hostPath, const IniFile& ini) {
    QSaveFile file(hostPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = Encode(ini);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// ---------------------------------------------------------------------------------------------
// Lines.

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x1A;
}

QStringView Trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && IsBlank(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// One matching pair of single or double quotes around a value is not part of it.
QStringView Unquoted(QStringView value) {
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.sliced(1, value.size() - 2);
    }
    return value;
}

struct Line {
    qsizetype start = 0; // first character
    qsizetype end = 0;   // line end (CR, LF or the end of the text)
    qsizetype next = 0;  // first character of the next line
};

class LineReader {
public:
    explicit LineReader(QStringView text) : fText(text) {}

    bool Next(Line& line) {
        const qsizetype size = fText.size();
        if (fPos >= size)
            return false;
        const char16_t* data = fText.utf16();
        qsizetype end = fPos;
        while (end < size && data[end] != u'\n' && data[end] != u'\r')
            ++end;
        qsizetype next = end;
        if (next < size) {
            if (data[next] == u'\r' && next + 1 < size && data[next + 1] == u'\n')
                next += 2;
            else
                ++next;
        }
        line = {fPos, end, next};
        fPos = next;
        return true;
    }

private:
    QStringView fText;
    qsizetype fPos = 0;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    qsizetype contentStart = 0; // first non-blank character
    QStringView name;           // section or key name, trimmed
    QStringView value;          // key value, trimmed
};

ParsedLine Parse(QStringView text, const Line& line) {
    ParsedLine parsed;
    const QStringView content = text.sliced(line.start, line.end - line.start);
    qsizetype first = 0;
    while (first < content.size() && IsBlank(content[first].unicode()))
        ++first;
    parsed.contentStart = line.start + first;
    if (first == content.size())
        return parsed;
    const QChar lead = content[first];
    if (lead == u';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (lead == u'[') {
        const qsizetype close = content.lastIndexOf(u']');
        if (close > first) {
            parsed.kind = LineKind::Section;
            parsed.name = Trimmed(content.sliced(first + 1, close - first - 1));
            return parsed;
        }
    }
    const qsizetype equals = content.indexOf(u'=', first);
    if (equals < 0) {
        parsed.kind = LineKind::Other;
        return parsed;
    }
    parsed.kind = LineKind::Key;
    parsed.name = Trimmed(content.sliced(first, equals - first));
    parsed.value = Trimmed(content.sliced(equals + 1));
    return parsed;
}

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// What a look into one section found. Only the first section of a name counts.
struct SectionScan {
    bool sectionFound = false;
    Line header;
    qsizetype bodyEnd = 0; // start of the next section header, or the end of the text
    Line lastContent;      // last non-blank line of the section (the header when none)
    bool keyFound = false;
    Line keyLine;
    qsizetype keyNameStart = 0;
    QStringView keyName;
    QStringView value;
    QStringList keys;
};

// FindKey: stops at the first line of the key, else looks through the whole section;
// NoKey: looks through the whole section (its end, its keys) for no key.
enum class ScanStop { FindKey, NoKey };

SectionScan ScanSection(QStringView text, QStringView section, QStringView key, ScanStop stop,
                        bool collectKeys = false) {
    SectionScan scan;
    scan.bodyEnd = text.size();
    LineReader reader(text);
    Line line;
    // Lines before the section: only headers matter, so the rest is not parsed.
    while (reader.Next(line)) {
        const char16_t* data = text.utf16();
        qsizetype first = line.start;
        while (first < line.end && IsBlank(data[first]))
            ++first;
        if (first == line.end || data[first] != u'[')
            continue;
        const ParsedLine parsed = Parse(text, line);
        if (parsed.kind == LineKind::Section && SameName(parsed.name, section)) {
            scan.sectionFound = true;
            scan.header = line;
            scan.lastContent = line;
            break;
        }
    }
    if (!scan.sectionFound)
        return scan;
    while (reader.Next(line)) {
        const ParsedLine parsed = Parse(text, line);
        if (parsed.kind == LineKind::Section) {
            scan.bodyEnd = line.start;
            break;
        }
        if (parsed.kind != LineKind::Blank)
            scan.lastContent = line;
        if (parsed.kind != LineKind::Key)
            continue;
        if (collectKeys)
            scan.keys << parsed.name.toString();
        if (stop == ScanStop::FindKey && SameName(parsed.name, key)) {
            scan.keyFound = true;
            scan.keyLine = line;
            scan.keyNameStart = parsed.contentStart;
            scan.keyName = parsed.name;
            scan.value = parsed.value;
            break;
        }
    }
    return scan;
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

bool LoadForWrite(const QString& winFile, QString& hostPath, IniFile& ini) {
    hostPath = ToHostPath(winFile);
    return Load(hostPath, ini) != LoadResult::Failed;
}

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& winFile) {
    qsizetype defEnd = def.size();
    while (defEnd > 0 && IsBlank(def[defEnd - 1].unicode()))
        --defEnd;
    const QString fallback = def.left(defEnd);
    IniFile ini;
    if (Load(ToHostPath(winFile), ini) != LoadResult::Loaded)
        return fallback;
    const SectionScan scan = ScanSection(ini.text, Trimmed(section), Trimmed(key), ScanStop::FindKey);
    if (!scan.keyFound)
        return fallback;
    return Unquoted(scan.value).toString();
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& winFile) {
    QString hostPath;
    IniFile ini;
    if (!LoadForWrite(winFile, hostPath, ini))
        return false;
    const QString sectionName = OneLine(Trimmed(section).toString());
    const QString keyName = OneLine(Trimmed(key).toString());
    const QString text = OneLine(value);
    const SectionScan scan = ScanSection(ini.text, sectionName, keyName, ScanStop::FindKey);
    const QString eol = LineEnd(ini.text);
    if (scan.keyFound) {
        const QString newLine = scan.keyName.toString() + u'=' + text;
        const qsizetype from = scan.keyNameStart;
        const qsizetype length = scan.keyLine.end - from;
        if (QStringView(ini.text).sliced(from, length) == newLine)
            return true;
        ini.text.replace(from, length, newLine);
    } else if (scan.sectionFound) {
        const QString newLine = keyName + u'=' + text;
        const Line& anchor = scan.lastContent;
        if (anchor.next == anchor.end) // last line of the file, without a line end
            ini.text.insert(anchor.end, eol + newLine);
        else
            ini.text.insert(anchor.next, newLine + eol);
    } else {
        QString added;
        if (!ini.text.isEmpty() && !ini.text.endsWith(u'\n') && !ini.text.endsWith(u'\r'))
            added += eol;
        added += u'[' + sectionName + u']' + eol + keyName + u'=' + text + eol;
        ini.text += added;
    }
    return Save(hostPath, ini);
}

bool DeleteProfileKey(const QString& section, const QString& key, const QString& winFile) {
    QString hostPath;
    IniFile ini;
    if (!LoadForWrite(winFile, hostPath, ini))
        return false;
    const SectionScan scan = ScanSection(ini.text, Trimmed(section), Trimmed(key), ScanStop::FindKey);
    if (!scan.keyFound)
        return true;
    ini.text.remove(scan.keyLine.start, scan.keyLine.next - scan.keyLine.start);
    return Save(hostPath, ini);
}

bool DeleteProfileSection(const QString& section, const QString& winFile) {
    QString hostPath;
    IniFile ini;
    if (!LoadForWrite(winFile, hostPath, ini))
        return false;
    const SectionScan scan = ScanSection(ini.text, Trimmed(section), {}, ScanStop::NoKey);
    if (!scan.sectionFound)
        return true;
    ini.text.remove(scan.header.start, scan.bodyEnd - scan.header.start);
    return Save(hostPath, ini);
}

QStringList GetProfileSectionNames(const QString& winFile) {
    QStringList names;
    IniFile ini;
    if (Load(ToHostPath(winFile), ini) != LoadResult::Loaded)
        return names;
    LineReader reader(ini.text);
    Line line;
    while (reader.Next(line)) {
        const ParsedLine parsed = Parse(ini.text, line);
        if (parsed.kind == LineKind::Section)
            names << parsed.name.toString();
    }
    return names;
}

QStringList GetProfileSectionKeys(const QString& section, const QString& winFile) {
    IniFile ini;
    if (Load(ToHostPath(winFile), ini) != LoadResult::Loaded)
        return {};
    return ScanSection(ini.text, Trimmed(section), {}, ScanStop::NoKey, true).keys;
}

} // namespace platform
