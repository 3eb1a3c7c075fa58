// TCdsUtil: its codes, log lines, index searches, filter texts, safety copies and status
// entries, on small tables in a fresh prefix.
#include "app/uTovi_Common.h"
#include "config/uCdsUtil.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Windows-style folder that SetUp creates; the trailing backslash lets kFile and other names be
// joined straight on.
const QString kDir = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\");
const QString kFile = kDir + QStringLiteral("Kunden.CDS");

// Each test puts its own TTovi into the global Tovi and fixes the clock, and TearDown undoes both;
// fCds is the shared Kunden table that Fill builds and saves to kFile.
class CdsUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous global is kept in fOldTovi so TearDown can put it back; Log() reads
        // ERRORLOG.INI from the folder of the executable path given here.
        fTovi =
            std::make_unique<TTovi>(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
        fOldTovi = Tovi;
        Tovi = fTovi.get();
        ASSERT_TRUE(ForceDirectories(kDir));
        // Every stamp and file name taken from the clock is fixed: BeforePost writes "17.05.2024
        // 09:41:00" and Sicherheitskopie names its copy "..._SAVE2024-05-17_0941.CDS".
        SetNowForTests([] { return QDateTime(QDate(2024, 5, 17), QTime(9, 41)); });
    }
    // Tovi is restored here, before the members, fTovi among them, are destroyed, so the global
    // never points at a freed TTovi; the empty function ends the fixed clock.
    void TearDown() override {
        Tovi = fOldTovi;
        SetNowForTests({});
    }

    // Kunden with Id, IdDatumZeit, IdLastChange, Nummer, Name, Plz, Betrag, Datum, Aktiv.
    void Define(TClientDataSet& cds, TFieldType idType = TFieldType::ftInteger) {
        // The Id type is a parameter so BeforePostStampsAndNumbers can build the same table with
        // an ftAutoInc key.
        cds.AddFieldDef(QStringLiteral("Id"), idType);
        cds.AddFieldDef(QStringLiteral("IdDatumZeit"), TFieldType::ftDateTime);
        cds.AddFieldDef(QStringLiteral("IdLastChange"), TFieldType::ftDateTime);
        cds.AddFieldDef(QStringLiteral("Nummer"), TFieldType::ftInteger);
        cds.AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 40);
        cds.AddFieldDef(QStringLiteral("Plz"), TFieldType::ftInteger);
        cds.AddFieldDef(QStringLiteral("Betrag"), TFieldType::ftFloat);
        cds.AddFieldDef(QStringLiteral("Datum"), TFieldType::ftDate);
        cds.AddFieldDef(QStringLiteral("Aktiv"), TFieldType::ftBoolean);
    }
    // Id is always nummer * 10, so Nummer 3 has Id 30 and Nummer 2 has Id 20, the values that
    // KopieDatensatz and LastIdSuchen are checked against; an ASSERT here leaves only this helper,
    // not the test.
    void Add(TClientDataSet& cds, int nummer, const QString& name, int plz, double betrag, TDateTime datum,
             bool aktiv = true) {
        ASSERT_TRUE(cds.Append());
        cds.FieldByName("Id")->SetAsInteger(nummer * 10);
        cds.FieldByName("Nummer")->SetAsInteger(nummer);
        cds.FieldByName("Name")->SetAsString(name);
        cds.FieldByName("Plz")->SetAsInteger(plz);
        cds.FieldByName("Betrag")->SetAsFloat(betrag);
        cds.FieldByName("Datum")->SetAsDateTime(datum);
        cds.FieldByName("Aktiv")->SetAsBoolean(aktiv);
        ASSERT_TRUE(cds.Post()) << cds.LastError().toStdString();
    }
    // Four rows in Nummer order 3, 1, 2, 4, with names holding an umlaut, a digit, a quote, "_"
    // and "%", and dates from 2023-12-24 to 2024-03-01; only Huber is inactive. The file name is
    // set before CreateDataSet so that CloseCds and Schliessen can save to kFile.
    void Fill() {
        Define(fCds);
        fCds.SetFileName(kFile);
        ASSERT_TRUE(fCds.CreateDataSet());
        Add(fCds, 3, QStringLiteral("Müller"), 8001, 12.5, EncodeDate(2024, 3, 1));
        Add(fCds, 1, QStringLiteral("Huber 12"), 3000, 0, EncodeDate(2024, 1, 5), false);
        Add(fCds, 2, QStringLiteral("O'Brien"), 12, 12.49, EncodeDate(2024, 2, 1));
        Add(fCds, 4, QStringLiteral("Müllerei_100%"), 4000, 99.99, EncodeDate(2023, 12, 24));
    }
    // Each log line the tests look for reads ", <name>, <code>, 00:00_000, <operation>", where the
    // name is either uCdsUtil or the data set's own name.
    QString Log() const {
        return QString::fromLatin1(fPrefix.ReadFile(QStringLiteral("C:\\ZIDUDOD\\ERRORLOG.INI")));
    }
    // Walks the records in the current index and filter order; First() && !IsEmpty() gives an
    // empty list for an empty or fully filtered table.
    QStringList Names(TClientDataSet& cds) {
        QStringList names;
        for (bool more = cds.First() && !cds.IsEmpty(); more; more = cds.Next())
            names << cds.FieldByName("Name")->AsString();
        return names;
    }

    TempPrefix fPrefix;
    std::unique_ptr<TTovi> fTovi;
    TTovi* fOldTovi = nullptr;
    TClientDataSet fCds{QStringLiteral("cdsKunden")};
    TCdsUtil fUtil;
};

