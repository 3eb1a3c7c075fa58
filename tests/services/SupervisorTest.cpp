// TSupervisor: the two levels, their ranges and their write-back into the suite ini.
#include "services/uSupervisor.h"

#include "platform/Profile.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

namespace {

// The suite ini as a Windows path. Each test writes it through its own TempPrefix before calling
// Init.
const QString kIni = QStringLiteral("C:\\ZIDUDOD\\tovi.ini");

// Reads one key from the GENERAL section of kIni. The default "-" makes a missing key show up as
// "-", which no level written here can equal.
QString Stored(const char* key) {
    return platform::GetPrivateProfileString(QStringLiteral("GENERAL"), QString::fromLatin1(key),
                                             QStringLiteral("-"), kIni);
}

TEST(Supervisor, LevelsAreBroughtIntoRangeAndWritten) {
    TempPrefix prefix;
    prefix.WriteFile(kIni, "[GENERAL]\r\n");
    TSupervisor supervisor;
    supervisor.Init(kIni);

    // Each row holds the value given to both setters, then the expected test-mode level and the
    // expected supervisor level. The test-mode level is clamped to 0..9, so 12 gives 9 and -3
    // gives 0. The supervisor level is 1 for any positive value (5, 8 and 12 all give 1) and 0
    // otherwise.
    struct Row {
        int value, testmodus, supervisor;
    } rows[] = {{12, 9, 1}, {5, 5, 1}, {8, 8, 1}, {9, 9, 1}, {0, 0, 0}, {-3, 0, 0}, {1, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        supervisor.SetTestmoduslevel(row.value);
        supervisor.SetSupervisorlevel(row.value);
        EXPECT_EQ(supervisor.Testmoduslevel(), row.testmodus);
        EXPECT_EQ(supervisor.Supervisorlevel(), row.supervisor);
        // Every setter call is expected to reach the ini at once, not only when the object is
        // destroyed.
        EXPECT_EQ(Stored("TESTMODUSLEVEL"), QString::number(row.testmodus));
        EXPECT_EQ(Stored("SUPERVISORLEVEL"), QString::number(row.supervisor));
    }
}

TEST(Supervisor, InitReadsBothLevelsAndRewritesAHighSupervisorLevel) {
    TempPrefix prefix;
    // The section is lower case and still matches. A stored supervisor level of 5 is read as 1 and
    // rewritten in place, with the key order kept.
    prefix.WriteFile(kIni, "[general]\r\nSUPERVISORLEVEL=5\r\nTESTMODUSLEVEL=4\r\n");
    TSupervisor supervisor;
    EXPECT_TRUE(supervisor.Init(kIni));
    EXPECT_EQ(supervisor.Supervisorlevel(), 1);
    EXPECT_EQ(supervisor.Testmoduslevel(), 4);
    EXPECT_EQ(prefix.ReadFile(kIni), QByteArray("[general]\r\nSUPERVISORLEVEL=1\r\nTESTMODUSLEVEL=4\r\n"));

    TSupervisor plain;
    prefix.WriteFile(kIni, "[GENERAL]\r\nLANGUAGE=D\r\n");
    // With neither level key present, Init reports false and both levels stay 0.
    EXPECT_FALSE(plain.Init(kIni));
    EXPECT_EQ(plain.Supervisorlevel(), 0);
    EXPECT_EQ(plain.Testmoduslevel(), 0);
}

TEST(Supervisor, NoIniFileIsCreated) {
    TempPrefix prefix;
    const QString missing = QStringLiteral("C:\\ZIDUDOD\\fehlt.ini");
    TSupervisor supervisor;
    // Init on a missing ini fails, yet the setters still change the levels in memory. The empty
    // read shows that no file was created for them.
    EXPECT_FALSE(supervisor.Init(missing));
    supervisor.SetSupervisorlevel(1);
    supervisor.SetTestmoduslevel(3);
    EXPECT_EQ(supervisor.Supervisorlevel(), 1);
    EXPECT_EQ(supervisor.Testmoduslevel(), 3);
    EXPECT_TRUE(prefix.ReadFile(missing).isEmpty());
}

} // namespace
