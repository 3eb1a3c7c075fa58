// The start timer's job choice, the main-menu rule and the exit status.
#include "app/JobChoice.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the seven job flags are copied from the parsed parameters, so ChooseJob sees exactly what
// the parser set.
TJobWahl WahlFor(const QString& arguments) {
    const TJobParameter p = ReadParameter(QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE ") + arguments, nullptr);
    TJobWahl w;
    w.ToviUpdateAll = p.ToviUpdateAll;
    w.DatenRueckholung = p.DatenRueckholung;
    w.ImportDeLaval = p.ImportDeLaval;
    w.NeuerLink = p.NeuerLink;
    w.ToviDataDirSave = p.ToviDataDirSave;
    w.DrittDataDirSave = p.DrittDataDirSave;
    w.Datensicherung = p.Datensicherung;
    return w;
}

} // namespace

TEST(JobChoice, FirstRequestedJobInFixedOrder) {
    struct Row {
        const char* arguments;
        TJobArt job;
    };
    // From the rows, the priority is fixed whatever the word order: ToviUpdateAll, then
    // DatenRueckholung, ImportDeLaval and NeuerLink. TOVIDATADIRSAVE, DRITTDATADIRSAVE and
    // -DATENSICHERUNG all give DataDirSave. A one-group update such as TOVIUPDATEX selects no job.
    const std::vector<Row> rows = {
        {"", TJobArt::Keine},
        {"TOVIUPDATEX", TJobArt::Keine},
        {"TOVIUPDATEA -OHNESAVE DATA1099", TJobArt::Keine},
        {"-DATENRUECKHOLUNG TOVIUPDATEALL", TJobArt::ToviUpdateAll},
        {"NEWLINK IMPORTDELAVAL -DATENRUECKHOLUNG", TJobArt::DatenRueckholung},
        {"-DATENSICHERUNG NEWLINK IMPORTDELAVAL", TJobArt::ImportDeLaval},
        {"TOVIDATADIRSAVE NEWLINK", TJobArt::NeuerLink},
        {"TOVIDATADIRSAVEC:\\X", TJobArt::DataDirSave},
        {"X\\DATEIENDRITTDATADIRSAVE", TJobArt::DataDirSave},
        {"-DATENSICHERUNG -ZIPNAME:A.ZIP", TJobArt::DataDirSave},
        {"DATENSICHERUNG", TJobArt::Keine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(ChooseJob(WahlFor(QString::fromLatin1(row.arguments))), row.job);
    }
}

TEST(JobChoice, MainMenuIsClosedFirstOnlyForUpdatesThatReplaceIt) {
    // An update-all run, or group X without it, requires the main menu to be closed.
    EXPECT_TRUE(MainMenuMustBeClosed(true, QStringLiteral("A")));
    EXPECT_TRUE(MainMenuMustBeClosed(false, QStringLiteral("X")));
    for (const char* gruppe : {"", "A", "B", "D", "S"}) {
        SCOPED_TRACE(gruppe);
        EXPECT_FALSE(MainMenuMustBeClosed(false, QString::fromLatin1(gruppe)));
    }
}

TEST(JobChoice, ExitCodeFollowsTheJobOutcome) {
    // No job, and a job that succeeded, give 0; a failed job gives 1.
    EXPECT_EQ(JobExitCode(TJobArt::Keine, false), 0);
    EXPECT_EQ(JobExitCode(TJobArt::ToviUpdateAll, true), 0);
    EXPECT_EQ(JobExitCode(TJobArt::ToviUpdateAll, false), 1);
    EXPECT_EQ(JobExitCode(TJobArt::DataDirSave, false), 1);
}