TEST_F(CdsUtilTest, OpenCheckCodes) {
    // A null pointer gives -59 and makes CheckGeoeffnet false.
    EXPECT_EQ(fUtil.CheckGeoeffnetMitFehlerCodeBack(nullptr), -59);
    EXPECT_FALSE(fUtil.CheckGeoeffnet(nullptr));
    // Da.CDS exists, so "da.cds" below names an existing file that differs only in case and gets
    // -58.
    fPrefix.WriteFile(kDir + QStringLiteral("Da.CDS"), "x");
    const struct {
        QString file;
        int code;
    } cases[] = {
        {QStringLiteral("Kunden.CDS"), -51},
        {QStringLiteral("C:\\FEHLT\\Kunden.CDS"), -52},
        {kDir, -53},
        {kFile, -54},
        {kDir + QStringLiteral("da.cds"), -58},
    };
    // For each file the code is also kept in ErrorNr, and the table is never reported as open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TClientDataSet cds;
        cds.SetFileName(c.file);
        EXPECT_EQ(fUtil.CheckGeoeffnetMitFehlerCodeBack(&cds), c.code);
        EXPECT_EQ(fUtil.ErrorNr(), c.code);
        EXPECT_FALSE(fUtil.CheckGeoeffnet(&cds));
    }
    // Once open with a file, the table checks as 0, is searchable in browse state and is not in
    // edit or insert.
    Fill();
    EXPECT_EQ(fUtil.CheckGeoeffnetMitFehlerCodeBack(&fCds), 0);
    EXPECT_TRUE(fUtil.CheckGeoeffnet(&fCds));
    EXPECT_TRUE(fUtil.CheckSuchend(&fCds));
    EXPECT_FALSE(fUtil.CheckEditInsert(&fCds));
}

TEST_F(CdsUtilTest, CloseCdsCodes) {
    // -91 covers both a null pointer and a table that is not active.
    EXPECT_EQ(fUtil.CloseCds(nullptr), -91);
    EXPECT_EQ(fUtil.CloseCds(&fCds), -91) << "not open";
    Fill();
    EXPECT_EQ(fUtil.CloseCds(&fCds), 0) << "merged, saved and there";
    EXPECT_FALSE(fCds.Active());
    ASSERT_TRUE(fCds.Open());
    EXPECT_EQ(fCds.RecordCount(), 4);
    EXPECT_EQ(fCds.ChangeCount(), 0) << "the change log was merged before the save";
    // The file is removed while the table is still open, so the next close finds it gone and
    // returns -92.
    ASSERT_TRUE(DeleteFile(kFile));
    EXPECT_EQ(fUtil.CloseCds(&fCds), -92) << "file removed meanwhile";

    // A table without a file name closes with 0, since there is nothing to save.
    TClientDataSet memory;
    Define(memory);
    ASSERT_TRUE(memory.CreateDataSet());
    EXPECT_EQ(fUtil.CloseCds(&memory), 0) << "no file name";

    // The folder C:\FEHLT does not exist, so the save fails with -97 and the table is left open
    // with its record.
    TClientDataSet lost;
    Define(lost);
    lost.SetFileName(QStringLiteral("C:\\FEHLT\\Lost.CDS"));
    ASSERT_TRUE(lost.CreateDataSet());
    Add(lost, 1, QStringLiteral("x"), 1, 1, 1);
    EXPECT_EQ(fUtil.CloseCds(&lost), -97);
    EXPECT_TRUE(lost.Active()) << "a table that could not be saved stays open";
}

