// TToene: which sounds are heard under which settings, and the WARNTON switch in the suite ini.
#include "services/uToene.h"

#include "support/TempPrefix.h"

#include <QByteArray>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Sounds = std::vector<std::pair<int, int>>;

// Every sound goes into `heard` as a (hz, ms) pair instead of to an output, so whole sequences can
// be compared.
class Toene : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before any Init or beep, so no sound escapes the capture.
        toene.SetSoundOutput([this](int hz, int ms) { heard.emplace_back(hz, ms); });
    }
    // The restricted beeps depend on the DOZIZID_EXE path, so it is cleared to keep one test from
    // affecting the next.
    void TearDown() override { qunsetenv("DOZIZID_EXE"); }

    void Init(const QByteArray& ini) {
        prefix.WriteFile(kIni, ini);
        toene.Init(kIni);
    }

    const QString kIni = QStringLiteral("C:\\ZIDUDOD\\tovi.ini");
    TempPrefix prefix;
    TToene toene;
    Sounds heard;
};

TEST_F(Toene, SilentWhileWarntonIsOff) {
    // WARNTON=0 silences every beep, even with supervisor level 1 and an exe under a TOVICODE
    // folder.
    Init("[GENERAL]\r\nWARNTON=0\r\nSUPERVISORLEVEL=1\r\n");
    qputenv("DOZIZID_EXE", "C:\\TOVICODE\\DOZIZID.EXE");
    toene.BeepOK();
    toene.BeepKurzOK();
    toene.BeepNo();
    toene.BeepOnlyDevelopeurAndSupervisor();
    toene.BeepOnlyDevelopeur();
    EXPECT_TRUE(heard.empty());
}

TEST_F(Toene, SequencesWhileWarntonIsOn) {
    // Section and key are matched without regard to case, and "ON" counts as switched on.
    Init("[general]\r\nWarnton=ON\r\n");
    EXPECT_TRUE(toene.Warnton());
    toene.BeepOK();
    EXPECT_EQ(heard, (Sounds{{1500, 40}, {-1, 100}, {2000, 60}}));
    heard.clear();
    toene.BeepKurzOK();
    toene.BeepKurzNo();
    EXPECT_EQ(heard, (Sounds{{1000, 40}, {300, 50}}));

    // Neither supervisor nor developer folder: the restricted beeps stay silent.
    heard.clear();
    qputenv("DOZIZID_EXE", "C:\\ZIDUDOD\\DOZIZID.EXE");
    toene.BeepOnlyDevelopeurAndSupervisor();
    toene.BeepOnlyDevelopeur();
    EXPECT_TRUE(heard.empty());

    // The exe path now lies under ToviCode\Bin, so both restricted beeps sound. The first three
    // pairs are the supervisor beep, as the next test shows, and the remaining five are the
    // developer beep.
    qputenv("DOZIZID_EXE", "C:\\ToviCode\\Bin\\DOZIZID.EXE");
    toene.BeepOnlyDevelopeurAndSupervisor();
    toene.BeepOnlyDevelopeur();
    EXPECT_EQ(heard,
              (Sounds{{60, 80}, {-1, 100}, {60, 150}, {0, 0}, {500, 30}, {-1, 100}, {0, 0}, {100, 100}}));
}

TEST_F(Toene, SupervisorHearsTheSupervisorBeep) {
    // Supervisor level 1 with no exe path set: only the supervisor beep sounds, and the developer
    // beep stays silent.
    Init("[GENERAL]\r\nWARNTON=1\r\nSUPERVISORLEVEL=1\r\n");
    toene.BeepOnlyDevelopeurAndSupervisor();
    toene.BeepOnlyDevelopeur();
    EXPECT_EQ(heard, (Sounds{{60, 80}, {-1, 100}, {60, 150}}));
}

TEST_F(Toene, SetWarntonWritesOnlyAnExistingIni) {
    // An absent WARNTON key reads as off. SetWarnton appends WARNTON=1 at the end of the GENERAL
    // section.
    Init("[GENERAL]\r\nLANGUAGE=D\r\n");
    EXPECT_FALSE(toene.Warnton());
    toene.SetWarnton(true);
    EXPECT_TRUE(toene.Warnton());
    EXPECT_EQ(prefix.ReadFile(kIni), QByteArray("[GENERAL]\r\nLANGUAGE=D\r\nWARNTON=1\r\n"));

    TToene other;
    // With a missing ini the switch changes in memory only, and the empty read shows that no file
    // is created.
    other.Init(QStringLiteral("C:\\FEHLT\\tovi.ini"));
    other.SetWarnton(true);
    EXPECT_TRUE(other.Warnton());
    EXPECT_TRUE(prefix.ReadFile(QStringLiteral("C:\\FEHLT\\tovi.ini")).isEmpty());
}

} // namespace
