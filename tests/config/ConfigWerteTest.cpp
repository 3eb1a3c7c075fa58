// Print and layout settings: defaults, types read from the data ini and the suite ini, the
// total-column clamp, the order-printer fall-back and the write-back of changed values.
#include "app/uTovi_Common.h"
#include "config/uConfigWerte.h"
#include "platform/Profile.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Suite ini path; Load asserts that the TTovi it builds derives exactly this name, compared
// case-insensitively.
const QString kTovi = QStringLiteral("C:\\ZIDUDOD\\tovi.ini");
// Data ini of the data set folder DATA1001, the second file TTovi must derive.
const QString kData = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\data.ini");

// Load writes the ini files before it builds TTovi and TConfigWerte, so the settings are created
// over files that already hold the test's entries.
class ConfigWerteTest : public ::testing::Test {
protected:
    // Writes the two ini files (a null text: no file) and loads the settings over them.
    void Load(const QByteArray& dataIni, const QByteArray& toviIni = QByteArray()) {
        if (!toviIni.isNull())
            fPrefix.WriteFile(kTovi, toviIni);
        if (!dataIni.isNull())
            fPrefix.WriteFile(kData, dataIni);
        // fTovi owns the context, and the global Tovi only points at it, so TearDown must clear
        // Tovi before fTovi is destroyed to keep later tests from seeing a dangling pointer.
        fTovi =
            std::make_unique<TTovi>(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
        Tovi = fTovi.get();
        // Both names are upper-cased before comparing because Windows paths ignore case.
        ASSERT_EQ(Tovi->DataIniFilename().toUpper(), kData.toUpper());
        ASSERT_EQ(Tovi->ToviIniFilename().toUpper(), kTovi.toUpper());
        // The settings are built only after Tovi is set; without a context they have no file
        // names, as the in-memory test shows.
        fWerte = std::make_unique<TConfigWerte>();
    }
    void TearDown() override { Tovi = nullptr; }

    static QString Read(const QString& file, const char* section, const char* key) {
        return platform::GetPrivateProfileString(QString::fromLatin1(section), QString::fromLatin1(key),
                                                 QStringLiteral("<none>"), file);
    }

    TempPrefix fPrefix;
    std::unique_ptr<TTovi> fTovi;
    std::unique_ptr<TConfigWerte> fWerte;
};

TEST_F(ConfigWerteTest, EveryKeyHasItsDefaultWithoutEntries) {
    // Only keys the settings do not own are stored, so every entry must read as its table default.
    Load("[MWST]\r\nMWSTpflicht=1\r\n", "[GENERAL]\r\nLANGUAGE=D\r\n");
    EXPECT_TRUE(fWerte->Inited());
    const auto& entries = TConfigWerte::Entries();
    // The entry table and kCount must agree, or TIndex(i) would miss or overrun keys.
    ASSERT_EQ(entries.size(), size_t(TConfigWerte::kCount));
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].Key);
        // Each check is traced with the key's name, so a failure names the entry.
        EXPECT_EQ(fWerte->Value(TConfigWerte::TIndex(i)), entries[i].Default);
    }
    EXPECT_DOUBLE_EQ(fWerte->PosMengeCM(), 13.8);
    EXPECT_EQ(fWerte->KopienAnzahlIN(), QStringLiteral("1"));
    EXPECT_EQ(fWerte->KopienAnzahlOF(), QStringLiteral("2"));
    EXPECT_EQ(fWerte->A4ZeilenAnzahl(), 60);
    EXPECT_TRUE(fWerte->DruckTitelFett());
    EXPECT_FALSE(fWerte->MiniAbsender());
    EXPECT_EQ(fWerte->AdressKleberFontName(), QStringLiteral("Arial"));
    EXPECT_EQ(fWerte->ObenStartC4(), 1200);
}

