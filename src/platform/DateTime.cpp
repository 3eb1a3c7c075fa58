/*
 * Converts TDateTime values (days since 30.12.1899, with the time of day as the fraction) to and
 * from calendar parts, Qt date-times and text, and formats and reads numbers. SplitValue rounds a
 * value to the millisecond and splits it into days and milliseconds; Compose puts the two back
 * together. The formatter (AppendFormat), the readers (Scanner with ScanDate and ScanTime) and the
 * number functions all read the single FormatSettings object, so changing it changes every later
 * conversion. Now, and everything built on it, reads the test clock when one is set.
 */
#include "platform/DateTime.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace platform {

namespace {

// The scale of the fraction: 0.5 days is 43200000 ms, which is 12:00.
constexpr qint64 kMSecsPerDay = 86400000;
// 31.12.9999 is day 2958465; beyond it no value can be decoded.
constexpr double kMaxDays = 2958466.0;

// A function-local static holds the replacement clock; while it is empty, Now uses the system
// clock. It is set only through SetNowForTests.
std::function<QDateTime()>& TestClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

// Day 0 of the TDateTime scale. Every conversion counts days from this date.
QDate BaseDate() {
    return QDate(1899, 12, 30);
}

// Splits a value into whole days (toward zero) and milliseconds of the day, rounding the
// whole value to the millisecond first so that 0.99999999 is the next day, not 23:59:59.999.
bool SplitValue(TDateTime value, qint64& days, qint64& msOfDay) {
    // Callers treat false as "not decodable" and report zeros, so NaN, infinities and out-of-range
    // values never reach QDate.
    if (!std::isfinite(value) || std::fabs(value) >= kMaxDays)
        return false;
    // Example: 1.5 gives 129600000 ms, so days is 1 and msOfDay is 43200000. For -1.25 the
    // division truncates toward zero, so days is -1 and msOfDay is 21600000 (06:00).
    const qint64 ms = std::llround(value * kMSecsPerDay);
    days = ms / kMSecsPerDay;
    // Taking the absolute value keeps the time of day positive for values before the base date.
    // This matches the sign rule that Compose applies.
    msOfDay = (ms < 0 ? -ms : ms) % kMSecsPerDay;
    return true;
}

// Before the base date the time of day is stored as a negative fraction added to the
// negative day count (-1.25 is 29.12.1899 06:00).
TDateTime Compose(qint64 days, qint64 msOfDay) {
    // Example: days -1 with msOfDay 21600000 gives fraction 0.25 and the value -1.25. Days 2 with
    // the same msOfDay gives 2.25.
    const double fraction = static_cast<double>(msOfDay) / kMSecsPerDay;
    return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

// Only ASCII letters can be format tokens. Any other character, including umlauts, is copied as it
// stands by AppendFormat.
bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Folds only a–z, so format letters match without regard to case while other characters stay
// unchanged.
char16_t UpperAscii(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
}

// Pads with zeros to at least minDigits and never cuts: Number(7, 2) is "07", Number(123, 2) is
// "123".
QString Number(int value, int minDigits) {
    return QStringLiteral("%1").arg(value, minDigits, 10, QLatin1Char('0'));
}

// Names are indexed by month - 1 and by dayOfWeek - 1, where dayOfWeek 1 is Sunday (see
// DayOfWeek).
const char* const kMonthShort[12] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                     "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kMonthLong[12] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                    "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
const char* const kDayShort[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char* const kDayLong[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                 "Donnerstag", "Freitag", "Samstag"};

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dayOfWeek = 0;
};

// When the value cannot be decoded, the date and time parts stay 0 and DayOfWeek gives 7. The
// formatter guards month names with month >= 1, and the day-name index stays within 0..6.
Parts Decode(TDateTime value) {
    Parts p;
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    p.dayOfWeek = DayOfWeek(value);
    return p;
}

// Format letters are read without regard to case. "m" right after an hour token means minutes.
void AppendFormat(QString& out, const QString& format, const Parts& p, int depth) {
    // lastToken remembers the last handled letter token. Non-letters and unknown letters do not
    // change it, so in "hh:mm" the colon keeps H as the previous token and "mm" becomes minutes.
    // depth caps the nesting through ShortDateFormat and LongTimeFormat, so a settings format that
    // itself contains "c", "t" or "ddddd" cannot recurse without end.
    const TFormatSettings& fs = FormatSettings();
    char16_t lastToken = 0;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format.at(i);
        // Quoted text is copied without its quotes. An unclosed quote takes the rest of the
        // format.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (!IsAsciiLetter(c)) {
            if (c == QLatin1Char('/'))
                out += fs.DateSeparator;
            else if (c == QLatin1Char(':'))
                out += fs.TimeSeparator;
            else
                out += c;
            ++i;
            continue;
        }
        // A run of the same letter in any case is one token, so "dD" counts as 2, like "dd".
        const char16_t token = UpperAscii(c);
        qsizetype count = 1;
        while (i + count < n && UpperAscii(format.at(i + count)) == token)
            ++count;
        bool handled = true;
        switch (token) {
        case u'Y':
            // One or two letters give a two-digit year and three or more give four digits: for
            // 2024, "yy" gives "24" and "yyyy" gives "2024".
            out += count <= 2 ? Number(p.year % 100, 2) : Number(p.year, 4);
            break;
        case u'M':
            // After an hour token, "m" or "mm" means minutes. Otherwise "m" or "mm" is the month
            // number, "mmm" the short month name and four or more letters the long name.
            if (lastToken == u'H' && count <= 2)
                out += Number(p.minute, static_cast<int>(count));
            else if (count <= 2)
                out += Number(p.month, static_cast<int>(count));
            else if (p.month >= 1)
                out += QString::fromUtf8(count == 3 ? kMonthShort[p.month - 1] : kMonthLong[p.month - 1]);
            break;
        case u'D':
            // "d" and "dd" give the day number, "ddd" and "dddd" the weekday name, and five or
            // more letters the whole ShortDateFormat.
            if (count <= 2)
                out += Number(p.day, static_cast<int>(count));
            else if (count <= 4)
                out += QString::fromUtf8(count == 3 ? kDayShort[p.dayOfWeek - 1] : kDayLong[p.dayOfWeek - 1]);
            else if (depth < 2)
                AppendFormat(out, fs.ShortDateFormat, p, depth + 1);
            break;
        case u'H':
            // One letter writes without padding; two or more letters pad to two digits. There is
            // no 12-hour form.
            out += Number(p.hour, count == 1 ? 1 : 2);
            break;
        case u'N':
            out += Number(p.minute, count == 1 ? 1 : 2);
            break;
        case u'S':
            out += Number(p.second, count == 1 ? 1 : 2);
            break;
        case u'Z':
            // "z" and "zz" write milliseconds without padding; three or more letters pad to three
            // digits.
            out += Number(p.msec, count < 3 ? 1 : 3);
            break;
        case u'T':
            // "t" is the fixed short time "hh:nn"; "tt" or more uses LongTimeFormat.
            if (depth < 2)
                AppendFormat(out, count == 1 ? QStringLiteral("hh:nn") : fs.LongTimeFormat, p, depth + 1);
            break;
        case u'C':
            if (depth < 2) {
                AppendFormat(out, fs.ShortDateFormat, p, depth + 1);
                // The time is added only when hour, minute or second is non-zero. Milliseconds
                // alone do not count, so 0.5 ms past midnight prints as the date only.
                if (p.hour != 0 || p.minute != 0 || p.second != 0) {
                    out += QLatin1Char(' ');
                    AppendFormat(out, fs.LongTimeFormat, p, depth + 1);
                }
            }
            break;
        default:
            // Letters without a meaning are written unchanged, as the whole run.
            handled = false;
            break;
        }
        if (handled) {
            lastToken = token;
        } else {
            out += format.mid(i, count);
        }
        i += count;
    }
}

