#pragma once
// The jobs that the main form runs. The form's start timer calls exactly one of them and the
// developer buttons call two; each works on the form it is given (its job fields, controls and
// FTP window, see TfmDoziZid1) and runs to its end inside the call, keeping the window alive
// through the message-pumping waits.
//
// Each returns its success flag: for the update, restore, price-list and save jobs the value it
// leaves in the form's fProgrammAktionOK, for the shortcut job whether the desktop shortcut was
// written. The flag decides the program's exit status.
//
// The form runs without a JobRunner too: every job then ends unsuccessfully with an error-log
// line, so that a build without the jobs never reports success.
#include <QString>

class TfmDoziZid1;

class JobRunner {
public:
    virtual ~JobRunner() = default;

    // Program update of all groups ("TOVIUPDATEALL"); filled in by the update download job.
    virtual bool ToviUpdateAll(TfmDoziZid1& aForm) = 0;
    // Restore: unzip aZipPfad + aZipName into aZielPfad; filled in by the backup and restore jobs.
    virtual bool ExecuteDatenRueckholung(TfmDoziZid1& aForm, const QString& aZipPfad, const QString& aZipName,
                                         const QString& aZielPfad) = 0;
    // DeLaval price-list unzip, from the start timer or the developer button
    // (btnImportDeLavalClick); filled in by the price-list job.
    virtual bool ImportDeLaval(TfmDoziZid1& aForm) = 0;
    // Desktop and start-menu shortcut; filled in by the shortcut job.
    virtual bool CreateDesktopLink(TfmDoziZid1& aForm) = 0;
    // Zip save of aQuellPfad; filled in by the backup and restore jobs.
    virtual bool DataDirSave(TfmDoziZid1& aForm, const QString& aQuellPfad, const QString& aZipPfad,
                             const QString& aZipName, const QString& aTargetPathPlus) = 0;
    // The developer button's save (btnToviDataDirSaveClick); filled in by the backup and restore jobs.
    virtual bool DeveloperDataDirSave(TfmDoziZid1& aForm) = 0;
};
