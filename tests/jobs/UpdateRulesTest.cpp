// The window-free rules of the update run and the save jobs: delivery dates from control inis,
// the reorganisation decision, and the names of the archives.
#include "jobs/UpdateRules.h"
#include "jobs/ArchiveNames.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST(UpdateRules, StrToFloatRoundedReadsBothSeparators) {
    struct Row {
        const char* text;
        int stellen;
        double value;
        bool error;
    } rows[] = {
        {"43864.5", 9, 43864.5, false},
        {"43864,5", 9, 43864.5, false}, // swapped once to the system's point
        {" 12.3456 ", 2, 12.35, false},
        {"", 2, 0, false},
        {"1.2.3", 2, 0, true},
        {"abc", 9, 0, true},
        {"0.1234567891234", 12, 0.123456789, false}, // more than 9 decimals count as 9
        {"-2.5", 0, -2.5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        bool error = !row.error;
        EXPECT_DOUBLE_EQ(StrToFloatRounded(S(row.text), row.stellen, error), row.value);
        EXPECT_EQ(error, row.error);
    }
}

TEST(UpdateRules, DeliveryDateComesFromTheDayNumberOrTheDateTexts) {
    const TDateTime noon = platform::EncodeDate(2020, 2, 3) + 0.5;
    const TDateTime quarterPastTen = platform::EncodeDate(2020, 2, 3) + platform::EncodeTime(10, 15, 0, 0);
    struct Row {
        bool kontrollExists;
        const char* fileDatumZeit;
        const char* datum;
        const char* zeit;
        TDateTime expected;
    } rows[] = {
        {true, "43864,5", "", "", noon},
        {true, "43864.5", "01.01.2000", "00:00:00", noon},
        {false, "43864.5", "03/02/2020", "10:15:00",
         quarterPastTen}, // the day number only counts when the file exists
        {true, "0", "03.02.2020", "10:15:00", quarterPastTen},
        {true, "kaputt", "03/02/2020", "10:15:00", quarterPastTen},
        {true, "", "31.02.2020", "10:15:00", 0},
        {false, "", "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fileDatumZeit) + " | " + row.datum);
        EXPECT_NEAR(DeliveryDateTime(row.kontrollExists, S(row.fileDatumZeit), S(row.datum), S(row.zeit)),
                    row.expected, 1e-9);
    }
    EXPECT_EQ(DatumSlashToPoint(S("03/02/2020/x")), S("03.02.2020/x"));
}

TEST(UpdateRules, ReorganisationIsDueAfterMoreThanEightTenthsOfADay) {
    const TDateTime now = platform::EncodeDate(2026, 12, 13) + 0.5;
    EXPECT_TRUE(ReorgDue(now, now - 0.81, false));
    EXPECT_FALSE(ReorgDue(now, now - 0.79, false));
    EXPECT_FALSE(ReorgDue(now, now - 5, true)); // never for a developer or in test mode
}

TEST(ArchiveNames, SaveAndHistoryArchivesAreNamedAfterFolderAndDay) {
    const TDateTime day = platform::EncodeDate(2020, 2, 3);
    struct Row {
        TSaveKind kind;
        const char* quelle;
        const char* name;
    } rows[] = {
        {TSaveKind::ToviDataDirSave, "D:\\ZIDUDOD\\DATA1099\\", "data1099_2020-02-03.zip"},
        {TSaveKind::ToviDataDirSave, "D:\\ZIDUDOD\\DATA1099", "data1099_2020-02-03.zip"},
        {TSaveKind::ToviDataDirSave, "DATEN", "temp__2020-02-03.zip"},
        {TSaveKind::DrittDataDirSave, "C:\\Kunden Daten\\Müller", "c-_kunden-daten_muller_2020-02-03.zip"},
        {TSaveKind::Datensicherung, "C:\\X", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.quelle);
        EXPECT_EQ(SaveArchiveName(row.kind, S(row.quelle), day), S(row.name));
    }
    EXPECT_EQ(InstallationArchive(S("C:\\ZIDUDOD_HISTORY"), day),
              S("C:\\ZIDUDOD_HISTORY\\zidudod_vor_install_2020-02-03.zip"));
    EXPECT_EQ(DataDriveArchive(S("E:\\H"), day), S("E:\\H\\zidudod_vor_install_DataDrive_2020-02-03.zip"));
}