TEST_F(CdsUtilTest, EditingOperationsAndTheirLogLines) {
    // On a closed table the four editing calls fail and write one log line each, while Abbrechen
    // and Schliessen return true and the DataSet variants fail without logging.
    TClientDataSet closed(QStringLiteral("cdsZu"));
    Define(closed);
    EXPECT_FALSE(fUtil.Editieren(&closed));
    EXPECT_FALSE(fUtil.Speichern(&closed));
    EXPECT_FALSE(fUtil.NeuerSatz(&closed));
    EXPECT_FALSE(fUtil.LoeschenSatz(&closed));
    EXPECT_TRUE(fUtil.Abbrechen(&closed));
    EXPECT_TRUE(fUtil.Schliessen(&closed));
    EXPECT_FALSE(fUtil.EditierenDataSet(&closed));
    EXPECT_FALSE(fUtil.SpeichernDataSet(&closed));
    const QString log = Log();
    // Editieren, Speichern and LoeschenSatz log under uCdsUtil, but NeuerSatz logs under the data
    // set's name, cdsZu.
    EXPECT_TRUE(log.contains(QLatin1String(", uCdsUtil, -63, 00:00_000, Editieren"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(", uCdsUtil, -64, 00:00_000, Speichern")));
    EXPECT_TRUE(log.contains(QLatin1String(", cdsZu, -61, 00:00_000, NeuerSatz")));
    EXPECT_TRUE(log.contains(QLatin1String(", uCdsUtil, -62, 00:00_000, LoeschenSatz")));
    EXPECT_EQ(log.count(QLatin1String("00:00_000")), 4)
        << "the data-set forms and the harmless cases log nothing";

    Fill();
    // NeuerSatz leaves the table in insert state; a second NeuerSatz fails because it starts only
    // from browse.
    ASSERT_TRUE(fUtil.NeuerSatz(&fCds));
    EXPECT_TRUE(fUtil.CheckEditInsert(&fCds));
    EXPECT_FALSE(fUtil.NeuerSatz(&fCds)) << "only from browse";
    fCds.FieldByName("Name")->SetAsString(QStringLiteral("Neu"));
    ASSERT_TRUE(fUtil.Speichern(&fCds));
    EXPECT_EQ(fCds.RecordCount(), 5);
    // Editieren is true again while already editing, so Abbrechen then discards only "Verworfen"
    // and brings back "Neu".
    ASSERT_TRUE(fUtil.Editieren(&fCds));
    EXPECT_TRUE(fUtil.Editieren(&fCds)) << "already editing";
    fCds.FieldByName("Name")->SetAsString(QStringLiteral("Verworfen"));
    ASSERT_TRUE(fUtil.Abbrechen(&fCds));
    EXPECT_EQ(fCds.FieldByName("Name")->AsString(), QStringLiteral("Neu"));
    ASSERT_TRUE(fUtil.LoeschenSatz(&fCds));
    EXPECT_EQ(fCds.RecordCount(), 4);

    // Schliessen posts the pending edit and saves to the file, which reopening proves.
    ASSERT_TRUE(fUtil.Editieren(&fCds));
    fCds.FieldByName("Name")->SetAsString(QStringLiteral("Gespeichert beim Schliessen"));
    ASSERT_TRUE(fUtil.Schliessen(&fCds));
    ASSERT_TRUE(fCds.Open());
    EXPECT_TRUE(Names(fCds).contains(QStringLiteral("Gespeichert beim Schliessen")));

    // Pointing the table at a missing folder does not stop the delete in memory, but Schliessen
    // cannot save it and logs -66.
    fCds.SetFileName(QStringLiteral("C:\\FEHLT\\Kunden.CDS"));
    ASSERT_TRUE(fUtil.LoeschenSatz(&fCds));
    EXPECT_FALSE(fUtil.Schliessen(&fCds));
    EXPECT_TRUE(Log().contains(QLatin1String(", uCdsUtil, -66, 00:00_000, Schliessen")));
}

TEST_F(CdsUtilTest, BeforePostStampsAndNumbers) {
    Define(fCds);
    ASSERT_TRUE(fCds.CreateDataSet());
    int next = 7;
    // On a new record BeforePost puts the counter into the empty Id and advances it, 7 to 8, and
    // stamps IdDatumZeit with the fixed clock.
    ASSERT_TRUE(fCds.Append());
    EXPECT_TRUE(fUtil.BeforePost(&fCds, next));
    EXPECT_EQ(fCds.FieldByName("Id")->AsInteger(), 7);
    EXPECT_EQ(next, 8);
    EXPECT_EQ(fCds.FieldByName("IdDatumZeit")->AsString(), QStringLiteral("17.05.2024 09:41:00"));
    ASSERT_TRUE(fCds.Post());

    // With the clock moved, an edit keeps Id 7, the counter and IdDatumZeit, and stamps only
    // IdLastChange.
    SetNowForTests([] { return QDateTime(QDate(2024, 6, 1), QTime(8, 0)); });
    ASSERT_TRUE(fCds.Edit());
    EXPECT_TRUE(fUtil.BeforePost(&fCds, next));
    EXPECT_EQ(fCds.FieldByName("Id")->AsInteger(), 7) << "a set Id stays";
    EXPECT_EQ(next, 8);
    EXPECT_EQ(fCds.FieldByName("IdDatumZeit")->AsString(), QStringLiteral("17.05.2024 09:41:00"));
    EXPECT_EQ(fCds.FieldByName("IdLastChange")->AsString(), QStringLiteral("01.06.2024 08:00:00"));
    fCds.Cancel();
    EXPECT_FALSE(fUtil.BeforePost(&fCds, next)) << "browse state takes no stamps";

    // With an autoinc key Id stays null, yet the counter still moves from 8 to 9.
    TClientDataSet autoInc;
    Define(autoInc, TFieldType::ftAutoInc);
    ASSERT_TRUE(autoInc.CreateDataSet());
    ASSERT_TRUE(autoInc.Append());
    EXPECT_TRUE(fUtil.BeforePost(&autoInc, next));
    EXPECT_TRUE(autoInc.FieldByName("Id")->IsNull()) << "the engine numbers it";
    EXPECT_EQ(next, 9);

    // A table with only Id gets the counter value 9 even though BeforePost returns false, so
    // numbering comes before the stamps.
    TClientDataSet bare;
    bare.AddFieldDef(QStringLiteral("Id"), TFieldType::ftInteger);
    ASSERT_TRUE(bare.CreateDataSet());
    ASSERT_TRUE(bare.Append());
    EXPECT_FALSE(fUtil.BeforePost(&bare, next)) << "no stamp fields";
    EXPECT_EQ(bare.FieldByName("Id")->AsInteger(), 9) << "the steps go on after a failed stamp";
}

TEST_F(CdsUtilTest, FilterTextsForSearchWords) {
    TClientDataSet cds;
    cds.AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 30);
    cds.AddFieldDef(QStringLiteral("Plz"), TFieldType::ftInteger);
    ASSERT_TRUE(cds.CreateDataSet());
    // Words are split on blanks and joined by AND; within a word the string field is matched with
    // UPPER LIKE '%WORD%', and the integer field is added with OR only when the word is a whole
    // number, as "12" is and "müller" is not.
    EXPECT_EQ(
        fUtil.FilterVorbereitenProSuchwert(&cds, QStringLiteral("müller 12")),
        QStringLiteral(
            "(UPPER(Name) LIKE UPPER('%MÜLLER%')) AND (UPPER(Name) LIKE UPPER('%12%') OR (Plz = '12'))"));
    // Blanks alone give an empty filter, and runs of blanks between words are ignored.
    EXPECT_EQ(fUtil.FilterVorbereitenProSuchwert(&cds, QStringLiteral("   ")), QString());
    EXPECT_EQ(
        fUtil.FilterVorbereitenProSuchwert(&cds, QStringLiteral(" a   0 ")),
        QStringLiteral("(UPPER(Name) LIKE UPPER('%A%')) AND (UPPER(Name) LIKE UPPER('%0%') OR (Plz = '0'))"));
    // The quote is doubled inside the SQL string, and "o'brien" is no number, so there is no Plz
    // clause.
    EXPECT_EQ(fUtil.FilterVorbereitenProSuchwert(&cds, QStringLiteral("o'brien")),
              QStringLiteral("(UPPER(Name) LIKE UPPER('%O''BRIEN%'))"));

    // Float, date, boolean and memo fields; the memo field shows up in none of the expected
    // filters.
    TClientDataSet typed;
    typed.AddFieldDef(QStringLiteral("Betrag"), TFieldType::ftFloat);
    typed.AddFieldDef(QStringLiteral("Datum"), TFieldType::ftDate);
    typed.AddFieldDef(QStringLiteral("Aktiv"), TFieldType::ftBoolean);
    typed.AddFieldDef(QStringLiteral("Notiz"), TFieldType::ftMemo);
    ASSERT_TRUE(typed.CreateDataSet());
    const struct {
        const char* word;
        const char* filter;
    } cases[] = {
        {"12.5", "((Betrag > 12.4901 AND Betrag < 12.5999) OR (Datum = '12.05.2024') OR (Aktiv = '-1'))"},
        {"12", "((Betrag > 11.9901 AND Betrag < 12.9999) OR (Aktiv = '-1'))"},
        {"12,25", "((Betrag > 12.2401 AND Betrag < 12.2599) OR (Aktiv = '-1'))"},
        {"1.125", "((Betrag > 1.1151 AND Betrag < 1.1259) OR (Aktiv = '-1'))"},
        {"abc", "((Aktiv = '0'))"},
        {"0.0", "((Betrag = '0.0') OR (Aktiv = '0'))"},
        {"17.05.2024", "((Datum = '17.05.2024') OR (Aktiv = '-1'))"},
        {"wahr", "((Aktiv = '-1'))"},
        {"true", "((Aktiv = '-1'))"},
        {"1", "((Betrag > 0.9901 AND Betrag < 1.9999) OR (Aktiv = '-1'))"},
    };
    // The Betrag window runs from word - 0.0099 up to word plus one unit of its last typed decimal
    // less 0.0001: "12.5" gives 12.4901 to 12.5999, "1.125" gives 1.1151 to 1.1259, and "12,25"
    // with a comma gives 12.2401 to 12.2599. "12.5" also reads as day 12, month 5 of 2024. "0.0"
    // becomes an exact match; "0.0" and "abc" give Aktiv '0', while the other words give '-1'.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(fUtil.FilterVorbereitenProSuchwert(&typed, QString::fromUtf8(c.word)),
                  QString::fromUtf8(c.filter));
    }
}

