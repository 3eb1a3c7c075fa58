// Text tests and clean-ups of TCheckString.
#include "services/uCheckString.h"

#include "platform/DateTime.h"

#include <gtest/gtest.h>
#include <QObject>

namespace {

// Every text in the tables below goes through this helper, so each literal is read as UTF-8 and
// umlauts, accents and the emoji reach TCheckString as the intended characters.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The decimal separator lives in process-wide settings that DataStringTests changes. SetUp copies
// them and TearDown writes the copy back, so later tests do not see "," as the separator.
class CheckStringTest : public ::testing::Test {
protected:
    void SetUp() override { FormatSaved = platform::FormatSettings(); }
    void TearDown() override { platform::FormatSettings() = FormatSaved; }
    TCheckString cs;
    TFormatSettings FormatSaved;
};

// The rows expect a 1-based start of the last match and 0 for no match. For example, the last "bc"
// in "abcabc" starts at index 4, which is returned as 5. Matches may overlap: "aaa" in "aaaa"
// gives 2. An empty needle, an empty haystack, a needle longer than the haystack or a different
// case all give 0.
TEST_F(CheckStringTest, PosRetourFindsTheLastOccurrence) {
    struct Row {
        const char* sub;
        const char* main;
        int expected;
    } rows[] = {
        {"bc", "abcabc", 5}, {"DATA", "E:\\ZIDUDOD\\DATA\\DATA1002", 17},
        {"aaa", "aaaa", 2},  {"\\", "C:\\A\\B", 5},
        {"x", "abc", 0},     {"", "abc", 0},
        {"abc", "", 0},      {"abcd", "abc", 0},
        {"data", "DATA", 0}, // case counts
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.main);
        // SCOPED_TRACE adds the row's main text to any failure message, so a failing row in the
        // loop can be identified.
        EXPECT_EQ(cs.PosRetour(U(r.sub), U(r.main)), r.expected);
    }
}

// Both conversions emit one character per UTF-16 code unit. Umlauts and accents become their base
// letter in upper case ("ü" to "U"), and other characters become "-". They differ on punctuation.
// The filename form turns "\\" into "_" and ".", ",", "/", ":" and ";" into "-". The search form
// keeps those characters and turns only "_" into "-".
TEST_F(CheckStringTest, ChinesischToFilenameKeepsTheLength) {
    struct Row {
        const char* in;
        const char* file;
        const char* search;
    } rows[] = {
        {"Müller & Co. AG\\2024", "MUller---Co--AG_2024", "MUller---Co.-AG\\2024"},
        {"ÄÖÜäöüÀàÈÉÊèéêç", "AOUAOUAAEEEEEEC", "AOUAOUAAEEEEEEC"},
        {"a.b,c/d:e;f_g-h", "a-b-c-d-e-f-g-h", "a.b,c/d:e;f-g-h"},
        {"ß€\t\x01", "----", "----"},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(cs.ChinesischToFilename(U(r.in)), U(r.file));
        EXPECT_EQ(cs.ChinesischFilterSearchField(U(r.in)), U(r.search));
    }
    // A character outside the 16-bit plane is two code units and becomes two "-".
    EXPECT_EQ(cs.ChinesischToFilename(U("a😀b")), U("a--b"));
}

