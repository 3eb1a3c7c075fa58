// The window-free rules of the update run and the save jobs: delivery dates from control inis,
// the reorganisation decision, and the names of the archives.
#include "jobs/UpdateRules.h"
#include "jobs/ArchiveNames.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

namespace {

// Test literals are UTF-8 source bytes, and reading them through fromUtf8 keeps characters such as
// ü intact in the archive-name rows.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

// Each row gives the text, the number of decimals to round to, the expected value and whether the
// error flag must come back set. " 12.3456 " with 2 decimals shows that surrounding blanks are
// ignored and that the value is rounded, 12.3456 to 12.35. An empty text yields 0 without an
// error, while a second separator or letters set the flag.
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
        // The flag starts as the opposite of the expected result, so the check below passes only
        // if StrToFloatRounded writes the flag itself rather than leaving it as it was.
        bool error = !row.error;
        EXPECT_DOUBLE_EQ(StrToFloatRounded(S(row.text), row.stellen, error), row.value);
        EXPECT_EQ(error, row.error);
    }
}

// The day number 43864.5 is the same moment as noon. With an existing control file it wins, even
// when the date texts name another day. Without the file, or when the number is 0 or unreadable,
// the date and time texts decide, in either the slash or the point form. An impossible date such
// as 31 February, or all texts empty, gives 0.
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
        // The tolerance of 1e-9 of a day, about 86 microseconds, absorbs the floating-point error
        // of adding a time fraction to a day number.
        EXPECT_NEAR(DeliveryDateTime(row.kontrollExists, S(row.fileDatumZeit), S(row.datum), S(row.zeit)),
                    row.expected, 1e-9);
    }
    // Only the first two slashes become points; the third one in this text stays as it is.
    EXPECT_EQ(DatumSlashToPoint(S("03/02/2020/x")), S("03.02.2020/x"));
}

// 0.81 of a day, about 19 h 26 min, counts as due, while 0.79, about 18 h 58 min, does not, so the
// limit lies between them. The third argument set to true blocks the reorganisation even after
// five days.
TEST(UpdateRules, ReorganisationIsDueAfterMoreThanEightTenthsOfADay) {
    const TDateTime now = platform::EncodeDate(2026, 12, 13) + 0.5;
    EXPECT_TRUE(ReorgDue(now, now - 0.81, false));
    EXPECT_FALSE(ReorgDue(now, now - 0.79, false));
    EXPECT_FALSE(ReorgDue(now, now - 5, true)); // never for a developer or in test mode
}

// A failed FTP step is told apart by what the server said: only its word that a file is missing
// means "not there"; a refused login is named as such; anything before a session is no connection.
TEST(UpdateRules, FtpFailuresAreToldApartByTheServersReply) {
    // Each row gives three inputs: whether the step reported a missing file, whether an FTP
    // session had been opened, and the server's last reply. It also gives the expected kind of
    // failure and its text code: 0 for not found, -706 for a refused login, -704 for no connection
    // and -1 for a transfer fault. A 550 after the session opened counts as a transfer fault
    // unless the step itself reported the file missing. A 331 before any session counts as a
    // refused login.
    struct Row {
        const char* name;
        bool notFound;
        bool sessionOpened;
        const char* reply;
        UpdateFehlerArt art;
        int textCode;
    } rows[] = {
        {"missing file", true, true, "550 No such file or directory.", UpdateFehlerArt::NichtGefunden, 0},
        {"wrong password", false, false, "530 Login incorrect.", UpdateFehlerArt::LoginAbgelehnt, -706},
        {"password never asked for", false, false, "331 Password required", UpdateFehlerArt::LoginAbgelehnt,
         -706},
        {"refused or silent server", false, false, "", UpdateFehlerArt::KeineVerbindung, -704},
        {"server closing at once", false, false, "421 Too many users", UpdateFehlerArt::KeineVerbindung,
         -704},
        {"passive mode refused", false, true, "502 Command not implemented.", UpdateFehlerArt::Transfer, -1},
        {"dropped during a transfer", false, true, "", UpdateFehlerArt::Transfer, -1},
        {"550 on a denied RETR", false, true, "550 Access is denied.", UpdateFehlerArt::Transfer, -1},
        {"reply text that only looks like a code", false, false, "5300 Login",
         UpdateFehlerArt::KeineVerbindung, -704},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UpdateFehlerArt art = FtpFehlerArt(row.notFound, row.sessionOpened, S(row.reply));
        EXPECT_EQ(art, row.art);
        // FehlerCodeFuerText is checked on the kind just found, so the rows together fix the code
        // of every kind they cover.
        EXPECT_EQ(FehlerCodeFuerText(art), row.textCode);
    }
    // The first three digits are the code even when a dash marks a reply of several lines. A text
    // with fewer than three digits gives 0, and the row with "5300 Login" shows that a fourth
    // digit keeps it from counting as 530.
    EXPECT_EQ(ReplyCode(S("530-Login incorrect")), 530);
    EXPECT_EQ(ReplyCode(S("53")), 0);
}