// ---- reading dates and times ---------------------------------------------------------

enum class DateOrder { DMY, MDY, YMD };

// The first of D, M or Y in ShortDateFormat decides the order: "dd.mm.yyyy" gives DMY and
// "yyyy-mm-dd" gives YMD. A format with none of them counts as DMY.
DateOrder CurrentDateOrder() {
    for (const QChar c : FormatSettings().ShortDateFormat) {
        switch (UpperAscii(c)) {
        case u'D':
            return DateOrder::DMY;
        case u'M':
            return DateOrder::MDY;
        case u'Y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

// Holds a reference to the text, so a Scanner must not outlive the string it reads. The TryStrTo
// functions build it on their parameter. pos only moves forward.
struct Scanner {
    const QString& s;
    qsizetype pos = 0;

    void SkipBlanks() {
        // Only the space character counts as a blank; tabs end the blank run.
        while (pos < s.size() && s.at(pos) == QLatin1Char(' '))
            ++pos;
    }
    bool AtEnd() const { return pos >= s.size(); }
    // Blanks before the character are allowed.
    bool Char(QChar ch) {
        SkipBlanks();
        if (pos < s.size() && s.at(pos) == ch) {
            ++pos;
            return true;
        }
        return false;
    }
    // One to four digits; digitCount tells how many were written (for the two-digit year).
    bool Number(int& value, int& digitCount) {
        // Reads up to four digits. A fifth digit fails, which keeps value at or below 9999. Number
        // does not skip blanks itself; callers call SkipBlanks first.
        value = 0;
        digitCount = 0;
        while (pos < s.size() && IsDigit(s.at(pos))) {
            if (++digitCount > 4)
                return false;
            value = value * 10 + (s.at(pos).unicode() - u'0');
            ++pos;
        }
        return digitCount > 0;
    }
};

// Two-digit years fall into the hundred years from fifty years ago on.
int ExpandTwoDigitYear(int year) {
    // Example for the year 2024: the window starts at 1974. Year 80 becomes 1980, and year 30
    // becomes 1930, which is before 1974, so it turns into 2030. Because this uses Date(), a test
    // clock moves the window.
    int currentYear = 0, m = 0, d = 0;
    DecodeDate(Date(), currentYear, m, d);
    const int centuryBase = currentYear - 50;
    year += centuryBase / 100 * 100;
    if (year < centuryBase)
        year += 100;
    return year;
}

// Needs at least two numbers split by DateSeparator; the third is optional. Which number is the
// day, month or year follows CurrentDateOrder.
bool ScanDate(Scanner& sc, TDateTime& result) {
    const QChar sep = FormatSettings().DateSeparator;
    const DateOrder order = CurrentDateOrder();
    sc.SkipBlanks();
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(sep))
        return false;
    sc.SkipBlanks();
    if (!sc.Number(n2, l2))
        return false;
    int year = 0, month = 0, day = 0;
    bool haveYear = false;
    if (sc.Char(sep)) {
        sc.SkipBlanks();
        // "1.2." is day and month of this year: the separator may end the date.
        if (sc.Number(n3, l3)) {
            int yearDigits = 0;
            switch (order) {
            case DateOrder::DMY:
                year = n3, yearDigits = l3, month = n2, day = n1;
                break;
            case DateOrder::MDY:
                year = n3, yearDigits = l3, month = n1, day = n2;
                break;
            case DateOrder::YMD:
                year = n1, yearDigits = l1, month = n2, day = n3;
                break;
            }
            // Only years written with one or two digits are expanded, so "0024" stays year 24
            // while "24" becomes a year in the current window.
            if (yearDigits <= 2)
                year = ExpandTwoDigitYear(year);
            haveYear = true;
        }
    }
    // Without a year, the current year is used. Under YMD the two numbers are read as month and
    // day, the same as MDY.
    if (!haveYear) {
        int m = 0, d = 0;
        DecodeDate(Date(), year, m, d);
        if (order == DateOrder::DMY) {
            day = n1, month = n2;
        } else {
            month = n1, day = n2;
        }
    }
    // TryEncodeDate checks the calendar, so "31.2.2024" fails here, after it has been fully
    // scanned.
    return TryEncodeDate(year, month, day, result);
}

// Hour and minute are required and seconds are optional. Milliseconds are read only after seconds,
// following DecimalSeparator. They take one to three digits scaled to thousandths: ".5" gives 500
// ms and ".05" gives 50 ms.
bool ScanTime(Scanner& sc, TDateTime& result) {
    const TFormatSettings& fs = FormatSettings();
    sc.SkipBlanks();
    int hour = 0, minute = 0, second = 0, msec = 0, len = 0;
    if (!sc.Number(hour, len) || !sc.Char(fs.TimeSeparator))
        return false;
    sc.SkipBlanks();
    if (!sc.Number(minute, len))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        sc.SkipBlanks();
        if (!sc.Number(second, len))
            return false;
        if (sc.Char(fs.DecimalSeparator)) {
            if (!sc.Number(msec, len) || len > 3)
                return false;
            for (int k = len; k < 3; ++k)
                msec *= 10;
        }
    }
    // The ranges are checked only after scanning, so "24:00" and "9:60" are refused.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    result = EncodeTime(hour, minute, second, msec);
    return true;
}

// The mantissa digits (without leading zeros, at most 15) and the decimal exponent of a
// finite value, so that value = 0.d1d2d3... * 10^exponent. Rounding to 15 significant digits
// drops the noise of the binary representation (0.1 + 0.2 reads 0.3).
void DecimalDigits(double value, std::string& digits, int& exponent) {
    // "%.14e" gives exactly 15 significant digits. Example: 1234.5 prints as
    // "1.23450000000000e+03", which gives digits "12345" and exponent 4. The sum 0.1 + 0.2 gives
    // digits "3" and exponent 0.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    digits.clear();
    const char* p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits += *p;
    }
    // The exponent of the e-notation is for the form d.ddd. Adding 1 converts it to the form 0.ddd
    // used here.
    exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    // Zero ends with no digits and exponent 0. FloatToStr and RoundedDigits both rely on the empty
    // digit string to mean zero.
    if (digits.empty())
        exponent = 0;
}

} // namespace