// A table of member-function pointers runs thirteen predicates. For each one, a sample must pass,
// a near miss must fail, and an empty string must also fail. For example, Float accepts " 1.5" but
// not "15" (no separator), and Sonder accepts "€" but not "ü".
TEST_F(CheckStringTest, DataStringTests) {
    using Test = bool (TCheckString::*)(const QString&) const;
    struct Row {
        const char* name;
        Test test;
        const char* yes;
        const char* no;
    } rows[] = {
        {"Steuer", &TCheckString::CheckDataStringSteuer, "a\x1f", "a "},
        {"CRLF", &TCheckString::CheckDataStringCRLF, "a\nb", "a\tb"},
        {"Escape", &TCheckString::CheckDataStringEscape, "\x1b[", "["},
        {"Sonder", &TCheckString::CheckDataStringSonder, "5 €", "5 ü"},
        {"Spezial", &TCheckString::CheckDataStringSpezial, "a/b", "a b"},
        {"Real", &TCheckString::CheckDataStringReal, "-12.5", "1-2"},
        {"Ordinal", &TCheckString::CheckDataStringOrdinal, "-12", "1-2"},
        {"NearOrdinal", &TCheckString::CheckDataStringNearOrdinal, "ab12", "1ab"},
        {"Alpha", &TCheckString::CheckDataStringAlpha, "12a", "-12"},
        {"NearChar", &TCheckString::CheckDataStringNearChar, "12a", "a12"},
        {"Float", &TCheckString::CheckDataStringFloat, " 1.5", "15"},
        {"NearDate", &TCheckString::CheckDataStringNearDate, "1.2.", "1.2"},
        {"Zahl", &TCheckString::CheckDataStringZahl, "15", "1,5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE((cs.*r.test)(U(r.yes)));
        EXPECT_FALSE((cs.*r.test)(U(r.no)));
        // Every predicate in the table is false for an empty string. NurZiffern, tested below, is
        // the exception and returns true.
        EXPECT_FALSE((cs.*r.test)(QString()));
    }
    // Only a real QChar(0) counts as a null; the digit "0" does not.
    EXPECT_TRUE(cs.CheckDataStringNull(U("a") + QChar(0) + U("b")));
    EXPECT_FALSE(cs.CheckDataStringNull(U("a0b")));
    EXPECT_FALSE(cs.CheckDataStringNull(QString()));
    // A lone minus sign already counts as ordinal.
    EXPECT_TRUE(cs.CheckDataStringOrdinal(U("-")));
    // NearOrdinal accepts "12ab", where digits are 2 of 4 characters. The table rejects "1ab",
    // where digits are only 1 of 3.
    EXPECT_TRUE(cs.CheckDataStringNearOrdinal(U("12ab"))); // exactly half
    EXPECT_FALSE(cs.CheckDataStringAlpha(U("ab\r")));
    // Empty text counts as "digits only". Any blank, as in "01 23", makes it fail.
    EXPECT_TRUE(cs.CheckDataStringNurZiffern(QString()));
    EXPECT_TRUE(cs.CheckDataStringNurZiffern(U("0123")));
    EXPECT_FALSE(cs.CheckDataStringNurZiffern(U("01 23")));

    // With "," as the process's decimal separator the number tests follow it.
    platform::FormatSettings().DecimalSeparator = QLatin1Char(',');
    // After the switch, "1,5" passes and "1.5" fails Real. The number tests therefore read the
    // separator at call time rather than using a fixed ".".
    EXPECT_TRUE(cs.CheckDataStringFloat(U("1,5")));
    EXPECT_TRUE(cs.CheckDataStringReal(U("1,5")));
    EXPECT_FALSE(cs.CheckDataStringReal(U("1.5")));
    EXPECT_TRUE(cs.CheckCharIsFloat(QLatin1Char(',')));
}

TEST_F(CheckStringTest, SmallTextConversions) {
    // The text is trimmed before padding. " 42 " padded to width 5 gives "00042". Text already
    // longer than the width is returned unchanged, and a negative width leaves "7" untouched.
    EXPECT_EQ(cs.FillerNullenInFront(U(" 42 "), 5), U("00042"));
    EXPECT_EQ(cs.FillerNullenInFront(U("123456"), 5), U("123456"));
    EXPECT_EQ(cs.FillerNullenAtTheEnd(U(" 42"), 4), U("4200"));
    EXPECT_EQ(cs.FillerNullenInFront(U("7"), -3), U("7"));
    // Each CR becomes a blank and each LF is dropped. So "\r\n" gives one blank, a lone "\n" joins
    // the words ("bc"), and a lone "\r" gives a blank ("c d").
    EXPECT_EQ(cs.RemoveAllCRLF(U("a\r\nb\nc\rd")), U("a bc d"));
    EXPECT_EQ(cs.ReplaceDoppelkreuzForCRLF(U("a#b##")), U("a\r\nb\r\n\r\n"));
    EXPECT_EQ(cs.CRLF(U("a\r\nb\n\rc")), U("abc"));
    // Only the ordered pair "\r\n" is counted. The "\n\r" in the middle of the text does not
    // count, so the total is 2.
    EXPECT_EQ(cs.CRLFCount(U("a\r\nb\n\r\r\n")), 2);
    EXPECT_EQ(cs.FloatPositivNegativFaktor(-0.01), -1);
    // Zero counts as positive and yields 1.
    EXPECT_EQ(cs.FloatPositivNegativFaktor(0), 1);
    QString komma = U("1,2,3");
    // KommaToPunkt changes the string in place and only touches the first comma: "1,2,3" becomes
    // "1.2,3".
    cs.KommaToPunkt(komma);
    EXPECT_EQ(komma, U("1.2,3"));
    EXPECT_EQ(cs.Sperrschrift(U("abc")), U("a b c"));
    EXPECT_EQ(cs.Sperrschrift(QString()), QString());
    // Only the lower-case "à" and "é" are mapped, to "A" and "E". "Ç", "Ê" and "ñ" stay as they
    // are.
    EXPECT_EQ(cs.Umlaute(U("Çà Ê é ñ")), U("ÇA Ê E ñ"));
    EXPECT_EQ(cs.ErsatzFuerStrichPunkt(U("a;b;")), U("a,b,"));
    EXPECT_EQ(cs.ZaehleZeichenImString(U("a.b.c"), QLatin1Char('.')), 2);
}

// Each filter rewrites the caller's string in place. ZahlamEnde removes trailing blanks and a
// trailing all-digit word; "12a" survives because it holds a letter. NurZiffernUndPunkt keeps
// digits and dots and then blanks out leading zeros: "CHF 007.50" becomes "007.50", then "  7.50".
// SuchNr keeps only ASCII letters and digits. For Buchstaben, the row expects "Z", "ü", "r", "i",
// "c" and "h" removed while "ê", the digits and "-" stay.
TEST_F(CheckStringTest, InPlaceFilters) {
    struct Row {
        const char* name;
        void (TCheckString::*filter)(QString&) const;
        const char* in;
        const char* out;
    } rows[] = {
        {"ZahlamEnde", &TCheckString::ZahlamEnde, "Bahnhofstrasse 12a 14  ", "Bahnhofstrasse 12a"},
        {"ZahlamEnde digits only", &TCheckString::ZahlamEnde, " 12 ", ""},
        {"NurZiffernUndPunkt", &TCheckString::NurZiffernUndPunkt, "CHF 007.50", "  7.50"},
        {"NurZiffernUndPunkt", &TCheckString::NurZiffernUndPunkt, "0.0", " .0"},
        {"UngleichZiffern", &TCheckString::UngleichZiffern, "CH-8000 Zürich 1", "80001"},
        {"SuchNr", &TCheckString::SuchNr, "A-12/ü b", "A12b"},
        {"Buchstaben", &TCheckString::Buchstaben, "Zürich 8001-ê", " 8001-ê"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QString text = U(r.in);
        (cs.*r.filter)(text);
        EXPECT_EQ(text, U(r.out));
    }
    // AnfangNull turns leading zeros into blanks, stopping at the first other digit. A count of 0
    // or less removes all of them ("000" becomes three blanks). A positive count caps the number
    // replaced: 1 turns "0012" into " 012", while 99 still stops at the "1".
    struct NullRow {
        const char* in;
        int count;
        const char* out;
    } nullRows[] = {{"00 120", 0, "   120"}, {"0012", 1, " 012"}, {"0012", 99, "  12"}, {"000", -1, "   "}};
    for (const NullRow& r : nullRows) {
        SCOPED_TRACE(r.in);
        QString text = U(r.in);
        cs.AnfangNull(text, r.count);
        EXPECT_EQ(text, U(r.out));
    }
}

TEST_F(CheckStringTest, SplitsAtTheDelimiterIntoTheCallersList) {
    QStringList parts{U("old0"), U("old1"), U("old2"), U("old3")};
    // The result overwrites the caller's list from index 0 and returns the number of parts. Each
    // part is trimmed and an empty field between ";;" is kept, so the four old entries are
    // replaced by "a", "b", "", "c".
    EXPECT_EQ(cs.StringMitGrenzZeichenResultArray(U(" a ; b;;c "), QLatin1Char(';'), parts), 4);
    EXPECT_EQ(parts, (QStringList{U("a"), U("b"), U(""), U("c")}));

    QStringList small{U("keep")};
    // QChar(0) as the delimiter splits at blanks. The one-entry list grows to hold all three
    // parts.
    EXPECT_EQ(cs.StringMitGrenzZeichenResultArray(U("x y z"), QChar(0), small), 3);
    EXPECT_EQ(small, (QStringList{U("x"), U("y"), U("z")}));

    QStringList untouched{U("a"), U("b"), U("c")};
    // Entries beyond the returned count are left alone, so index 2 still holds the old "c". Empty
    // input returns 0.
    EXPECT_EQ(cs.StringMitGrenzZeichenResultArray(U("1,2"), QLatin1Char(','), untouched), 2);
    EXPECT_EQ(untouched.at(2), U("c"));
    EXPECT_EQ(cs.StringMitGrenzZeichenResultArray(QString(), QLatin1Char(','), untouched), 0);

    // After each cut the rest is held to 255 characters.
    QStringList longParts;
    const QString longText = U("a;") + QString(300, QLatin1Char('x'));
    // With 300 x's after "a;", the remainder after the first cut is capped, so the second part has
    // 255 characters.
    EXPECT_EQ(cs.StringMitGrenzZeichenResultArray(longText, QLatin1Char(';'), longParts), 2);
    EXPECT_EQ(longParts.at(1).size(), 255);
}

// Each word gets a capital first letter and lower-case rest. A new word also starts after "-", "("
// and "/", and the dotted "z.h." gives "z.H.". The rows expect "und", "für" and "von" in lower
// case even at the start ("von Arx"). "be", "ch" and "eth" become all capitals, "ag" becomes "Ag",
// and "delaval" becomes "DeLaval". Leading blanks are kept.
TEST_F(CheckStringTest, AddressCapitalisation) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"HANS MUSTER", "Hans Muster"},
        {"bern be", "Bern BE"},
        {"zürich", "Zürich"},
        {"8000 zürich", "8000 Zürich"},
        {"peter-hans müller", "Peter-Hans Müller"},
        {"haus und hof von bern", "Haus und Hof von Bern"},
        {"verein für kultur", "Verein für Kultur"},
        {"institut eth zürich", "Institut ETH Zürich"},
        {"von arx", "von Arx"},
        {"z.h. herrn meier", "z.H. Herrn Meier"},
        {"ch", "CH"},
        {"delaval ag sursee", "DeLaval Ag Sursee"},
        {"firma delaval", "Firma DeLaval"},
        {"(ausland)/ost", "(Ausland)/Ost"},
        {"a", "A"},
        {"", ""},
        {" x", " X"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(cs.AdressFelderAufKleinGross(U(r.in)), U(r.out));
    }
}