// Fill is needed because the field names are looked up on fCds itself, with "name" matching Name
// regardless of case.
TEST_F(CdsUtilTest, RangeFilterTextsPerFieldType) {
    Fill();
    // 101 characters U+00FF, appended to the upper bound of a text range when bis is empty.
    const QString pad(101, QChar(0xFF));
    const struct {
        const char* field;
        const char* von;
        const char* bis;
        QString filter;
    } cases[] = {
        {"name", " müller ", "",
         QStringLiteral("(Name >= 'MÜLLER' AND Name <= 'MÜLLER") + pad + QStringLiteral("')")},
        {"Name", "a", "o'b", QStringLiteral("(Name >= 'A' AND Name <= 'O''B") + pad + QStringLiteral("')")},
        {"Nummer", "2", "x", QStringLiteral("(Nummer >= '2' AND Nummer <= '2147483647')")},
        {"Nummer", "x", "", QStringLiteral("(Nummer >= '0' AND Nummer <= '2147483647')")},
        {"Betrag", "12.5", "x", QStringLiteral("(Betrag >= '12.5' AND Betrag <= '9999999999.99')")},
        {"Datum", "1.2.2024", "", QStringLiteral("(Datum >= '01.02.2024' AND Datum <= '01.02.2024')")},
        {"Datum", "x", "y",
         QStringLiteral("(Datum >= '30.12.1899' AND Datum <= '") +
             FormatDateTime(QStringLiteral("dd.mm.yyyy"), 999999.999999) + QStringLiteral("')")},
        {"Aktiv", "true", "x", QStringLiteral("(Aktiv >= '-1' AND Aktiv <= '-1')")},
        {"Aktiv", "x", "0", QStringLiteral("(Aktiv >= '0' AND Aktiv <= '0')")},
        {"Name", "", " ", QString()},
        {"IdDatumZeit", "1.1.2024", "", QString()},
        {"Fehlt", "1", "2", QString()},
    };
    // As the cases show, von is trimmed and uppercased; an unreadable Nummer bis gives 2147483647
    // and an unreadable von gives 0; an unreadable Datum runs from 30.12.1899 to the date of
    // 999999.999999; an empty Datum bis repeats von; an empty von, a date-time field or an unknown
    // field gives no filter.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.von + " " + c.bis);
        EXPECT_EQ(fUtil.FilterVorbereitenProFeldMitVonBis(&fCds, QString::fromUtf8(c.field),
                                                          QString::fromUtf8(c.von), QString::fromUtf8(c.bis)),
                  c.filter);
    }
    // The padded upper bound holds every text that begins with it, whatever its case and
    // whatever characters follow.
    Add(fCds, 5, QStringLiteral("MÜLLERĀ Ωmega"), 1, 1, 1);
    // "Müllez" passes "MÜLLER" at its sixth letter, Z after R, so it falls outside the padded
    // bound.
    Add(fCds, 6, QStringLiteral("Müllez"), 1, 1, 1);
    const QString range = fUtil.FilterVorbereitenProFeldMitVonBis(&fCds, QStringLiteral("Name"),
                                                                  QStringLiteral("müller"), QString());
    ASSERT_TRUE(fUtil.FilterExecute(&fCds, range));
    EXPECT_EQ(Names(fCds), (QStringList{"Müller", "Müllerei_100%", "MÜLLERĀ Ωmega"}));
    // The date bounds are inclusive: O'Brien on 01.02.2024 is kept along with Huber on 05.01.2024.
    ASSERT_TRUE(fUtil.FilterExecute(
        &fCds, fUtil.FilterVorbereitenProFeldMitVonBis(
                   &fCds, QStringLiteral("Datum"), QStringLiteral("1.1.2024"), QStringLiteral("1.2.2024"))));
    EXPECT_EQ(Names(fCds), (QStringList{"Huber 12", "O'Brien"}));
    // An empty filter returns false but still lifts the filter, so all six records show again.
    EXPECT_FALSE(fUtil.FilterExecute(&fCds, QString()));
    EXPECT_EQ(fCds.RecordCount(), 6);
}

