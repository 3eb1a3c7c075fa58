// A start of the built program records its run: the firm's number in the data folder's
// Data.ini, the run's line in Errorlog.ini of the data folder in supervisor mode, and the
// record table saved there as Errorlog.cds.
#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

namespace {

// Windows-style paths, handed as they are to the platform helpers and to the program.
const QString kDataDir = QStringLiteral("C:\\ZIDUDOD\\DATA1001");
const QString kDataIni = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\Data.ini");
const QString kRunLog = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\Errorlog.ini");
const QString kRunTable = QStringLiteral("C:\\ZIDUDOD\\DATA1001\\Errorlog.cds");

// Every value of every section of an ini file.
QStringList AllValues(const QString& file) {
    // Values follow section order, then key order; a missing file gives an empty list.
    QStringList values;
    for (const QString& section : platform::GetProfileSectionNames(file))
        for (const QString& key : platform::GetProfileSectionKeys(section, file))
            values << platform::GetPrivateProfileString(section, key, QString(), file);
    return values;
}

TEST(RunRecord, SupervisedStartWritesIdentityLineAndTable) {
    TempPrefix prefix;
    // This machine id reappears in the run line as "PC-Buero1".
    prefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nIDMachine=Buero1\r\n");
    // The stored number carries a " MWST" suffix; the check at 330 expects UID-Nr without it,
    // "CHE-123.456.789".
    prefix.WriteFile(kDataIni, "[MWST]\r\nMWSTNummer=CHE-123.456.789 MWST\r\n");

    const ProgramResult run = RunDozizid({QStringLiteral("SUPERVISOR")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    EXPECT_EQ(platform::GetPrivateProfileString(QStringLiteral("MANDANT"), QStringLiteral("UID-Nr"),
                                                QString(), kDataIni),
              QStringLiteral("CHE-123.456.789"));
    const QStringList lines = AllValues(kRunLog);
    // One supervised start yields exactly one line. The part between the checked beginning and end
    // is left open.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("PC-Buero1, DOZI, CHE-123.456.789, 0, ")))
        << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(", DOZIZID.EXE - Programmlauf, SUPERVISOR")))
        << lines.at(0).toStdString();

    platform::TClientDataSet table;
    ASSERT_TRUE(table.LoadFromFile(kRunTable)) << table.LastError().toStdString();
    ASSERT_EQ(table.RecordCount(), 1);
    // Positions on the only record before its fields are read.
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("Quoi"))->AsString(),
              QStringLiteral("DOZIZID.EXE - Programmlauf"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("NBError"))->AsInteger(), 0);
}

TEST(RunRecord, PlainStartCreatesTheDataFolderWritesNoLineButTheTable) {
    TempPrefix prefix;
    prefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nLANGUAGE=D\r\n");
    // No arguments, so no supervisor mode: the table is written but no Errorlog.ini line.
    const ProgramResult run = RunDozizid({});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(platform::DirectoryExists(kDataDir));
    EXPECT_EQ(platform::GetPrivateProfileString(QStringLiteral("MANDANT"), QStringLiteral("UID-Nr"),
                                                QString(), kDataIni),
              QStringLiteral("CHE-999.999.999"));
    EXPECT_FALSE(platform::FileExists(kRunLog));
    EXPECT_TRUE(platform::FileExists(kRunTable));
}

TEST(RunRecord, DataFolderThatCannotBeCreatedIsLoggedAndTheStartGoesOn) {
    TempPrefix prefix;
    // MandantNr names 1001, yet the log message must name DATA1002: the data set on the command
    // line is the one used.
    prefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\tovi.ini"), "[Mandant]\r\nMandantNr=1001\r\n");
    // A file stands where the data folder of the data set chosen on the command line belongs.
    prefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\DATA1002"), "not a folder");
    const ProgramResult run = RunDozizid({QStringLiteral("C:\\ZIDUDOD\\DATA1002")});
    ASSERT_TRUE(run.finished);
    // Exit code 0 despite the failure: the start goes on.
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    // With no data folder, both messages are expected in the program folder's ERRORLOG.INI.
    const QStringList lines = AllValues(QStringLiteral("C:\\ZIDUDOD\\ERRORLOG.INI"));
    // filter matches substrings; a count of exactly one also means the message is not logged
    // twice.
    EXPECT_TRUE(
        lines.filter(QStringLiteral("Datenverzeichnis nicht erstellt: C:\\ZIDUDOD\\DATA1002")).size() == 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Errorlog.cds nicht gespeichert")).size() == 1)
        << lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace
