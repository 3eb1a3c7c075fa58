// Whole update runs of the built program against the vendor server stand-in: what is newer
// gets downloaded and unpacked, what is current stays, and every kind of failure leaves the
// installation as it was.
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/DemoInstallation.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

const QByteArray kInstalledA = "Programm AUFTRAG.EXE, installiert 2024-01-15\r\n";

class UpdateRun : public ::testing::Test {
protected:
    // A demo installation and a delivery in which the groups named in aNewer are newer.
    void Prepare(const char* aNewer, const VendorFtpServer::Options& aOptions = VendorFtpServer::Options()) {
        fServer = std::make_unique<VendorFtpServer>(aOptions);
        ASSERT_TRUE(fServer->Started());
        ASSERT_TRUE(MakeDemoInstallation(fPrefix.Root()));
        ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S(aNewer)));
        PointAtVendorServer(fServer->Host(), fServer->Port(), fServer->User());
    }

    ProgramResult Update(const QStringList& aExtraWords = {}) {
        QProcessEnvironment environment;
        environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
        return RunDozizid(QStringList{S("TOVIUPDATEALL")} + aExtraWords, 180000, environment);
    }

    QByteArray Installed(const char* winPath) const { return fPrefix.ReadFile(S(winPath)); }
    QString ToviIni(const char* section, const char* key) const {
        return platform::GetPrivateProfileString(S(section), S(key), S(""), S("C:\\ZIDUDOD\\tovi.ini"));
    }
    // The log is an ini file: Windows-1252 unless a line needed more.
    QString ErrorLog() const {
        const QByteArray bytes = fPrefix.ReadFile(S("C:\\ZIDUDOD\\ERRORLOG.INI"));
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }
    bool Retrieved(const char* name) const {
        return fServer->Commands().contains(S("RETR ") + S(name), Qt::CaseInsensitive) ||
               fServer->Commands().filter(S(name), Qt::CaseInsensitive).filter(S("RETR")).size() > 0;
    }
    // Control inis of the groups that a run left in the program folder.
    QStringList ControlInisInProgramFolder() const {
        return QDir(platform::ToHostPath(S("C:\\ZIDUDOD"))).entryList({S("update*.ini")}, QDir::Files);
    }
    void WriteControlIni(const char* aGroup, const QByteArray& aText) const {
        QFile control(fServer->Root() + S("/_PRIVATE/TOVINEU/update") + S(aGroup) + S(".ini"));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write(aText);
    }
    QStringList ZipsInProgramFolder() const {
        return QDir(platform::ToHostPath(S("C:\\ZIDUDOD")))
            .entryList({S("*.zip"), S("*.ini.*"), S("*.tmp")}, QDir::Files);
    }

    TempPrefix fPrefix;
    std::unique_ptr<VendorFtpServer> fServer;
};

} // namespace

TEST_F(UpdateRun, NothingNewerDownloadsNoArchive) {
    Prepare("");
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    EXPECT_FALSE(Retrieved("updatea.zip"));
    EXPECT_TRUE(Retrieved("updatex.ini")); // every group was checked, X last
    EXPECT_TRUE(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty());
    EXPECT_TRUE(run.standardError.contains(S("Die Installation wurde erfolgreich durchgeführt")));
    // The installation was saved before the first group, once a day.
    EXPECT_TRUE(QFile::exists(platform::ToHostPath(S("C:\\ZIDUDOD_HISTORY\\zidudod_vor_install_")) +
                              QDate::currentDate().toString(S("yyyy-MM-dd")) + S(".zip")));
}

