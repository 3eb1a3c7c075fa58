#pragma once
// The archive work of the job window: the backup before install of an update run, the zip save
// job, the restore job, and the zip and unzip runs with their status display. Each works
// through the view it is given (job fields, what a step shows) and reports its outcome in the
// job field fProgrammAktionOK where it is a job of its own.
//
// Zip and unzip run on a worker thread while the GUI thread keeps dispatching events: the
// window repaints, the status line shows the progress, and a confirmed abort stops the engine.
#include <QString>

class JobView;
struct TJobFelder;

class TBackupJobs {
public:
    explicit TBackupJobs(JobView& aView);

    // Backup before install: the installation, and on a separate data drive also the data
    // drive's suite folder, zipped once per day into the history folder. True when made.
    bool SaveVorInstallation();
    // One history archive; nothing is done when the archive of that name exists already.
    bool SaveToHistory(const QString& aSourceDir, const QString& aZipFile, const QString& aTitel);
    // Zip of a whole tree with status display. False when the archive could not be made, when
    // files of the tree could not be read (the archive then holds all others) or on an abort
    // (no archive is left).
    bool ExecuteZipRun(const QString& aSourceDir, const QString& aZipFile);
    // Unzip with status display; aTitel is not shown. On an abort the files completed so far
    // stay, no half-written one.
    bool ExecuteUnzipRun(const QString& aZipFile, const QString& aTargetDir, const QString& aTitel);
    // The zip save job of "-DATENSICHERUNG", "TOVIDATADIRSAVE" and "DRITTDATADIRSAVE".
    bool DataDirSave(const QString& aQuellPfad, const QString& aZipPfad, const QString& aZipName,
                     const QString& aTargetPathPlus);
    // The restore job of "-DATENRUECKHOLUNG".
    bool ExecuteDatenRueckholung(const QString& aZipPfad, const QString& aZipName, const QString& aZielPfad);

private:
    JobView& fView;
    TJobFelder& fF;
    QString fZipFehler; // why the last zip run failed, for the status line; empty after success
};