TEST_F(ConfigWerteTest, StoredTextsReadByTypeWrongTypesGiveTheDefault) {
    Load("[AUSGABE]\r\nDruckTitelFett=abc\r\nDruckTitelUnterstrichen=0\r\nDruckTitelGroesser=2\r\n"
         "CouvertFensterLinks=1\r\nA4ZeilenAnzahl=zwölf\r\nLeerzeichenAnzahlFuerMemoEinruecken=4\r\n"
         "PosMengeCM=13,9\r\nPosPreisCM=17.25\r\nOrtDatum=\r\nKopienAnzahlIN=\r\nKopienAnzahlAU=3\r\n"
         "[ANSICHT]\r\nLagerabgang=0\r\n[AUFTRAG]\r\nMiniAbsender=1\r\n",
         "[AUSGABE]\r\nZeilenHoehe=x\r\nObenStartC5=950\r\nAdressKleberFontName=Verdana\r\n");
    EXPECT_TRUE(fWerte->DruckTitelFett());           // not a number: default on
    EXPECT_FALSE(fWerte->DruckTitelUnterstrichen()); // 0
    EXPECT_TRUE(fWerte->DruckTitelGroesser());       // any non-zero number
    EXPECT_TRUE(fWerte->CouvertFensterLinks());
    // "zwölf" is no number, so the default 60 stays.
    EXPECT_EQ(fWerte->A4ZeilenAnzahl(), 60);
    EXPECT_EQ(fWerte->LeerzeichenAnzahlFuerMemoEinruecken(), 4);
    EXPECT_DOUBLE_EQ(fWerte->PosMengeCM(), 13.8); // a comma is no decimal separator here
    EXPECT_DOUBLE_EQ(fWerte->PosPreisCM(), 17.25);
    EXPECT_EQ(fWerte->KopienAnzahlIN(), QString()); // a present empty text stays empty
    EXPECT_EQ(fWerte->KopienAnzahlAU(), QStringLiteral("3"));
    EXPECT_FALSE(fWerte->Lagerabgang());
    EXPECT_TRUE(fWerte->MiniAbsender());
    // ZeilenHoehe=x comes from the suite ini and is no number, so its default 0.45 is read.
    EXPECT_DOUBLE_EQ(fWerte->ZeilenHoehe(), 0.45);
    EXPECT_EQ(fWerte->ObenStartC5(), 950);
    EXPECT_EQ(fWerte->AdressKleberFontName(), QStringLiteral("Verdana"));
}

