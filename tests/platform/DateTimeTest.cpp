// Date-time values, the format letters, reading dates and numbers, and number patterns.
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace platform;

namespace {

// Every test starts from the program's settings ("." and "dd.mm.yyyy") and a clock fixed at
// 15.06.2025 10:30; both are restored afterwards so that other tests see the real ones.
class DateTimeTest : public ::testing::Test {
protected:
    // FormatSettings() returns a reference that SetUp and the tests assign through. The copy in
    // fSaved must be taken before the reset, or TearDown would put back the defaults instead of
    // the values in force before this test.
    void SetUp() override {
        fSaved = FormatSettings();
        FormatSettings() = TFormatSettings{};
        SetNowForTests([] { return QDateTime(QDate(2025, 6, 15), QTime(10, 30, 0)); });
    }
    // An empty function passed to SetNowForTests switches the fixed clock off again, as
    // TheClockCanBeFixedForTests also relies on.
    void TearDown() override {
        FormatSettings() = fSaved;
        SetNowForTests({});
    }
    // Adds the whole-day number from EncodeDate to the day fraction from EncodeTime. For example,
    // At(2024, 5, 1, 12) is 45413 + 0.5 = 45413.5.
    static TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
    }

private:
    // Holds the settings in force before SetUp; only TearDown reads it.
    TFormatSettings fSaved;
};

TEST_F(DateTimeTest, EncodeAndDecodeDatesAroundTheBaseDay) {
    // Day 0 is 30.12.1899 and values count whole days from it. So 31.12.1899 is 1, 1.1.1900 is 2
    // and 29.12.1899 is -1. Each row is checked in both directions.
    struct Row {
        int y, m, d;
        double value;
    } rows[] = {{1899, 12, 30, 0},   {1900, 1, 1, 2},    {2000, 2, 29, 36585},
                {2024, 5, 1, 45413}, {1899, 12, 29, -1}, {9999, 12, 31, 2958465}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(EncodeDate(r.y, r.m, r.d), r.value);
        int y = 0, m = 0, d = 0;
        DecodeDate(r.value, y, m, d);
        EXPECT_EQ(y, r.y);
        EXPECT_EQ(m, r.m);
        EXPECT_EQ(d, r.d);
    }
    // The starting value 123 must survive all four failed calls, proving that a failing
    // TryEncodeDate leaves its output alone. The calls cover 29 February in a common year, a 31st
    // in a 30-day month, month 13 and year 0.
    TDateTime unused = 123;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, unused));
    EXPECT_FALSE(TryEncodeDate(2024, 4, 31, unused));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, unused));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, unused));
    EXPECT_EQ(unused, 123);
    // The plain encoders give 0 for parts out of range instead of failing loudly: month 0 and hour
    // 24 both yield 0.
    EXPECT_EQ(EncodeDate(2024, 0, 1), 0);
    EXPECT_EQ(EncodeTime(24, 0, 0, 0), 0);
}

TEST_F(DateTimeTest, DecodeRoundsToTheMillisecondAndHandlesOddValues) {
    int h = 0, n = 0, s = 0, z = 0, y = 0, m = 0, d = 0;
    // A value a hair below midnight is the next day, not 23:59:59.999.
    DecodeDate(45413.9999999999, y, m, d);
    // Date and time are decoded from the same value and must round alike. 1 - 0.9999999999 is
    // 1e-10 day, far below half a millisecond (about 5.8e-9 day), so both carry to the next day at
    // 00:00:00.000.
    DecodeTime(45413.9999999999, h, n, s, z);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(h + n + s + z, 0);
    // Before the base day the fraction still counts forward from midnight.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    // The time is taken from the magnitude of the fraction: 0.25 × 24 gives hour 6, not 18.
    EXPECT_EQ(h, 6);
    // NaN, infinity and 1e12 days lie far beyond the last day the first test encodes, 2958465. All
    // of them decode to year 0, and formatting uses the same decoded year, so it prints a
    // zero-padded 0000.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e12}) {
        DecodeDate(bad, y, m, d);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy"), bad), QStringLiteral("0000"));
    }
    EXPECT_EQ(DayOfWeek(0), 7);                      // 30.12.1899 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 5, 5)), 1); // a Sunday
    // YearOf takes the year of the date part. 23:59:59 is a whole second before midnight, so
    // rounding to the millisecond keeps it in 2024.
    EXPECT_EQ(YearOf(At(2024, 12, 31, 23, 59, 59)), 2024);
}