// Search words run through the filter as data: quotes, wildcards, separators and SQL keywords
// neither break the filter nor reach SQL, and the table stays whole.
TEST_F(CdsUtilTest, HostileSearchWordsAreData) {
    // fCds is not filled here; it gets only Name and Plz, and every case runs on the same four
    // records.
    TClientDataSet& cds = fCds;
    cds.AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 40);
    cds.AddFieldDef(QStringLiteral("Plz"), TFieldType::ftInteger);
    ASSERT_TRUE(cds.CreateDataSet());
    auto add = [&](const QString& name, int plz) {
        ASSERT_TRUE(cds.Append());
        cds.FieldByName("Name")->SetAsString(name);
        cds.FieldByName("Plz")->SetAsInteger(plz);
        ASSERT_TRUE(cds.Post());
    };
    // Names and postcodes are chosen so that each kind of word meets exactly one or no record: a
    // quote, "%", "_" and "100%" in names, 12 as a postcode and as part of a name.
    add(QStringLiteral("Müller"), 12);
    add(QStringLiteral("Huber 12"), 3000);
    add(QStringLiteral("O'Brien"), 3001);
    add(QStringLiteral("Müllerei_100%"), 4000);
    const struct {
        const char* words;
        QStringList names;
    } cases[] = {
        {"o'brien", {"O'Brien"}},
        {"'", {"O'Brien"}},
        {"''", {}},
        {"%", {"Müller", "Huber 12", "O'Brien", "Müllerei_100%"}}, // "%" stays the wildcard
        {"_1", {"Müllerei_100%"}},                                 // "_" is a plain character
        {"; drop table data; --", {}},
        {"') OR ('1'='1", {}},
        {"müller 12", {"Müller"}}, // the name one word, the postcode the other
        {"12", {"Müller", "Huber 12"}},
        {"select * from data", {}},
    };
    // Each word's filter must be accepted by the table, so a LastError message means the quoting
    // broke rather than that nothing matched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        const QString filter = fUtil.FilterVorbereitenProSuchwert(&fCds, QString::fromUtf8(c.words));
        ASSERT_TRUE(fUtil.FilterExecute(&fCds, filter)) << fCds.LastError().toStdString();
        EXPECT_EQ(Names(fCds), c.names);
    }
    // Four records after lifting the filter show that no filter text above removed or changed a
    // record.
    fUtil.FilterExecute(&fCds, QString());
    EXPECT_EQ(fCds.RecordCount(), 4);

    // A quote in the word of a duplicate clean-up cannot widen what gets deleted.
    add(QStringLiteral("O'Brien"), 1);
    add(QStringLiteral("x' OR Name <> 'x"), 1);
    EXPECT_TRUE(fUtil.FindIndexSavedOnlyOne(&fCds, QStringLiteral("O'Brien"), QStringLiteral("Name")));
    EXPECT_TRUE(
        fUtil.FindIndexSavedOnlyOne(&fCds, QStringLiteral("x' OR Name <> 'x"), QStringLiteral("Name")));
    EXPECT_EQ(fCds.RecordCount(), 5) << "one duplicate went, nothing else";
}

