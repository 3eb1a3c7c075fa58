// Run records: identity of the firm, records with their tempo, lines of Errorlog.ini in the
// data folder with their yearly clean-up, and the table saved beside them.
#include "app/uTovi_Common.h"
#include "messages/uAutoTest.h"
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "support/TempPrefix.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These are the data folder of the tests and its Errorlog.ini, the file TAutoTest writes its lines
// to; it is separate from the installation's log that Tovi->ErrorLogIniFilename names.
const QString kDir = QStringLiteral("C:\\ZIDUDOD\\DATA1001");
const QString kDataIni = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\Data.ini");
const QString kLog = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\Errorlog.ini");

// TDateTime counts in days, so durations passed to Add are fractions of a day and one second is
// 1/86400.
constexpr double kSecond = 1.0 / 86400.0;

class AutoTestTest : public ::testing::Test {
protected:
    // tovi.ini supplies IDMachine=Kasse2, from which ID_TeilMachine becomes "PC-Kasse2". The
    // global Tovi must point at a live TTovi before any TAutoTest runs, and the clock is fixed so
    // the keys of log lines can be predicted.
    void SetUp() override {
        fPrefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nIDMachine=Kasse2\r\n");
        fTovi =
            std::make_unique<TTovi>(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
        Tovi = fTovi.get();
        SetClock(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30, 400)));
    }
    void TearDown() override {
        // The clock goes back to the real one and Tovi is cleared before fTovi, a member, is
        // destroyed, so no later test reaches a freed object through the global.
        platform::SetNowForTests({});
        Tovi = nullptr;
    }
    static void SetClock(const QDateTime& moment) {
        platform::SetNowForTests([moment] { return moment; });
    }
    static QString Read(const QString& file, const char* section, const char* key) {
        return platform::GetPrivateProfileString(QString::fromLatin1(section), QString::fromLatin1(key),
                                                 QStringLiteral("<none>"), file);
    }

    TempPrefix fPrefix;
    std::unique_ptr<TTovi> fTovi;
};

