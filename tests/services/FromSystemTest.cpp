// Machine facts: the version table, the registry and Windows folder of the prefix, drive labels,
// the choice rules of printer, font and paper-bin lists, the downloads folder, and the print
// system's answers when no print server runs.
#include "services/uFromSystem.h"

#include "app/uTovi_Common.h"
#include "platform/Printers.h"
#include "platform/Registry.h"
#include "support/CupsServer.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using fromsystem::TOsVersionInfo;

namespace {

// Turns a UTF-8 literal into a QString, so that expected texts with umlauts such as "Papierfächer
// 1" or "Fach ü 2" compare as the same characters.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// The error log inside the prefix that Log() reads back; the tests look in it for "Error bei"
// lines that name the failing method.
const QString kLog = S("C:\\ZIDUDOD\\ERRORLOG.INI");

// Builds a minimal system.reg with one CurrentVersion key. Backslashes in the key path are doubled
// as that file format escapes them. For example, VersionReg("6.3", "19045") stores CurrentVersion
// "6.3", CurrentBuildNumber "19045" and an empty CSDVersion.
QByteArray VersionReg(const char* version, const char* build, const char* csd = "") {
    return QByteArray(
               "WINE REGISTRY Version 2\n\n[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1\n") +
           "\"CSDVersion\"=\"" + csd + "\"\n\"CurrentBuildNumber\"=\"" + build + "\"\n\"CurrentVersion\"=\"" +
           version + "\"\n";
}

// Each test gets a fresh temporary prefix, and the global Tovi context points at an executable in
// C:\ZIDUDOD for the length of that test.
class FromSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the folder that holds kLog before any code under test runs, so that log lines
        // have a place to go.
        QDir().mkpath(fPrefix.DriveC() + S("/ZIDUDOD"));
        Tovi = &fTovi;
    }
    // fTovi is a member and is destroyed with the fixture, so the global pointer is cleared here
    // and no later test can reach a dead context.
    void TearDown() override { Tovi = nullptr; }

    // Truncates on every call, so each write replaces the whole registry rather than adding to it.
    // The ASSERT only leaves this helper, not the calling test.
    void WriteSystemReg(const QByteArray& content) {
        QFile file(fPrefix.Root() + S("/system.reg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Gives empty bytes when nothing was logged; the successful-read case relies on this.
    QByteArray Log() const { return fPrefix.ReadFile(kLog); }

    TempPrefix fPrefix;
    TTovi fTovi{S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE")};
};

} // namespace

// Each row pairs a version record with a boot-folder flag, a Windows 10 flag and the expected
// text. Several rows use the same record and differ only in a flag: 2.5.1/2600 is "Windows 7,
// 32-Bit" with the boot flag and "Windows-XP" without it. Likewise 2.6.2/9200 is "Windows 10" or
// "Windows 8" by the win10 flag. On platform 1, the record's text field separates 95 from OSR2 and
// 98 from 98SE. A different fourth value on 1.4.90 gives an empty text.
TEST(FromSystemRules, WinVersionTable) {
    struct Row {
        TOsVersionInfo info;
        bool boot;
        bool win10;
        const char* text;
    };
    const Row rows[] = {
        {{0, 3, 10, 0, {}}, false, false, "Windows 3.1x"},
        {{1, 4, 0, 0, S(" B ")}, false, false, "Windows-95"},
        {{1, 4, 0, 0, S(" xB ")}, false, false, "Windows-95-OSR2"},
        {{1, 4, 10, 0, S("")}, false, false, "Windows-98"},
        {{1, 4, 10, 0, S("SA")}, false, false, "Windows-98SE"},
        {{1, 4, 90, 0x045A0BB8, {}}, false, false, "Windows-ME"},
        {{1, 4, 90, 3000, {}}, false, false, ""},
        {{1, 4, 20, 0, {}}, false, false, "Windows-32-Bit (unbekannt)"},
        {{2, 3, 51, 0, {}}, false, false, "Windows-NT3"},
        {{2, 4, 0, 0, {}}, false, false, "Windows-NT4"},
        {{2, 5, 0, 0, {}}, false, false, "Windows-2000"},
        {{2, 5, 1, 2600, {}}, true, false, "Windows 7, 32-Bit"},
        {{2, 5, 1, 2600, {}}, false, false, "Windows-XP"},
        {{2, 5, 2, 0, {}}, false, false, "Windows-Server-2003"},
        {{2, 5, 3, 0, {}}, false, false, "Windows-NT-32-Bit (unbekannt)"},
        {{2, 6, 0, 0, {}}, false, false, "Windows Vista"},
        {{2, 6, 1, 0, {}}, false, true, "Windows 7"},
        {{2, 6, 2, 9200, {}}, false, true, "Windows 10"},
        {{2, 6, 2, 9200, {}}, false, false, "Windows 8"},
        {{2, 6, 3, 0, {}}, false, false, "Windows (64-Bit/unbekannt)"},
        {{2, 7, 0, 0, {}}, false, false, "Windows 7"},
        {{2, 8, 0, 0, {}}, false, false, "Windows 8"},
        {{2, 10, 0, 0, {}}, false, false, "Windows 10"},
        {{2, 11, 0, 0, {}}, false, false, "Windows 11"},
        {{2, 12, 0, 0, {}}, false, false, "Windows 12"},
        {{2, 9, 0, 0, {}}, false, false, "Windows-NT-32-Bit (unbekannt)"},
        {{3, 1, 0, 0, {}}, false, false, "Windows-NT-Basis (unbekannt)"},
        {{4, 1, 0, 0, {}}, false, false, "Windows (unbekannt)"},
        {{-1, 0, 0, 0, {}}, false, false, "Windows (unbekannt)"},
    };
    // Several expected texts appear twice, for example "Windows 7" and "Windows (unbekannt)", so
    // the trace label alone may not point to a single row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(fromsystem::WinVersionText(row.info, row.boot, row.win10), S(row.text));
    }
}

// Keys are value names in lower case; QHash lookups are case-sensitive, so these are the exact
// keys handed in. In the rows, the Windows 10 test is true only for "6.3" with a numeric build of
// 10240 or more. "10.0" with build 22631 is false, as is "x19045". The record maps both "6.3" and
// "10.0" to 6.2 on platform 2, keeps 6.1 and 5.1, and gives platform -1 with 0.0 when the version
// is missing or not a number, even if a build is present.
TEST(FromSystemRules, Windows10TestAndVersionRecordFromTheRegistryKey) {
    using Key = QHash<QString, QString>;
    const QString cv = S("currentversion");
    const QString cb = S("currentbuildnumber");
    struct Row {
        Key key;
        bool win10;
        int platform, major, minor;
    };
    const Row rows[] = {
        {{{cv, S("6.3")}, {cb, S("19045")}}, true, 2, 6, 2},
        {{{cv, S("6.3")}, {cb, S("9600")}}, false, 2, 6, 2},
        {{{cv, S("6.3")}, {cb, S("10240")}}, true, 2, 6, 2},
        {{{cv, S("6.3")}}, false, 2, 6, 2},
        {{{cv, S("6.3")}, {cb, S("x19045")}}, false, 2, 6, 2},
        {{{cv, S("6.1")}, {cb, S("7601")}}, false, 2, 6, 1},
        {{{cv, S("10.0")}, {cb, S("22631")}}, false, 2, 6, 2},
        {{{cv, S("5.1")}, {cb, S("2600")}}, false, 2, 5, 1},
        {{{cv, S("six")}}, false, -1, 0, 0},
        {{{cb, S("19045")}}, false, -1, 0, 0},
        {{}, false, -1, 0, 0},
    };
    for (const Row& row : rows) {
        // QHash::value returns an empty string for an absent key, so a missing value shows as an
        // empty side of the " / ".
        SCOPED_TRACE((row.key.value(cv) + S(" / ") + row.key.value(cb)).toStdString());
        EXPECT_EQ(fromsystem::Windows10Test(row.key), row.win10);
        const TOsVersionInfo info = fromsystem::VersionRecordFromRegistry(row.key);
        EXPECT_EQ(info.PlatformId, row.platform);
        EXPECT_EQ(info.Major, row.major);
        EXPECT_EQ(info.Minor, row.minor);
    }
}

// Each row sets up both the registry file and the boot folder before it builds a new TFromSystem.
// An XP registry together with a boot folder is reported as "Windows 7, 32-Bit" with IsWin7 true.
// No row expects Vista.
TEST_F(FromSystemTest, WinVersionComesFromThePrefixRegistry) {
    struct Row {
        const char* name;
        QByteArray reg; // empty: no system.reg
        bool bootFolder;
        const char* text;
        bool win7, win8, win10;
    };
    const Row rows[] = {
        {"no registry", QByteArray(), false, "Windows (unbekannt)", false, false, false},
        {"Windows 10", VersionReg("6.3", "19045"), false, "Windows 10", false, false, true},
        {"Windows 8.1", VersionReg("6.3", "9600"), false, "Windows 8", false, true, false},
        {"Windows 7", VersionReg("6.1", "7601", "Service Pack 1"), false, "Windows 7", true, false, false},
        {"XP", VersionReg("5.1", "2600", "Service Pack 3"), false, "Windows-XP", false, false, false},
        {"XP with boot folder", VersionReg("5.1", "2600"), true, "Windows 7, 32-Bit", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removes whatever an earlier row wrote, so a row with an empty reg really runs without
        // system.reg.
        QFile::remove(fPrefix.Root() + S("/system.reg"));
        if (!row.reg.isEmpty())
            WriteSystemReg(row.reg);
        // The presence of drive C's windows/system32/boot folder is the only thing that separates
        // the two XP rows.
        const QString boot = fPrefix.DriveC() + S("/windows/system32/boot");
        if (row.bootFolder)
            QDir().mkpath(boot);
        else
            QDir(boot).removeRecursively();
        TFromSystem facts(nullptr);
        EXPECT_EQ(facts.WinVersion(), S(row.text));
        EXPECT_EQ(facts.IsWin7(), row.win7);
        EXPECT_EQ(facts.IsWin8(), row.win8);
        EXPECT_EQ(facts.IsWin10(), row.win10);
        EXPECT_FALSE(facts.IsVista());
    }
}

// One TFromSystem is used across three registry states. Its answers change with each rewrite, so
// values come from the file as it stands at call time. A missing registry gives an empty product
// name, but the broken one below also empties WinVersion, where a missing registry gave "Windows
// (unbekannt)".
TEST_F(FromSystemTest, RegistryReadsAndAHostileRegistryGivesEmptyTextsAndALogLine) {
    TFromSystem facts(nullptr);
    EXPECT_EQ(facts.ReadStringFromRegistryMachine(S("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                                                  S("ProductName")),
              QString());
    // DOZIZID_SOURCE_DIR is joined to the path by literal concatenation, so it must expand to a
    // string literal.
    QFile fixture(S(DOZIZID_SOURCE_DIR "/tests/fixtures/system.reg"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    WriteSystemReg(fixture.readAll());
    EXPECT_EQ(facts.ReadStringFromRegistryMachine(S("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                                                  S("ProductName")),
              S("Windows 10 Pro"));
    EXPECT_EQ(facts.WinVersion(), S("Windows 10"));
    // Successful reads leave no line in the error log.
    EXPECT_TRUE(Log().isEmpty());

    // A header line, then an open quote and MaxRegistryLineLength + 1 'x' bytes with no newline:
    // one byte over the line limit.
    WriteSystemReg("WINE REGISTRY Version 2\n\"" + QByteArray(platform::MaxRegistryLineLength + 1, 'x'));
    EXPECT_EQ(facts.ReadStringFromRegistryMachine(S("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                                                  S("ProductName")),
              QString());
    EXPECT_EQ(facts.WinVersion(), QString());
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("Error bei \"ReadStringFromRegistryMachine\"")) << log.toStdString();
    // Each failing method logs under its own name, so both lines are expected in the same log.
    EXPECT_TRUE(log.contains("Error bei \"WinVersion\"")) << log.toStdString();
}

// WinDir stays empty until drive_c/windows exists. It is then given as a Windows path in the
// folder's own lower case.
TEST_F(FromSystemTest, WinDirIsTheWindowsFolderOfDriveCWhenPresent) {
    TFromSystem facts(nullptr);
    EXPECT_EQ(facts.WinDir(), QString());
    QDir().mkpath(fPrefix.DriveC() + S("/windows"));
    EXPECT_EQ(facts.WinDir(), S("C:\\windows"));
}

// The drive letter is taken from the first character and upper-cased, followed by two spaces and
// the label. Unmapped "q" gets the same "(Speicher)" label that the table gives NoRootDir, and an
// empty name gives an empty result. Drive C's kind depends on the host's storage, so both fixed
// disk and RAM are accepted.
TEST_F(FromSystemTest, DriveNamesCarryTheLabelOfTheirStorage) {
    TFromSystem facts(nullptr);
    EXPECT_EQ(facts.GetDriveName(S("q")), S("Q:  (Speicher)"));
    EXPECT_EQ(facts.GetDriveName(S("q:\\data")), S("Q:  (Speicher)"));
    EXPECT_EQ(facts.GetDriveName(QString()), QString());
    const QString c = facts.GetDriveName(S("c"));
    EXPECT_TRUE(c == S("C:  (Festplatte)") || c == S("C:  (RAM)")) << c.toStdString();

    using platform::DriveKind;
    struct Row {
        DriveKind kind;
        char letter;
        const char* label;
    };
    const Row rows[] = {
        {DriveKind::NoRootDir, 'c', "(Speicher)"}, {DriveKind::Removable, 'a', "(\?\?\?)"},
        {DriveKind::Removable, 'B', "(\?\?\?)"},   {DriveKind::Removable, 'E', "(Stick)"},
        {DriveKind::Fixed, 'C', "(Festplatte)"},   {DriveKind::Remote, 'N', "(Netzwerk)"},
        {DriveKind::CdRom, 'D', "(CD-ROM)"},       {DriveKind::RamDisk, 'R', "(RAM)"},
        {DriveKind(0), 'X', "(unbekannt)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(fromsystem::DriveLabel(row.kind, QLatin1Char(row.letter)), S(row.label));
    }
}

// The rows show an exact match, ignoring case and outer spaces, winning over a partial one: "hp
// laserjet 4" picks 0, not the PCL entry at 2. Otherwise the first item that contains the text is
// chosen, so "laserjet" picks 0 and "PCL" picks 2. Empty or blank text, no match, or an empty list
// give -1.
TEST(FromSystemRules, SelectionRuleOfPrinterAndFontLists) {
    const QStringList items = {S("HP LaserJet 4"), S(" Brother HL "), S("HP LaserJet 4 PCL"),
                               S("OCR-B 10 BT")};
    struct Row {
        const char* wanted;
        int index;
    };
    const Row rows[] = {
        {"HP LaserJet 4 PCL", 2},
        {"hp laserjet 4", 0},
        {"  brother hl  ", 1},
        {"laserjet", 0},
        {"PCL", 2},
        {"ocr-b", 3},
        {"Canon", -1},
        {"", -1},
        {"   ", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wanted);
        EXPECT_EQ(fromsystem::SelectionIndex(items, S(row.wanted)), row.index);
    }
    EXPECT_EQ(fromsystem::SelectionIndex({}, S("HP")), -1);
}

// A wanted bin, compared trimmed and without case, wins and sets Result. Otherwise a lone bin is
// chosen with Result false. After that the rows show fixed fallbacks: "Automatisch" beats an
// earlier "Auto Select", then names containing "Auto", "Standard", "Default" or "Normal". These
// fallbacks match case-sensitively, so "automatic" and "DEFAULT" give -1.
TEST(FromSystemRules, PaperBinChoice) {
    struct Row {
        const char* name;
        QStringList bins;
        const char* wanted;
        int index;
        bool result;
    };
    const Row rows[] = {
        {"wanted bin", {S("Fach 1"), S("Fach 2"), S("Automatisch")}, " fach 2 ", 1, true},
        {"no bins", {}, "Fach 1", -1, false},
        {"one bin", {S("Fach 1")}, "Fach 9", 0, false},
        {"Automatisch before Auto", {S("Auto Select"), S("Automatisch")}, "", 1, true},
        {"Auto", {S("Fach 1"), S("Auto Select")}, "x", 1, true},
        {"Standard", {S("Fach 1"), S("Standardfach"), S("Default")}, "", 1, true},
        {"Default", {S("Fach 1"), S("Printer Default")}, "", 1, true},
        {"Normal", {S("Fach 1"), S("Normal")}, "", 1, true},
        {"case counts", {S("automatic"), S("DEFAULT")}, "", -1, false},
        {"nothing standard", {S("Fach 1"), S("Fach 2")}, "Fach 3", -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fromsystem::PaperBinChoice choice = fromsystem::ChoosePaperBin(row.bins, S(row.wanted));
        EXPECT_EQ(choice.Index, row.index);
        EXPECT_EQ(choice.Result, row.result);
    }
}

// Only *InputSlot option lines count, in file order; the Default, OpenUI and CloseUI lines do not.
// A slot's name is the text after '/' when there is one, else its keyword ("Manual"). The
// angle-bracket hex form and a raw UTF-8 ü both come out as the expected text. Numbers run 1, 2,
// 3, 4. Media-source keywords are split on '-' with each word capitalised.
TEST(FromSystemRules, PaperBinsFromPpdAndFromMediaSources) {
    const QByteArray ppd = "*PPD-Adobe: \"4.3\"\r\n"
                           "*OpenUI *InputSlot/Papierzufuhr: PickOne\r\n"
                           "*DefaultInputSlot: Auto\r\n"
                           "*InputSlot Auto/Automatisch: \"<</ManualFeed false>>setpagedevice\"\r\n"
                           "*InputSlot Tray1/Papierf<e4>cher 1: \"<</MediaPosition 1>>setpagedevice\"\r\n"
                           "*InputSlot Tray2/Fach \xc3\xbc 2: \"\"\r\n"
                           "*InputSlot Manual: \"<</ManualFeed true>>setpagedevice\"\r\n"
                           "*CloseUI: *InputSlot\r\n"
                           "*PageSize A4/A4: \"\"\r\n";
    const QList<platform::PaperBin> bins = platform::PaperBinsFromPpd(ppd);
    ASSERT_EQ(bins.size(), 4);
    EXPECT_EQ(bins[0].Name, S("Automatisch"));
    EXPECT_EQ(bins[1].Name, S("Papierfächer 1"));
    EXPECT_EQ(bins[2].Name, S("Fach ü 2"));
    EXPECT_EQ(bins[3].Name, S("Manual"));
    for (int i = 0; i < bins.size(); ++i)
        EXPECT_EQ(bins[i].Number, i + 1);
    EXPECT_TRUE(platform::PaperBinsFromPpd("*PPD-Adobe: \"4.3\"\n*PageSize A4: \"\"\n").isEmpty());

    const QList<platform::PaperBin> sources =
        platform::PaperBinsFromMediaSources({S("auto"), S("tray-1"), S("manual"), S("by-pass-tray")});
    ASSERT_EQ(sources.size(), 4);
    EXPECT_EQ(sources[0].Name, S("Auto"));
    EXPECT_EQ(sources[1].Name, S("Tray 1"));
    EXPECT_EQ(sources[3].Name, S("By Pass Tray"));
    EXPECT_EQ(sources[3].Number, 4);
}

// HOME and XDG_CONFIG_HOME are pointed at a temporary home and put back at the end. A downloads
// folder under the home stays a host path. One inside drive D comes back as a D: Windows path. A
// missing downloads folder falls back to the desktop, and when both are missing the result is
// empty.
TEST(FolderFromSystem, DownloadsElseDesktopAsWindowsPathOnADrive) {
    TempPrefix prefix;
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + S("/.config")).toUtf8());
    QDir().mkpath(home.path() + S("/.config"));
    const QString driveD = prefix.AddDrive('d');
    auto userDirs = [&](const QString& downloads, const QString& desktop) {
        QFile file(home.path() + S("/.config/user-dirs.dirs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            ("XDG_DESKTOP_DIR=\"" + desktop + "\"\nXDG_DOWNLOAD_DIR=\"" + downloads + "\"\n").toUtf8());
    };
    // Built once, before the file changes; each call's answer follows the user-dirs.dirs of that
    // moment.
    const TFolderFromSystem folder;

    QDir().mkpath(home.path() + S("/Desk"));
    QDir().mkpath(home.path() + S("/Downloads here"));
    userDirs(S("$HOME/Downloads here"), S("$HOME/Desk"));
    EXPECT_EQ(folder.DirectoryDownloads(), home.path() + S("/Downloads here"));

    userDirs(S("$HOME/Missing"), S("$HOME/Desk"));
    EXPECT_EQ(folder.DirectoryDownloads(), home.path() + S("/Desk"));

    QDir().mkpath(driveD + S("/Users/Anna/Downloads"));
    userDirs(driveD + S("/Users/Anna/Downloads"), S("$HOME/Desk"));
    EXPECT_EQ(folder.DirectoryDownloads(), S("D:\\Users\\Anna\\Downloads"));

    userDirs(S("$HOME/Missing"), S("$HOME/Gone"));
    EXPECT_EQ(folder.DirectoryDownloads(), QString());

    qputenv("HOME", oldHome);
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Two print servers are tried with the same checks: a socket path under the prefix that nothing
// ever creates, and a loopback port that listens but never replies. Names and default are preset
// to "stale" to show that a failed query clears them rather than leaving them as they were.
TEST_F(FromSystemTest, PrintServerThatIsMissingOrSilentGivesEmptyAnswersAndALogLine) {
    // A loopback port that accepts connections and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is zeroed, so port 0 lets the kernel choose a free port, which getsockname reads
    // back. Clients connect through the listen backlog without any accept call, so they are left
    // waiting for a reply.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QByteArray silentServer = "127.0.0.1:" + QByteArray::number(ntohs(address.sin_port));

    for (const QByteArray& server : {QByteArray(fPrefix.Root().toUtf8() + "/no-cups.sock"), silentServer}) {
        SCOPED_TRACE(server.toStdString());
        const CupsServerScope scope(server);
        QStringList names{S("stale")};
        QString defaultName = S("stale");
        QString error;
        EXPECT_FALSE(platform::NewCupsPrinterList()->Printers(names, defaultName, error));
        EXPECT_TRUE(names.isEmpty());
        EXPECT_TRUE(defaultName.isEmpty());
        EXPECT_FALSE(error.isEmpty());

        TFromSystem facts;
        EXPECT_EQ(facts.StandardDruckernameFromWindows(), QString());
        EXPECT_FALSE(facts.PrinterNameChanged(S("HP")));
        EXPECT_EQ(facts.LastPrinter(), QString());
    }
    // The socket stays open through both loop passes, so the silent server exists while it is
    // being queried.
    close(silent);
    const QByteArray log = Log();
    // One line per server address, so exactly two of each.
    EXPECT_EQ(log.count("Error bei \"StandardDruckerWindows\""), 2) << log.toStdString();
    EXPECT_EQ(log.count("Error bei \"PrinterNameChanged\""), 2) << log.toStdString();
}
