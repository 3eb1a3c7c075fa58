// Start-up initialisation: settings of the suite ini and the data ini, VAT-rate corrections,
// font-size clamps and the data set chosen on the command line.
#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/System.h"
#include "services/uSupervisor.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Literals are read as UTF-8, so texts with umlauts, such as the VAT message, compare correctly.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Context and init object over a fresh prefix holding the given ini texts.
class StartedProgram {
public:
    // Drives, ini files and arguments are set up before TTovi and TInitAll are built, because the
    // tests check settings right after construction. A null ini array writes no file at all. Each
    // character of extraDrives adds one drive.
    StartedProgram(const QByteArray& toviIni, const QByteArray& dataIni, const QStringList& arguments = {},
                   const char* extraDrives = "") {
        for (const char* drive = extraDrives; *drive; ++drive)
            fPrefix.AddDrive(*drive);
        if (!toviIni.isNull())
            fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), toviIni);
        if (!dataIni.isNull())
            fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1001\\data.ini"), dataIni);
        platform::SetArguments(arguments);
        fTovi = std::make_unique<TTovi>(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
        Tovi = fTovi.get();
        fInitAll = std::make_unique<TInitAll>();
        InitAll = fInitAll.get();
    }
    // TInitAll is released and both global pointers are cleared first. The members then go in
    // reverse order, fTovi before fPrefix, and the arguments are emptied for the next test.
    ~StartedProgram() {
        fInitAll.reset();
        InitAll = nullptr;
        Tovi = nullptr;
        platform::SetArguments({});
    }
    // Declared first, the prefix exists before the constructor body runs and is removed last.
    TempPrefix fPrefix;
    std::unique_ptr<TTovi> fTovi;
    std::unique_ptr<TInitAll> fInitAll;
};

} // namespace

