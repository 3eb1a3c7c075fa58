/*
 * Converts between the platform's TDateTime values, the suite's point-separated date text and the
 * sortable international text, and completes partly typed dates. DatumPlausiInDatumDef is the hub:
 * DatumPlausiInDate and the last-month helpers feed it defaults and a typed or empty text and let
 * it fill, clamp and format the date. Comparisons and file dates all go through FormatDateTime
 * with kInternational or a given pattern. fDatumTrennZeichen is read on each call, so changing it
 * affects all later parsing and formatting.
 */
#include "services/uDatum.h"

#include "platform/SysUtils.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

// Zero-padded fields from year down to second, so for four-digit years text order equals time
// order; "mm" is the month and "nn" the minute here.
const QString kInternational = QStringLiteral("yyyy-mm-dd_hh-nn-ss");

bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// A value whose year reads as 0 is taken as empty or unreadable; callers then give "00.00.0000" or
// an empty text.
bool CanDecode(TDateTime value) {
    return YearOf(value) != 0;
}

// A run of digits as a number; an empty or unreadable part counts 0.
int PartValue(const QString& part) {
    int value = 0;
    return TryStrToInt(part, value) ? value : 0;
}

} // namespace

TDatum::TDatum()
    : fDatumTrennZeichen(QLatin1Char('.')), MonthnamesShort{QStringLiteral("Jan."),  QStringLiteral("Febr."),
                                                            QStringLiteral("März"),  QStringLiteral("April"),
                                                            QStringLiteral("Mai"),   QStringLiteral("Juni"),
                                                            QStringLiteral("Juli"),  QStringLiteral("Aug."),
                                                            QStringLiteral("Sept."), QStringLiteral("Okt."),
                                                            QStringLiteral("Nov."),  QStringLiteral("Dez.")} {
}

// Younger means later; with both values cut to whole seconds, 10:00:00.9 and 10:00:00.1 count as
// the same time.
bool TDatum::DateTimeOneIsYounger(TDateTime aDateTime1, TDateTime aDateTime2) const {
    return DateTimeInStringInternational(aDateTime1) > DateTimeInStringInternational(aDateTime2);
}

bool TDatum::DateTimeOneIsOlder(TDateTime aDateTime1, TDateTime aDateTime2) const {
    return DateTimeInStringInternational(aDateTime1) < DateTimeInStringInternational(aDateTime2);
}

bool TDatum::DateTimeOneIsTheSame(TDateTime aDateTime1, TDateTime aDateTime2) const {
    return DateTimeInStringInternational(aDateTime1) == DateTimeInStringInternational(aDateTime2);
}

QString TDatum::DateTimeInStringInternational(TDateTime aDateTime) const {
    return FormatDateTime(kInternational, aDateTime);
}

