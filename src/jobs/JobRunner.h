#pragma once
// The jobs that the job window runs. The window's start timer calls exactly one of them and the
// developer buttons call two; each works through the view it is given (its job fields, what a
// step shows, the FTP window, see JobView) and runs to its end inside the call, keeping the
// window alive while it waits.
//
// Each returns its success flag: for the update, restore, price-list and save jobs the value it
// leaves in the job field fProgrammAktionOK, for the shortcut job whether the desktop shortcut
// was written. The flag decides the program's exit status.
//
// The window runs without a JobRunner too: every job then ends unsuccessfully with an error-log
// line, so that a build without the jobs never reports success.
#include <QString>

class JobView;

class JobRunner {
public:
    virtual ~JobRunner() = default;

    // Program update of all groups ("TOVIUPDATEALL"); filled in by the update download job.
    virtual bool ToviUpdateAll(JobView& aView) = 0;
    // Restore: unzip aZipPfad + aZipName into aZielPfad; filled in by the backup and restore jobs.
    virtual bool ExecuteDatenRueckholung(JobView& aView, const QString& aZipPfad, const QString& aZipName,
                                         const QString& aZielPfad) = 0;
    // DeLaval price-list unzip, from the start timer or the developer button
    // (btnImportDeLavalClick); filled in by the price-list job.
    virtual bool ImportDeLaval(JobView& aView) = 0;
    // Desktop and start-menu shortcut; filled in by the shortcut job.
    virtual bool CreateDesktopLink(JobView& aView) = 0;
    // Zip save of aQuellPfad; filled in by the backup and restore jobs.
    virtual bool DataDirSave(JobView& aView, const QString& aQuellPfad, const QString& aZipPfad,
                             const QString& aZipName, const QString& aTargetPathPlus) = 0;
    // The developer button's save (btnToviDataDirSaveClick); filled in by the backup and restore jobs.
    virtual bool DeveloperDataDirSave(JobView& aView) = 0;
};