TEST_F(UpdateRun, GroupANewerIsInstalledAndTheReorganisationStarts) {
    Prepare("A");
    // Stand-ins for the launcher and the reorganisation program: the launcher notes its words.
    const QString words = fPrefix.Root() + S("/launcher-words.txt");
    const QString launcher = fPrefix.WriteFile(S("C:\\ZIDUDOD\\DOZIVIRU.EXE"),
                                               ("#!/bin/sh\necho \"$@\" > '" + words + "'\n").toUtf8());
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner);
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\VIVA085V.EXE"), "reorganisation");

    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(
        Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").startsWith("Programm AUFTRAG.EXE, Auslieferung 2026-06-01"));
    EXPECT_EQ(QFileInfo(platform::ToHostPath(S("C:\\ZIDUDOD\\AUFTRAG.EXE"))).lastModified(),
              QDateTime(QDate(2026, 6, 1), QTime(12, 0)));
    EXPECT_FALSE(Installed("C:\\ZIDUDOD\\SYSTEM\\neu_a.txt").isEmpty());
    EXPECT_FALSE(Retrieved("updateb.zip"));
    EXPECT_TRUE(ZipsInProgramFolder().isEmpty()) << ZipsInProgramFolder().join(' ').toStdString();
    EXPECT_FALSE(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty());
    EXPECT_EQ(ToviIni("HardwareSystem", "StartSwitch"), S("0"));
    for (int i = 0; i < 50 && !QFile::exists(words); ++i)
        QThread::msleep(100);
    QFile noted(words);
    ASSERT_TRUE(noted.open(QIODevice::ReadOnly)) << run.standardError.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(noted.readAll()).trimmed(),
        S("WAIT/2000 PRG/C:\\ZIDUDOD\\VIVA085V.EXE PARAM/AUTODATAALL DATENBANK/C:\\ZIDUDOD\\DATA1001\\"));
}

// A run that installs A and B judges the reorganisation on the stamp as it stood before the run,
// so B's check is not fooled by the stamp that A has just written.
TEST_F(UpdateRun, GroupsAAndBInstalledInOneRunAskForTheReorganisation) {
    Prepare("A,B");
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung"));
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\BUCHHALT.EXE").contains("Auslieferung"));
    EXPECT_FALSE(Installed("C:\\ZIDUDOD\\DIVERSES.EXE").contains("Auslieferung"));
    // Without the launcher in the program folder the user is asked to reorganise by hand.
    EXPECT_TRUE(run.standardError.contains(S("bitte die \nReorganisation in der Datenbank")))
        << run.standardError.toStdString();
}

TEST_F(UpdateRun, MissingControlIniCountsAsCurrentAndTheRunGoesOn) {
    Prepare("B,X");
    QFile::remove(fServer->Root() + S("/_PRIVATE/TOVINEU/updateb.ini"));
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_FALSE(Installed("C:\\ZIDUDOD\\BUCHHALT.EXE").contains("Auslieferung"));
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\EXTRAS.EXE").contains("Auslieferung"));
}

TEST_F(UpdateRun, ControlIniWithGarbageDatesCountsAsCurrent) {
    Prepare("A");
    QFile control(fServer->Root() + S("/_PRIVATE/TOVINEU/updatea.ini"));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
    control.write("[UPLOAD]\r\nKontrollFile=C:\\ZIDUDOD\\AUFTRAG.EXE\r\nFileDatumZeit=morgen\r\n"
                  "Datum=31.13.20x6\r\nZeit=25:61\r\n");
    control.close();
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_FALSE(Retrieved("updatea.zip"));
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    // No readable date is the day zero of the calendar: older than anything installed.
    EXPECT_TRUE(ErrorLog().contains(S("Neues Download-Filedatum ist 1899-12-30_00-00")))
        << ErrorLog().toStdString();
}

TEST_F(UpdateRun, FailedDownloadStopsTheRunAndKeepsTheInstallation) {
    VendorFtpServer::Options options;
    options.Faults << S("refuse-retr=updatea.zip");
    Prepare("A,B", options);
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    EXPECT_FALSE(Retrieved("updateb.ini")); // groups after the failed one are not attempted
    EXPECT_TRUE(ErrorLog().contains(S("Download-Error bei Gruppe A"))) << ErrorLog().toStdString();
    EXPECT_TRUE(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty());
    EXPECT_TRUE(ZipsInProgramFolder().isEmpty()) << ZipsInProgramFolder().join(' ').toStdString();
}

// A damaged archive is not unpacked, stays in the program folder for inspection, and the run
// goes on with the next groups; the run as a whole has failed.
class DamagedArchive : public UpdateRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedArchive, IsNotUnpackedAndStaysForInspection) {
    Prepare("A");
    QFile archive(fServer->Root() + S("/_PRIVATE/TOVINEU/updatea.zip"));
    ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    if (std::string(GetParam()) == "one byte wrong")
        bytes[60] = static_cast<char>(bytes[60] ^ 0x55); // the entries survive, a CRC fails
    else
        bytes.truncate(bytes.size() / 2); // the delivery ended early: no central directory
    ASSERT_TRUE(archive.resize(0));
    archive.write(bytes);
    archive.close();

    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_EQ(run.standardError.count(S("Das Archiv /_PRIVATE/TOVINEU/updatea.zip ist beschädigt")), 1)
        << run.standardError.toStdString();
    EXPECT_FALSE(run.standardError.contains(S("erfolgreich durchgeführt")));
    EXPECT_TRUE(ErrorLog().contains(S("Archiv beschädigt, nicht entpackt: C:\\ZIDUDOD\\updatea.zip")));
    EXPECT_TRUE(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty()); // nothing was installed
    EXPECT_FALSE(run.standardError.contains(S("Reorganisation")));
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\SYSTEM\\neu_a.txt").isEmpty())
        << ErrorLog().toStdString() << run.standardError.toStdString();
    EXPECT_TRUE(QFile::exists(platform::ToHostPath(S("C:\\ZIDUDOD\\updatea.zip"))));
    EXPECT_TRUE(ErrorLog().contains(S("UNZIP-Error"))) << ErrorLog().toStdString();
    EXPECT_TRUE(Retrieved("updatex.ini")); // the run goes on with the next groups
    EXPECT_TRUE(run.finished);
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedArchive, ::testing::Values("one byte wrong", "cut in half"));

// The supervisor (keyword SUPERVISOR) and test-mode level 6 (tovi.ini) see what the run is
// about to do and why a download failed.
TEST_F(UpdateRun, SupervisorAndTestModeLevelSixAreToldEachStep) {
    VendorFtpServer::Options options;
    options.Faults << S("refuse-retr=updatea.zip");
    Prepare("A", options);
    platform::WritePrivateProfileString(S("GENERAL"), S("TESTMODUSLEVEL"), S("6"),
                                        S("C:\\ZIDUDOD\\tovi.ini"));
    const ProgramResult run = Update({S("SUPERVISOR")});
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    for (const char* text : {
             "Testmodus - kurz vor DownLoad in \"DownloadCheckDatumIniFile\"",
             "/_PRIVATE/TOVINEU/updatea.ini",
             "Testmodus: In \"DownloadCheckDatumIniFile\" vor Datumscheck, ZielPfad: C:\\ZIDUDOD\\",
             "Supervisor - kurz vor DownLoad: ",
             "Quellpfad: /_PRIVATE/TOVINEU/updatea.zip",
             "Zipfad: C:\\ZIDUDOD\\",
             "Testmodus: Download-Error bei Gruppe A / UnknowZipError",
         }) {
        EXPECT_TRUE(run.standardError.contains(S(text))) << text << "\n" << run.standardError.toStdString();
    }
}

// A group whose reference file is missing in the installation is installed, whatever date its
// control ini gives.
TEST_F(UpdateRun, MissingReferenceFileInstallsItsGroup) {
    Prepare("");
    ASSERT_TRUE(QFile::remove(platform::ToHostPath(S("C:\\ZIDUDOD\\DIVERSES.EXE"))));
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\DIVERSES.EXE").startsWith("Programm DIVERSES.EXE, Auslieferung"));
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    EXPECT_FALSE(Retrieved("updatea.zip"));
}

// On a dial-up line the installation is saved only when a group is to be installed, just before
// its download: a run with nothing newer saves nothing.
TEST_F(UpdateRun, DialUpLineSavesOnlyBeforeADownload) {
    Prepare("");
    platform::WritePrivateProfileString(S("WWWCONFIG"), S("ADSL"), S("MODEM"), S("C:\\ZIDUDOD\\tovi.ini"));
    const QString history = platform::ToHostPath(S("C:\\ZIDUDOD_HISTORY"));
    ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(QDir(history).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S("B")));
    run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\BUCHHALT.EXE").contains("Auslieferung"));
    EXPECT_EQ(QDir(history).entryList({S("zidudod_vor_install_*.zip")}, QDir::Files).size(), 1);
}

// In test mode nothing is saved before the install and no reorganisation is offered, however
// old the last download stamp: the run closes with the installation message.
TEST_F(UpdateRun, TestModeSkipsTheBackupAndTheReorganisation) {
    Prepare("A");
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\DOZIVIRU.EXE"), "launcher");
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\VIVA085V.EXE"), "reorganisation");
    const ProgramResult run = Update({S("TEST")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung"));
    EXPECT_FALSE(QFileInfo::exists(platform::ToHostPath(S("C:\\ZIDUDOD_HISTORY"))));
    EXPECT_FALSE(run.standardError.contains(S("Reorganisation"))) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains(S("Die Installation wurde erfolgreich durchgeführt")));
}

// The backup before install runs also after a refused account check, and the check after it
// logs in anew: when that login is accepted, the update goes ahead.
TEST_F(UpdateRun, AccountCheckAfterTheBackupGetsASecondChance) {
    VendorFtpServer::Options options;
    options.Faults << S("refuse-login=1");
    Prepare("A", options);
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung"));
    EXPECT_TRUE(QFile::exists(platform::ToHostPath(S("C:\\ZIDUDOD_HISTORY\\zidudod_vor_install_")) +
                              QDate::currentDate().toString(S("yyyy-MM-dd")) + S(".zip")));
}

// Faults of the server, the line or the delivery: the run ends unsuccessfully with one message
// that names the cause, a log line that says why, nothing of the installation changed beyond the
// groups installed before the fault, no partial download and no control ini left behind.
struct FaultCase {
    const char* name;
    QStringList faults;   // --fault values of the stand-in
    QStringList switches; // further switches of the stand-in
    const char* newer;
    void (*spoil)(const VendorFtpServer& server); // damage done to the delivery, or null
    const char* message;                          // the one message
    QStringList log;                              // lines of the error log
    bool groupAInstalled;
};

const char* const kKeineVerbindung = "Der Computer kann die Internet-Verbindung nicht herstellen.";
const char* const kKeinTransfer = "Internet Verbindung i.O., aber Daten-Transfer trotzdem nicht möglich.";

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

class UpdateFault : public UpdateRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdateFault, EndsWithItsCauseAndWithoutDamage) {
    const FaultCase& fault = GetParam();
    VendorFtpServer::Options options;
    options.Faults = fault.faults;
    options.Switches = fault.switches;
    Prepare(fault.newer, options);
    if (fault.spoil)
        fault.spoil(*fServer);
    // A left-over of an earlier run does not go into the backup and does not survive this run.
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\updateb.ini"), "[UPLOAD]\r\n");

    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_EQ(run.standardError.count(S(fault.message)), 1) << run.standardError.toStdString();
    EXPECT_FALSE(run.standardError.contains(S("erfolgreich durchgeführt")));
    const QString log = ErrorLog();
    for (const QString& line : fault.log)
        EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(fServer->Password()));
    EXPECT_FALSE(log.contains(S("TOVINEUupdate")));  // every server path keeps its slashes
    EXPECT_FALSE(log.contains(S("nicht gelöscht"))); // no archive arrived whole
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung"), fault.groupAInstalled);
    EXPECT_FALSE(Installed("C:\\ZIDUDOD\\BUCHHALT.EXE").contains("Auslieferung"));
    EXPECT_EQ(ToviIni("WWW", "LASTDOWNLOADUPDATE").isEmpty(), !fault.groupAInstalled);
    EXPECT_TRUE(ZipsInProgramFolder().isEmpty()) << ZipsInProgramFolder().join(' ').toStdString();
    EXPECT_TRUE(ControlInisInProgramFolder().isEmpty())
        << ControlInisInProgramFolder().join(' ').toStdString();
    const QString backup = platform::ToHostPath(S("C:\\ZIDUDOD_HISTORY\\zidudod_vor_install_")) +
                           QDate::currentDate().toString(S("yyyy-MM-dd")) + S(".zip");
    QProcess list;
    list.start(S("unzip"), {S("-Z1"), backup});
    ASSERT_TRUE(list.waitForFinished(60000));
    const QString entries = QString::fromUtf8(list.readAllStandardOutput());
    EXPECT_TRUE(entries.contains(S("AUFTRAG.EXE"))) << entries.toStdString();
    EXPECT_FALSE(entries.contains(S("updatex.ini"), Qt::CaseInsensitive)) << entries.toStdString();
    EXPECT_FALSE(entries.contains(S("updateb.ini"), Qt::CaseInsensitive)) << entries.toStdString();
}