// Fields sit at fixed 1-based positions whatever the separators: year 1-4, month 6-7, day 9-10,
// hour 12-13, minute 15-16, second 18-19. "2024-05-01" has 10 characters, passes and gives
// midnight.
TDateTime TDatum::DatumZeitStrInternationalInDateTime(const QString& aDatumZeitStr) const {
    if (aDatumZeitStr.size() <= 9)
        return 0;
    const auto part = [&aDatumZeitStr](int from, int count) {
        return PartValue(aDatumZeitStr.mid(from - 1, count));
    };
    TDateTime date = 0;
    if (!TryEncodeDate(part(1, 4), part(6, 2), part(9, 2), date))
        return 0;
    // An out-of-range time such as hour 24 makes the whole result 0 instead of reaching
    // EncodeTime.
    const int hour = part(12, 2), minute = part(15, 2), second = part(18, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    return date + EncodeTime(hour, minute, second, 0);
}

QString TDatum::DateInDatum(TDateTime DateWert) const {
    if (!CanDecode(DateWert))
        return QStringLiteral("00.00.0000");
    // The separator is quoted so the format treats it as literal text.
    const QString sep = QStringLiteral("'") + fDatumTrennZeichen + QStringLiteral("'");
    return FormatDateTime(QStringLiteral("dd") + sep + QStringLiteral("mm") + sep + QStringLiteral("yyyy"),
                          DateWert);
}

QString TDatum::DateInToviDatum(TDateTime aDateWert) const {
    return CanDecode(aDateWert) ? DateToStr(aDateWert) : QStringLiteral("00.00.0000");
}

// Reads the text as "DD.MM.YYYY" by position: "01.05.2024" becomes "2024-05-01".
QString TDatum::ToviIntoInternationalStr(const QString& aDatumStr) const {
    if (!aDatumStr.contains(fDatumTrennZeichen))
        return aDatumStr;
    return aDatumStr.mid(6, 4) + QLatin1Char('-') + aDatumStr.mid(3, 2) + QLatin1Char('-') +
           aDatumStr.mid(0, 2);
}

QString TDatum::DatumPlausiInDatumDef(const QString& DatumTovi, int DefaultTag, int DefaultMonat,
                                      int DefaultJahr) const {
    const QChar sep = fDatumTrennZeichen;
    // Only all three defaults 0 switch to today; otherwise a year below 100 means 20xx, so (1, 2,
    // 24) is 1 February 2024.
    if (DefaultTag == 0 && DefaultMonat == 0 && DefaultJahr == 0) {
        DecodeDate(Date(), DefaultJahr, DefaultMonat, DefaultTag);
    } else if (DefaultJahr < 100) {
        DefaultJahr += 2000;
    }

    // Cleaning: no time part, "," as separator, nothing but digits and separators.
    QString text = platform::Trim(DatumTovi);
    // Everything from the last blank on goes: "1.2.2024 12:30" keeps "1.2.2024".
    const qsizetype lastBlank = text.lastIndexOf(QLatin1Char(' '));
    if (lastBlank >= 0)
        text.truncate(lastBlank);
    text.replace(QLatin1Char(','), sep);
    text.removeIf([sep](QChar c) { return !IsDigit(c) && c != sep; });

    int day = 0, month = 0, year = 0;
    qsizetype separators = text.count(sep);
    // One trailing separator is chopped when there are exactly three; otherwise doubled ones are
    // thinned. If more than two remain, or the text holds separators only, day, month and year
    // stay 0 and the defaults decide.
    if (separators > 2) {
        if (text.endsWith(sep) && separators == 3) {
            text.chop(1);
            separators = 2;
        } else {
            // "1..2.2024": one of two adjacent separators goes, from the end on.
            for (qsizetype i = text.size() - 1; i > 0 && separators > 2; --i) {
                if (text.at(i) == sep && text.at(i - 1) == sep) {
                    text.remove(i, 1);
                    --separators;
                }
            }
        }
    }
    const bool onlySeparators = std::all_of(text.begin(), text.end(), [sep](QChar c) { return c == sep; });
    if (!onlySeparators && separators <= 2) {
        // The text is read as DD, MM and the rest: "010524" and "01052024" both give 1.5.2024. For
        // "1999" d is 19, m 99 and y 0, which the year-alone branch takes.
        if (separators == 0) {
            const qsizetype len = text.size();
            const int d = PartValue(text.mid(0, 2)), m = PartValue(text.mid(2, 2)),
                      y = PartValue(text.mid(4));
            day = d, month = m, year = y;
            if ((len == 4 && m == 0 && d >= 1 && d <= 12) || (len == 6 && y == 0 && m == 20 && d <= 12)) {
                // "0500", "052000": month and the year 2000.
                day = 0, month = d, year = 2000;
            } else if (len == 6 && y < 100) {
                year = y + 2000;
            } else if (m != 0 && y == 0) {
                if (m > 12 && d <= 12) {
                    // "0524": month and two-digit year.
                    day = 0, month = d, year = m;
                } else if (m >= 32 && (d == 19 || d == 20)) {
                    // "1999": a four-digit year alone.
                    day = 0, month = 0, year = d * 100 + m;
                }
            }
        } else {
            // One separator means day and month, or month and year when the second part is 32 or
            // more; two mean day, month and year.
            const QStringList parts = text.split(sep);
            day = PartValue(parts.at(0));
            month = PartValue(parts.at(1));
            if (separators == 2) {
                year = PartValue(parts.at(2));
            } else if (day <= 12 && month >= 32) {
                // "5.2024": month and year.
                year = month, month = day, day = 0;
            }
        }
    }

    // Missing parts take the defaults; then the year goes into 100..2999, the month into 1..12,
    // and a day of 0 or past the month's end becomes its last day: "31.2.24" gives 29.02.2024.
    if (day == 0)
        day = DefaultTag;
    if (month == 0)
        month = DefaultMonat;
    if (year == 0)
        year = DefaultJahr;
    if (year >= 3000)
        year = 2999;
    else if (year < 100)
        year += 2000;
    month = std::clamp(month, 1, 12);
    const int lastDay = LastDayinMonth(year, month);
    if (day <= 0 || day > lastDay)
        day = lastDay;
    return DateToStr(EncodeDate(year, month, day));
}

QString TDatum::DatumPlausiInDatum(const QString& DatumTovi) const {
    return DatumPlausiInDatumDef(DatumTovi, 0, 0, 0);
}

// The result text is read back by position as DD.MM.YYYY, which relies on the short date format
// laying its fields out that way; an unreadable result gives 0.
TDateTime TDatum::DatumPlausiInDate(const QString& DatumTovi) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    const QString text = DatumPlausiInDatumDef(DatumTovi, day, month, year);
    TDateTime result = 0;
    if (!TryEncodeDate(PartValue(text.mid(6, 4)), PartValue(text.mid(3, 2)), PartValue(text.mid(0, 2)),
                       result))
        return 0;
    return result;
}

