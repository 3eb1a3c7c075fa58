// The filter language: expressions and the records they select on a small table, errors
// with their positions, hostile input, and a fuzz run over random expressions.
#include "platform/FilterExpression.h"
#include "platform/ClientDataSet.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace platform;

namespace {

class FilterExpressionTest : public ::testing::Test {
protected:
    // The table has one field for each type the filters compare, plus a name containing a space,
    // which filters must put in brackets.
    void SetUp() override {
        fCds.AddFieldDef(QStringLiteral("Nr"), TFieldType::ftInteger);
        fCds.AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 30);
        fCds.AddFieldDef(QStringLiteral("Betrag"), TFieldType::ftFloat);
        fCds.AddFieldDef(QStringLiteral("Datum"), TFieldType::ftDate);
        fCds.AddFieldDef(QStringLiteral("Aktiv"), TFieldType::ftBoolean);
        fCds.AddFieldDef(QStringLiteral("Ort Name"), TFieldType::ftString, 30);
        ASSERT_TRUE(fCds.CreateDataSet());
        struct Row {
            int nr;
            const char* name;
            double betrag;
            int y, m, d;
            bool aktiv;
            const char* ort;
        } rows[] = {
            {1, "Müller", 12.5, 2024, 1, 15, true, "Zürich"},
            {2, "MÜLLER AG", 0.0, 2024, 2, 1, false, "Bern"},
            {3, "müllerei", 12.49, 2023, 12, 31, true, "Basel"},
            {4, "O'Brien", 100.0, 2024, 2, 29, false, "Chur"},
            {5, "Meier_Bau 100%", -3.25, 2024, 3, 1, true, ""},
            {6, "MüllerĀ", 7.0, 2022, 6, 6, true, "Aarau"}, // a letter beyond U+00FF after the prefix
        };
        for (const Row& r : rows) {
            ASSERT_TRUE(fCds.Append());
            fCds.FieldByName("Nr")->SetAsInteger(r.nr);
            fCds.FieldByName("Name")->SetAsString(QString::fromUtf8(r.name));
            fCds.FieldByName("Betrag")->SetAsFloat(r.betrag);
            fCds.FieldByName("Datum")->SetAsDateTime(EncodeDate(r.y, r.m, r.d));
            fCds.FieldByName("Aktiv")->SetAsBoolean(r.aktiv);
            // An empty Ort is never set, so record 5 keeps NULL there, as the IS NULL case
            // expects.
            if (*r.ort)
                fCds.FieldByName("Ort Name")->SetAsString(QString::fromUtf8(r.ort));
            ASSERT_TRUE(fCds.Post());
        }
    }

    // Numbers of the records that the filter lets through, in record order.
    QList<int> Select(const QString& filter) {
        QList<int> result;
        // A filter that cannot be set or applied becomes a test failure carrying the data set's
        // message, and yields no numbers.
        if (!fCds.SetFilter(filter) || !fCds.SetFiltered(true)) {
            ADD_FAILURE() << fCds.LastError().toStdString();
            return result;
        }
        // First can succeed on an empty filtered set, so IsEmpty is checked before any record is
        // read. RecordCount is then compared with the walk to show that it honours the filter.
        for (bool more = fCds.First() && !fCds.IsEmpty(); more; more = fCds.Next())
            result << fCds.FieldByName("Nr")->AsInteger();
        EXPECT_EQ(fCds.RecordCount(), result.size());
        return result;
    }

    TClientDataSet fCds{QStringLiteral("cdsFilter")};
};