TEST_F(CdsUtilTest, IndexSearches) {
    // Fill plus a second Nummer 1 on 06.01.2024 gives five records, so Nummer alone is not unique
    // but Nummer;Datum is.
    Fill();
    Add(fCds, 1, QStringLiteral("Huber 12"), 3000, 0, EncodeDate(2024, 1, 6));
    // The index change reports true only when the index changes; the same fields in another case
    // and an unknown field both give false.
    EXPECT_TRUE(fUtil.SortChangeIndex(&fCds, QStringLiteral("Nummer;Datum")));
    EXPECT_FALSE(fUtil.SortChangeIndex(&fCds, QStringLiteral("nummer;datum"))) << "already current";
    EXPECT_FALSE(fUtil.SortChangeIndex(&fCds, QStringLiteral("Strasse")));

    // Finds by index fields and up to three values; an index of four fields fails with the same
    // two values, and so does an empty index.
    EXPECT_TRUE(fUtil.FindIndexTovi(&fCds, QStringLiteral("Nummer;Datum"), QStringLiteral("1"),
                                    QStringLiteral("06.01.2024"), QString()));
    EXPECT_EQ(fCds.FieldByName("Datum")->AsString(), QStringLiteral("06.01.2024"));
    EXPECT_FALSE(fUtil.FindIndexTovi(&fCds, QStringLiteral("Nummer;Datum;Name;Plz"), QStringLiteral("1"),
                                     QStringLiteral("06.01.2024"), QString()));
    EXPECT_FALSE(fUtil.FindIndexTovi(&fCds, QString(), QStringLiteral("1"), QString(), QString()));

    // The index is already Nummer;Datum from the previous calls; the search must still run and
    // land on Nummer 3, Müller.
    EXPECT_TRUE(fUtil.FindIndexMultiSaved(&fCds, QStringLiteral("3"), QStringLiteral("01.03.2024"), QString(),
                                          2, QStringLiteral("Nummer;Datum")))
        << "searches also with the index current already";
    EXPECT_EQ(fCds.FieldByName("Name")->AsString(), QStringLiteral("Müller"));
    EXPECT_TRUE(fUtil.FindIndexMultiSaved(&fCds, QStringLiteral("O'Brien"), QString(), QString(), 1,
                                          QStringLiteral("Name")));

    // "N" has no exact match; by Name it lies between Müllerei_100% and O'Brien, so the nearest
    // search lands on O'Brien.
    EXPECT_TRUE(fUtil.FindNearestMultiSaved(&fCds, QStringLiteral("N"), QString(), QString(), 1,
                                            QStringLiteral("Name")));
    EXPECT_EQ(fCds.FieldByName("Name")->AsString(), QStringLiteral("O'Brien"));
    EXPECT_TRUE(fUtil.FindNearestMultiSaved(&fCds, QStringLiteral("1"), QStringLiteral("05.01.2024"),
                                            QString(), 2, QStringLiteral("Nummer;Datum")));
    EXPECT_EQ(fCds.FieldByName("Datum")->AsString(), QStringLiteral("05.01.2024"));

    // A miss gives false with ErrorNr 0, while a search in edit state gives false with ErrorNr -1,
    // which tells the two apart.
    EXPECT_TRUE(fUtil.FindIndexSaved(&fCds, QStringLiteral("4"), QStringLiteral("Nummer")));
    EXPECT_EQ(fUtil.ErrorNr(), 0);
    EXPECT_FALSE(fUtil.FindIndexSaved(&fCds, QStringLiteral("9"), QStringLiteral("Nummer")));
    EXPECT_EQ(fUtil.ErrorNr(), 0);
    ASSERT_TRUE(fCds.Edit());
    EXPECT_FALSE(fUtil.FindIndexSaved(&fCds, QStringLiteral("4"), QStringLiteral("Nummer")));
    EXPECT_EQ(fUtil.ErrorNr(), -1) << "no search outside browse";
    fCds.Cancel();

    // The active filter shows four records; the duplicate Nummer 1 is removed, leaving three
    // visible, and the filter text and state are put back afterwards.
    ASSERT_TRUE(fUtil.FilterExecute(&fCds, QStringLiteral("Plz > 100")));
    EXPECT_TRUE(fUtil.FindIndexSavedOnlyOne(&fCds, QStringLiteral("1"), QStringLiteral("Nummer")));
    EXPECT_EQ(fCds.Filter(), QStringLiteral("Plz > 100")) << "filter restored";
    EXPECT_TRUE(fCds.Filtered());
    EXPECT_EQ(fCds.RecordCount(), 3);
    fUtil.FilterExecute(&fCds, QString());
    EXPECT_EQ(fCds.RecordCount(), 4) << "the duplicate Nummer 1 is gone";

    // Id 20 is Nummer 2 times ten, which is O'Brien; no record has Id 21.
    EXPECT_TRUE(fUtil.LastIdSuchen(&fCds, 20));
    EXPECT_EQ(fCds.FieldByName("Name")->AsString(), QStringLiteral("O'Brien"));
    EXPECT_FALSE(fUtil.LastIdSuchen(&fCds, 21));
}