// Each row gives a data.ini, or none, and the firm number expected afterwards; init must also
// write that number back under MANDANT/UID-Nr. A UID-Nr already present is kept as it is.
// Otherwise the VAT number is trimmed, upper-cased and stripped of its trailing "mwst", so "
// che-123.456.789 mwst" becomes "CHE-123.456.789". With neither, CHE-999.999.999 is used.
TEST_F(AutoTestTest, InitCreatesTheDataFolderAndTakesOrWritesTheFirmNumber) {
    struct Row {
        const char* name;
        const char* dataIni; // null: no Data.ini
        const char* betriebsNr;
        const char* uidWritten;
    } rows[] = {
        {"uid kept", "[MANDANT]\r\nUID-Nr=CHE-111.222.333\r\n[MWST]\r\nMWSTNummer=CHE-9\r\n",
         "CHE-111.222.333", "CHE-111.222.333"},
        {"from vat number", "[MWST]\r\nMWSTNummer= che-123.456.789 mwst\r\n", "CHE-123.456.789",
         "CHE-123.456.789"},
        {"default", "[GENERAL]\r\n", "CHE-999.999.999", "CHE-999.999.999"},
        {"no data ini", nullptr, "CHE-999.999.999", "CHE-999.999.999"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a folder of its own under NEU, with spaces in the name turned into
        // underscores, so init has to create it and no row sees another row's Data.ini.
        const QString dir =
            kDir + QStringLiteral("\\NEU\\") + QString::fromLatin1(row.name).replace(' ', '_');
        if (row.dataIni)
            fPrefix.WriteFile(dir + QStringLiteral("\\data.ini"), row.dataIni);
        TAutoTest autoTest;
        autoTest.init(QString(), dir);
        EXPECT_TRUE(platform::DirectoryExists(dir));
        // With an empty first argument the id comes from the program, DOZI for DOZIZID.EXE; the
        // last lines show that a given id is kept.
        EXPECT_EQ(autoTest.ExeId(), QStringLiteral("DOZI"));
        EXPECT_EQ(autoTest.ID_TeilMachine(), QStringLiteral("PC-Kasse2"));
        EXPECT_EQ(autoTest.BetriebsNr(), QString::fromLatin1(row.betriebsNr));
        EXPECT_EQ(Read(dir + QStringLiteral("\\Data.ini"), "MANDANT", "UID-Nr"),
                  QString::fromLatin1(row.uidWritten));
    }
    TAutoTest own;
    own.init(QStringLiteral("KASSE"), kDir);
    EXPECT_EQ(own.ExeId(), QStringLiteral("KASSE"));
}

// The first call has no errors and no supervisor level, so it only goes into the table. The
// second, with 3 errors, writes under section 2024-03 and a key of the form day_hh:mm:ss_ms, with
// the seconds padded and given to three decimals. With supervisor level 1, AddEnde writes a line
// even without errors. It puts the program name before the step and adds the tempo: 40 counts in 4
// s give 10 count/seconde.
TEST_F(AutoTestTest, RecordsGetTempoAndOnlyFailedOrSupervisedRunsWriteALine) {
    TAutoTest autoTest;
    autoTest.init(QString(), kDir);
    autoTest.Add(100, 0, 2 * kSecond, QStringLiteral("Import"), QStringLiteral("Artikel"));
    EXPECT_FALSE(platform::FileExists(kLog)); // a good run outside supervisor mode: no line

    // Each call gets its own moment, so the records and lines have distinct keys and a definite
    // order.
    SetClock(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 31, 5)));
    autoTest.Add(1, 3, 1.25 * kSecond, QStringLiteral("Export"), QStringLiteral("Kunden"));
    EXPECT_EQ(Read(kLog, "2024-03", "15_10:20:31_005"),
              QStringLiteral("PC-Kasse2, DOZI, CHE-999.999.999, 3,        1.250, Export, Kunden"));

    Tovi->SetSupervisorlevel(1);
    SetClock(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 32, 0)));
    autoTest.AddEnde(40, 4 * kSecond, QStringLiteral("Lauf"), QStringLiteral("Ende"));
    EXPECT_EQ(Read(kLog, "2024-03", "15_10:20:32_000"),
              QStringLiteral("PC-Kasse2, DOZI, CHE-999.999.999, 0,        4.000, DOZIZID.EXE - Lauf, Ende, "
                             "Tempo = 10 count/seconde."));

    platform::TClientDataSet* cds = autoTest.cdsAutoTest();
    // All three calls are in the table, whether or not they wrote a line.
    ASSERT_EQ(cds->RecordCount(), 3);
    // Newest first: the index runs down by moment.
    ASSERT_TRUE(cds->First());
    EXPECT_EQ(cds->FieldByName(QStringLiteral("Quoi"))->AsString(), QStringLiteral("DOZIZID.EXE - Lauf"));
    ASSERT_TRUE(cds->Last());
    // The oldest record, from Import, carries the tempo in its comment: 100 counts in 2 s give 50.
    // Its seconds field holds 2.0 rather than the day fraction that was passed in.
    EXPECT_EQ(cds->FieldByName(QStringLiteral("Comment"))->AsString(),
              QStringLiteral("Artikel, Tempo = 50 count/seconde."));
    EXPECT_EQ(cds->FieldByName(QStringLiteral("NBData"))->AsInteger(), 100);
    EXPECT_DOUBLE_EQ(cds->FieldByName(QStringLiteral("Secondes"))->AsFloat(), 2.0);
}