// The value is trimmed and cut before the first blank, "-", "/", "." or "@". It is also cut before
// an upper-case letter at index 2 or 3 ("deLaval" gives "de", "abcDef" gives "abc"), but not at
// index 4 ("abcdEf"). A separator at index 0 does not cut ("-abc").
TEST_F(CheckStringTest, WertKurzVariante) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"  Müller AG  ", "Müller"},
        {"Meier-Huber", "Meier"},
        {"A/B", "A"},
        {"x.ch", "x"},
        {"info@firma", "info"},
        {"deLaval", "de"},
        {"abcDef", "abc"},
        {"abcdEf", "abcdEf"},
        {"-abc", "-abc"},
        {"", ""},
        {"X", "X"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(cs.WertKurzVariante(U(r.in)), U(r.out));
    }
}

// The number needs three dash-separated groups of digits only, none of them empty. The first group
// has one or two digits, and a two-digit first group must start with "0": "01-2-3" passes,
// "80-2-1" and "123-4-5" fail.
TEST_F(CheckStringTest, PostalAccountNumbers) {
    struct Row {
        const char* nr;
        bool ok;
    } rows[] = {
        {"01-12345-6", true}, {"1-2-3", true},       {"80-2-1", false}, // two-digit start must begin with 0
        {"01-2-3", true},     {"01-1-", false},      {"1--23", false},  {"1-23", false},
        {"123-4-5", false},   {"01-12a45-6", false}, {"", false},       {"0-1-2", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nr);
        EXPECT_EQ(cs.PlausiTest_TeilnehmerNr(U(r.nr)), r.ok);
    }
}