TEST_F(DateTimeTest, FormatLettersSeparatorsAndLiterals) {
    // 13:04:05.007 on 1.5.2024 gives every field a single digit or a leading zero, so padded and
    // unpadded letters produce different text.
    const TDateTime v = At(2024, 5, 1, 13, 4, 5, 7);
    struct Row {
        const char* format;
        const char* expected;
    } rows[] = {
        {"yyyy-mm-dd_hh-nn-ss", "2024-05-01_13-04-05"},
        {"YYYY-MM-DD_HH-NN-SS", "2024-05-01_13-04-05"},
        {"d.m.yy", "1.5.24"},
        {"h:n:s", "13:4:5"},
        {"hh:mm", "13:04"},           // m right after an hour is minutes
        {"dd/mm/yyyy", "01.05.2024"}, // "/" is the date separator
        {"zzz|z", "007|7"},
        {"'dd' \"yyyy\" dd", "dd yyyy 01"},
        {"ddddd", "01.05.2024"},
        {"c", "01.05.2024 13:04:05"},
        {"dddd, d. mmmm", "Mittwoch, 1. Mai"},
        {"'unclosed", "unclosed"},
        {"", "01.05.2024 13:04:05"},
    };
    // The rows show several rules. Format letters ignore case. Text in single or double quotes is
    // copied as is, and an unclosed quote runs to the end. ddddd gives the short date and c gives
    // date and time. An empty format behaves like c. Long day and month names come out in German.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(r.format), v), QString::fromUtf8(r.expected));
    }
    // After the separators change, "/" and ":" in the same format produce the new characters. This
    // shows that they are placeholders filled in at format time.
    FormatSettings().DateSeparator = QLatin1Char('/');
    FormatSettings().TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm hh:nn"), v), QStringLiteral("01/05 13.04"));
}

TEST_F(DateTimeTest, DateAndTimeTexts) {
    // DateToStr drops the time and TimeToStr drops the date. DateTimeToStr omits the time only at
    // exactly midnight, so one second past midnight already adds it.
    EXPECT_EQ(DateToStr(At(2024, 2, 9, 10, 0)), QStringLiteral("09.02.2024"));
    EXPECT_EQ(TimeToStr(At(2024, 2, 9, 7, 8, 9)), QStringLiteral("07:08:09"));
    EXPECT_EQ(DateTimeToStr(At(2024, 2, 9)), QStringLiteral("09.02.2024"));
    EXPECT_EQ(DateTimeToStr(At(2024, 2, 9, 0, 0, 1)), QStringLiteral("09.02.2024 00:00:01"));
}

TEST_F(DateTimeTest, TheClockCanBeFixedForTests) {
    // Date is the whole-day part of the fixed clock and Time its fraction. For 10:30 that fraction
    // is 10.5 / 24 = 0.4375.
    EXPECT_EQ(Now(), At(2025, 6, 15, 10, 30));
    EXPECT_EQ(Date(), EncodeDate(2025, 6, 15));
    EXPECT_DOUBLE_EQ(Time(), EncodeTime(10, 30, 0, 0));
    // With the override cleared, Now follows the system clock again. The tolerance is five seconds
    // expressed in days, 5 / 86400.
    SetNowForTests({});
    EXPECT_NEAR(Now(), FromQDateTime(QDateTime::currentDateTime()), 1.0 / 86400 * 5);
}

