// Server settings of tovi.ini and the password source.
#include "transfer/FtpSettings.h"

#include "app/uTovi_Common.h"
#include "platform/Profile.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>
#include <QDir>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

class FtpSettingsTest : public ::testing::Test {
protected:
    // Each test points the global Tovi at its own fixture instance, so settings are read from this
    // test's ini file.
    void SetUp() override { Tovi = &fTovi; }
    // Clearing Tovi and the password variable keeps one test's pointer or password from reaching
    // the next test.
    void TearDown() override {
        Tovi = nullptr;
        qunsetenv("DOZIZID_FTP_PASSWORD");
    }
    // Writes the value under the FTP section of the ini file that fTovi names, overwriting any
    // earlier value for that key.
    void Set(const char* key, const char* value) {
        platform::WritePrivateProfileString(QStringLiteral("FTP"), QString::fromLatin1(key),
                                            QString::fromLatin1(value), fTovi.ToviIniFilename());
    }

    // Declared before fTovi, so it is constructed first and destroyed last.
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
        // Each row overwrites only Port; Host and Account stay as set above.
        Set("Port", row.port);
        const FtpServerSettings s = ReadFtpServerSettings();
        EXPECT_EQ(s.Host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(s.Port, row.expected);
        EXPECT_EQ(s.Account, QStringLiteral("tester"));
    }
}

// A TLS value that is none of the three known words is "required": a typing error never lowers
// the protection. Files are Windows paths; one on no mapped drive is reported, never dropped.
TEST_F(FtpSettingsTest, TlsSettings) {
    using Mode = FtpClient::TlsMode;
    const struct {
        const char* value;
        Mode expected;
    } modes[] = {{"", Mode::Try},        {"try", Mode::Try},
                 {"OFF", Mode::Off},     {"Required", Mode::Required},
                 {"of", Mode::Required}, {"yes", Mode::Required}};
    for (const auto& row : modes) {
        SCOPED_TRACE(row.value);
        Set("TLS", row.value);
        EXPECT_EQ(ReadFtpServerSettings().Tls.Mode, row.expected);
    }
    // With no CAFile key, no CA file is set.
    EXPECT_TRUE(ReadFtpServerSettings().Tls.CaFile.isEmpty());

    const QString certs = fPrefix.DriveC() + QStringLiteral("/CERTS");
    Set("CAFile", "c:\\certs\\vendor.pem");
    Set("PinnedPublicKey", "sha256//n5l6cDrCiPq1qDzgGkrTvNfn0ccESaNxeWQv4hdZYJI=");
    // Read before the directory exists; the pin and the unmapped-file report are checked on this
    // copy.
    FtpServerSettings s = ReadFtpServerSettings();
    EXPECT_TRUE(QDir().mkpath(certs));
    // Read again after mkpath, the lower-case c:\certs resolves to the CERTS directory made here.
    EXPECT_EQ(ReadFtpServerSettings().Tls.CaFile, certs + QStringLiteral("/vendor.pem"));
    EXPECT_EQ(s.Tls.PinnedPublicKey, QStringLiteral("sha256//n5l6cDrCiPq1qDzgGkrTvNfn0ccESaNxeWQv4hdZYJI="));
    // A file on C: counts as mapped even when its directory did not yet exist.
    EXPECT_TRUE(s.UnmappedTlsFile.isEmpty());

    // A pin given as a path is mapped like CAFile; a sha256// value above was kept unchanged.
    Set("PinnedPublicKey", "C:\\CERTS\\server-key.pem");
    EXPECT_EQ(ReadFtpServerSettings().Tls.PinnedPublicKey, certs + QStringLiteral("/server-key.pem"));
    Set("CAFile", "Q:\\vendor.pem");
    s = ReadFtpServerSettings();
    EXPECT_EQ(s.UnmappedTlsFile, QStringLiteral("Q:\\vendor.pem"));
    EXPECT_TRUE(s.Tls.CaFile.isEmpty());
}

TEST_F(FtpSettingsTest, PasswordFromTheEnvironmentWinsAndStaysInTheProcess) {
    qputenv("DOZIZID_FTP_PASSWORD", "from-env");
    EXPECT_EQ(ReadFtpPassword(ReadFtpServerSettings()), QStringLiteral("from-env"));
    // Taken out of the environment, so no started program inherits it, and still known.
    EXPECT_FALSE(qEnvironmentVariableIsSet("DOZIZID_FTP_PASSWORD"));
    EXPECT_EQ(ReadFtpPassword(ReadFtpServerSettings()), QStringLiteral("from-env"));
    // A later value in the environment replaces it.
    qputenv("DOZIZID_FTP_PASSWORD", "second");
    EXPECT_EQ(ReadFtpPassword(ReadFtpServerSettings()), QStringLiteral("second"));
    // While the process holds it, it writes no core dump.
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    // rlim_cur is the soft limit; zero means no core file is written.
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, 0u);
}

} // namespace
