// Server settings of tovi.ini and the password source.
#include "transfer/FtpSettings.h"

#include "app/uTovi_Common.h"
#include "platform/Profile.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

namespace {

class FtpSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Tovi = &fTovi; }
    void TearDown() override {
        Tovi = nullptr;
        qunsetenv("DOZIZID_FTP_PASSWORD");
    }
    void Set(const char* key, const char* value) {
        platform::WritePrivateProfileString(QStringLiteral("FTP"), QString::fromLatin1(key),
                                            QString::fromLatin1(value), fTovi.ToviIniFilename());
    }

    TempPrefix fPrefix;
    TTovi fTovi{QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE")};
};

TEST_F(FtpSettingsTest, DefaultsAreTheVendorsHostAndAdminAccount) {
    const FtpServerSettings s = ReadFtpServerSettings();
    EXPECT_EQ(s.Host, fTovi.DoziviruChWwwStr());
    EXPECT_EQ(s.Port, 21);
    EXPECT_EQ(s.Account, fTovi.DoziviruChAdminStr());
}

TEST_F(FtpSettingsTest, IniValuesWinAndBadPortsFallBack) {
    Set("Host", "127.0.0.1");
    Set("Account", "tester");
    struct Row {
        const char* port;
        int expected;
    } rows[] = {{"2121", 2121}, {"0", 21}, {"70000", 21}, {"abc", 21}, {"", 21}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        Set("Port", row.port);
        const FtpServerSettings s = ReadFtpServerSettings();
        EXPECT_EQ(s.Host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(s.Port, row.expected);
        EXPECT_EQ(s.Account, QStringLiteral("tester"));
    }
}

TEST_F(FtpSettingsTest, PasswordFromTheEnvironmentWins) {
    qputenv("DOZIZID_FTP_PASSWORD", "from-env");
    EXPECT_EQ(ReadFtpPassword(ReadFtpServerSettings()), QStringLiteral("from-env"));
}

} // namespace
