// Date helpers of TDatum: comparisons to the second, the date texts, completion of typed
// dates, month arithmetic and file dates.
#include "services/uDatum.h"

#include "platform/SysUtils.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

#include <limits>

using namespace platform;

namespace {

// Converts the UTF-8 literals of the tables, including "ß" and the umlauts, into QStrings.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Builds a TDateTime as the date value plus the time-of-day fraction, so millisecond differences
// can be tested.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// The program's formats and a fixed "today" of 15.06.2025; both restored afterwards.
class DatumTest : public ::testing::Test {
protected:
    // The formats are reset to defaults after being saved, so the expected "dd.mm.yyyy" texts do
    // not depend on the machine. "Today" is pinned so that completions using the current day,
    // month or year are fixed.
    void SetUp() override {
        fSaved = FormatSettings();
        FormatSettings() = TFormatSettings{};
        SetToday(2025, 6, 15);
    }
    void TearDown() override {
        FormatSettings() = fSaved;
        // An empty function removes the injected clock so later tests see the real time again.
        SetNowForTests({});
    }
    static void SetToday(int y, int m, int d) {
        // The lambda captures y, m and d by value, because it outlives this call. The time of
        // 10:30 is fixed as well.
        SetNowForTests([=] { return QDateTime(QDate(y, m, d), QTime(10, 30)); });
    }
    TDatum datum;

private:
    TFormatSettings fSaved;
};

TEST_F(DatumTest, ComparesToTheSecond) {
    // The three values are 100 ms, 900 ms and 1 s past 13:45:00. The first two fall in the same
    // second and must compare equal both ways.
    const TDateTime base = At(2024, 5, 1, 13, 45, 0, 100);
    const TDateTime sameSecond = At(2024, 5, 1, 13, 45, 0, 900);
    const TDateTime nextSecond = At(2024, 5, 1, 13, 45, 1);
    EXPECT_FALSE(datum.DateTimeOneIsYounger(base, sameSecond));
    EXPECT_FALSE(datum.DateTimeOneIsYounger(sameSecond, base));
    EXPECT_FALSE(datum.DateTimeOneIsOlder(base, sameSecond));
    EXPECT_TRUE(datum.DateTimeOneIsTheSame(base, sameSecond));
    EXPECT_TRUE(datum.DateTimeOneIsYounger(nextSecond, sameSecond));
    EXPECT_TRUE(datum.DateTimeOneIsOlder(sameSecond, nextSecond));
    EXPECT_FALSE(datum.DateTimeOneIsTheSame(base, nextSecond));
    // A later year with an earlier day still sorts later.
    EXPECT_TRUE(datum.DateTimeOneIsYounger(At(2025, 1, 1), At(2024, 12, 31, 23, 59, 59)));
    // The sortable text is "yyyy-mm-dd_hh-mm-ss" with a dash between time parts, so it can be used
    // in file names.
    EXPECT_EQ(datum.DateTimeInStringInternational(At(2024, 5, 1, 13, 45)), U("2024-05-01_13-45-00"));
}

// A date alone or with a partial time is read. A non-numeric hour ("xx") counts as 0 while the
// minutes and seconds are kept. An impossible month, 29 February in a non-leap year, hour 25, a
// short date, non-digits or empty text all give 0.
TEST_F(DatumTest, ReadsTheSortableText) {
    struct Row {
        const char* text;
        double expected;
    } rows[] = {
        {"2024-05-01_13-45-07", At(2024, 5, 1, 13, 45, 7)},
        {"2024-05-01", At(2024, 5, 1)},
        {"2024-05-01_13", At(2024, 5, 1, 13)},
        {"2024-05-01_xx-45-07", At(2024, 5, 1, 0, 45, 7)},
        {"2024-13-01_00-00-00", 0},
        {"2023-02-29", 0},
        {"2024-05-01_25-00-00", 0},
        {"2024-05-0", 0},
        {"abcdefghijk", 0},
        {"", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_DOUBLE_EQ(datum.DatumZeitStrInternationalInDateTime(U(r.text)), r.expected);
    }
}

TEST_F(DatumTest, DateTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(datum.DateInDatum(At(2024, 5, 1, 23, 59)), U("01.05.2024"));
    // NaN and the out-of-range 1e9 both give the zero text instead of a garbage date.
    EXPECT_EQ(datum.DateInDatum(nan), U("00.00.0000"));
    EXPECT_EQ(datum.DateInToviDatum(1e9), U("00.00.0000"));
    EXPECT_EQ(datum.ToviIntoInternationalStr(U("01.05.2024")), U("2024-05-01"));
    EXPECT_EQ(datum.ToviIntoInternationalStr(U("20240501")), U("20240501"));
    // The rows fix the current outputs: an 8-digit text without dots passes through unchanged, and
    // "1.5" yields "--1.".
    EXPECT_EQ(datum.ToviIntoInternationalStr(U("1.5")), U("--1."));
    FormatSettings().ShortDateFormat = U("yyyy/mm/dd");
    FormatSettings().DateSeparator = QLatin1Char('-');
    // DateInToviDatum follows the changed ShortDateFormat and separator, while DateInDatum keeps
    // the fixed "dd.mm.yyyy".
    EXPECT_EQ(datum.DateInToviDatum(At(2024, 5, 1)), U("2024-05-01"));
    EXPECT_EQ(datum.DateInDatum(At(2024, 5, 1)), U("01.05.2024")); // the suite's text stays
}

// Each missing part is taken first from the default arguments, then from the pinned today
// (15.06.2025). Values are clamped: "31.2.24" becomes 29.02.2024, month 13 becomes 12, and year
// 3500 becomes 2999. Four digits are a year when plausible ("1999"); otherwise they are read as
// day and month ("2023" gives day 20, month 23 clamped to 12). Commas and blanks also separate,
// text after the last blank is dropped, and a "0" part or more than three parts fall back to
// today.
TEST_F(DatumTest, CompletesTypedDates) {
    struct Row {
        const char* text;
        int tag, monat, jahr;
        const char* expected;
    } rows[] = {
        {"1.2", 0, 0, 0, "01.02.2025"},
        {"0524", 0, 0, 0, "15.05.2024"},
        {"31.2.24", 0, 0, 0, "29.02.2024"},
        {"12,3,2023 10:15", 0, 0, 0, "12.03.2023"},
        {"1999", 0, 0, 0, "15.06.1999"},
        {"2023", 0, 0, 0, "20.12.2025"}, // not a year: day 20, month 23 cut to 12
        {"", 31, 4, 2023, "30.04.2023"},
        {"5", 0, 3, 0, "05.03.2000"}, // default year 0 with a month given: 2000
        {"", 1, 1, 24, "01.01.2024"},
        {"010524", 0, 0, 0, "01.05.2024"},
        {"01052024", 0, 0, 0, "01.05.2024"},
        {"0500", 0, 0, 0, "15.05.2000"},
        {"052000", 0, 0, 0, "15.05.2000"},
        {"5.2024", 0, 0, 0, "15.05.2024"},
        {"1..2.2024", 0, 0, 0, "01.02.2024"},
        {"1.2.2024.", 0, 0, 0, "01.02.2024"},
        {" 1 / 2 x 2024 ", 0, 0, 0, "12.06.2025"}, // from the last blank on cut off: "12"
        {"1.2.3.4", 0, 0, 0, "15.06.2025"},
        {"...", 0, 0, 0, "15.06.2025"},
        {"abc", 0, 0, 0, "15.06.2025"},
        {"0.0.0", 0, 0, 0, "15.06.2025"},
        {"1.2.3500", 0, 0, 0, "01.02.2999"},
        {"15.13.2024", 0, 0, 0, "15.12.2024"},
        {"99999999999999", 0, 0, 0, "31.12.2025"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(datum.DatumPlausiInDatumDef(U(r.text), r.tag, r.monat, r.jahr), U(r.expected));
    }
    EXPECT_EQ(datum.DatumPlausiInDatum(U("1.2")), U("01.02.2025"));

    // With today on the 31st, "0224" takes day 31 and must clamp it to 29 for February 2024. "4"
    // keeps today's January 2025.
    SetToday(2025, 1, 31);
    EXPECT_EQ(datum.DatumPlausiInDatum(U("0224")), U("29.02.2024")); // today's 31st cut to February
    EXPECT_EQ(datum.DatumPlausiInDatum(U("4")), U("04.01.2025"));
}

TEST_F(DatumTest, CompletedDateAsValue) {
    EXPECT_EQ(datum.DatumPlausiInDate(U("1.2")), EncodeDate(2025, 2, 1));
    // An empty text completes to the pinned today, returned as a date value.
    EXPECT_EQ(datum.DatumPlausiInDate(QString()), EncodeDate(2025, 6, 15));
    EXPECT_EQ(datum.DatumPlausiInDate(U("31.2.24")), EncodeDate(2024, 2, 29));
}

// The rows accept "day.month" with an optional year, and digit runs of 4, 6 or 8. They reject a
// trailing dot, letters, 5 digits and empty text.
TEST_F(DatumTest, IsNearDatum) {
    struct Row {
        const char* text;
        bool near;
    } rows[] = {
        {"1.2.24", true}, {"1.2", true},      {"1.", false},    {"1a.2", false},  {"2024", true},
        {"240501", true}, {"20240501", true}, {"12345", false}, {"2024a", false}, {"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(datum.IsNearDatum(U(r.text)), r.near);
    }
}

TEST_F(DatumTest, MonthArithmetic) {
    EXPECT_EQ(datum.FirstDateInMonth(At(2024, 2, 15, 10)), EncodeDate(2024, 2, 1));
    EXPECT_EQ(datum.LastDateInMonth(At(2024, 2, 15, 10)), EncodeDate(2024, 2, 29));
    // The month after December moves into the next year. From 31 January the last day of the next
    // month is 28 February 2025.
    EXPECT_EQ(datum.LastDateInNextMonth(At(2024, 12, 5)), EncodeDate(2025, 1, 31));
    EXPECT_EQ(datum.LastDateInNextMonth(At(2025, 1, 31)), EncodeDate(2025, 2, 28));
    EXPECT_EQ(datum.LastDayinMonth(2023, 2), 28);
    EXPECT_EQ(datum.LastDayinMonth(2024, 2), 29);
    // Month 13 gives 0 rather than wrapping into the next year.
    EXPECT_EQ(datum.LastDayinMonth(2024, 13), 0);
    EXPECT_EQ(datum.LastDayinMonthFromDate(At(2024, 4, 2)), 30);
    EXPECT_EQ(datum.DayFromMonth(At(2024, 4, 2, 23, 59)), 2);
    EXPECT_EQ(datum.DateYear(At(2024, 12, 31, 23, 59)), 2024);
    EXPECT_TRUE(datum.IsDateJanuar(At(2024, 1, 31)));
    EXPECT_FALSE(datum.IsDateJanuar(At(2024, 2, 1)));
    // One second is 1/86400 of a day and one hour is 1/24, because TDateTime counts days.
    EXPECT_DOUBLE_EQ(datum.GenauEineSekunde() * 86400, 1.0);
    EXPECT_DOUBLE_EQ(datum.GenauEineStunde() * 24, 1.0);
    // Values that are no date give neutral results, never a crash.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(datum.LastDateInNextMonth(nan), 0);
    EXPECT_EQ(datum.LastDayinMonthFromDate(nan), 0);
    EXPECT_EQ(datum.FirstDateInMonth(1e12), 0);
}

// Each row moves "today" and expects the first and last day of the previous month. This includes
// the year change from January 2000 back to December 1999, and the leap February of 2024.
TEST_F(DatumTest, LastMonthTexts) {
    struct Row {
        int y, m, d;
        const char* first;
        const char* last;
    } rows[] = {
        {2025, 6, 15, "01.05.2025", "31.05.2025"},
        {2024, 3, 31, "01.02.2024", "29.02.2024"},
        {2025, 1, 10, "01.12.2024", "31.12.2024"},
        {2000, 1, 10, "01.12.1999", "31.12.1999"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.first);
        SetToday(r.y, r.m, r.d);
        EXPECT_EQ(datum.FirstDayDateFromLastMonth(), U(r.first));
        EXPECT_EQ(datum.LastDayDateFromLastMonth(), U(r.last));
    }
}

TEST_F(DatumTest, FileDates) {
    // TempPrefix takes the Windows-style paths used below, so FileSetDate and TDatum work on a
    // real file.
    TempPrefix prefix;
    const QString file = QStringLiteral("C:\\ZIDUDOD\\Datum.txt");
    prefix.WriteFile(file, "x");
    ASSERT_TRUE(FileSetDate(file, At(2024, 5, 1, 13, 45, 7)));
    EXPECT_EQ(datum.DatumStr(file), U("01.05.2024"));
    EXPECT_EQ(datum.DatumStrInternational(file), U("2024-05-01"));
    EXPECT_EQ(datum.DatumUndZeitStrInternational(file), U("2024-05-01_13-45-07"));
    const QString missing = QStringLiteral("C:\\ZIDUDOD\\fehlt.txt");
    // A missing file, an empty name and a folder all give an empty text rather than a date.
    EXPECT_EQ(datum.DatumStr(missing), QString());
    EXPECT_EQ(datum.DatumStrInternational(QString()), QString());
    EXPECT_EQ(datum.DatumUndZeitStrInternational(QStringLiteral("C:\\ZIDUDOD")), QString());
}

} // namespace
