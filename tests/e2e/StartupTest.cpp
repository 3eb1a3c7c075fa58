// Starting the built program: stamps of a good start, the drive message of a start without
// a writable data drive, and the single-instance guard.
#include "platform/Profile.h"
#include "platform/SingleInstance.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QString ToviIniValue(const char* key) {
    return platform::GetPrivateProfileString(S("Application"), S(key), S(""), S("C:\\ZIDUDOD\\tovi.ini"));
}

} // namespace

TEST(Startup, GoodStartStampsTheSuiteIniAndEndsWithZero) {
    TempPrefix prefix;
    prefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nLANGUAGE=D\r\n");
    prefix.WriteFile(S("C:\\ZIDUDOD\\DATA1001\\data.ini"), "[MWST]\r\nMWSTpflicht=1\r\n");
    const ProgramResult run = RunDozizid({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(ToviIniValue("LastStartedProgramName"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
    EXPECT_FALSE(ToviIniValue("LastStartedProgramDate").isEmpty());
    // Outside developer, supervisor and test mode the end is not stamped.
    EXPECT_TRUE(ToviIniValue("LastEndedProgramName").isEmpty());
}

TEST(Startup, TestModeAlsoStampsTheEnd) {
    TempPrefix prefix;
    prefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nTESTMODUS=1\r\n");
    const ProgramResult run = RunDozizid({});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(ToviIniValue("LastEndedProgramName"), S("C:\\ZIDUDOD\\DOZIZID.EXE"));
}

TEST(Startup, NoWritableDriveGivesTheDriveMessageAndStatusTwo) {
    TempPrefix prefix;
    QDir().mkpath(prefix.Root() + S("/dosdevices"));
    QFile::link(S("/proc"), prefix.Root() + S("/dosdevices/c:"));
    const ProgramResult run = RunDozizid({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.standardError.contains(S("Das gewünschte Datenlaufwerk \"C:\" ist nicht verfügbar.")))
        << run.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(prefix.Root() + S("/drive_c/ZIDUDOD/tovi.ini")));
}

TEST(Startup, DanglingDriveLinkIsAMissingDriveNotDriveC) {
    TempPrefix prefix;
    // Drive C: is a disk that is not plugged in: its link stays, its target is gone.
    QDir().mkpath(prefix.Root() + S("/dosdevices"));
    ASSERT_TRUE(QFile::link(prefix.Root() + S("/unplugged"), prefix.Root() + S("/dosdevices/c:")));
    const ProgramResult run = RunDozizid({S("TOVIDATADIRSAVE")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.standardError.contains(
        S("Achtung: \r\nDas gewünschte Datenlaufwerk \"C:\" ist nicht verfügbar. ")))
        << run.standardError.toStdString();
    // Nothing went to the prefix's drive_c folder instead.
    EXPECT_FALSE(QFile::exists(prefix.Root() + S("/drive_c/ZIDUDOD")));
    EXPECT_FALSE(QFile::exists(prefix.Root() + S("/unplugged")));
}

TEST(Startup, SecondInstanceEndsAtOnceWithStatusThree) {
    TempPrefix prefix;
    // This process holds the lock of the program's title, as a running first instance would.
    const platform::SingleInstanceLock first(S("Dozizid"));
    ASSERT_FALSE(first.AlreadyRunning());
    const ProgramResult run = RunDozizid({S("TOVIDATADIRSAVE")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.standardError.isEmpty()) << run.standardError.toStdString();
    EXPECT_FALSE(QFile::exists(prefix.Root() + S("/drive_c/ZIDUDOD/tovi.ini"))); // nothing written
}