// With the separator the text needs more than two characters, all digits or separators ("1.2" is
// near, "1." is not); without it, exactly 4, 6 or 8 digits. An empty text is not near.
bool TDatum::IsNearDatum(const QString& DatumTovi) const {
    const QChar sep = fDatumTrennZeichen;
    const bool digitsOnly = std::all_of(DatumTovi.begin(), DatumTovi.end(), IsDigit);
    if (DatumTovi.contains(sep)) {
        return DatumTovi.size() > 2 && std::all_of(DatumTovi.begin(), DatumTovi.end(),
                                                   [sep](QChar c) { return IsDigit(c) || c == sep; });
    }
    const qsizetype len = DatumTovi.size();
    return (len == 4 || len == 6 || len == 8) && digitsOnly;
}

// The year is cut to two digits so the completion adds 2000 back; January steps into December of
// the year before, and the empty text leaves all parts to the defaults.
QString TDatum::FirstDayDateFromLastMonth() const {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    year %= 100;
    if (--month < 1) {
        month = 12;
        --year; // 2000 gives -1, which the completion turns into 1999
    }
    return DatumPlausiInDatumDef(QString(), 1, month, year);
}

QString TDatum::LastDayDateFromLastMonth() const {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    year %= 100;
    if (--month < 1) {
        month = 12;
        --year;
    }
    // Day 31 is clamped by the completion to the month's last day, 30 for April.
    return DatumPlausiInDatumDef(QString(), 31, month, year);
}

TDateTime TDatum::FirstDateInMonth(TDateTime aDate) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(aDate, year, month, day);
    return EncodeDate(year, month, 1);
}

TDateTime TDatum::LastDateInMonth(TDateTime aDate) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(aDate, year, month, day);
    return EncodeDate(year, month, LastDayinMonth(year, month));
}

// December rolls over: 15.12.2024 gives 31.01.2025.
TDateTime TDatum::LastDateInNextMonth(TDateTime aDate) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(aDate, year, month, day);
    if (year == 0)
        return 0;
    if (++month > 12) {
        month = 1;
        ++year;
    }
    return EncodeDate(year, month, LastDayinMonth(year, month));
}

int TDatum::LastDayinMonth(int aYear, int aMonth) const {
    if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12)
        return 0;
    return QDate(aYear, aMonth, 1).daysInMonth();
}

int TDatum::LastDayinMonthFromDate(TDateTime aDate) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(aDate, year, month, day);
    return LastDayinMonth(year, month);
}

int TDatum::DayFromMonth(TDateTime aDate) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(aDate, year, month, day);
    return day;
}

int TDatum::DateYear(TDateTime DateWert) const {
    return YearOf(DateWert);
}

bool TDatum::IsDateJanuar(TDateTime DateWert) const {
    int year = 0, month = 0, day = 0;
    DecodeDate(DateWert, year, month, day);
    return month == 1;
}

// A missing file or a file age that is 0, negative or undecodable gives an empty text.
QString TDatum::FileDateFormatted(const QString& aPathFileName, const QString& aFormat) const {
    if (aPathFileName.isEmpty() || !FileExists(aPathFileName))
        return {};
    const TDateTime age = FileAge(aPathFileName);
    if (age <= 0 || !CanDecode(age))
        return {};
    return FormatDateTime(aFormat, age);
}

QString TDatum::DatumStr(const QString& aPathFileName) const {
    return FileDateFormatted(aPathFileName, QStringLiteral("dd'.'mm'.'yyyy"));
}

QString TDatum::DatumStrInternational(const QString& aPathFileName) const {
    return FileDateFormatted(aPathFileName, QStringLiteral("yyyy-mm-dd"));
}

QString TDatum::DatumUndZeitStrInternational(const QString& aPathFileName) const {
    return FileDateFormatted(aPathFileName, kInternational);
}