TEST_F(FilterExpressionTest, ExpressionsSelectTheRightRecords) {
    // 101 copies of U+00FF lengthen the upper bound of the range case. All four names that begin
    // with a case variant of the prefix are expected inside, including record 6 with its letter
    // beyond U+00FF.
    const QString pad(101, QChar(0xFF));
    const struct {
        QString filter;
        QList<int> numbers;
    } cases[] = {
        {QString(), {1, 2, 3, 4, 5, 6}},
        {QStringLiteral("Nr = 2"), {2}},
        {QStringLiteral("Nr = '2'"), {2}},
        {QStringLiteral("nr >= 2 and NR < 4"), {2, 3}},
        {QStringLiteral("Nr <> 1 AND (Nr = 2 OR Nr = 5)"), {2, 5}},
        {QStringLiteral("Nr = 1 OR Nr = 2 AND Nr = 3"), {1}}, // AND binds closer
        {QStringLiteral("NOT (Nr > 2)"), {1, 2}},
        {QStringLiteral("Name = 'Müller'"), {1}}, // "=" is exact
        {QStringLiteral("Name = 'O''Brien'"), {4}},
        {QStringLiteral("UPPER(Name) = 'MÜLLER'"), {1}},
        {QStringLiteral("UPPER(Name) LIKE UPPER('%müll%')"), {1, 2, 3, 6}},
        {QStringLiteral("Name LIKE 'M%'"), {1, 2, 5, 6}}, // LIKE is case-sensitive
        {QStringLiteral("Name LIKE '%_Bau%'"), {5}},      // "_" is no wildcard
        {QStringLiteral("Name LIKE 'M_ller%'"), {}},
        {QStringLiteral("Name LIKE '%100%'"), {5}},
        {QStringLiteral("(Name >= 'MÜLLER' AND Name <= 'MÜLLER") + pad + QStringLiteral("')"), {1, 2, 3, 6}},
        {QStringLiteral("Name > 'n'"), {4}}, // ordering without regard to case
        {QStringLiteral("Betrag > 12.4901 AND Betrag < 12.5999"), {1}},
        {QStringLiteral("Betrag = '0.0'"), {2}},
        {QStringLiteral("Betrag < -1"), {5}},
        {QStringLiteral("Datum >= '01.02.2024' AND Datum <= '29.02.2024'"), {2, 4}},
        {QStringLiteral("Datum = '1.2.2024'"), {2}},
        {QStringLiteral("Aktiv = '-1'"), {1, 3, 5, 6}},
        {QStringLiteral("Aktiv = '0'"), {2, 4}},
        {QStringLiteral("Aktiv"), {1, 3, 5, 6}},
        {QStringLiteral("NOT Aktiv AND Nr > 3"), {4}},
        {QStringLiteral("[Ort Name] = 'Bern'"), {2}},
        {QStringLiteral("[Ort Name] IS NULL"), {5}},
        {QStringLiteral("[Ort Name] IS NOT NULL AND UPPER([Ort Name]) LIKE '%R%'"), {1, 2, 4, 6}},
        {QStringLiteral("  ( ( Nr = 3 ) )  "), {3}},
        {QStringLiteral("'a' = 'a' AND Nr = 1"), {1}},
    };
    // Each case replaces the previous filter. Field names ignore case. A quoted number compares
    // with integer and float fields, and a date is written in the short date format. Booleans
    // compare with "-1" and "0", or stand as the bare field name. UPPER makes comparisons
    // case-blind, and brackets quote a name containing a space.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        EXPECT_EQ(Select(c.filter), c.numbers);
    }
    // Switching filtering off brings all six records back.
    ASSERT_TRUE(fCds.SetFiltered(false));
    EXPECT_EQ(fCds.RecordCount(), 6);
}

TEST_F(FilterExpressionTest, InvalidExpressionsNameTheirPositionAndKeepTheOldFilter) {
    ASSERT_TRUE(fCds.SetFilter(QStringLiteral("Nr = 1")));
    ASSERT_TRUE(fCds.SetFiltered(true));
    const struct {
        const char* filter;
        int position;
        const char* words;
    } cases[] = {
        {"(Nr = 1", 8, "')' expected"},
        {"Nr = 1)", 7, "unexpected ')'"},
        {"Nme = 1", 1, "unknown field 'Nme'"},
        {"Nr = 1 AND Strasse = 'x'", 12, "unknown field 'Strasse'"},
        {"Name = 'O'Brien'", 11, "unexpected 'Brien'"},
        {"Name = 'offen", 8, "not closed"},
        {"Nr = 'zwölf'", 6, "not a valid integer"},
        {"Datum = '31.02.2024'", 9, "not a valid date"},
        {"Aktiv = 'vielleicht'", 9, "not a valid boolean"},
        {"Nr", 3, "comparison expected"},
        {"Nr = ", 6, "value expected"},
        {"Nr = 1 AND", 11, "value expected"},
        {"Nr == 1", 5, "value expected"},
        {"Nr = 1; DROP TABLE data", 7, "unexpected character ';'"},
        {"(Nr = 1) = 2", 10, "compares values"},
        {"[Nr = 1", 1, "not closed by ']'"},
        {"Betrag LIKE '1%'", 8, "LIKE needs a text"},
    };
    // Positions are 1-based. A missing token is reported one past the end: "(Nr = 1" has 7
    // characters, so the missing ")" is at 8. A refused SetFilter must keep both the old filter
    // text and its one-record result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // TranslateFilter is called directly to read the position and message. SetFilter then
        // shows how the data set treats the same text.
        TFilterSql sql;
        TFilterError error;
        EXPECT_FALSE(TranslateFilter(QString::fromUtf8(c.filter), fCds.FieldDefs(), sql, error));
        EXPECT_EQ(error.Position, c.position) << error.Message.toStdString();
        EXPECT_TRUE(error.Message.contains(QString::fromUtf8(c.words))) << error.Message.toStdString();
        EXPECT_FALSE(fCds.SetFilter(QString::fromUtf8(c.filter)));
        EXPECT_EQ(fCds.Filter(), QStringLiteral("Nr = 1"));
        EXPECT_EQ(fCds.RecordCount(), 1);
    }
}

