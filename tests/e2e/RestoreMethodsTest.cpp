// The restore keyword of the built program on archives that 7-Zip wrote with methods other than
// Deflate: restored bytes, and the refusal of an archive it cannot restore, named in the message
// and the error log, with nothing written.
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Gathers every value of every section of ERRORLOG.INI, one per line, so a test can look for a
// message without knowing which section or key holds it.
QString ErrorLog() {
    const QString log = S("C:\\ZIDUDOD\\ERRORLOG.INI");
    QString lines;
    for (const QString& section : platform::GetProfileSectionNames(log)) {
        for (const QString& key : platform::GetProfileSectionKeys(section, log))
            lines += platform::GetPrivateProfileString(section, key, QString(), log) + QLatin1Char('\n');
    }
    return lines;
}

class RestoreMethods : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected refusal text further down is the German one, which is what the tests expect
        // under LANGUAGE=D.
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nLANGUAGE=D\r\nWRITEERRORLISTE=YES\r\n");
        // Each line is 28 bytes, so 3000 of them make 84000 bytes, enough for the compression
        // method to matter. The "ü" in the name checks that the entry name survives the restore.
        fPrefix.WriteFile(S("C:\\QUELLE\\Kunden\\Zürich.txt"),
                          QByteArray("Muster AG;Bahnhofstrasse 1\r\n").repeated(3000));
        fPrefix.WriteFile(S("C:\\QUELLE\\leer.dat"), QByteArray());
        QDir().mkpath(platform::ToHostPath(S("C:\\ARCHIV")));
    }
    // 7z run in the source folder, writing C:\ARCHIV\<name>.
    void SevenZip(const QString& name, const QStringList& options, const QString& files = S("*")) {
        // An ASSERT in this void helper only leaves the helper. A 7z that is missing or fails
        // stops the helper, but the calling test goes on.
        QProcess tool;
        // Run from the source folder so entries are stored relative to it, for example
        // "Kunden/Zürich.txt", which is the name the refusal message quotes.
        tool.setWorkingDirectory(platform::ToHostPath(S("C:\\QUELLE")));
        // "-tzip" forces a zip container and "-bd" turns off the progress indicator. The caller's
        // options then pick the method or the password.
        tool.start(S("7z"), QStringList{S("a"), S("-tzip"), S("-bd")} + options +
                                QStringList{platform::ToHostPath(S("C:\\ARCHIV\\") + name), files});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
    }
    ProgramResult Restore(const QString& name, const QString& target) {
        return RunDozizid(
            {S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ARCHIV\\") + name, S("-ZIELPFAD:") + target});
    }
    TempPrefix fPrefix;
};

} // namespace

TEST_F(RestoreMethods, RestoresDeflate64AndBzip2Archives) {
    // SCOPED_TRACE tags every failure with the method being tried.
    for (const char* method : {"Deflate64", "BZip2"}) {
        SCOPED_TRACE(method);
        const QString name = S(method) + S(".zip");
        SevenZip(name, {S("-mm=") + S(method)});
        // Each method restores into its own folder, so one method's output cannot make the other's
        // check pass.
        const QString target = S("C:\\RUECK\\") + S(method);
        const ProgramResult run = Restore(name, target);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(fPrefix.ReadFile(target + S("\\Kunden\\Zürich.txt")),
                  fPrefix.ReadFile(S("C:\\QUELLE\\Kunden\\Zürich.txt")));
        EXPECT_TRUE(QFile::exists(platform::ToHostPath(target + S("\\leer.dat"))));
    }
}

TEST_F(RestoreMethods, EncryptedArchiveIsRefusedByNameAndNothingIsWritten) {
    // Only the Kunden folder is archived, so the one encrypted entry is the file named in the
    // expected reason.
    SevenZip(S("geheim.zip"), {S("-pGeheim")}, S("Kunden"));
    // A file that is already there before the refused restore; the last check demands that it is
    // the folder's only entry afterwards.
    fPrefix.WriteFile(S("C:\\RUECK\\behalten.txt"), "bleibt");
    const ProgramResult run = Restore(S("geheim.zip"), S("C:\\RUECK"));
    EXPECT_EQ(run.exitCode, 1);
    const QString reason = S("\"Kunden/Zürich.txt\" ist verschlüsselt");
    EXPECT_TRUE(run.standardError.contains(reason)) << run.standardError.toStdString();
    EXPECT_TRUE(ErrorLog().contains(reason)) << ErrorLog().toStdString();
    EXPECT_EQ(QDir(platform::ToHostPath(S("C:\\RUECK"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{S("behalten.txt")});
}