TEST_F(CdsUtilTest, NextNumbersFollowTheHighestAndRestoreTheIndex) {
    TClientDataSet empty;
    Define(empty);
    ASSERT_TRUE(empty.CreateDataSet());
    // An empty table starts at 1; Fill's highest Nummer 4 gives 5 and highest Id 40 gives 41, even
    // with the table indexed by Name, and that index is left in place.
    EXPECT_EQ(fUtil.NextNummerFeststellen(&empty), 1);
    Fill();
    ASSERT_TRUE(fCds.SetIndexFieldNames(QStringLiteral("Name")));
    EXPECT_EQ(fUtil.NextNummerFeststellen(&fCds), 5);
    EXPECT_EQ(fUtil.NextPrimaerIdFeststellen(&fCds), 41);
    EXPECT_EQ(fCds.IndexFieldNames(), QStringLiteral("Name"));
    // Null and a table without Nummer both give 0.
    EXPECT_EQ(fUtil.NextNummerFeststellen(nullptr), 0);
    TClientDataSet noNummer;
    noNummer.AddFieldDef(QStringLiteral("Id"), TFieldType::ftInteger);
    ASSERT_TRUE(noNummer.CreateDataSet());
    EXPECT_EQ(fUtil.NextNummerFeststellen(&noNummer), 0);
}

TEST_F(CdsUtilTest, CopiesRecordsFieldByFieldByName) {
    Fill();
    // The first record is Müller, Nummer 3, so the copied Id is 30.
    ASSERT_TRUE(fCds.First());
    TClientDataSet target(QStringLiteral("cdsZiel"));
    target.AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 40);
    target.AddFieldDef(QStringLiteral("Betrag"), TFieldType::ftFloat);
    target.AddFieldDef(QStringLiteral("Datum"), TFieldType::ftDate);
    target.AddFieldDef(QStringLiteral("Id"), TFieldType::ftAutoInc);
    ASSERT_TRUE(target.CreateDataSet());
    ASSERT_TRUE(target.Append());
    // Fields are matched by name: the ones the target lacks are skipped, and its autoinc Id still
    // takes the source value 30.
    EXPECT_TRUE(fUtil.KopieDatensatz(&fCds, &target));
    ASSERT_TRUE(target.Post());
    EXPECT_EQ(target.FieldByName("Name")->AsString(), QStringLiteral("Müller"));
    EXPECT_DOUBLE_EQ(target.FieldByName("Betrag")->AsFloat(), 12.5);
    EXPECT_EQ(target.FieldByName("Datum")->AsString(), QStringLiteral("01.03.2024"));
    EXPECT_EQ(target.FieldByName("Id")->AsInteger(), 30);

    // With no field in common the copy fails and logs -67 under the target's name, cdsAnders.
    TClientDataSet other(QStringLiteral("cdsAnders"));
    other.AddFieldDef(QStringLiteral("Strasse"), TFieldType::ftString, 40);
    ASSERT_TRUE(other.CreateDataSet());
    ASSERT_TRUE(other.Append());
    EXPECT_FALSE(fUtil.KopieDatensatz(&fCds, &other));
    EXPECT_TRUE(Log().contains(QLatin1String(", cdsAnders, -67, 00:00_000, Klonen")));
}

TEST_F(CdsUtilTest, SafetyCopiesAndTheirCleanUp) {
    const QString save = QStringLiteral("C:\\ZIDUDOD\\SAVE\\");
    Define(fCds);
    ASSERT_TRUE(fCds.CreateDataSet());
    // An empty table gives false and writes no copy.
    EXPECT_FALSE(fUtil.Sicherheitskopie(&fCds, save, QStringLiteral("Kunden")))
        << "an empty table is not copied";
    Add(fCds, 1, QStringLiteral("Huber"), 1, 1, 1);
    // The copy name is <folder><base>_SAVE<yyyy-mm-dd>_<hhmm>.CDS from the fixed clock, and the
    // table's own FileName stays empty.
    ASSERT_TRUE(fUtil.Sicherheitskopie(&fCds, save, QStringLiteral("Kunden")));
    TClientDataSet copy;
    ASSERT_TRUE(copy.LoadFromFile(save + QStringLiteral("Kunden_SAVE2024-05-17_0941.CDS")));
    EXPECT_EQ(copy.RecordCount(), 1);
    EXPECT_TRUE(fCds.FileName().isEmpty()) << "a copy does not move the table";

    auto make = [&](const QString& name) { fPrefix.WriteFile(save + name, "x"); };
    auto left = [&] {
        QStringList names = ListFiles(save);
        names.sort();
        return names;
    };
    // The real copy is removed so that only the five made-up Kunden copies, days 1 to 5, count
    // below.
    ASSERT_TRUE(DeleteFile(save + QStringLiteral("Kunden_SAVE2024-05-17_0941.CDS")));
    for (int day = 1; day <= 5; ++day)
        make(QStringLiteral("Kunden_SAVE2024-05-0%1_1200.CDS").arg(day));
    make(QStringLiteral("Lieferanten_SAVE2024-05-01_1200.CDS"));
    // Keeping two leaves the newest, days 4 and 5, and the Lieferanten copy with another base is
    // not touched.
    fUtil.SicherheitskopieOldLoeschen(save, QStringLiteral("Kunden"), 2);
    EXPECT_EQ(left(), (QStringList{"Kunden_SAVE2024-05-04_1200.CDS", "Kunden_SAVE2024-05-05_1200.CDS",
                                   "Lieferanten_SAVE2024-05-01_1200.CDS"}));
    // The base matches regardless of case, and a keep count of 0 still leaves the newest copy, day
    // 5.
    fUtil.SicherheitskopieOldLoeschen(save, QStringLiteral("kunden"), 0);
    EXPECT_EQ(left(), (QStringList{"Kunden_SAVE2024-05-05_1200.CDS", "Lieferanten_SAVE2024-05-01_1200.CDS"}))
        << "at least one copy stays";

    // Three copies for each of four BuchKonten years; cleaning with base BUCHKONTEN_2019 and keep
    // 1 leaves only day 3 of every year, so the two Kunden and Lieferanten files bring the total
    // to six.
    for (const char* year : {"2019", "2018", "2005", "2001"})
        for (int day = 1; day <= 3; ++day)
            make(QStringLiteral("BuchKonten_%1_SAVE2024-05-0%2_1200.CDS").arg(QLatin1String(year)).arg(day));
    fUtil.SicherheitskopieOldLoeschen(save, QStringLiteral("BUCHKONTEN_2019"), 1);
    const QStringList rest = left();
    for (const char* year : {"2019", "2018", "2005", "2001"})
        EXPECT_TRUE(
            rest.contains(QStringLiteral("BuchKonten_%1_SAVE2024-05-03_1200.CDS").arg(QLatin1String(year))));
    EXPECT_EQ(rest.size(), 6);

    QStringList list;
    // The folder is given without its trailing backslash, and "*.cds" still matches the ".CDS"
    // files; each entry comes back as a full path joined with a backslash.
    EXPECT_TRUE(fUtil.ListFiles(save.chopped(1), QStringLiteral("*.cds"), list));
    EXPECT_EQ(list.size(), 6);
    EXPECT_TRUE(list.contains(save + QStringLiteral("Kunden_SAVE2024-05-05_1200.CDS")));
    // No match, a missing folder and an empty mask each give false.
    EXPECT_FALSE(fUtil.ListFiles(save, QStringLiteral("*.txt"), list));
    EXPECT_FALSE(fUtil.ListFiles(QStringLiteral("C:\\FEHLT"), QStringLiteral("*.*"), list));
    EXPECT_FALSE(fUtil.ListFiles(save, QString(), list));
}