TEST_F(DateTimeTest, QDateTimeRoundTrip) {
    const QDateTime q(QDate(2024, 3, 31), QTime(2, 30, 15, 250));
    // Milliseconds must survive the trip through both conversions exactly. An invalid QDateTime
    // converts to 0, and NaN converts to an invalid QDateTime.
    EXPECT_EQ(ToQDateTime(FromQDateTime(q)), q);
    EXPECT_EQ(FromQDateTime(QDateTime()), 0);
    EXPECT_FALSE(ToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST_F(DateTimeTest, ReadsDatesInTheShortDateOrder) {
    struct Row {
        const char* text;
        bool ok;
        QDate date;
    } rows[] = {
        {"1.2.2024", true, QDate(2024, 2, 1)},
        {"01.02.2024", true, QDate(2024, 2, 1)},
        {" 1 . 2 . 2024 ", true, QDate(2024, 2, 1)},
        {"29.2.24", true, QDate(2024, 2, 29)},
        {"1.2.74", true, QDate(2074, 2, 1)}, // two-digit years: 1975 .. 2074 in 2025
        {"1.2.75", true, QDate(1975, 2, 1)},
        {"1.2", true, QDate(2025, 2, 1)}, // no year: this year
        {"1.2.", true, QDate(2025, 2, 1)},
        {"12.3.2023 10:15", true, QDate(2023, 3, 12)}, // the time is allowed and dropped
        {"31.2.2024", false, {}},
        {"29.2.2023", false, {}},
        {"1.13.2024", false, {}},
        {"1/2/2024", false, {}},
        {"1.2.2024x", false, {}},
        {"1.2.2024 25:00", false, {}},
        {"1.2.12345", false, {}},
        {"", false, {}},
        {"  ", false, {}},
        {"abc", false, {}},
        {"12", false, {}},
    };
    // Each text must either give exactly the listed date at midnight, or fail and leave the
    // sentinel -7 in place. Spaces around the parts are ignored. Only the date separator counts. A
    // missing year means the fixed clock's year. A trailing time is read and then dropped, but it
    // must itself be valid.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TDateTime value = -7;
        EXPECT_EQ(TryStrToDate(QString::fromUtf8(r.text), value), r.ok);
        if (r.ok)
            EXPECT_EQ(ToQDateTime(value), QDateTime(r.date, QTime(0, 0)));
        else
            EXPECT_EQ(value, -7);
    }
    // StrToDateDef returns its default when the text cannot be read.
    EXPECT_EQ(StrToDateDef(QStringLiteral("x"), 42), 42);

    // Reading follows the order of the short date format and the current separator, not a fixed
    // layout. With yyyy/mm/dd and "-", the year comes first, and DateToStr writes the same layout
    // back.
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    FormatSettings().DateSeparator = QLatin1Char('-');
    TDateTime value = 0;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("2024-02-01"), value));
    EXPECT_EQ(DateToStr(value), QStringLiteral("2024-02-01"));
}

TEST_F(DateTimeTest, ReadsDateTimesAndTimesAlone) {
    struct Row {
        const char* text;
        bool ok;
        double expected;
    } rows[] = {
        {"12.3.2023 10:15", true, At(2023, 3, 12, 10, 15)},
        {"12.03.2023 10:15:30", true, At(2023, 3, 12, 10, 15, 30)},
        {"12.03.2023 10:15:30.5", true, At(2023, 3, 12, 10, 15, 30, 500)},
        {"12.03.2023", true, At(2023, 3, 12)},
        {"10:15", true, EncodeTime(10, 15, 0, 0)},
        {"12.03.2023 10:60", false, 0},
        {"12.03.2023 10", false, 0},
        {"10:15 x", false, 0},
    };
    // A date needs hours and minutes after it, and minutes stop at 59. A time alone counts from
    // day 0. ".5" after the seconds is half a second, 500 ms. Trailing text fails, and a failure
    // leaves -7.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TDateTime value = -7;
        EXPECT_EQ(TryStrToDateTime(QString::fromUtf8(r.text), value), r.ok);
        EXPECT_DOUBLE_EQ(value, r.ok ? r.expected : -7);
    }
}

