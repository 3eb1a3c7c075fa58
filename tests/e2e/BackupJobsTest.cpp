// The backup and restore keywords run by the built program in a fresh prefix: archive names
// and contents, restored bytes, error-log lines and exit status, and what bad input leaves.
#include "platform/DateTime.h"
#include "platform/WinPath.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QString Today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList ZipEntries(const QString& hostZip) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), hostZip});
    unzip.waitForFinished(30000);
    QStringList entries =
        QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

QString ErrorLog() {
    QFile log(platform::ToHostPath(S("C:\\ZIDUDOD\\ERRORLOG.INI")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
}

// A suite installation with one data set holding a few files.
class BackupJobs : public ::testing::Test {
protected:
    void SetUp() override {
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nLANGUAGE=D\r\nWRITEERRORLISTE=YES\r\n");
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\data.ini"), "[MWST]\r\nMWSTpflicht=1\r\n");
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Kunden\\k 1.txt"), "Muster AG\r\n");
        fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Kunden\\Zürich.txt"), QByteArray(5000, 'z'));
    }
    QString Host(const char* winPath) const { return platform::ToHostPath(S(winPath)); }
    TempPrefix fPrefix;
};

} // namespace

TEST_F(BackupJobs, ToviDataDirSaveInBothFormsNamesTheArchiveAfterTheFolder) {
    for (const char* word :
         {"TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099", "C:\\ZIDUDOD\\DATA1099\\TOVIDATADIRSAVE"}) {
        SCOPED_TRACE(word);
        const QString archive = Host("C:\\ZIDUDOD_HISTORY") + S("/data1099_") + Today() + S(".zip");
        QFile::remove(archive);
        const ProgramResult run = RunDozizid({S(word)});
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        ASSERT_TRUE(QFile::exists(archive));
        // The run table that the first start saved in the data folder is backed up by the second.
        QStringList entries = ZipEntries(archive);
        entries.removeAll(S("Errorlog.cds"));
        EXPECT_EQ(entries, (QStringList{S("Kunden/Zürich.txt"), S("Kunden/k 1.txt"), S("data.ini")}));
    }
}

TEST_F(BackupJobs, DatensicherungWritesTheNamedArchiveAndTheSecondCopy) {
    fPrefix.AddDrive('e');
    const ProgramResult run =
        RunDozizid({S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099"), S("-ZIPPFAD:C:\\SICHERUNG"),
                    S("-ZIPNAME:Kunde.ZIP"), S("-TARGETPATHPLUS:E:\\KOPIE")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // The archive folder did not exist: the archive goes to the history folder.
    const QString archive = Host("C:\\ZIDUDOD_HISTORY\\kunde.zip");
    ASSERT_TRUE(QFile::exists(archive));
    EXPECT_EQ(ZipEntries(archive).size(), 3);
    QFile original(archive), copy(Host("E:\\KOPIE\\kunde.zip"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), copy.readAll());
}

TEST_F(BackupJobs, DrittDataDirSaveNamesTheArchiveAfterTheWholePath) {
    const ProgramResult run =
        RunDozizid({S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099\\KUNDEN"), S("DRITTDATADIRSAVE")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QString archive =
        Host("C:\\ZIDUDOD_HISTORY") + S("/c-_zidudod_data1099_kunden__") + Today() + S(".zip");
    ASSERT_TRUE(QFile::exists(archive))
        << QDir(Host("C:\\ZIDUDOD_HISTORY")).entryList().join(' ').toStdString();
    EXPECT_EQ(ZipEntries(archive), (QStringList{S("Zürich.txt"), S("k 1.txt")}));
}

TEST_F(BackupJobs, RestoreBringsBackTheBytesAndLogsIt) {
    RunDozizid({S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099")});
    const QString name = S("data1099_") + Today() + S(".zip");
    const ProgramResult run = RunDozizid(
        {S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD_HISTORY\\") + name, S("-ZIELPFAD:C:\\RUECK\\ZIEL")});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\ZIEL\\Kunden\\Zürich.txt")), QByteArray(5000, 'z'));
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\ZIEL\\Kunden\\k 1.txt")), QByteArray("Muster AG\r\n"));
    EXPECT_TRUE(ErrorLog().contains(S(" OK-Unzippen: c:\\zidudod_history\\") + name))
        << ErrorLog().toStdString();
}

TEST_F(BackupJobs, BadInputEndsWithStatusOneAndLosesNothing) {
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\kaputt.zip"), QByteArray("PK\x03\x04") + " this is no archive");
    fPrefix.WriteFile(S("C:\\RUECK\\behalten.txt"), "bleibt");
    struct Row {
        QStringList words;
        const char* logText;
    } rows[] = {
        {{S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD\\fehlt.zip"), S("-ZIELPFAD:C:\\RUECK")},
         "Error-Unzippen: "},
        {{S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\ZIDUDOD\\kaputt.zip"), S("-ZIELPFAD:C:\\RUECK")},
         "Error-Unzippen: "},
        {{S("TOVIDATADIRSAVEC:\\GIBTESNICHT")}, "Verzeichnis nicht gefunden: \"C:\\GIBTESNICHT\\\""},
        // Without a folder the save does not fall back to the whole drive C:.
        {{S("TOVIDATADIRSAVE")}, "Verzeichnis nicht gefunden: \"\""},
        {{S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099")}, nullptr}, // no archive name given
        {{S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\ZIDUDOD\\DATA1099"), S("-ZIPNAME:x.zip"),
          S("-TARGETPATHPLUS:Q:\\NIRGENDS")},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words.join(' ').toStdString());
        const ProgramResult run = RunDozizid(row.words);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        if (row.logText) {
            EXPECT_TRUE(ErrorLog().contains(S(row.logText))) << ErrorLog().toStdString();
        }
        EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\behalten.txt")), QByteArray("bleibt"));
    }
    // The archive of the failed second copy stays where it was made.
    EXPECT_TRUE(QFile::exists(Host("C:\\ZIDUDOD_HISTORY\\x.zip")));
    EXPECT_EQ(QDir(Host("C:\\ZIDUDOD_HISTORY")).entryList(QDir::Files), QStringList{S("x.zip")});
}
