// The application context: drives with the boot file and the write test, the data number,
// drive re-basing, booking period and modes.
#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A prefix whose drive C: is a read-only place: nothing can be created there, not even by root.
void MakeDriveCUnwritable(TempPrefix& prefix) {
    // Drive letters of the prefix are entries under dosdevices.
    QDir().mkpath(prefix.Root() + S("/dosdevices"));
    // Linking c: to /proc makes drive C: a place where no file or directory can be created.
    QFile::link(S("/proc"), prefix.Root() + S("/dosdevices/c:"));
}

} // namespace

TEST(Tovi, ProgramOnItsDriveDataOnC) {
    TempPrefix prefix;
    prefix.AddDrive('d');
    // The lower-case program path is upper-cased, and the program drive is taken from it.
    TTovi tovi(S("Dozizid"), S("d:\\zidudod\\start.exe"));
    EXPECT_TRUE(tovi.DriveDataOK());
    EXPECT_EQ(tovi.AppExename(), S("D:\\ZIDUDOD\\START.EXE"));
    EXPECT_EQ(tovi.DriveProgram(), S("D:"));
    EXPECT_EQ(tovi.DirProgram(), S("D:\\ZIDUDOD"));
    // Building the context creates the program's SYSTEM folder.
    EXPECT_TRUE(platform::DirectoryExists(S("D:\\ZIDUDOD\\SYSTEM")));
    EXPECT_EQ(tovi.DriveData(), S("C:"));
    EXPECT_EQ(tovi.DataIniFilename(), S("C:\\ZIDUDOD\\DATA1001\\data.ini"));
    EXPECT_EQ(tovi.ToviIniFilename(), S("C:\\ZIDUDOD\\tovi.ini"));
    EXPECT_EQ(tovi.ErrorTexteIniFilename(), S("D:\\ZIDUDOD\\SYSTEM\\ERRORTEXTE.INI"));
    EXPECT_EQ(tovi.DirHistory(), S("C:\\ZIDUDOD_HISTORY"));
    EXPECT_EQ(tovi.DbDataNr(), 1001);
    // The data folder of set 1001 is not created by the constructor.
    EXPECT_FALSE(tovi.DirectoryDataExists());
    // The write test leaves nothing behind.
    EXPECT_FALSE(platform::DirectoryExists(S("C:\\TOVI$TEST$")));
}

TEST(Tovi, InstallerAlwaysUsesDriveC) {
    TempPrefix prefix;
    prefix.AddDrive('e');
    // For an exe named INSTALL.EXE, the program folder is C:\ZIDUDOD whatever drive it runs from.
    TTovi tovi(S("Dozizid"), S("E:\\SETUP\\INSTALL.EXE"));
    EXPECT_EQ(tovi.DirProgram(), S("C:\\ZIDUDOD"));
    EXPECT_EQ(tovi.DriveProgram(), S("C:"));
}

TEST(Tovi, BootFileMovesDrivesAndCompletesSingleLetters) {
    TempPrefix prefix;
    prefix.AddDrive('e');
    // A single letter in Boot.ini moves the data drive, and the completed "E:" is written back
    // into Boot.ini.
    prefix.WriteFile(S("C:\\ZIDUDOD\\Boot.ini"), "[DIRECTORY]\r\nDriveData=e\r\n");
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    EXPECT_EQ(tovi.DriveData(), S("E:"));
    EXPECT_EQ(tovi.DriveProgram(), S("C:"));
    EXPECT_EQ(tovi.ToviIniFilename(), S("E:\\ZIDUDOD\\tovi.ini"));
    EXPECT_EQ(
        platform::GetPrivateProfileString(S("DIRECTORY"), S("DriveData"), S(""), S("C:\\ZIDUDOD\\Boot.ini")),
        S("E:"));
}