TEST_F(DateTimeTest, FloatToStrGivesFifteenSignificantDigits) {
    struct Row {
        double value;
        const char* expected;
    } rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {100, "100"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
        {-1.5e20, "-1.5E20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    // Numbers print with at most 15 significant digits. Exponent form starts when the exponent
    // reaches 15 or falls below -5. So the 15-digit 123456789012345 stays plain but 1E15 does not,
    // and 0.00001 stays plain while 0.000001 becomes 1E-6. At 15 digits 0.1 + 0.2 prints as 0.3,
    // and negative zero prints as 0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(FloatToStr(r.value), QString::fromUtf8(r.expected));
    }
    // The decimal separator comes from the settings.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
}

TEST_F(DateTimeTest, ReadsNumbersWithTheDecimalSeparatorOnly) {
    struct Row {
        const char* text;
        bool ok;
        double value;
    } rows[] = {
        {"1.5", true, 1.5},  {" -1.5 ", true, -1.5}, {"+.5", true, 0.5},  {"5.", true, 5},
        {"1e3", true, 1000}, {"2.5E-1", true, 0.25}, {"007", true, 7},    {"1,5", false, 0},
        {"1'000", false, 0}, {"", false, 0},         {".", false, 0},     {"-", false, 0},
        {"1e", false, 0},    {"1.2.3", false, 0},    {"1e999", false, 0}, {"INF", false, 0},
        {"$10", false, 0},   {"1 2", false, 0},
    };
    // Reading accepts surrounding spaces, a sign, a missing integer or fraction part and an
    // exponent. It rejects group separators, a currency sign, inner spaces, "INF" and values
    // beyond double's range such as 1e999. A failure leaves -7.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        double value = -7;
        EXPECT_EQ(TryStrToFloat(QString::fromUtf8(r.text), value), r.ok);
        EXPECT_DOUBLE_EQ(value, r.ok ? r.value : -7);
    }
    EXPECT_EQ(StrToFloatDef(QStringLiteral("x"), 2.5), 2.5);
    // Once "," is the separator, "." is refused. So the separator replaces the default rather than
    // joining it.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    double value = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1,5"), value));
    EXPECT_EQ(value, 1.5);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), value));
}

TEST_F(DateTimeTest, ReadsIntegersLikeTheRuntime) {
    struct Row {
        const char* text;
        bool ok;
        int value;
    } rows[] = {
        {"42", true, 42},
        {"  -42", true, -42},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483647", true, std::numeric_limits<int>::max()},
        {"2147483648", false, 0},
        {"99999999999999999999", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1.0", false, 0},
        {"1A", false, 0},
    };
    // "$" and "0x" start hexadecimal text. Hex wraps to 32 bits, so $FFFFFFFF is -1, while decimal
    // text outside the int range fails. Leading spaces are skipped, trailing ones are not.
    // StrToIntDef is checked on the same rows with -9 as its default.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int value = -7;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(r.text), value), r.ok);
        EXPECT_EQ(value, r.ok ? r.value : -7);
        EXPECT_EQ(StrToIntDef(QString::fromUtf8(r.text), -9), r.ok ? r.value : -9);
    }
}

TEST_F(DateTimeTest, FormatFloatPatternsRoundHalfAwayFromZero) {
    struct Row {
        const char* format;
        double value;
        const char* expected;
    } rows[] = {
        {"#0.0", 7.5, "7.5"},
        {"#0.0", 8, "8.0"},
        {"#0.0", 0.05, "0.1"},
        {"#0.0", 99.95, "100.0"},
        {"0.00", 2.675, "2.68"},
        {"0.00", -2.675, "-2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", -0.001, "0.00"},
        {"#0.00", 9.999, "10.00"},
        {"#0.00", 0.5, "0.50"},
        {"#,##0.00", 1234567.891, "1'234'567.89"},
        {"#,##0.00", -999.995, "-1'000.00"},
        {"#,##0.00", 12, "12.00"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"000", 7, "007"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 1, "1"},
        {"#0.00 'CHF'", 5, "5.00 CHF"},
        {"0.00;(0.00);'null'", -3, "(3.00)"},
        {"0.00;(0.00);'null'", 0.001, "null"},
        {"0.00", 1e20, "100000000000000000000.00"},
    };
    // Rounding is half away from zero. The cases expect 2.675 to give 2.68 even though the nearest
    // double lies just below it, and -0.001 to give 0.00 with no sign. In the integer part, ","
    // asks for the thousand separator (apostrophe by default). "#" is an optional digit and "0" a
    // required one. Sections split by ";" serve positive, negative and zero values, and 0.001
    // falls into the zero section.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        SCOPED_TRACE(r.value);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(r.format), r.value), QString::fromUtf8(r.expected));
    }
    // Both separators are read from the settings. NaN ignores the pattern and prints NAN.
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), std::numeric_limits<double>::quiet_NaN()),
              QStringLiteral("NAN"));
}

} // namespace
