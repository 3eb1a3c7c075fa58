#pragma once
// Which job a start of the program runs, and what its exit status says about it.
#include <QString>

// The jobs of the main form; exactly one runs per start, or none.
enum class TJobArt {
    Keine,            // no job keyword (a single update group selects a title only)
    ToviUpdateAll,    // program update of all groups
    DatenRueckholung, // restore: unzip an archive
    ImportDeLaval,    // price-list unzip
    NeuerLink,        // desktop shortcut
    DataDirSave,      // zip a directory
};

// The job fields that decide the choice.
struct TJobWahl {
    bool ToviUpdateAll = false;
    bool DatenRueckholung = false;
    bool ImportDeLaval = false;
    bool NeuerLink = false;
    bool ToviDataDirSave = false;
    bool DrittDataDirSave = false;
    bool Datensicherung = false;
};

// The job's name for log lines.
QString JobName(TJobArt aJob);

// The first job that is asked for, in this order: update, restore, price list, shortcut, save.
TJobArt ChooseJob(const TJobWahl& aWahl);

// The main menu must be closed before the update of all groups or of the extras group, because
// those replace its files.
bool MainMenuMustBeClosed(bool aToviUpdateAll, const QString& aToviUpdateGruppenCode);

// Exit status of the program after the window has closed: 0 when the job succeeded or no job
// was chosen, 1 when the chosen job failed or was aborted.
int JobExitCode(TJobArt aJob, bool aJobOK);