TEST(Tovi, BootFileProgramDriveMovesTheProgramFolder) {
    TempPrefix prefix;
    prefix.AddDrive('d');
    // Moving the program drive also moves every path under the program folder.
    prefix.WriteFile(S("C:\\ZIDUDOD\\Boot.ini"), "[DIRECTORY]\r\nDriveProgram=d\r\n");
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    EXPECT_EQ(tovi.DriveProgram(), S("D:"));
    EXPECT_EQ(tovi.DirProgram(), S("D:\\ZIDUDOD"));
    EXPECT_EQ(tovi.DirProgramSystem(), S("D:\\ZIDUDOD\\SYSTEM"));
    EXPECT_EQ(tovi.ErrorTexteIniFilename(), S("D:\\ZIDUDOD\\SYSTEM\\ERRORTEXTE.INI"));
    EXPECT_EQ(tovi.DriveData(), S("D:")); // the data follow the program drive by default
}

TEST(Tovi, BootFileDriveValuesAreDriveLettersOnly) {
    struct Row {
        const char* value;
        const char* drive; // the data drive taken
    } rows[] = {
        {"e", "E:"},  {"E:", "E:"}, {"e:\\", "E:"}, // a letter, with or without its colon
        {"..", "C:"}, {".", "C:"},  {"..\\..", "C:"},    {"\\\\server\\share", "C:"},
        {"DE", "C:"}, {"1:", "C:"}, {"\xc3\x84:", "C:"}, {"\"\"", "C:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        TempPrefix prefix;
        prefix.AddDrive('e');
        // A working folder inside the prefix shows whether anything escapes relative to it.
        const QString work = prefix.Root() + S("/work/here");
        QDir().mkpath(work);
        const QString oldCurrent = QDir::currentPath();
        // With the current folder inside the prefix, any value used as a relative path would leave
        // traces under work.
        QDir::setCurrent(work);
        prefix.WriteFile(S("C:\\ZIDUDOD\\Boot.ini"), QByteArray("[DIRECTORY]\r\nDriveData=") + row.value +
                                                         "\r\nDriveProgram=" + row.value + "\r\n");
        TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
        EXPECT_TRUE(tovi.DriveDataOK());
        EXPECT_EQ(tovi.DriveData(), S(row.drive));
        EXPECT_EQ(tovi.DriveProgram(), S(row.drive));
        EXPECT_EQ(tovi.ToviIniFilename(), S(row.drive) + S("\\ZIDUDOD\\tovi.ini"));
        EXPECT_EQ(tovi.DirHistory(), S(row.drive) + S("\\ZIDUDOD_HISTORY"));
        // A value that names no drive changes nothing when set later either.
        tovi.SetDriveHistory(S(row.value));
        tovi.SetDriveData(S(row.value));
        EXPECT_EQ(tovi.DirHistory(), S(row.drive) + S("\\ZIDUDOD_HISTORY"));
        EXPECT_EQ(tovi.DriveData(), S(row.drive));
        // Nothing appeared beside "here" or inside it, so no value was used relative to the
        // current folder.
        EXPECT_EQ(QDir(prefix.Root() + S("/work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{S("here")});
        EXPECT_TRUE(QDir(work).isEmpty());
        // EXPECT failures do not abort the iteration, so the current folder is always restored.
        QDir::setCurrent(oldCurrent);
    }
}

TEST(Tovi, BootFileNamingAMissingDriveFallsBackToTheProgramDrive) {
    TempPrefix prefix;
    // Q: does not exist in the prefix, so the program drive C: is used and the data drive still
    // counts as OK.
    prefix.WriteFile(S("C:\\ZIDUDOD\\Boot.ini"), "[DIRECTORY]\r\nDriveData=Q:\r\n");
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    EXPECT_TRUE(tovi.DriveDataOK());
    EXPECT_EQ(tovi.DriveData(), S("C:"));
}

TEST(Tovi, NoWritableDriveLeavesPathsEmptyAndSaysWhichDrive) {
    TempPrefix prefix;
    MakeDriveCUnwritable(prefix);
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    EXPECT_FALSE(tovi.DriveDataOK());
    // Without a writable data drive the ini paths stay empty, and LastMeldung names the drive that
    // failed.
    EXPECT_TRUE(tovi.ToviIniFilename().isEmpty());
    EXPECT_EQ(tovi.LastMeldung(), S("Achtung: Das DATEN-Laufwerk \"C:\" + fehlt"));
}

TEST(Tovi, DataNumberBuildsItsPathsOnlyInsideItsRange) {
    TempPrefix prefix;
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    // 1000, 10000, 0 and -5 are each ignored, so the number and its paths stay at 1001.
    for (int outside : {1000, 10000, 0, -5}) {
        tovi.SetDbDataNr(outside);
        EXPECT_EQ(tovi.DbDataNr(), 1001) << outside;
        EXPECT_EQ(tovi.DirDataMitDbNr(), S("C:\\ZIDUDOD\\DATA1001"));
    }
    tovi.SetDbDataNr(1005);
    EXPECT_EQ(tovi.DirDataOnly(), S("DATA1005"));
    EXPECT_EQ(tovi.DirDataMitDbNr(), S("C:\\ZIDUDOD\\DATA1005"));
    // The CSV and PDF output folders carry the same four digits as the data folder.
    EXPECT_EQ(tovi.DirOutputCsv(), S("C:\\ZIDUDOD\\_CSV1005"));
    EXPECT_EQ(tovi.DirOutputPDFTemporaer(), S("C:\\ZIDUDOD\\_PDF1005\\Temporaer"));
    EXPECT_EQ(tovi.DataIniFilename(), S("C:\\ZIDUDOD\\DATA1005\\data.ini"));
    // The number is taken from "DATA" plus four digits anywhere in the string. "DATAxy12" has
    // letters there, so 1007 stays.
    tovi.SetDbDataNrInString(S("E:\\ZIDUDOD\\DATA1007\\x"));
    EXPECT_EQ(tovi.DbDataNr(), 1007);
    tovi.SetDbDataNrInString(S("\\DATAxy12\\"));
    EXPECT_EQ(tovi.DbDataNr(), 1007);
}

TEST(Tovi, DriveSettersRebaseTheirPaths) {
    TempPrefix prefix;
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    // The data drive moves the ini files and the temporary folder, but not the history folder.
    tovi.SetDriveData(S("e"));
    EXPECT_EQ(tovi.DriveData(), S("E:"));
    EXPECT_EQ(tovi.ToviIniFilename(), S("E:\\ZIDUDOD\\tovi.ini"));
    EXPECT_EQ(tovi.DataIniFilename(), S("E:\\ZIDUDOD\\DATA1001\\data.ini"));
    EXPECT_EQ(tovi.DirTemporaer(), S("E:\\ZIDUDOD\\TEMP_DIRECTORY_TOVI"));
    EXPECT_EQ(tovi.DirHistory(), S("C:\\ZIDUDOD_HISTORY"));
    tovi.SetDriveHistory(S("f:"));
    EXPECT_EQ(tovi.DirHistory(), S("F:\\ZIDUDOD_HISTORY"));
    tovi.SetDriveProgram(S("D"));
    EXPECT_EQ(tovi.DirProgramSystem(), S("D:\\ZIDUDOD\\SYSTEM"));
    tovi.SetDrivePDF(S("G:"));
    EXPECT_EQ(tovi.DirOutputPDF(), S("G:\\ZIDUDOD\\_PDF1001"));
    // The PDF output moves to G:, while its temporary subfolder stays on the data drive E:.
    EXPECT_EQ(tovi.DirOutputPDFTemporaer(), S("E:\\ZIDUDOD\\_PDF1001\\Temporaer"));
}

TEST(Tovi, BookingYearLoadsAndRepairsItsPeriod) {
    TempPrefix prefix;
    prefix.WriteFile(
        S("C:\\ZIDUDOD\\DATA1001\\data.ini"),
        "[BUCHUNGSPERIODE2024]\r\nHauptbuchDatumVon=01.07.2024\r\nHauptbuchDatumBis=30.06.2024\r\n"
        "[BUCHUNGSPERIODE2025]\r\nHauptbuchDatumVon=01.07.2025\r\nHauptbuchDatumBis=30.06.2026\r\n"
        "HauptbuchMwstBasisSatz=8.1\r\n[MWST]\r\nMWSTPflicht=1\r\n"
        "[BUCHHALTUNG]\r\nBuchungssperre2024=ON\r\n");
    TTovi tovi(S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));

    // The 2025 period is read from its section. The reduced rate is missing there and takes 2.5.
    // Buchungssperre2024=ON locks the previous year only.
    tovi.SetBuchungsJahrStr(S("2025"));
    EXPECT_EQ(tovi.BuchungsVorjahrStr(), S("2024"));
    EXPECT_EQ(tovi.BuchungsFolgeStr(), S("2026"));
    EXPECT_EQ(tovi.HauptbuchDatumVon(), platform::EncodeDate(2025, 7, 1));
    EXPECT_EQ(tovi.HauptbuchDatumBis(), platform::EncodeDate(2026, 6, 30));
    EXPECT_DOUBLE_EQ(tovi.HauptbuchMWSTBasisSatz(), 8.1);
    EXPECT_DOUBLE_EQ(tovi.HauptbuchMWSTKleinSatz(), 2.5);
    EXPECT_FALSE(tovi.BuchSperreAktuellesJahr());
    EXPECT_TRUE(tovi.BuchSperreVorjahr());

    // An end before the start becomes the calendar year, written back.
    tovi.SetBuchungsJahrStr(S("2024"));
    EXPECT_EQ(tovi.HauptbuchDatumVon(), platform::EncodeDate(2024, 1, 1));
    EXPECT_EQ(tovi.HauptbuchDatumBis(), platform::EncodeDate(2024, 12, 31));
    EXPECT_EQ(TTovi::ReadIniTrimmed(tovi.DataIniFilename(), S("BUCHUNGSPERIODE2024"), S("HauptbuchDatumBis"),
                                    S("")),
              S("31.12.2024"));
    // As the current year, 2024 is now locked by its own Buchungssperre2024 entry.
    EXPECT_TRUE(tovi.BuchSperreAktuellesJahr());

    // A year before 1980 changes nothing but the lock flags.
    tovi.SetBuchungsJahrStr(S("1979"));
    // The year stays 2024, but both lock flags are cleared.
    EXPECT_EQ(tovi.BuchungsJahrStr(), S("2024"));
    EXPECT_FALSE(tovi.BuchSperreAktuellesJahr());
    EXPECT_FALSE(tovi.BuchSperreVorjahr());
}

TEST(Tovi, ModesAndSmallRules) {
    TempPrefix prefix;
    // A program folder of C:\TOVICODE sets developer mode.
    TTovi tovi(S("Dozizid"), S("C:\\TOVICODE\\DOZIZID.EXE"));
    EXPECT_TRUE(tovi.IsDevelopeur());
    // A count of 6 leaves test mode off, 7 turns it on, and a later 0 does not turn it off.
    tovi.SetCountTestModus(6);
    EXPECT_FALSE(tovi.Testmodus());
    tovi.SetCountTestModus(7);
    EXPECT_TRUE(tovi.Testmodus());
    tovi.SetCountTestModus(0);
    EXPECT_TRUE(tovi.Testmodus()); // never set back

    // The title matches the application name "Dozizid" regardless of case; an empty title also
    // passes.
    EXPECT_TRUE(tovi.CheckFirstFormViaKundenTitel(S("DOZIZID")));
    EXPECT_TRUE(tovi.CheckFirstFormViaKundenTitel(S("")));
    EXPECT_FALSE(tovi.CheckFirstFormViaKundenTitel(S("Other")));

    tovi.SetAppStatus(5);
    // A positive status makes the call return true and resets the status to 0; a negative status
    // makes it return false.
    EXPECT_TRUE(tovi.FormActivateFinishEveryForm());
    EXPECT_EQ(tovi.AppStatus(), 0);
    tovi.SetAppStatus(-3);
    EXPECT_FALSE(tovi.FormActivateFinishEveryForm());

    tovi.SetAutoStart(true);
    // Reading AutoStart clears it, so the second read is false.
    EXPECT_TRUE(tovi.AutoStart());
    EXPECT_FALSE(tovi.AutoStart());
    EXPECT_THROW(tovi.TestExceptionStart(), std::exception);

    // SwitchValue accepts words such as yes, Off and TRUE in any case; an empty text gives the
    // default passed in.
    EXPECT_TRUE(TTovi::SwitchValue(S("yes"), false));
    EXPECT_FALSE(TTovi::SwitchValue(S("Off"), true));
    EXPECT_TRUE(TTovi::SwitchValue(S("TRUE"), true));
    EXPECT_FALSE(TTovi::SwitchValue(S(""), false));
    // In this prefix the machine id is "Empty".
    EXPECT_EQ(tovi.IdMachine(), S("Empty"));
}