// One settings object for the whole process. Formatting and parsing read it on every call, so a
// change applies to every later conversion.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

void SetNowForTests(std::function<QDateTime()> now) {
    TestClock() = std::move(now);
}

// The test clock, when set, replaces the system clock. Date, Time and the two-digit-year window
// all follow it.
TDateTime Now() {
    const auto& clock = TestClock();
    return FromQDateTime(clock ? clock() : QDateTime::currentDateTime());
}

// Whole days of Now, truncated toward zero. Gives 0 when the clock value cannot be split.
TDateTime Date() {
    qint64 days = 0, ms = 0;
    return SplitValue(Now(), days, ms) ? static_cast<double>(days) : 0.0;
}

TDateTime Time() {
    qint64 days = 0, ms = 0;
    return SplitValue(Now(), days, ms) ? Compose(0, ms) : 0.0;
}

// Years 1..9999 only. QDate rejects impossible days such as 30 February, and result stays
// unchanged on failure. Example: 1.1.1900 is day 2.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    result = static_cast<double>(BaseDate().daysTo(date));
    return true;
}

// Invalid input gives 0, which cannot be told apart from 30.12.1899. Use TryEncodeDate when that
// matters.
TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    return TryEncodeDate(year, month, day, result) ? result : 0;
}

// Any part out of range gives 0 (midnight). Example: 18:00:00.000 is 64800000 ms, which gives
// 0.75.
TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return 0;
    return Compose(0, ((hour * 60LL + minute) * 60 + second) * 1000 + msec);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    year = month = day = 0;
    qint64 days = 0, ms = 0;
    if (!SplitValue(value, days, ms))
        return;
    // addDays with the truncated day count: -1.25 gives day -1, which is 29.12.1899.
    const QDate date = BaseDate().addDays(days);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return;
    year = date.year();
    month = date.month();
    day = date.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
    hour = minute = second = msec = 0;
    qint64 days = 0, ms = 0;
    if (!SplitValue(value, days, ms))
        return;
    // msOfDay is always below kMSecsPerDay, so hour stays within 0..23.
    msec = static_cast<int>(ms % 1000);
    second = static_cast<int>(ms / 1000 % 60);
    minute = static_cast<int>(ms / 60000 % 60);
    hour = static_cast<int>(ms / 3600000);
}

