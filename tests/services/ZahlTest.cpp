// Money rounding and number reading of TZahl.
#include "services/uZahl.h"

#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

namespace {

// Converts a UTF-8 literal, so each row's text reaches TZahl exactly as written in the table.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

class ZahlTest : public ::testing::Test {
protected:
    // Replaces the process-wide format settings with default-constructed ones for the length of
    // each test. TearDown writes the saved settings back, so no test leaves its settings to the
    // next.
    void SetUp() override {
        fSaved = platform::FormatSettings();
        platform::FormatSettings() = TFormatSettings{};
    }
    void TearDown() override { platform::FormatSettings() = fSaved; }
    TZahl zahl;

private:
    TFormatSettings fSaved;
};

TEST_F(ZahlTest, RundenHalfAwayFromZeroToTheUnit) {
    // Each row holds an amount, a rounding unit in hundredths and the expected result. The rows
    // 2.674/0 and 12.37/-5 show that unit 0 acts as one hundredth and a negative unit as its
    // absolute value. Example: 12.375 with unit 5 lies halfway between 12.35 and 12.40, so it goes
    // away from zero to 12.40.
    struct Row {
        double value;
        int rappen;
        double expected;
    } rows[] = {
        {12.37, 5, 12.35},
        {12.375, 5, 12.40},
        {-12.375, 5, -12.40},
        {12.38, 5, 12.40},
        {2.674, 5, 2.65},
        {2.674, 0, 2.67},
        {12.37, -5, 12.35},
        {12.5, 100, 13},
        {-12.5, 100, -13},
        {0, 5, 0},
        {7, 5, 7},
        // Amounts whose binary form lies a hair below the half still round up.
        {1.005, 1, 1.01},
        {0.285, 1, 0.29},
        {-1.005, 1, -1.01},
        {2.675, 1, 2.68},
        // The unit is at most 1,000,000 hundredths.
        {4999.99, 2000000, 0},
        {5000, 2000000, 10000},
        // Beyond +-99,999,999 only the integer part.
        {123456789.99, 5, 123456789},
        {-123456789.99, 5, -123456789},
    };
    for (const Row& r : rows) {
        // All rows share one expectation, so the trace names the value and unit of a failing row.
        SCOPED_TRACE(testing::Message() << r.value << " / " << r.rappen);
        EXPECT_DOUBLE_EQ(zahl.Runden(r.value, r.rappen), r.expected);
    }
}

// Abrunden cuts toward zero onto a multiple of the unit. Example: -12.39 with unit 5 becomes
// -12.35, not -12.40.
TEST_F(ZahlTest, AbrundenCutsTowardZero) {
    struct Row {
        double value;
        int rappen;
        double expected;
    } rows[] = {
        {12.39, 5, 12.35},   {12.35, 5, 12.35},
        {0.29, 1, 0.29},     {12.399, 0, 12.39},
        {-12.39, 5, -12.35}, {-12.35, 5, -12.35}, // an amount on the unit stays, also negative
        {199.99, 100, 199},  {123456789.99, 5, 123456789},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " / " << r.rappen);
        EXPECT_DOUBLE_EQ(zahl.Abrunden(r.value, r.rappen), r.expected);
    }
}

TEST_F(ZahlTest, ReadsNumbersTypedWithCommaOrPoint) {
    // Each row holds the input text, the decimal places, the expected value and the expected error
    // flag. Example: "1,234.50" becomes "1.234.50", is cut at the second point to 1.234, and with
    // 2 places gives 1.23. Negative places round to tens and hundreds: 123.456 at -2 gives 100.
    struct Row {
        const char* text;
        int stellen;
        double expected;
        bool fehler;
    } rows[] = {
        {"1,234.50", 2, 1.23, false}, // comma to point, the second point and the rest cut off
        {"1,5", 2, 1.5, false},       {" 12,344 ", 2, 12.34, false}, {"1,2,3,4", 0, 1.2, false},
        {"-3,7", 0, -3.7, false},     {"0.125", 2, 0.12, false}, // ties to even
        {"0.375", 2, 0.38, false},    {"123.456", -2, 100, false},   {"", 2, 0, false},
        {"   ", 2, 0, false},         {"abc", 2, 0, true},           {"1'000", 2, 0, true},
        {"12 CHF", 2, 0, true},       {"\t1,5\x01", 2, 1.5, false}, // control characters trimmed too
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The flag is preset to the opposite of the expected outcome. The check therefore proves
        // that the call writes the flag in both directions rather than leaving it untouched.
        bool fehler = !r.fehler;
        EXPECT_DOUBLE_EQ(zahl.StrToFloatDezimal(U(r.text), r.stellen, fehler), r.expected);
        EXPECT_EQ(fehler, r.fehler);
    }
    bool fehler = false;
    // 400 places is refused: the flag is set, yet the parsed value is still returned unrounded.
    EXPECT_DOUBLE_EQ(zahl.StrToFloatDezimal(U("1.5"), 400, fehler), 1.5);
    EXPECT_TRUE(fehler);

    EXPECT_DOUBLE_EQ(zahl.StrToFloatTovi(U("3,456")), 3.46);
    EXPECT_DOUBLE_EQ(zahl.StrToFloatTovi(U("x")), 0);
    struct IntRow {
        const char* text;
        int expected;
    } intRows[] = {{"2,5", 2}, {"3,5", 4}, {"-2,5", -2}, {"7,49", 7}, {"abc", 0}, {"1e20", 0}, {"", 0}};
    for (const IntRow& r : intRows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(zahl.StrToIntTovi(U(r.text)), r.expected);
    }
}

// Always two decimals with a point under the default settings. -0.005 rounds away from zero to
// -0.01.
TEST_F(ZahlTest, FormatStandard) {
    EXPECT_EQ(zahl.FormatStandard(3), U("3.00"));
    EXPECT_EQ(zahl.FormatStandard(-0.005), U("-0.01"));
    EXPECT_EQ(zahl.FormatStandard(1234.567), U("1234.57"));
}

// Without a Tovi context the units fall back to 1, 5 and 5. With the data ini, " 10 " is read
// after trimming, the unreadable "abc" keeps the fallback 5, and -5 for RundungGross gives 1.
TEST(ZahlUnitsTest, ReadsTheRoundingUnitsFromTheDataIni) {
    // Tovi is global, so it is saved and nulled here and put back at the end. EXPECT failures do
    // not return early, so the restore always runs.
    TTovi* const savedTovi = Tovi;
    Tovi = nullptr;
    {
        const TZahl withoutContext;
        EXPECT_EQ(withoutContext.RundungKlein(), 1);
        EXPECT_EQ(withoutContext.RundungMittel(), 5);
        EXPECT_EQ(withoutContext.RundungGross(), 5);
    }
    TempPrefix prefix;
    TTovi context(QStringLiteral("ZahlTest"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    // The data number is set before DataIniFilename() is asked, so the file is written under the
    // name this context gives.
    context.SetDbDataNr(1002);
    prefix.WriteFile(context.DataIniFilename(),
                     "[Standard]\r\nRundungKlein= 10 \r\nRundungMittel=abc\r\nRundungGross=-5\r\n");
    Tovi = &context;
    // This instance is built only after Tovi points at the context holding the written ini.
    const TZahl zahl;
    EXPECT_EQ(zahl.RundungKlein(), 10);
    EXPECT_EQ(zahl.RundungMittel(), 5);
    EXPECT_EQ(zahl.RundungGross(), 1);
    Tovi = savedTovi;
}

} // namespace