void RemoveArchiveA(const VendorFtpServer& server) {
    QFile::remove(server.Root() + S("/_PRIVATE/TOVINEU/updatea.zip"));
}

void HugeValueInControlIniA(const VendorFtpServer& server) {
    server.WriteFile(S("_PRIVATE/TOVINEU/updatea.ini"),
                     "[UPLOAD]\r\nKontrollFile=C:\\ZIDUDOD\\AUFTRAG.EXE\r\nFileDatumZeit=" +
                         QByteArray(100 * 1024, '9') + "\r\n");
}

void LineBreakInControlIniA(const VendorFtpServer& server) {
    // The CR would make a key of its own out of the rest of the value.
    server.WriteFile(
        S("_PRIVATE/TOVINEU/updatea.ini"),
        "[UPLOAD]\r\nKontrollFile=C:\\ZIDUDOD\\AUFTRAG.EXE\r\nDatum=01.06.2026\rFileDatumZeit=99999\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateFault,
    ::testing::Values(FaultCase{"archive missing on the server",
                                {},
                                {},
                                "A",
                                RemoveArchiveA,
                                "Achtung: Die Datei: /_PRIVATE/TOVINEU/updatea.zip wurde nicht gefunden.",
                                {S("Archiv auf dem Server nicht gefunden: /_PRIVATE/TOVINEU/updatea.zip")},
                                false},
                      FaultCase{"server gone after group A",
                                {},
                                {S("--die-after-retr"), S("4")},
                                "A,B",
                                nullptr,
                                kKeineVerbindung,
                                {S("Kontroll-Datei nicht lesbar: /_PRIVATE/TOVINEU/updateb.ini")},
                                true},
                      FaultCase{"wrong password",
                                {S("refuse-login")},
                                {},
                                "A",
                                nullptr,
                                "Das gespeicherte Passwort von Ihrem Tresor-Konto ist falsch.",
                                {S("Kontoprüfung fehlgeschlagen: /_PRIVATE/TOVINEU/updatex.ini"), S("530")},
                                false},
                      FaultCase{"passive mode refused",
                                {},
                                {S("--refuse-pasv")},
                                "A",
                                nullptr,
                                kKeinTransfer,
                                {S("Kontoprüfung fehlgeschlagen: /_PRIVATE/TOVINEU/updatex.ini"), S("502")},
                                false},
                      FaultCase{"server that never greets",
                                {},
                                {S("--no-greeting")},
                                "A",
                                nullptr,
                                kKeineVerbindung,
                                {S("Kontoprüfung fehlgeschlagen: /_PRIVATE/TOVINEU/updatex.ini")},
                                false},
                      FaultCase{"control ini with a 100 KB value",
                                {},
                                {},
                                "A",
                                HugeValueInControlIniA,
                                "Die Kontroll-Datei /_PRIVATE/TOVINEU/updatea.ini ist fehlerhaft.",
                                {S("Kontroll-Datei fehlerhaft: /_PRIVATE/TOVINEU/updatea.ini / zu gross")},
                                false},
                      FaultCase{"control ini with a line break in a value",
                                {},
                                {},
                                "A",
                                LineBreakInControlIniA,
                                "Die Kontroll-Datei /_PRIVATE/TOVINEU/updatea.ini ist fehlerhaft.",
                                {S("Kontroll-Datei fehlerhaft: /_PRIVATE/TOVINEU/updatea.ini / CR ohne LF")},
                                false},
                      FaultCase{"archive dropped after 300 bytes",
                                {S("drop-connection-after-bytes=300")},
                                {},
                                "A",
                                nullptr,
                                kKeinTransfer,
                                {S("Download-Error bei Gruppe A")},
                                false},
                      FaultCase{"archive stalled after 300 bytes",
                                {S("stall-after-bytes=300")},
                                {},
                                "A",
                                nullptr,
                                kKeinTransfer,
                                {S("Download-Error bei Gruppe A")},
                                false}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        QString name = S(info.param.name);
        name.replace(QRegularExpression(S("[^A-Za-z0-9]")), S("_"));
        return name.toStdString();
    });

// Servers that answer otherwise than the vendor's: one without SIZE, one that refuses NLST of a
// file (as pure-ftpd does). The update works with both.
class ServerDialect : public UpdateRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServerDialect, InstallsTheNewerGroup) {
    VendorFtpServer::Options options;
    const QString dialect = S(GetParam());
    if (dialect.startsWith(S("--")))
        options.Switches << dialect;
    else
        options.Faults << dialect;
    Prepare("A", options);
    const ProgramResult run = Update();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString() << ErrorLog().toStdString();
    EXPECT_TRUE(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE").contains("Auslieferung"));
    EXPECT_FALSE(Installed("C:\\ZIDUDOD\\BUCHHALT.EXE").contains("Auslieferung"));
    EXPECT_TRUE(Retrieved("updatex.ini")); // the current groups were checked to the end
    EXPECT_TRUE(ControlInisInProgramFolder().isEmpty())
        << ControlInisInProgramFolder().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialects, ServerDialect, ::testing::Values("no-size", "--nlst-file-550"));

TEST_F(UpdateRun, FullDiskEndsTheDownloadWithoutDamage) {
    Prepare("A");
    // The archive does not fit in what is left of the program folder's disk.
    QFile big(fServer->Root() + S("/_PRIVATE/TOVINEU/updatea.zip"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    big.write(QByteArray(4 * 1024 * 1024, 'x'));
    big.close();
    if (!RunTool(S("unshare"), {S("-rm"), S("true")}))
        GTEST_SKIP() << "no mount namespaces here";
    // In a mount namespace of its own the program folder is a copy on a small tmpfs; what the
    // run left there is copied back to a folder beside the prefix for the checks.
    const QString folder = platform::ToHostPath(S("C:\\ZIDUDOD"));
    const QString small = fPrefix.Root() + S("/small");
    const QString after = fPrefix.Root() + S("/after");
    QDir().mkpath(small);
    QDir().mkpath(after);
    const char* script = "mount -t tmpfs -o size=1m tmpfs \"$1\" && cp -a \"$2\"/. \"$1\"/ && "
                         "mount --bind \"$1\" \"$2\" || exit 99\n"
                         "d=$1 a=$3; shift 3; \"$@\"; rc=$?; cp -a \"$d\"/. \"$a\"/; exit $rc";
    QProcessEnvironment environment;
    environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
    const ProgramResult run =
        RunDozizid({S("TOVIUPDATEALL"), S("-OHNESAVE")}, 120000, environment,
                   {S("unshare"), S("-rm"), S("sh"), S("-c"), S(script), S("sh"), small, folder, after});
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    QFile installed(after + S("/AUFTRAG.EXE"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), kInstalledA);
    const QStringList left = QDir(after).entryList(QDir::Files);
    EXPECT_TRUE(left.filter(S("updatea"), Qt::CaseInsensitive).isEmpty()) << left.join(' ').toStdString();
    QFile log(after + S("/ERRORLOG.INI"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(S("Download-Error bei Gruppe A")));
}

TEST_F(UpdateRun, NoLineEndsWithItsMessage) {
    Prepare("A");
    // A network namespace of its own has only a loopback that is down: no line at all.
    if (!RunTool(S("unshare"), {S("-rn"), S("true")}))
        GTEST_SKIP() << "no network namespaces here";
    QProcessEnvironment environment;
    environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
    const ProgramResult run = RunDozizid({S("TOVIUPDATEALL")}, 120000, environment, {S("unshare"), S("-rn")});
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains(S("Das Programm findet keine Internet-Linie.")))
        << run.standardError.toStdString();
    EXPECT_EQ(Installed("C:\\ZIDUDOD\\AUFTRAG.EXE"), kInstalledA);
    EXPECT_TRUE(fServer->Commands().isEmpty());
}

// A run on a real X display (Xvfb, no window manager): while the archive arrives, the progress
// window shows under its own title beside the job window, not over it. The screen is saved as
// update-run-progress.png beside the test program for a look.
TEST_F(UpdateRun, ProgressWindowOnARealDisplayLiesBesideTheJobWindow) {
    for (const char* tool : {"/usr/bin/xvfb-run", "/usr/bin/xwininfo", "/usr/bin/import"})
        if (!QFile::exists(S(tool)))
            GTEST_SKIP() << tool << " is missing";
    VendorFtpServer::Options options;
    options.Faults << S("stall-after-bytes=2000"); // the archive stops after 2000 bytes
    Prepare("A", options);
    fServer->WriteFile(S("_PRIVATE/TOVINEU/updatea.zip"), QByteArray(4 * 1024 * 1024, 'x'));

    const QString work = fPrefix.Root() + S("/screen");
    QDir().mkpath(work);
    const QString shot = QCoreApplication::applicationDirPath() + S("/update-run-progress.png");
    QFile::remove(shot);
    // The program runs until the test has seen the archive's download start (the file "go"),
    // then both windows are measured, the screen is saved and the program is ended.
    const char* script = "\"$1\" TOVIUPDATEALL -OHNESAVE & pid=$!\n"
                         "i=0; while [ ! -e \"$2/go\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                         "sleep 1\n"
                         "xwininfo -name \"$3\" > \"$2/job.txt\"\n"
                         "xwininfo -name \"$4\" > \"$2/ftp.txt\"\n"
                         "import -window root \"$5\"\n"
                         "kill $pid; wait $pid; exit 0\n";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(S("DOZIZID_UNATTENDED"), S("1"));
    environment.insert(S("QT_QPA_PLATFORM"), S("xcb"));
    environment.insert(S("DOZIZID_EXE"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    environment.insert(S("DOZIZID_FTP_PASSWORD"), fServer->Password());
    QProcess display;
    display.setProcessEnvironment(environment);
    display.start(S("/usr/bin/xvfb-run"),
                  {S("-a"), S("-s"), S("-screen 0 1280x1024x24"), S("sh"), S("-c"), S(script), S("sh"),
                   S(DOZIZID_BINARY), work, S("DoziViru / DoziZid - \"ZidUdod\""),
                   S("Doziviru Internet-Transfer (Upload/Download)"), shot});
    ASSERT_TRUE(display.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (fServer->Commands().filter(S("RETR"), Qt::CaseInsensitive).filter(S("updatea.zip")).isEmpty() &&
           waited.elapsed() < 60000)
        QThread::msleep(100);
    QFile(work + S("/go")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(display.waitForFinished(90000)) << display.readAllStandardError().toStdString();

    const auto rect = [&](const char* file) {
        QFile info(work + S("/") + S(file));
        EXPECT_TRUE(info.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(info.readAll());
        EXPECT_TRUE(text.contains(S("IsViewable"))) << file << "\n" << text.toStdString();
        const auto number = [&](const char* label) {
            const QRegularExpressionMatch m = QRegularExpression(S(label) + S(":\\s+(-?\\d+)")).match(text);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                     number("Height"));
    };
    const QRect job = rect("job.txt");
    const QRect ftp = rect("ftp.txt");
    EXPECT_GT(job.width(), 0);
    EXPECT_EQ(ftp.size(), QSize(550, 95));
    EXPECT_FALSE(job.intersects(ftp))
        << "job window " << job.x() << "," << job.y() << " progress window " << ftp.x() << "," << ftp.y();
    EXPECT_TRUE(QImage(shot).size() == QSize(1280, 1024)) << shot.toStdString();
}
