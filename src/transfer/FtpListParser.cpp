#include "transfer/FtpListParser.h"

#include <QRegularExpression>

namespace {

// Date, time with AM/PM (or 24 h), then "<DIR>" or a size, then the name (which may hold blanks).
const QRegularExpression& DosLine() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})-(\d{1,2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+)"
                       R"((<[Dd][Ii][Rr]>|\d+)\s+(.+)$)"));
    return re;
}

// Type and permission letters, links, owner, optional group, size, month, day, year or time, name.
const QRegularExpression& UnixLine() {
    static const QRegularExpression re(
        QStringLiteral(R"(^([-dlbcpsDL])[-rwxsStTlL]{9}[+.@]?\s+\d+\s+(?:\S+\s+){1,2}(\d+)\s+)"
                       R"([A-Za-z]{3}\s+\d{1,2}\s+(?:\d{4}|\d{1,2}:\d{2})\s(.+)$)"));
    return re;
}

} // namespace

bool ParseFtpListLine(const QString& line, FtpListEntry& entry) {
    entry = FtpListEntry();
    if (const auto m = DosLine().match(line); m.hasMatch()) {
        const QString kind = m.captured(7);
        entry.IsDir = kind.startsWith(QLatin1Char('<'));
        entry.Size = entry.IsDir ? 0 : kind.toLongLong();
        entry.Name = m.captured(8).trimmed();
        return !entry.Name.isEmpty();
    }
    if (const auto m = UnixLine().match(line); m.hasMatch()) {
        const QChar type = m.captured(1).at(0).toLower();
        entry.IsDir = type == QLatin1Char('d');
        entry.Size = entry.IsDir ? 0 : m.captured(2).toLongLong();
        QString name = m.captured(3);
        if (name.startsWith(QLatin1Char(' ')))
            name = name.mid(1); // a year is followed by two blanks in some listings
        if (type == QLatin1Char('l')) {
            const qsizetype arrow = name.indexOf(QStringLiteral(" -> "));
            if (arrow >= 0)
                name = name.left(arrow);
        }
        entry.Name = name;
        return !entry.Name.isEmpty();
    }
    return false;
}