// The log holds every month from December 2021 to March 2024. On 15 March 2024 the first line
// erases January 2022 to March 2023. It keeps December 2021, which lies before the erased range,
// and the twelve months up to the current one.
TEST_F(AutoTestTest, FirstLineErasesTheMonthsAboutAYearBack) {
    QByteArray ini;
    for (QDate month(2021, 12, 1); month <= QDate(2024, 3, 1); month = month.addMonths(1))
        ini += "[" + month.toString(QStringLiteral("yyyy-MM")).toLatin1() + "]\r\nx=1\r\n";
    fPrefix.WriteFile(kLog, ini);
    TAutoTest autoTest;
    autoTest.init(QString(), kDir);
    autoTest.Add(1, 1, 0, QStringLiteral("A"), QString());
    QStringList expected;
    expected << QStringLiteral("2021-12");
    for (QDate month(2023, 4, 1); month <= QDate(2024, 3, 1); month = month.addMonths(1))
        expected << month.toString(QStringLiteral("yyyy-MM"));
    EXPECT_EQ(platform::GetProfileSectionNames(kLog), expected);

    // Only once per object: a section put back later stays.
    fPrefix.WriteFile(kLog, "[2022-06]\r\nx=1\r\n");
    autoTest.Add(1, 1, 0, QStringLiteral("B"), QString());
    // The new line lands in 2024-03 beside the section put back, which the second call did not
    // erase.
    EXPECT_EQ(platform::GetProfileSectionNames(kLog),
              (QStringList{QStringLiteral("2022-06"), QStringLiteral("2024-03")}));
}

// The table is saved when the object goes out of scope, so the file is checked only after the
// block closes; it holds both records and the NBError field.
TEST_F(AutoTestTest, TableIsSavedAsErrorlogCdsInTheDataFolder) {
    {
        TAutoTest autoTest;
        autoTest.init(QString(), kDir);
        autoTest.Add(5, 0, kSecond, QStringLiteral("Sicherung"), QStringLiteral("ok"));
        autoTest.Add(7, 0, kSecond, QStringLiteral("Rückholung"), QStringLiteral("ok"));
    }
    const QString file = kDir + QStringLiteral("\\Errorlog.cds");
    ASSERT_TRUE(platform::FileExists(file));
    platform::TClientDataSet loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file)) << loaded.LastError().toStdString();
    EXPECT_EQ(loaded.RecordCount(), 2);
    EXPECT_NE(loaded.FindField(QStringLiteral("NBError")), nullptr);

    // The next run starts empty and replaces the file with its own records.
    {
        TAutoTest autoTest;
        autoTest.init(QString(), kDir);
        // The previous file is not loaded, so the new object starts with no records.
        EXPECT_EQ(autoTest.cdsAutoTest()->RecordCount(), 0);
        autoTest.Add(1, 0, kSecond, QStringLiteral("Lauf"), QString());
    }
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.RecordCount(), 1);
}

// The folder cannot be created because a file takes the place of one of its parents. init then
// leaves the firm number empty, yet Add still puts its record into the table.
TEST_F(AutoTestTest, DataFolderThatCannotBeCreatedIsLoggedAndHarmless) {
    // A file stands where the data folder should be.
    fPrefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\BLOCKED"), "not a folder");
    const QString dir = QStringLiteral("C:\\ZIDUDOD\\BLOCKED\\DATA1001");
    {
        TAutoTest autoTest;
        autoTest.init(QString(), dir);
        EXPECT_EQ(autoTest.BetriebsNr(), QString());
        autoTest.Add(1, 2, kSecond, QStringLiteral("Lauf"), QString());
        EXPECT_EQ(autoTest.cdsAutoTest()->RecordCount(), 1);
    }
    // The failures go to the installation's log, not to the data folder: exactly two lines in
    // 2024-03. The first names the folder that was not created, with the source uAutoTest and
    // number 9999. The second names the table that could not be saved when the object was
    // destroyed.
    const QString errorLog = Tovi->ErrorLogIniFilename();
    const QStringList keys = platform::GetProfileSectionKeys(QStringLiteral("2024-03"), errorLog);
    QStringList values;
    for (const QString& key : keys)
        values << platform::GetPrivateProfileString(QStringLiteral("2024-03"), key, QString(), errorLog);
    ASSERT_EQ(values.size(), 2) << values.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(values.at(0).contains(QStringLiteral("uAutoTest, 9999")) &&
                values.at(0).contains(QStringLiteral("Datenverzeichnis nicht erstellt: ") + dir));
    EXPECT_TRUE(values.at(1).contains(QStringLiteral("Errorlog.cds nicht gespeichert")));
}

} // namespace
