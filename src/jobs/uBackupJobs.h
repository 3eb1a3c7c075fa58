#pragma once
// The archive work of the main form: the backup before install of an update run, the zip save
// job, the restore job, and the zip and unzip runs with their status display. Each works on the
// form it is given (job fields, labels) and reports its outcome in the form's fProgrammAktionOK
// where it is a job of its own.
#include <QString>

class QColor;
class TfmDoziZid1;

class TBackupJobs {
public:
    explicit TBackupJobs(TfmDoziZid1& aForm) : fForm(aForm) {}

    // Backup before install: the installation, and on a separate data drive also the data
    // drive's suite folder, zipped once per day into the history folder. True when made.
    bool SaveVorInstallation();
    // One history archive; nothing is done when the archive of that name exists already.
    bool SaveToHistory(const QString& aSourceDir, const QString& aZipFile, const QString& aTitel);
    // Zip of a whole tree with status display.
    bool ExecuteZipRun(const QString& aSourceDir, const QString& aZipFile);
    // Unzip with status display; aTitel is not shown.
    bool ExecuteUnzipRun(const QString& aZipFile, const QString& aTargetDir, const QString& aTitel);
    // The zip save job of "-DATENSICHERUNG", "TOVIDATADIRSAVE" and "DRITTDATADIRSAVE".
    bool DataDirSave(const QString& aQuellPfad, const QString& aZipPfad, const QString& aZipName,
                     const QString& aTargetPathPlus);
    // The restore job of "-DATENRUECKHOLUNG".
    bool ExecuteDatenRueckholung(const QString& aZipPfad, const QString& aZipName, const QString& aZielPfad);

private:
    void ShowStatus(const QString& aText, const QColor& aColor);
    void HideStatus();
    void ShowBitteGeduld(bool aVisible);
    void Repaint();

    TfmDoziZid1& fForm;
};