// When the IBAN is valid, teil receives the first four characters as typed, including "IBAN" or a
// lower-case "ch93". When it is invalid, teil receives the country code plus the check digits the
// body would need. Under the usual rule of 98 minus the mod-97 remainder, an unreadable body with
// check value 0 gives "98", which is also the result for empty input. isElektronischeIBANOK must
// agree with the bool result.
TEST_F(CheckStringTest, IbanCheck) {
    struct Row {
        const char* iban;
        bool ok;
        const char* teil;
    } rows[] = {
        {"CH93 0076 2011 6238 5295 7", true, "CH93"},
        {"ch9300762011623852957", true, "ch93"},
        {"IBAN CH93 0076 2011 6238 5295 7", true, "IBAN"},
        {"DE89 3704 0044 0532 0130 00", true, "DE89"},
        {"GB82 WEST 1234 5698 7654 32", true, "GB82"},
        {"CH00 0076 2011 6238 5295 7", false, "CH93"}, // with "00": the right check digits
        {"CH94 0076 2011 6238 5295 7", false, "CH96"},
        {"CH93-0076-2011", false, "CH98"}, // unreadable: check value 0
        {"", false, "98"},
        {"CH", false, "CH45"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.iban);
        // Presetting a sentinel proves that teil is written on every path, including invalid and
        // empty input.
        QString teil = U("unchanged?");
        EXPECT_EQ(cs.CheckIBAN(U(r.iban), teil), r.ok);
        EXPECT_EQ(teil, U(r.teil));
        EXPECT_EQ(cs.isElektronischeIBANOK(U(r.iban)), r.ok);
    }
}

TEST_F(CheckStringTest, SearchEditFieldNrCountsOnlyEditBoxes) {
    QObject form;
    // The child is parented to form, so form deletes it at scope end. Neither it nor a null form
    // yields an index.
    auto* label = new QObject(&form);
    label->setObjectName(U("edName"));
    // Only objects of an edit-box class count; a plain object of the same name does not.
    EXPECT_EQ(cs.SearchEditFieldNr(&form, U("edName")), -1);
    EXPECT_EQ(cs.SearchEditFieldNr(nullptr, U("edName")), -1);
}

} // namespace