TEST_F(ConfigWerteTest, TotalColumnIsClampedAtNineteen) {
    struct Row {
        const char* stored;
        double read;
    } rows[] = {{"21", 19.0}, {"19.01", 19.0}, {"19", 19.0}, {"18.9", 18.9}, {"", 18.6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        // Each row reloads with only the data ini written.
        Load(QByteArray("[AUSGABE]\r\nPosTotalCM=") + row.stored + "\r\n");
        EXPECT_DOUBLE_EQ(fWerte->PosTotalCM(), row.read);
    }
    // A larger value set later reads back clamped too.
    fWerte->SetPosTotalCM(25);
    // The setter stores 25, yet the getter still returns the clamped 19.
    EXPECT_DOUBLE_EQ(fWerte->PosTotalCM(), 19.0);
}

// Rows: an empty or absent key in the data ini falls back to the suite ini, a value in the data
// ini wins, and neither file holding the key gives an empty name.
TEST_F(ConfigWerteTest, OrderPrinterFallsBackToTheSuiteIni) {
    struct Row {
        const char* data;
        const char* tovi;
        const char* printer;
    } rows[] = {
        {"[AUSGABE]\r\nAuftragsPrinter=\r\n", "[AUSGABE]\r\nAuftragsPrinter=HP Laser\r\n", "HP Laser"},
        {"[AUSGABE]\r\n", "[AUSGABE]\r\nAuftragsPrinter=HP Laser\r\n", "HP Laser"},
        {"[AUSGABE]\r\nAuftragsPrinter=Brother\r\n", "[AUSGABE]\r\nAuftragsPrinter=HP Laser\r\n", "Brother"},
        {"[AUSGABE]\r\n", "[GENERAL]\r\n", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.printer);
        Load(row.data, row.tovi);
        EXPECT_EQ(fWerte->AuftragsPrinter(), QString::fromLatin1(row.printer));
    }
}

TEST_F(ConfigWerteTest, ChangedValueIsWrittenToItsOwnFileAndSection) {
    Load("[AUSGABE]\r\nA4ZeilenAnzahl=60\r\n", "[GENERAL]\r\nLANGUAGE=D\r\n");
    // The data ini bytes are kept so that setting already current values can be shown to leave the
    // file byte for byte the same.
    const QByteArray untouched = fPrefix.ReadFile(kData);

    // The same value again writes nothing, not even the text "60" in another form.
    fWerte->SetA4ZeilenAnzahl(60);
    fWerte->SetDruckTitelFett(true); // default, not stored: unchanged, nothing written
    EXPECT_EQ(fPrefix.ReadFile(kData), untouched);

    struct Row {
        const char* key;
        // The file is held by reference to kData or kTovi, so comparing its address picks the
        // other file.
        const QString& file;
        const char* section;
        const char* text;
    } rows[] = {
        {"A4ZeilenAnzahl", kData, "AUSGABE", "58"}, {"DruckTitelFett", kData, "AUSGABE", "0"},
        {"PosMengeCM", kData, "AUSGABE", "14.25"},  {"KopienAnzahlIN", kData, "AUSGABE", "3"},
        {"ArtikelLager", kData, "ARTIKEL", "0"},    {"AuftragsRabattStandard", kData, "STANDARD", "5%"},
        {"ObenStartC5", kTovi, "AUSGABE", "950"},   {"ZeilenHoehe", kTovi, "AUSGABE", "0.5"},
        {"ExtraSchrift", kTovi, "AUSGABE", "1"},    {"LastPrinter", kTovi, "AUSGABE", "PDF"}};
    fWerte->SetA4ZeilenAnzahl(58);
    fWerte->SetDruckTitelFett(false);
    fWerte->SetPosMengeCM(14.25);
    fWerte->SetKopienAnzahlIN(QStringLiteral("3"));
    fWerte->SetArtikelLager(false);
    fWerte->SetAuftragsRabattStandard(QStringLiteral("5%"));
    fWerte->SetObenStartC5(950);
    fWerte->SetZeilenHoehe(0.5);
    fWerte->SetExtraSchrift(true);
    fWerte->SetLastPrinter(QStringLiteral("PDF"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(Read(row.file, row.section, row.key), QString::fromUtf8(row.text));
        // Nothing lands in the other file.
        EXPECT_EQ(Read(&row.file == &kData ? kTovi : kData, row.section, row.key), QStringLiteral("<none>"));
    }
    EXPECT_EQ(fWerte->A4ZeilenAnzahl(), 58);

    // A fresh load sees what was written.
    fWerte = std::make_unique<TConfigWerte>();
    // A new TConfigWerte reads the files again, so it shows what was really written, not what was
    // cached.
    EXPECT_EQ(fWerte->A4ZeilenAnzahl(), 58);
    EXPECT_DOUBLE_EQ(fWerte->PosMengeCM(), 14.25);
    EXPECT_FALSE(fWerte->DruckTitelFett());
    EXPECT_EQ(fWerte->ObenStartC5(), 950);
}

TEST_F(ConfigWerteTest, WithoutFileNamesValuesChangeInMemoryOnly) {
    // A separate prefix whose drive C must stay without a ZIDUDOD folder, proving nothing was
    // written to disk.
    TempPrefix other;
    // The fixture's Load is never called here, so no context exists.
    Tovi = nullptr; // no context: no file names
    TConfigWerte werte;
    EXPECT_EQ(werte.A4ZeilenAnzahl(), 60);
    werte.SetA4ZeilenAnzahl(58);
    EXPECT_EQ(werte.A4ZeilenAnzahl(), 58);
    EXPECT_FALSE(QFile::exists(other.DriveC() + QStringLiteral("/ZIDUDOD")));
}

TEST_F(ConfigWerteTest, CleanUpsMovePrinterKeysToAusgabe) {
    // PRINTER holds a key moving to AUSGABE, one already set there, one dropped, and an empty one;
    // the suite ini holds LastPrinter and three Application keys.
    Load("[PRINTER]\r\nA4LinksDeziMM=5\r\nAuftragsPrinter=Brother\r\nOrtDatum=Bern\r\nLeer=\r\n"
         "[AUSGABE]\r\nOrtDatum=Zug\r\n",
         "[PRINTER]\r\nLastPrinter=PDF\r\n[Application]\r\nLastFormCreated=fmX\r\nLastFormActivated=fmY\r\n"
         "LastStartedProgramName=DOZIZID\r\n");
    fWerte->ConfigDataIniBereinigen();
    fWerte->ConfigToviIniBereinigen();
    EXPECT_TRUE(platform::GetProfileSectionKeys(QStringLiteral("PRINTER"), kData).isEmpty());
    EXPECT_EQ(Read(kData, "AUSGABE", "AuftragsPrinter"), QStringLiteral("Brother"));
    // An existing AUSGABE value is not replaced by the one from PRINTER.
    EXPECT_EQ(Read(kData, "AUSGABE", "OrtDatum"), QStringLiteral("Zug")); // kept
    EXPECT_EQ(Read(kData, "AUSGABE", "A4LinksDeziMM"), QStringLiteral("<none>"));
    EXPECT_EQ(Read(kData, "AUSGABE", "Leer"), QStringLiteral("<none>"));
    EXPECT_TRUE(platform::GetProfileSectionKeys(QStringLiteral("PRINTER"), kTovi).isEmpty());
    EXPECT_EQ(Read(kTovi, "AUSGABE", "LastPrinter"), QStringLiteral("PDF"));
    // Of the three Application keys only LastStartedProgramName survives the cleanup.
    EXPECT_EQ(platform::GetProfileSectionKeys(QStringLiteral("Application"), kTovi),
              QStringList{QStringLiteral("LastStartedProgramName")});
}

} // namespace