int YearOf(TDateTime value) {
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return y;
}

// Sunday is 1 and Saturday is 7. QDate's Saturday 6 maps to 6 % 7 + 1 = 7, and its Sunday 7 maps
// to 1. A value that cannot be decoded also gives 7.
int DayOfWeek(TDateTime value) {
    qint64 days = 0, ms = 0;
    if (!SplitValue(value, days, ms))
        return 7;
    // QDate counts Monday 1 .. Sunday 7; the base date 30.12.1899 is a Saturday (7).
    return BaseDate().addDays(days).dayOfWeek() % 7 + 1;
}

// Uses the QDateTime's own date and time fields without any time-zone conversion. An invalid
// QDateTime gives 0.
TDateTime FromQDateTime(const QDateTime& value) {
    if (!value.isValid())
        return 0;
    return Compose(BaseDate().daysTo(value.date()), value.time().msecsSinceStartOfDay());
}

// A value that cannot be decoded gives an invalid QDateTime.
QDateTime ToQDateTime(TDateTime value) {
    qint64 days = 0, ms = 0;
    if (!SplitValue(value, days, ms))
        return {};
    return QDateTime(BaseDate().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QString FormatDateTime(const QString& format, TDateTime value) {
    QString out;
    // An empty format means "c": the short date, followed by the long time when the time is not
    // midnight.
    AppendFormat(out, format.isEmpty() ? QStringLiteral("c") : format, Decode(value), 0);
    return out;
}

QString DateToStr(TDateTime value) {
    // "ddddd" expands to ShortDateFormat.
    return FormatDateTime(QStringLiteral("ddddd"), value);
}

QString TimeToStr(TDateTime value) {
    // "tt" expands to LongTimeFormat.
    return FormatDateTime(QStringLiteral("tt"), value);
}

QString DateTimeToStr(TDateTime value) {
    return FormatDateTime(QStringLiteral("c"), value);
}

// A time after the date must be valid, but it is then dropped: the result holds the date only.
// result is unchanged on failure.
bool TryStrToDate(const QString& text, TDateTime& result) {
    Scanner sc{text};
    TDateTime date = 0, time = 0;
    if (!ScanDate(sc, date))
        return false;
    sc.SkipBlanks();
    if (!sc.AtEnd() && !ScanTime(sc, time))
        return false;
    sc.SkipBlanks();
    if (!sc.AtEnd())
        return false;
    result = date;
    return true;
}

bool TryStrToDateTime(const QString& text, TDateTime& result) {
    Scanner sc{text};
    TDateTime date = 0, time = 0;
    // The date with an optional time is tried first. On any failure a fresh scanner reads the
    // whole text again as a bare time. Example: "14:30" gives about 0.604166, a time on day 0.
    if (ScanDate(sc, date)) {
        sc.SkipBlanks();
        if (sc.AtEnd() || ScanTime(sc, time)) {
            sc.SkipBlanks();
            if (sc.AtEnd()) {
                qint64 days = 0, ms = 0;
                // A time from ScanTime always splits, and the date is whole days, so the cast is
                // exact. Compose applies the sign rule for dates before the base date.
                SplitValue(time, days, ms);
                result = Compose(static_cast<qint64>(date), ms);
                return true;
            }
        }
    }
    // A time alone is a time on the base date.
    Scanner timeOnly{text};
    if (!ScanTime(timeOnly, time))
        return false;
    timeOnly.SkipBlanks();
    if (!timeOnly.AtEnd())
        return false;
    result = time;
    return true;
}

TDateTime StrToDateDef(const QString& text, TDateTime def) {
    TDateTime result = 0;
    return TryStrToDate(text, result) ? result : def;
}

// ---- numbers ---------------------------------------------------------------------------

QString FloatToStr(double value) {
    // NaN and infinities are spelled out rather than formatted as digits.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, digits, exponent);
    if (digits.empty())
        return QStringLiteral("0");
    const QChar dec = FormatSettings().DecimalSeparator;
    QString out;
    if (value < 0)
        out += QLatin1Char('-');
    const int count = static_cast<int>(digits.size());
    // Scientific form for exponents above 15 or below -4. Example: 1.5e20 gives digits "15" and
    // exponent 21, printed "1.5E20". The value 0.00001 has exponent -4 and stays fixed as
    // "0.00001", while 1e-6 becomes "1E-6".
    if (exponent > 15 || exponent < -4) {
        // Scientific: 1.5E20, 1E-10.
        out += QLatin1Char(digits[0]);
        if (count > 1) {
            out += dec;
            out += QString::fromLatin1(digits.data() + 1, count - 1);
        }
        out += QStringLiteral("E%1").arg(exponent - 1);
        return out;
    }
    // Below 1, leading zeros come after the decimal separator: 0.05 has digits "5" and exponent
    // -1, which gives "0.05".
    if (exponent <= 0) {
        out += QLatin1Char('0');
        out += dec;
        out += QString(-exponent, QLatin1Char('0'));
        out += QString::fromLatin1(digits.data(), count);
        return out;
    }
    // The integer part is padded with zeros beyond the mantissa: 1500 has digits "15" and exponent
    // 4, which gives "1500". For 1234.5 the remaining "5" follows the separator.
    for (int k = 0; k < exponent; ++k)
        out += QLatin1Char(k < count ? digits[k] : '0');
    if (count > exponent) {
        out += dec;
        out += QString::fromLatin1(digits.data() + exponent, count - exponent);
    }
    return out;
}

// Leading and trailing blanks are skipped; then an optional sign, digits with at most one
// DecimalSeparator (".5" and "5." are numbers) and an optional exponent ("1E3", "1.5e-2").
// Thousand separators, hexadecimal and texts such as "INF" are not numbers.
bool TryStrToFloat(const QString& text, double& result) {
    // Rebuilds the number as plain C text (a "-" sign, "." as the point, "e"), so from_chars does
    // not depend on any locale. A leading "+" is dropped. Example with "," as the separator: "
    // -1,5e3 " becomes "-1.5e3", which is -1500.
    const QChar dec = FormatSettings().DecimalSeparator;
    std::string plain;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    qsizetype end = n;
    while (end > i && text.at(end - 1) == QLatin1Char(' '))
        --end;
    if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        if (text.at(i) == QLatin1Char('-'))
            plain += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenDecimal = false;
    for (; i < end; ++i) {
        const QChar c = text.at(i);
        if (IsDigit(c)) {
            plain += static_cast<char>(c.unicode());
            ++mantissaDigits;
        } else if (c == dec && !seenDecimal) {
            plain += '.';
            seenDecimal = true;
        } else {
            break;
        }
    }
    // At least one mantissa digit is needed, so "." alone or "e5" is not a number.
    if (mantissaDigits == 0)
        return false;
    if (i < end && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        plain += 'e';
        ++i;
        if (i < end && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            plain += static_cast<char>(text.at(i++).unicode());
        int expDigits = 0;
        for (; i < end && IsDigit(text.at(i)); ++i, ++expDigits)
            plain += static_cast<char>(text.at(i).unicode());
        if (expDigits == 0)
            return false;
    }
    // Anything left over, such as a second separator or letters, makes the whole text fail.
    if (i != end)
        return false;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // Values too large for a double ("1e400") fail here, and result stays unchanged.
    if (ec != std::errc() || ptr != plain.data() + plain.size() || !std::isfinite(value))
        return false;
    result = value;
    return true;
}

double StrToFloatDef(const QString& text, double def) {
    double result = 0;
    return TryStrToFloat(text, result) ? result : def;
}

// Leading blanks, a sign, decimal digits or "$"/"0x" followed by hexadecimal digits (a
// hexadecimal value up to FFFFFFFF is taken as its 32-bit pattern). Nothing may follow.
bool TryStrToInt(const QString& text, int& result) {
    // Unlike TryStrToFloat, blanks after the number are not allowed.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // An empty text, or a sign or hex prefix with nothing after it, fails.
    if (i >= n)
        return false;
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (hex && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Stopping above 0xFFFFFFFF keeps the 64-bit accumulator from overflowing, even for long
        // digit strings.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    std::int64_t signedValue = 0;
    if (hex) {
        // Hexadecimal is read as a 32-bit pattern: "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
        signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    } else {
        signedValue = static_cast<std::int64_t>(value);
    }
    if (negative)
        signedValue = -signedValue;
    // Decimal text gets a plain range check: "4294967295" fails, while "-2147483648" fits.
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return false;
    result = static_cast<int>(signedValue);
    return true;
}

int StrToIntDef(const QString& text, int def) {
    int result = 0;
    return TryStrToInt(text, result) ? result : def;
}

namespace {

struct FloatPattern {
    QString prefix;     // literal text before the first digit placeholder
    QString suffix;     // literal text after the last placeholder
    int intZeros = 0;   // "0" placeholders before the decimal point: minimum integer digits
    int fracZeros = 0;  // "0" after the decimal point: decimals always shown
    int fracHashes = 0; // "#" after the zeros: decimals shown when not zero
    bool grouping = false;
};

// Reads one section of a number pattern: optional literal text (quoted or plain) around the
// placeholders "0" and "#", one "." for the decimal point and "," for thousand grouping.
FloatPattern ParsePattern(const QString& section) {
    // Placeholders and separators count only until literal text follows the number; later text
    // goes to the suffix and later placeholders are ignored. Example: "#0.0# kg" gives intZeros 1,
    // fracZeros 1, fracHashes 1 and suffix " kg". A "0" after a "#" in the fraction counts as a
    // "#".
    FloatPattern p;
    bool inNumber = false, afterNumber = false, afterPoint = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        QString literal;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = section.indexOf(c, i + 1);
            literal = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            inNumber = true;
            if (afterNumber)
                continue; // placeholders after literal text inside the number are not used here
            if (!afterPoint) {
                if (c == QLatin1Char('0'))
                    ++p.intZeros;
            } else if (c == QLatin1Char('0') && p.fracHashes == 0) {
                ++p.fracZeros;
            } else {
                ++p.fracHashes;
            }
            continue;
        } else if (c == QLatin1Char('.') && !afterNumber && !afterPoint) {
            inNumber = true;
            afterPoint = true;
            continue;
        } else if (c == QLatin1Char(',') && inNumber && !afterPoint && !afterNumber) {
            p.grouping = true;
            continue;
        } else {
            literal = c;
        }
        // Literal text before any placeholder is the prefix. Once a number part has begun, any
        // literal ends it.
        if (inNumber)
            afterNumber = true;
        (afterNumber ? p.suffix : p.prefix) += literal;
    }
    return p;
}

// Splits "pos;neg;zero", keeping ";" inside quotes.
QStringList Sections(const QString& format) {
    // Quote characters stay in the sections, and ParsePattern removes them later. The result
    // always holds at least one section, which may be empty.
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

// Rounds |value| to the given decimals, half away from zero, on its 15-digit decimal form;
// returns the integer and fraction digits.
void RoundedDigits(double value, int decimals, std::string& intDigits, std::string& fracDigits) {
    // Example: 2.675 with 2 decimals has digits "2675" and exponent 1, so scaled is 3. n becomes
    // "267", the next digit '5' rounds it to "268", and the result is integer "2" and fraction
    // "68". A carry can add a digit: 9.995 gives "1000", split into "10" and "00".
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, digits, exponent);
    // |value| * 10^decimals = 0.d1d2d3... * 10^scaled: its integer part is the first `scaled`
    // mantissa digits, and the digit after them decides the rounding.
    const int scaled = exponent + decimals;
    const int count = static_cast<int>(digits.size());
    std::string n;
    for (int k = 0; k < scaled; ++k)
        n += k < count ? digits[k] : '0';
    // A negative scaled value means the value is far below the last decimal. n then stays empty
    // and no rounding happens, so the result is zero.
    if (scaled >= 0 && scaled < count && digits[scaled] >= '5') {
        int k = static_cast<int>(n.size()) - 1;
        for (; k >= 0 && n[k] == '9'; --k)
            n[k] = '0';
        if (k >= 0)
            ++n[k];
        else
            n.insert(n.begin(), '1');
    }
    // Pads so there is at least one integer position: 0.005 with 2 decimals rounds to "1", which
    // is padded to "001", giving fraction "01".
    if (n.size() < static_cast<size_t>(decimals) + 1)
        n.insert(0, static_cast<size_t>(decimals) + 1 - n.size(), '0');
    const size_t split = n.size() - static_cast<size_t>(decimals);
    intDigits = n.substr(0, split);
    fracDigits = n.substr(split);
    const size_t firstNonZero = intDigits.find_first_not_of('0');
    // Values below 1 leave intDigits empty. The "0" placeholders of the pattern add a leading zero
    // later.
    intDigits = firstNonZero == std::string::npos ? std::string() : intDigits.substr(firstNonZero);
}

} // namespace

// Number patterns as the suite writes them ("#0.0", "0.00", "#,##0.00", "0"), with optional
// sections for negative values and zero ("pos;neg;zero") and literal text around the number.
// Rounding is half away from zero on the value's 15-digit decimal form, so 2.675 gives 2.68.
QString FormatFloat(const QString& format, double value) {
    // An empty format or a non-finite value falls back to FloatToStr.
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value);
    const TFormatSettings& fs = FormatSettings();
    const QStringList sections = Sections(format);
    FloatPattern pattern = ParsePattern(sections.at(0));
    // The value is rounded with the positive section's decimals first, to decide whether it is
    // zero or negative. With "0.00", -0.004 rounds to zero, so it gets no "-" and uses the zero
    // section when one exists.
    const int decimalsPos = pattern.fracZeros + pattern.fracHashes;
    std::string intDigits, fracDigits;
    RoundedDigits(value, decimalsPos, intDigits, fracDigits);
    const bool isZero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
    bool negative = value < 0 && !isZero;

    QString section = sections.at(0);
    if (isZero && sections.size() > 2 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
        negative = false;
    } else if (negative && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        negative = false; // the negative section writes its own sign
    }
    // Another section can have a different number of decimals, so its pattern is parsed and the
    // value rounded again.
    if (section != sections.at(0)) {
        pattern = ParsePattern(section);
        RoundedDigits(value, pattern.fracZeros + pattern.fracHashes, intDigits, fracDigits);
    }

    // "0" placeholders set the minimum number of integer digits: 0.5 with "0.00" gets "0" before
    // the separator.
    if (static_cast<int>(intDigits.size()) < pattern.intZeros)
        intDigits.insert(0, static_cast<size_t>(pattern.intZeros) - intDigits.size(), '0');
    // Only decimals beyond the "0" places may be dropped when they are zero: "#0.0#" writes 1.5 as
    // "1.5", not "1.50".
    while (fracDigits.size() > static_cast<size_t>(pattern.fracZeros) && fracDigits.back() == '0')
        fracDigits.pop_back();

    QString number;
    const int intCount = static_cast<int>(intDigits.size());
    for (int k = 0; k < intCount; ++k) {
        // Inserts a separator before each full group of three from the right: 1234567 gives
        // "1.234.567" when ThousandSeparator is ".".
        if (pattern.grouping && k > 0 && (intCount - k) % 3 == 0)
            number += fs.ThousandSeparator;
        number += QLatin1Char(intDigits[k]);
    }
    if (!fracDigits.empty()) {
        number += fs.DecimalSeparator;
        number += QString::fromLatin1(fracDigits.data(), static_cast<qsizetype>(fracDigits.size()));
    }
    // The sign goes before the prefix. It is written only for the positive section, because a
    // negative section writes its own.
    return (negative ? QStringLiteral("-") : QString()) + pattern.prefix + number + pattern.suffix;
}

} // namespace platform