TEST(UpdateRules, ControlIniValuesMustLookLikeAPathAndDates) {
    // The prefix "C:\ZIDUDOD\" has 11 characters, so with 250 letters the path has 261, enough to
    // cut it to 259 and 260 characters in the rows below: 259 passes and 260 is refused.
    const QString longPath = S("C:\\ZIDUDOD\\") + QString(250, QLatin1Char('a'));
    struct Row {
        const char* name;
        QString kontrollFile;
        QString fileDatumZeit;
        QString datum;
        bool ok;
    } rows[] = {
        {"a delivery's values", S("C:\\ZIDUDOD\\AUFTRAG.EXE"), S("46174,5"), S("01.06.2026"), true},
        {"empty values", S(""), S(""), S(""), true},
        {"a path of 259 characters", longPath.left(259), S("1"), S("1"), true},
        {"a path longer than Windows allows", longPath.left(260), S("1"), S("1"), false},
        {"100 KB in the day number", S("C:\\X"), QString(100 * 1024, QLatin1Char('9')), S("1"), false},
        {"a control character in the date", S("C:\\X"), S("1"), S("01.06.2026\x01"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // KontrollIniFehler returns an error text, and an empty text means the values are
        // accepted; all-empty values are accepted too.
        EXPECT_EQ(KontrollIniFehler(row.kontrollFile, row.fileDatumZeit, row.datum, S("12:00:00")).isEmpty(),
                  row.ok);
    }
}

// A file must end its lines with CR LF or with LF throughout. A lone CR or LF among CR LF lines is
// refused, as in the rows where a stray break would put FileDatumZeit=99999 on a line of its own.
// A CR alone at the very end is refused as well. An LF file without a final line break passes.
TEST(UpdateRules, ControlIniLinesEndOneWayThroughout) {
    struct Row {
        const char* name;
        QByteArray text;
        bool ok;
    } rows[] = {
        {"CR LF", "[UPLOAD]\r\nDatum=01.06.2026\r\nZeit=12:00\r\n", true},
        {"LF", "[UPLOAD]\nDatum=01.06.2026\nZeit=12:00", true},
        {"a CR put into a value", "[UPLOAD]\r\nDatum=01.06.2026\rFileDatumZeit=99999\r\n", false},
        {"a LF put into a value", "[UPLOAD]\r\nDatum=01.06.2026\nFileDatumZeit=99999\r\n", false},
        {"a CR at the very end", "[UPLOAD]\r\nZeit=12:00\r", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KontrollIniZeilenFehler(row.text).isEmpty(), row.ok);
    }
}

// The save of a data folder is named after the last folder of the source in lower case, and a
// trailing backslash makes no difference. A source with no backslash at all gets the fixed stem
// shown. A third-party folder is named after its whole path, with letters lowered, the colon and
// blanks turned into dashes, backslashes into underscores and ü into u, giving
// c-_kunden-daten_muller. Datensicherung gets no name from this function.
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
    // The archive made before an installation lies in the given folder under a fixed stem with the
    // day; the one for the data drive adds "_DataDrive" before the day.
    EXPECT_EQ(InstallationArchive(S("C:\\ZIDUDOD_HISTORY"), day),
              S("C:\\ZIDUDOD_HISTORY\\zidudod_vor_install_2020-02-03.zip"));
    EXPECT_EQ(DataDriveArchive(S("E:\\H"), day), S("E:\\H\\zidudod_vor_install_DataDrive_2020-02-03.zip"));
}
