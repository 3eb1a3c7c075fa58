// The error log of the installation (ERRORLOG.INI) and the user texts of error numbers
// (ERRORTEXTE.INI), written and read through the application context.
#include "messages/uErrorLog.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <cmath>

#include "app/uTovi_Common.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"

namespace errorlog {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Date-times are handled as whole milliseconds since the day zero of TDateTime, so that
// "the next millisecond" is exact and formatting never rounds into a neighbouring key.
qint64 ToMilliseconds(TDateTime value) {
    return std::llround(value * kMsPerDay);
}

// The calendar moment of a millisecond count, in UTC so that no daylight-saving shift applies.
QDateTime MomentOf(qint64 ms) {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

QString Two(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
QString Three(int n) {
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

QString SectionOf(qint64 ms) {
    const QDate d = MomentOf(ms).date();
    return QStringLiteral("%1-%2").arg(d.year(), 4, 10, QLatin1Char('0')).arg(Two(d.month()));
}

QString KeyOf(qint64 ms) {
    const QDateTime m = MomentOf(ms);
    const QTime t = m.time();
    const QChar sep = platform::FormatSettings().TimeSeparator;
    return Two(m.date().day()) + QLatin1Char('_') + Two(t.hour()) + sep + Two(t.minute()) + sep +
           Two(t.second()) + QLatin1Char('_') + Three(t.msec());
}

QSet<QString> UpperSet(const QStringList& names) {
    QSet<QString> result;
    for (const QString& name : names)
        result.insert(name.trimmed().toUpper());
    return result;
}

} // namespace

QString SectionName(TDateTime moment) {
    return SectionOf(ToMilliseconds(moment));
}

QString KeyName(TDateTime moment) {
    return KeyOf(ToMilliseconds(moment));
}

QString DurationText(TDateTime duration) {
    const qint64 ms = std::llabs(ToMilliseconds(duration)) % qint64(kMsPerDay);
    const QChar sep = platform::FormatSettings().TimeSeparator;
    return Two(int(ms / 60000 % 60)) + sep + Two(int(ms / 1000 % 60)) + QLatin1Char('_') +
           Three(int(ms % 1000));
}

QString AppendLine(const QString& winIniFile, TDateTime moment, const QString& value) {
    if (winIniFile.isEmpty())
        return {};
    // Looking up the free key and writing it are one step for concurrent runs.
    const platform::ProfileLock lock(winIniFile);
    if (!lock.Locked())
        return {};
    qint64 ms = ToMilliseconds(moment);
    QString section = SectionOf(ms);
    QSet<QString> taken = UpperSet(platform::GetProfileSectionKeys(section, winIniFile));
    QString key = KeyOf(ms);
    while (taken.contains(key.toUpper())) {
        ++ms;
        const QString next = SectionOf(ms);
        if (next != section) {
            section = next;
            taken = UpperSet(platform::GetProfileSectionKeys(section, winIniFile));
        }
        key = KeyOf(ms);
    }
    if (!platform::WritePrivateProfileString(section, key, value, winIniFile))
        return {};
    return key;
}

void DeleteMonthSteps(const QString& winIniFile, TDateTime now, int firstAgeDays, int steps) {
    if (winIniFile.isEmpty() || !platform::FileExists(winIniFile))
        return;
    QStringList months;
    TDateTime d = now - firstAgeDays;
    for (int i = 0; i < steps; ++i) {
        months << SectionName(d);
        d -= 29;
    }
    DeleteSections(winIniFile, months);
}

void DeleteSections(const QString& winIniFile, const QStringList& sections) {
    if (winIniFile.isEmpty() || !platform::FileExists(winIniFile))
        return;
    const platform::ProfileLock lock(winIniFile);
    if (!lock.Locked())
        return;
    const QSet<QString> present = UpperSet(platform::GetProfileSectionNames(winIniFile));
    QSet<QString> done;
    for (const QString& section : sections) {
        const QString upper = section.toUpper();
        if (present.contains(upper) && !done.contains(upper)) {
            platform::DeleteProfileSection(section, winIniFile);
            done.insert(upper);
        }
    }
}

} // namespace errorlog

void TTovi::WriteError(const QString& aFormShortName, int aNumber, double aDuration, const QString& aText) {
    // The clean-up runs once per run, before the first line; the flag is set first so that a
    // clean-up that fails is not tried again for every line.
    const TDateTime now = platform::Now();
    if (!DeleteOldErrorLogOk()) {
        SetDeleteOldErrorLogOk(true);
        errorlog::DeleteMonthSteps(ErrorLogIniFilename(), now, 124, 25);
        // Sections of an older log layout.
        errorlog::DeleteSections(
            ErrorLogIniFilename(),
            {QStringLiteral("STATUS"), QStringLiteral("ERRORDAYDATE"), QStringLiteral("ERRORDAYCOUNT")});
    }
    const QString sep = QStringLiteral(", ");
    const QString value = ProgKurznameIntern() + sep + aFormShortName + sep + QString::number(aNumber) + sep +
                          errorlog::DurationText(aDuration) + sep + aText;
    errorlog::AppendLine(ErrorLogIniFilename(), now, value);
}

void TTovi::CreateInitWriteError(const QString& aFormShortName, int aNumber, double aDuration,
                                 const QString& aText) {
    WriteError(aFormShortName, aNumber, aDuration, aText + QStringLiteral(" / CreateInit"));
}

QString TTovi::FehlerText(int aNumber) {
    if (aNumber == 0)
        return {};
    const QString file = ErrorTexteIniFilename();
    if (file.isEmpty() || !platform::FileExists(file))
        return {};
    const QString key = QString::number(aNumber);
    const QString language = LanguageFDIE();
    QString result = platform::GetPrivateProfileString(language, key, QString(), file);
    if (result.isEmpty() && language.compare(QStringLiteral("D"), Qt::CaseInsensitive) != 0)
        result = platform::GetPrivateProfileString(QStringLiteral("D"), key, QString(), file);
    return result;
}