TEST(InitAll, DefaultsWithoutGeneralSection) {
    // A suite ini with only [Mandant] and no data ini gives the built-in defaults checked below.
    StartedProgram program("[Mandant]\r\n", QByteArray());
    EXPECT_EQ(Tovi->AppStatus(), 0);
    EXPECT_EQ(Tovi->LanguageFDIE(), S("D"));
    EXPECT_FALSE(Tovi->Testmodus());
    EXPECT_EQ(InitAll->Supervisor->Testmoduslevel(), 0);
    EXPECT_EQ(Tovi->KleinFontSizeClient(), 8);
    EXPECT_EQ(Tovi->GrossFontSizeClient(), 10);
    EXPECT_EQ(Tovi->DbDataNr(), 1001);
    EXPECT_EQ(Tovi->DirMainDATA1001(), S("C:\\ZIDUDOD\\DATA1001"));
    EXPECT_EQ(Tovi->LandesWaehrung(), S("Fr."));
    EXPECT_TRUE(Tovi->MWSTpflicht());
    // The booking year defaults to the current calendar year.
    EXPECT_EQ(Tovi->BuchungsJahrStr(), platform::FormatDateTime(S("yyyy"), platform::Now()));
    EXPECT_EQ(platform::FormatSettings().DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(platform::FormatSettings().ShortDateFormat, S("dd.mm.yyyy"));
}

TEST(InitAll, GeneralSettingsAreReadAndClamped) {
    // All four rows fit one rule: the small size is held to 6..10, and the large one to at most 12
    // and at least small + 2. So 12/9 becomes 10/12, 4/20 becomes 6/12, and an unreadable value
    // keeps 8 and 10.
    struct Row {
        const char* fonts;
        int klein;
        int gross;
    } rows[] = {
        {"KLEINBASIS=12\r\nGROSSBASIS=9\r\n", 10, 12},
        {"KLEINBASIS=4\r\nGROSSBASIS=20\r\n", 6, 12},
        {"KLEINBASIS=7\r\nGROSSBASIS=7\r\n", 7, 9},
        {"KLEINBASIS=abc\r\n", 8, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fonts);
        // Each start also reads the general section: fr sets language F, TESTMODUS and its level 6
        // are read, MandantNr 1004 becomes the data number, and MainDataDir loses its trailing
        // backslashes.
        StartedProgram program(
            QByteArray("[GENERAL]\r\nLANGUAGE=fr\r\nTESTMODUS=1\r\nTESTMODUSLEVEL=6\r\n"
                       "[Mandant]\r\nMandantNr=1004\r\n[Directory]\r\nMainDataDir=D:\\DATEN\\\\\r\n"
                       "[SCHRIFTGROESSE]\r\n") +
                row.fonts,
            QByteArray());
        EXPECT_EQ(Tovi->KleinFontSizeClient(), row.klein);
        EXPECT_EQ(Tovi->GrossFontSizeClient(), row.gross);
        EXPECT_EQ(Tovi->LanguageFDIE(), S("F"));
        EXPECT_TRUE(Tovi->Testmodus());
        EXPECT_EQ(InitAll->Supervisor->Testmoduslevel(), 6);
        EXPECT_EQ(Tovi->DbDataNr(), 1004);
        EXPECT_EQ(Tovi->DirMainDATA1001(), S("D:\\DATEN"));
    }
}

TEST(InitAll, VatRatesAreCorrectedAndFormatted) {
    struct Row {
        const char* mwst;
        double basis;
        double klein;
        double basisZusatz;
        double kleinZusatz;
        const char* basisText;
        const char* kleinZusatzText;
        bool warned; // the start says that the rates could not be loaded
    } rows[] = {
        {"", 7.7, 2.5, 8.0, 2.5, "7.7", "2.5", false},
        {"MWSTBasisProzent=8.0\r\n", 7.7, 2.5, 8.0, 2.5, "7.7", "2.5", false},
        {"MWSTBasisProzent=8.2\r\nMWSTKleinProzent=0.1\r\n", 8.2, 2.5, 8.0, 2.5, "8.2", "2.5", false},
        {"MWSTBasisZusatzProzent=7.6\r\nMWSTKleinZusatzProzent=0.1\r\n", 7.7, 2.5, 8.0, 0.1, "7.7", "0.1",
         false},
        {"MWSTBasisZusatzProzent=7.7\r\n", 7.7, 2.5, 7.7, 2.5, "7.7", "2.5", false},
        {"MWSTBasisProzent=0\r\nMWSTBasisZusatzProzent=8.1\r\n", 8.1, 2.5, 8.1, 2.5, "8.1", "2.5", false},
        {"MWSTKleinZusatzProzent=-1\r\n", 7.7, 2.5, 8.0, 2.5, "7.7", "2.5", false},
        // An unreadable standard rate stays unset, takes the additional rate and is reported.
        {"MWSTBasisProzent=zwei\r\n", 8.0, 2.5, 8.0, 2.5, "8.0", "2.5", true},
        {"MWSTBasisProzent=7,7\r\nMWSTBasisZusatzProzent=8.1\r\n", 8.1, 2.5, 8.1, 2.5, "8.1", "2.5", true},
        // Other unreadable rates stay unset without a report; the reduced one takes its partner.
        {"MWSTKleinProzent=x\r\nMWSTKleinZusatzProzent=2.6\r\n", 7.7, 2.6, 8.0, 2.6, "7.7", "2.6", false},
        {"MWSTKleinZusatzProzent=x\r\n", 7.7, 2.5, 8.0, 0, "7.7", "", false},
        // Without VAT liability nobody is told.
        {"MWSTpflicht=0\r\nMWSTBasisProzent=zwei\r\n", 8.0, 2.5, 8.0, 2.5, "8.0", "2.5", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mwst);
        // The VAT warning is written to stderr during construction, so capturing starts before the
        // program is built.
        testing::internal::CaptureStderr();
        StartedProgram program("[GENERAL]\r\n", QByteArray("[MWST]\r\n") + row.mwst);
        const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
        // Each rate is read back after the start's corrections. From the rows: a standard rate of
        // 8.0 reads as 7.7, a reduced 0.1 becomes 2.5 while the additional reduced 0.1 stays, and
        // a standard 0 takes the additional 8.1.
        EXPECT_DOUBLE_EQ(Tovi->MWSTBasisSatz(), row.basis);
        EXPECT_DOUBLE_EQ(Tovi->MWSTKleinSatz(), row.klein);
        EXPECT_DOUBLE_EQ(Tovi->MWSTBasisSatzAb2011(), row.basisZusatz);
        EXPECT_DOUBLE_EQ(Tovi->MWSTKleinSatzAb2011(), row.kleinZusatz);
        EXPECT_EQ(Tovi->MWSTBasisSatzText(), S(row.basisText));
        // When the additional reduced rate stays unset at 0, its text is empty rather than "0".
        EXPECT_EQ(Tovi->MWSTKleinSatzAb2011Text(), S(row.kleinZusatzText));
        // The warning is matched as a substring; the whole captured text is printed when the match
        // fails.
        EXPECT_EQ(err.contains(S("Die MWST-Sätze konnten nicht korrekt geladen werden.")), row.warned)
            << err.toStdString();
        EXPECT_EQ(Tovi->AppStatus(), 0); // the start goes on
    }
}

// A command-line word with DATA and four digits chooses the data set when the number is in range,
// and a leading drive in the word becomes the data drive. Otherwise MandantNr 1004 from the suite
// ini applies.
TEST(InitAll, CommandLineChoosesDataSetAndDrive) {
    struct Row {
        const char* word;
        int nr;
        const char* drive;
    } rows[] = {
        {"D:\\ZIDUDOD\\DATA1003", 1003, "D:"},  {"x\\data1002\\", 1002, "C:"},
        {"C:\\ZIDUDOD\\DATA0999", 1004, "C:"},  // outside the range: MandantNr decides
        {"C:\\ZIDUDOD\\DATA10000", 1004, "C:"}, // four digits "1000"
        {"DATA1003\\DATA1007", 1007, "C:"},     // the last DATA counts
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        // TESTEXCEPTION is passed in every row, to show that the word after the data word is still
        // read.
        StartedProgram program("[Mandant]\r\nMandantNr=1004\r\n", QByteArray(),
                               {S(row.word), S("TESTEXCEPTION")});
        EXPECT_EQ(Tovi->DbDataNr(), row.nr);
        EXPECT_EQ(Tovi->DriveData(), S(row.drive));
        EXPECT_TRUE(Tovi->TestException());
    }
}

TEST(InitAll, DataDriveEntryAndHistoryDriveFollowTheSuiteIni) {
    // Only drive h is added, so E does not exist.
    StartedProgram program("[Directory]\r\nDriveData=E\r\nDriveHistory=h\r\n", QByteArray(), {}, "h");
    EXPECT_EQ(Tovi->AppStatus(), 0);
    // The suite ini is kept equal to the data drive actually used.
    EXPECT_EQ(TTovi::ReadIniTrimmed(Tovi->ToviIniFilename(), S("Directory"), S("DriveData"), S("")), S("C:"));
    // The lower-case h becomes "H:" because that drive exists.
    EXPECT_EQ(Tovi->DriveHistory(), S("H:"));
    EXPECT_EQ(Tovi->DirHistory(), S("H:\\ZIDUDOD_HISTORY"));
}