TEST_F(CdsUtilTest, StatusEntriesInDataIni) {
    const QString ini = kDir + QStringLiteral("Data.ini");
    Fill();
    // Without a Data.ini in the table's folder nothing is written and no file is created.
    fUtil.SaveStatusAnzahlBeforeClose(&fCds);
    EXPECT_FALSE(FileExists(ini)) << "only into an existing Data.ini";

    fPrefix.WriteFile(ini, "[STATUS]\r\nANZAHL-KUNDEN=4\r\n");
    ASSERT_TRUE(fUtil.FilterExecute(&fCds, QStringLiteral("Nummer = 1")));
    const QByteArray before = fPrefix.ReadFile(ini);
    // The count is taken over all records, so the filter is lifted; since it stays 4, the file's
    // bytes stay the same.
    fUtil.SaveStatusAnzahlBeforeClose(&fCds);
    EXPECT_FALSE(fCds.Filtered()) << "the count is of all records";
    EXPECT_EQ(fPrefix.ReadFile(ini), before) << "an unchanged value is not written";
    Add(fCds, 9, QStringLiteral("Neu"), 1, 1, EncodeDate(2024, 4, 30));
    fUtil.SaveStatusAnzahlBeforeClose(&fCds);
    EXPECT_EQ(GetPrivateProfileString("STATUS", "ANZAHL-KUNDEN", QString(), ini), QStringLiteral("5"));

    // LAST-FIELD-DATUM-KUNDEN takes the latest Datum, 30.04.2024 from the record just added, not
    // the latest posted or the current one.
    fUtil.SaveStatusDatumBeforeClose(&fCds, QStringLiteral("Datum"));
    EXPECT_EQ(GetPrivateProfileString("STATUS", "LAST-FIELD-DATUM-KUNDEN", QString(), ini),
              QStringLiteral("30.04.2024"));
    fUtil.SaveStatusDatumBeforeClose(&fCds, QStringLiteral("Datum"));
    EXPECT_EQ(GetPrivateProfileString("STATUS", "LAST-FIELD-DATUM-KUNDEN", QString(), ini),
              QStringLiteral("30.04.2024"))
        << "also with the date index current already";
    // The "?" default does not come back, so an unknown field leaves the key with an empty value.
    fUtil.SaveStatusDatumBeforeClose(&fCds, QStringLiteral("Fehlt"));
    EXPECT_EQ(GetPrivateProfileString("STATUS", "LAST-FIELD-DATUM-KUNDEN", QStringLiteral("?"), ini),
              QString());
}

TEST_F(CdsUtilTest, DisplayHelpers) {
    Fill();
    fCds.FieldByName("Nummer")->SetDisplayWidth(11);
    // Every width is halved, rounding down: Name 40 becomes 20 and Nummer 11 becomes 5.
    fUtil.DisplayBreiteHalbieren(&fCds);
    EXPECT_EQ(fCds.FieldByName("Name")->DisplayWidth(), 20);
    EXPECT_EQ(fCds.FieldByName("Nummer")->DisplayWidth(), 5);
    EXPECT_EQ(fCds.FieldByName("Plz")->DisplayWidth(), 10);
    // Only float fields get "#0.00"; the integer Plz keeps no display format.
    fUtil.FloatDisplayFormatAlle(&fCds);
    EXPECT_EQ(fCds.FieldByName("Betrag")->DisplayFormat(), QStringLiteral("#0.00"));
    EXPECT_TRUE(fCds.FieldByName("Plz")->DisplayFormat().isEmpty());
}

} // namespace
