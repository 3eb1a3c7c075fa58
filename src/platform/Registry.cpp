/*
 * Finds one key in a Wine registry text file and collects that key's string values.
 * ReadRegistryKey reads the file line by line after checking its size, its line lengths and its
 * header line. DecodeUntil undoes the C-like escapes, both in bracketed key paths and in quoted
 * names and values. NormalizedKeyPath puts the key path that was asked for and each path in the
 * file into one form, so that they compare without regard to case. ReadValueLine fills the result
 * from each value line of the matching key.
 */
#include "platform/Registry.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Decodes from text[pos] up to the unescaped closing character; pos ends past it.
bool DecodeUntil(const QString& text, qsizetype& pos, QChar closing, QString& decoded) {
    decoded.clear();
    qsizetype i = pos;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == closing) {
            pos = i + 1;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            decoded += c;
            ++i;
            continue;
        }
        if (++i >= text.size())
            return false;
        const QChar e = text.at(i);
        switch (e.unicode()) {
        case 'a':
            decoded += QChar(7);
            break;
        case 'b':
            decoded += QChar(8);
            break;
        case 'e':
            decoded += QChar(27);
            break;
        case 'f':
            decoded += QChar(12);
            break;
        case 'n':
            decoded += QChar(10);
            break;
        case 'r':
            decoded += QChar(13);
            break;
        case 't':
            decoded += QChar(9);
            break;
        case 'v':
            decoded += QChar(11);
            break;
        // Reads up to four hex digits and stops early at the first character that is not one, so
        // "\x41z" gives U+0041 followed by "z". "\x" with no digit is refused.
        case 'x': {
            int value = 0;
            int digits = 0;
            while (digits < 4 && i + 1 < text.size() && HexValue(text.at(i + 1)) >= 0) {
                value = value * 16 + HexValue(text.at(++i));
                ++digits;
            }
            if (digits == 0)
                return false;
            decoded += QChar(char16_t(value));
            break;
        }
        default:
            // Octal takes the first digit plus at most two more, so "\101" gives 65 ('A').
            if (e.unicode() >= '0' && e.unicode() <= '7') {
                int value = e.unicode() - '0';
                for (int digits = 1; digits < 3 && i + 1 < text.size() && text.at(i + 1).unicode() >= '0' &&
                                     text.at(i + 1).unicode() <= '7';
                     ++digits)
                    value = value * 8 + (text.at(++i).unicode() - '0');
                decoded += QChar(char16_t(value));
            } else if (e == QLatin1Char('\\') || e == QLatin1Char('"') || e == QLatin1Char('[') ||
                       e == QLatin1Char(']')) {
                decoded += e;
            } else {
                return false;
            }
        }
        ++i;
    }
    return false;
}

// Drops leading and trailing "\" and case-folds, so "\Software\Wine\" and "software\wine" compare
// equal.
QString NormalizedKeyPath(QString path) {
    while (path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path.toCaseFolded();
}

RegistryKeyValues Refused(const QString& why) {
    RegistryKeyValues result;
    result.Status = RegistryRead::Refused;
    result.Error = why;
    return result;
}

// Reads one value line of a key: "name"=... or @=...; only string values are kept.
void ReadValueLine(const QString& line, QHash<QString, QString>& strings) {
    qsizetype pos = 0;
    QString name;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        pos = 1;
        if (!DecodeUntil(line, pos, QLatin1Char('"'), name))
            return;
    }
    if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
        return;
    ++pos;
    if (line.mid(pos, 7) == QLatin1String("str(2):"))
        pos += 7;
    if (pos >= line.size() || line.at(pos) != QLatin1Char('"'))
        return;
    ++pos;
    QString value;
    if (!DecodeUntil(line, pos, QLatin1Char('"'), value))
        return;
    const QString key = name.toCaseFolded();
    if (!strings.contains(key))
        strings.insert(key, value);
}

} // namespace

QString RegistryMachineFile() {
    return PrefixDir() + QStringLiteral("/system.reg");
}

RegistryKeyValues ReadRegistryKey(const QString& regFile, const QString& keyPath) {
    RegistryKeyValues result;
    const QFileInfo info(regFile);
    // A missing file returns the default status, NoFile, with no values.
    if (!info.exists())
        return result;
    if (!info.isFile())
        return Refused(QStringLiteral("no regular file: ") + regFile);
    if (info.size() > MaxRegistryFileSize)
        return Refused(QStringLiteral("file larger than %1 bytes: %2").arg(MaxRegistryFileSize).arg(regFile));
    QFile file(regFile);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("cannot open %1: %2").arg(regFile, file.errorString()));

    const QString wanted = NormalizedKeyPath(keyPath);
    bool header = false;
    bool inKey = false;
    bool found = false;
    qint64 total = 0;
    while (!file.atEnd()) {
        // readLine(n) returns at most n-1 bytes, so a returned line can hold one byte more than
        // MaxRegistryLineLength.
        QByteArray raw = file.readLine(MaxRegistryLineLength + 2);
        // At most one byte beyond the bound: enough to tell an over-long line.
        // The size was checked on open; a file that grows while it is read is cut off here.
        total += raw.size();
        if (total > MaxRegistryFileSize)
            return Refused(
                QStringLiteral("file grew beyond %1 bytes: %2").arg(MaxRegistryFileSize).arg(regFile));
        if (raw.size() > MaxRegistryLineLength && !raw.endsWith('\n'))
            return Refused(
                QStringLiteral("line longer than %1 bytes: %2").arg(MaxRegistryLineLength).arg(regFile));
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        // Only the very first line is tested for the header. An empty file never sets header and
        // is refused after the loop.
        if (!header) {
            if (!line.startsWith(QLatin1String("WINE REGISTRY Version ")))
                return Refused(QStringLiteral("no registry file header: ") + regFile);
            header = true;
            continue;
        }
        // Once the wanted key has been read, the next bracketed line ends the search. Each
        // bracketed line before that decides whether the lines that follow belong to the wanted
        // key. A path that cannot be decoded makes inKey false.
        if (line.startsWith(QLatin1Char('['))) {
            if (found)
                break; // the first key of a name wins
            qsizetype pos = 1;
            QString path;
            inKey = DecodeUntil(line, pos, QLatin1Char(']'), path) && NormalizedKeyPath(path) == wanted;
            found = inKey;
            continue;
        }
        // Lines starting with "#", such as "#time=...", and blank lines inside the key are
        // ignored.
        if (inKey && (line.startsWith(QLatin1Char('"')) || line.startsWith(QLatin1Char('@'))))
            ReadValueLine(line, result.Strings);
    }
    if (!header)
        return Refused(QStringLiteral("no registry file header: ") + regFile);
    result.Status = found ? RegistryRead::Ok : RegistryRead::NoKey;
    return result;
}

} // namespace platform