TEST_F(FilterExpressionTest, DeepNestingEndsInAnErrorNotAStackOverflow) {
    // Depth kMaxFilterDepth - 1 must be accepted, and 10000 and a million refused with "nested too
    // deeply". This holds alike for parentheses, chains of NOT and nested UPPER calls.
    for (const int depth : {kMaxFilterDepth - 1, 10000, 1000000}) {
        SCOPED_TRACE(depth);
        const QString filter =
            QString(depth, QLatin1Char('(')) + QStringLiteral("Nr = 1") + QString(depth, QLatin1Char(')'));
        // Replacing each of depth spaces with "NOT " gives depth NOTs in a row.
        const QString nots =
            QString(depth, QLatin1Char(' ')).replace(QLatin1String(" "), QLatin1String("NOT ")) +
            QStringLiteral("Aktiv");
        const QString uppers = QStringLiteral("UPPER(").repeated(depth) + QStringLiteral("Name") +
                               QString(depth, QLatin1Char(')')) + QStringLiteral(" = 'X'");
        for (const QString& f : {filter, nots, uppers}) {
            const bool accepted = fCds.SetFilter(f);
            EXPECT_EQ(accepted, depth < kMaxFilterDepth) << fCds.LastError().left(200).toStdString();
            if (!accepted) {
                EXPECT_TRUE(fCds.LastError().contains(QLatin1String("nested too deeply")));
            }
        }
    }
    // Long flat chains are not nesting; what SQLite cannot take is refused with its reason.
    QStringList terms;
    for (int i = 0; i < 5000; ++i)
        terms << QStringLiteral("Nr = %1").arg(i);
    EXPECT_FALSE(fCds.SetFilter(terms.join(QStringLiteral(" OR "))));
    EXPECT_FALSE(fCds.LastError().isEmpty());
    // resize keeps the first 100 terms, a chain short enough to be accepted.
    terms.resize(100);
    EXPECT_TRUE(fCds.SetFilter(terms.join(QStringLiteral(" OR "))));
}

// Whatever the input, the SQL text holds only quoted field names, operators and "?": no quote
// character of a literal ever reaches it, and nothing crashes.
TEST_F(FilterExpressionTest, FuzzedExpressionsNeverPutInputIntoSql) {
    const QStringList vocabulary = {"Nr",
                                    "Name",
                                    "Betrag",
                                    "Datum",
                                    "Aktiv",
                                    "[Ort Name]",
                                    "UPPER(",
                                    "LOWER(",
                                    "(",
                                    ")",
                                    ")",
                                    "AND",
                                    "OR",
                                    "NOT",
                                    "LIKE",
                                    "IS",
                                    "NULL",
                                    "=",
                                    "<>",
                                    "<",
                                    ">=",
                                    "'x'",
                                    "'%'",
                                    "'_'",
                                    "''''",
                                    "'; DROP TABLE data; --'",
                                    "12",
                                    "-3.5",
                                    "'01.02.2024'",
                                    "'-1'",
                                    "\"",
                                    ";",
                                    "--",
                                    "/*",
                                    "[",
                                    "]",
                                    "'",
                                    "Nr = 1"};
    // Fixed seeds make every run produce the same filters, so a failing one, printed with its
    // assertion, can be run again. Eight seeds of 1500 give 12000 filters of 1 to 13 tokens, since
    // bounded's upper limit is exclusive.
    for (const quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        QRandomGenerator random(seed);
        for (int i = 0; i < 1500; ++i) {
            QString filter;
            const int length = random.bounded(1, 14);
            for (int t = 0; t < length; ++t) {
                // About one token in ten is a random UTF-16 unit from U+0001 to U+2FFF instead of
                // a vocabulary entry. About one in three is joined to the next token without a
                // space.
                if (random.bounded(10) == 0)
                    filter += QChar(static_cast<char16_t>(random.bounded(1, 0x3000)));
                else
                    filter += vocabulary.at(random.bounded(vocabulary.size()));
                filter += random.bounded(3) == 0 ? QString() : QStringLiteral(" ");
            }
            TFilterSql sql;
            TFilterError error;
            // On success no single quote may reach the SQL, and each "?" needs exactly one
            // parameter, so literals travel only as parameters. On failure the position must lie
            // between 1 and one past the end.
            if (TranslateFilter(filter, fCds.FieldDefs(), sql, error)) {
                ASSERT_FALSE(sql.Sql.contains(QLatin1Char('\''))) << filter.toStdString();
                ASSERT_EQ(sql.Sql.count(QLatin1Char('?')), sql.Params.size()) << filter.toStdString();
                // A filter that translates may still be refused when it is applied, so only
                // applied filters are counted. Filtering is switched off after each one, so the
                // next SetFilter starts unfiltered.
                if (fCds.SetFilter(filter) && fCds.SetFiltered(true)) {
                    EXPECT_LE(fCds.RecordCount(), 6);
                    fCds.SetFiltered(false);
                }
            } else {
                ASSERT_GE(error.Position, 1) << filter.toStdString();
                ASSERT_LE(error.Position, filter.size() + 1) << filter.toStdString();
            }
        }
    }
    fCds.SetFiltered(false);
    EXPECT_EQ(fCds.RecordCount(), 6) << "the table is untouched";
}

} // namespace
