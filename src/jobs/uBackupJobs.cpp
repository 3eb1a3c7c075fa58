/*
 * The archive jobs of the job window: the daily backup before an update is installed, the zip save
 * job, the restore job, and the zip and unzip runs that these share. Each job reads and writes the
 * job fields reached through the view. SaveVorInstallation and DataDirSave go through
 * ExecuteZipRun, and ExecuteDatenRueckholung goes through ExecuteUnzipRun. Both runs hand the
 * engine call to TArchivLauf, which runs it on a worker thread while the GUI thread spins an event
 * loop. ExecuteZipRun leaves its failure reason in fZipFehler, and DataDirSave shows it in its
 * status line.
 */
#include "jobs/uBackupJobs.h"

#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "compress/uZipEtUnzip2019_qz.h"
#include "compress/ZipArchiveCheck.h"
#include "jobs/ArchiveNames.h"
#include "jobs/JobCursor.h"
#include "jobs/JobView.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "services/uUtil_qz.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace {

// Form name under which every error-log entry of this file is written.
const QString kFormName = QStringLiteral("DoziZid1");

// One zip or unzip call of the engine on a worker thread. The GUI thread waits in an event loop
// meanwhile, so the window repaints and its abort button answers; a timer hands the engine's
// progress to the view and passes a confirmed abort on to the engine.
class TArchivLauf {
public:
    // aEngine may be null; Run then returns false without calling aCall.
    TArchivLauf(JobView& aView, TZipEtUnzip2019* aEngine, QString aWas)
        : fView(aView), fEngine(aEngine), fWas(std::move(aWas)) {}

    // Runs aCall (which calls the engine) and returns its result; false after an abort.
    bool Run(const std::function<bool()>& aCall) {
        if (!fEngine)
            return false;
        // The handler runs on the engine's thread, so it only copies the counters under the mutex;
        // the GUI thread reads them in ShowFortschritt.
        fEngine->SetProgressHandler([this](const TZipProgress& aProgress) {
            const std::lock_guard<std::mutex> lock(fMutex);
            fProgress.FilesDone = aProgress.FilesDone;
            fProgress.FilesTotal = aProgress.FilesTotal;
            fProgress.BytesDone = aProgress.BytesDone;
            fProgress.BytesTotal = aProgress.BytesTotal;
            fProgress.CurrentFile = aProgress.CurrentFile;
        });
        bool ok = false;
        QEventLoop loop;
        QTimer tick;
        tick.setInterval(kTickMs);
        QObject::connect(&tick, &QTimer::timeout, &loop, [this] { Tick(); });
        // The worker writes ok by reference, and ok is read only after worker->wait(), so the
        // write is complete by then.
        std::unique_ptr<QThread> worker(QThread::create([&ok, &aCall] { ok = aCall(); }));
        // exec runs only while fertig is still false, so a finished handler that already ran does
        // not leave the GUI thread in a loop that nobody quits.
        bool fertig = false;
        QObject::connect(worker.get(), &QThread::finished, &loop, [&] {
            fertig = true;
            tick.stop();
            ShowFortschritt(); // the engine's last report, with everything counted
            // Logged at the moment the engine has stopped, whatever the window does meanwhile.
            if (fAbbruch)
                Tovi->WriteError(kFormName, 9999, 0, QStringLiteral("Abbruch durch den Benutzer: ") + fWas);
            loop.quit();
        });
        // The timer starts just before the worker, so ElapsedMs covers the whole engine call.
        fTimer.start();
        tick.start();
        worker->start();
        // One tick right away shows the first state without waiting for the first interval.
        Tick();
        if (!fertig)
            loop.exec();
        // Joins the thread before the handler is cleared and the thread object destroyed; the
        // worker's lambda refers to locals of this frame.
        worker->wait();
        // Cleared so that the engine's next call does not report into this object after it is
        // gone.
        fEngine->SetProgressHandler(nullptr);
        // An abort counts as a failure even when the engine call itself returned true.
        return ok && !fAbbruch;
    }

    bool Abgebrochen() const { return fAbbruch; }

private:
    static constexpr int kTickMs = 100;

    // Only while the call runs: a cancel after its end would stop the engine's next call.
    void Tick() {
        // The engine is asked to cancel only once; later ticks only refresh the progress.
        if (!fAbbruch && fView.AbbruchVerlangt()) {
            fAbbruch = true;
            fEngine->Cancel();
        }
        ShowFortschritt();
    }

    // Copies the report under the lock and shows it outside it, so the engine thread is not held
    // while the view draws.
    void ShowFortschritt() {
        TJobFortschritt fortschritt;
        {
            const std::lock_guard<std::mutex> lock(fMutex);
            fortschritt = fProgress;
        }
        fortschritt.ElapsedMs = fTimer.elapsed();
        fView.ShowProgress(fortschritt);
    }

    JobView& fView;
    TZipEtUnzip2019* fEngine;
    QString fWas;
    std::mutex fMutex;
    TJobFortschritt fProgress; // the engine's last report, written on its thread
    QElapsedTimer fTimer;
    // Used only on the GUI thread, in Tick, in the finished handler and in Run.
    bool fAbbruch = false;
};

// A backup of today counts as made only when it passes the full archive check; one that a
// killed or failed run left truncated is made again.
bool BackupOfTodayIsWhole(const QString& aZipFile) {
    // A missing file gives false without a log entry; only a file that fails the archive check is
    // logged.
    if (!platform::FileExists(aZipFile))
        return false;
    if (zipengine::TestZipArchive(QFile::encodeName(platform::ToHostPath(aZipFile))))
        return true;
    Tovi->WriteError(kFormName, 9999, 0,
                     QStringLiteral("Sicherung fehlerhaft, wird neu erstellt: ") + aZipFile);
    return false;
}

TZipEtUnzip2019* Engine() {
    // Null when InitAll or its Util is not set up; TArchivLauf::Run then fails at once.
    return InitAll && InitAll->Util ? InitAll->Util->ZipEtUnzip2019.get() : nullptr;
}

} // namespace

// fF is the view's job fields, shared with the view and with every other job run on it.
TBackupJobs::TBackupJobs(JobView& aView) : fView(aView), fF(aView.Felder()) {}

// ---- backup before install -------------------------------------------------------------------

bool TBackupJobs::SaveVorInstallation() {
    const JobCursor cursor(Qt::WaitCursor);
    bool sichern = true;
    // Developers, supervisors and test mode are asked only while fZidUdodSavedAsked is unset. Any
    // answer other than Ok skips this backup, and only Nein sets the lasting block
    // fZidUdodSaveGesperrt.
    if (Tovi->IsDevelopeurOrSupervisorOrTestmodus()) {
        if (!fF.fZidUdodSavedAsked) {
            fF.fZidUdodSavedAsked = true;
            const JobView::Antwort answer = fView.FrageMiliSecNoOK(
                10000, QStringLiteral("Supervisor: Möchten Sie \"ZidUdod\" vorher sichern?"));
            sichern = answer == JobView::Antwort::Ok;
            if (answer == JobView::Antwort::Nein)
                fF.fZidUdodSaveGesperrt = true;
        }
    } else {
        // Everyone else is never asked and backs up unless a block or an earlier attempt stands.
        fF.fZidUdodSavedAsked = true;
    }
    // fZidUdodSaveTryed is set by SaveToHistory once it has zipped, so after that every call
    // returns false here.
    if (!sichern || fF.fZidUdodSaveGesperrt || fF.fZidUdodSaveTryed)
        return false;

    TUtil& util = *InitAll->Util;
    // Clears *.zip files from the program folder, and from the data folder when that is on another
    // drive, before anything is zipped.
    util.EmptyDir(Tovi->DirProgram(), QStringLiteral("*.zip"), QString(), false);
    const bool separateDataDrive = Tovi->DriveProgram() != Tovi->DriveData();
    if (separateDataDrive)
        util.EmptyDir(Tovi->DirDataGround(), QStringLiteral("*.zip"), QString(), false);

    const TDateTime today = platform::Date();
    QString titel = QStringLiteral("Das ganze \"") + Tovi->DriveProgram() +
                    QStringLiteral("\\ZidUdod\" wird zuerst automatisch gesichert.");
    fView.SetTitelText(titel);
    // The trailing backslash marks the source as a folder; InstallationArchive names the archive
    // by today's date.
    bool ok = SaveToHistory(Tovi->DirProgram() + QLatin1Char('\\'),
                            InstallationArchive(Tovi->DirHistory(), today), titel);
    // The data drive is backed up only after the program backup succeeded and while no abort flag
    // is set.
    if (ok && !fF.fAbbruch && separateDataDrive) {
        titel = QStringLiteral("Das ganze \"") + Tovi->DriveData() +
                QStringLiteral("\\ZidUdod\" (Datenlaufwerk) wird gesichert.");
        fView.SetTitelText(titel);
        const QString dataArchive = DataDriveArchive(Tovi->DirHistory(), today);
        // Checked here because SaveToHistory returns false when today's archive is already whole,
        // which would turn ok false.
        if (!BackupOfTodayIsWhole(dataArchive))
            ok = SaveToHistory(Tovi->DirDataGround() + QLatin1Char('\\'), dataArchive, titel);
    }
    fView.SetTitelText(ok ? QStringLiteral("Datensicherung beendet, OK")
                          : QStringLiteral("Datensicherung NICHT OK"));

    // The history readme is copied along whenever the program folder has one.
    const QString liesMich = Tovi->DirProgram() + QStringLiteral("\\SYSTEM\\lies_mich_HISTORY.txt");
    if (platform::FileExists(liesMich))
        util.ForceCopyFile(liesMich, Tovi->DirHistory() + QStringLiteral("\\lies_mich_HISTORY.txt"));
    return ok;
}

bool TBackupJobs::SaveToHistory(const QString& aSourceDir, const QString& aZipFile, const QString& aTitel) {
    Q_UNUSED(aTitel);
    QString meldung;
    bool ok = false;
    // Creates the history folder when it is missing and then checks again, so a creation failure
    // becomes a message rather than a zip error.
    if (!platform::DirectoryExists(Tovi->DirHistory()))
        platform::ForceDirectories(Tovi->DirHistory());
    if (!platform::DirectoryExists(Tovi->DirHistory())) {
        meldung = QStringLiteral("Das Verzeichnis \"Zidudod_History\" konnte nicht erstellt werden: ") +
                  Tovi->DirHistory();
    } else if (!BackupOfTodayIsWhole(aZipFile)) {
        const JobCursor cursor(Qt::WaitCursor);
        ok = ExecuteZipRun(aSourceDir, aZipFile);
        // After a user abort no message is shown; TArchivLauf has already logged it.
        if (!ok && !fView.AbbruchVerlangt())
            meldung =
                QStringLiteral("Die Sicherung \"Zidudod\" (ZIP) vor der Installation könnte fehlerhaft sein. "
                               "Es geht trotzdem weiter.");
        // Set after any zip attempt, successful or not.
        fF.fZidUdodSaveTryed = true;
    }
    if (!meldung.isEmpty()) {
        // Either message marks the backup as crashed in the job fields.
        fF.fSaveVorInstallationCrashed = true;
        fView.MeldungMiliSec(10000, meldung);
    }
    return ok;
}

// ---- zip and unzip runs ----------------------------------------------------------------------

bool TBackupJobs::ExecuteZipRun(const QString& aSourceDir, const QString& aZipFile) {
    fView.ShowStatus(QStringLiteral("ZIP: ") + aZipFile + QStringLiteral(" wird erstellt"), jobfarbe::Gelb);
    fView.ShowBitteGeduld(true);
    const JobCursor cursor(Qt::WaitCursor);
    fView.Repaint();
    TArchivLauf lauf(fView, Engine(), QStringLiteral("ZIP ") + aZipFile);
    const QString quelle = TUtil::DirectoryNameChecked(aSourceDir);
    const bool ok = lauf.Run(
        [&] { return InitAll->Util->ExecuteZip(quelle, aZipFile, QStringLiteral("*"), QString(), true); });
    fView.HideProgress();
    // Cleared first so that a success leaves it empty.
    fZipFehler.clear();
    const TZipEtUnzip2019* engine = Engine();
    const qsizetype unlesbar = engine ? engine->FailedFiles().size() : 0;
    // The failure reason is chosen in this order: an abort first; then incomplete, when the
    // engine's last zip status equals minus the number of unreadable files (3 unreadable files and
    // status -3); otherwise a general failure.
    if (ok) {
        fView.ShowStatus(QStringLiteral("ZIP erfolgreich erstellt"), jobfarbe::Hellgruen);
    } else if (lauf.Abgebrochen()) {
        fZipFehler = QStringLiteral("ZIP abgebrochen");
    } else if (unlesbar > 0 && engine->LastErrorStatusZip() == -unlesbar) {
        // The archive holds every other file; the error log names the ones left out.
        fZipFehler = QStringLiteral("ZIP unvollständig: ") + QString::number(unlesbar) +
                     QStringLiteral(" Datei(en) nicht lesbar");
    } else {
        fZipFehler = QStringLiteral("ZIP fehlerhaft");
    }
    if (!ok)
        fView.ShowStatus(fZipFehler, jobfarbe::Rot);
    fView.ShowBitteGeduld(false);
    fView.Repaint();
    // The final status stays visible for a second before it is hidden.
    fView.Pause(1000);
    fView.HideStatus();
    return ok;
}

bool TBackupJobs::ExecuteUnzipRun(const QString& aZipFile, const QString& aTargetDir, const QString& aTitel) {
    Q_UNUSED(aTitel);
    QString meldung;
    bool ok = false;
    if (!platform::FileExists(aZipFile)) {
        meldung =
            QStringLiteral("Achtung: Die Datei: ") + aZipFile + QStringLiteral(" wurde nicht gefunden. ");
    } else {
        const bool testmodus = Tovi->Testmodus();
        // The test-mode note set now may be replaced by the one set after the run; only one
        // message is shown, at the end.
        if (testmodus)
            meldung = QStringLiteral("Testmodus: Das \"UnZipPfadFile\" existiert tatsächtlich");
        fView.ShowStatus(QStringLiteral("UNZIP: ") + aZipFile + QStringLiteral(" läuft"), jobfarbe::Gelb);
        fView.ShowBitteGeduld(true);
        fView.Repaint();
        const JobCursor cursor(Qt::WaitCursor);
        // target is the checked name used for the folder test; the engine gets aTargetDir as
        // given.
        const QString target = TUtil::DirectoryNameChecked(aTargetDir);
        // Only targets longer than three characters are created, so a drive root such as "C:\" is
        // never passed to ForceDirectories.
        if (aTargetDir.size() > 3 && !platform::DirectoryExists(aTargetDir))
            platform::ForceDirectories(aTargetDir);
        bool abgebrochen = false;
        // The target must be a folder the run can enter; a missing one ends the unzip.
        if (platform::DirectoryExists(target.size() == 2 ? target + QLatin1Char('\\') : target)) {
            if (testmodus)
                fView.MeldungMiliSec(10000, QStringLiteral("Testmodus: Vor ExecuteUnzip\r\n"
                                                           "UnZipPfadFileName: ") +
                                                aZipFile + QStringLiteral("\r\nBasisPfad: ") + aTargetDir);
            // The parameter-check text from the job fields is logged before every unzip.
            Tovi->WriteError(kFormName, 999, 0, fF.fErrorParamkontrolle);
            TArchivLauf lauf(fView, Engine(), QStringLiteral("UNZIP ") + aZipFile);
            ok = lauf.Run([&] { return InitAll->Util->ExecuteUnzip(aZipFile, aTargetDir); });
            abgebrochen = lauf.Abgebrochen();
            fView.HideProgress();
        }
        fView.ShowBitteGeduld(false);
        if (ok)
            fView.ShowStatus(QStringLiteral("UNZIP-Daten-Dekomprimierung erfolgreich"), jobfarbe::Hellgruen);
        else if (abgebrochen)
            fView.ShowStatus(QStringLiteral("UNZIP abgebrochen"), jobfarbe::Rot);
        else
            fView.ShowStatus(QStringLiteral("UNZIP-Daten-Dekomprimierung fehlerhaft"), jobfarbe::Rot);
        fView.Repaint();
        fView.Pause(1000);
        fView.HideStatus();
        // After a failed unzip in test mode, the message gives the file count of the last run.
        if (!ok && testmodus && platform::FileExists(aZipFile))
            meldung = QStringLiteral("Testmodus: Nach Unzip-Ausführung\r\nUnZipPfadFileName: ") + aZipFile +
                      QStringLiteral("\r\nBasisPfad: ") + aTargetDir +
                      QStringLiteral("\r\nAnzahl Files unzipped: ") +
                      QString::number(InitAll->Util->CountFilesLastZip());
    }
    // At most one message is shown, for 20 seconds.
    if (!meldung.isEmpty())
        fView.MeldungMiliSec(20000, meldung);
    return ok;
}

// ---- zip save job ----------------------------------------------------------------------------

bool TBackupJobs::DataDirSave(const QString& aQuellPfad, const QString& aZipPfad, const QString& aZipName,
                              const QString& aTargetPathPlus) {
    const JobCursor cursor(Qt::BusyCursor);
    fView.ShowJobStart();
    // fOKSperre is set at the start and is not cleared anywhere in this function.
    fF.fOKSperre = true;
    fView.ShowStatus(QStringLiteral("Datensicherung vor Update, bitte warten ..."), jobfarbe::Gelb);
    fView.SetMausHinweis(
        QStringLiteral("Das Sicherungslaufwerk kann in der \"Datenbank\" angepasst werden. "));

    bool ok = false;
    // A source without a folder name ("TOVIDATADIRSAVE" alone leaves a single "\") is refused
    // like an empty one before it could turn into the root of drive C:, whose archive would grow
    // inside the history folder that it is packing.
    QString quelle = aQuellPfad;
    if (TUtil::DirectoryNameChecked(quelle).isEmpty())
        quelle.clear();
    // A path without a drive gets "C:\" in front: "Daten\X" becomes "C:\Daten\X".
    if (!quelle.isEmpty() && platform::ExtractFileDrive(quelle).isEmpty())
        quelle = QStringLiteral("C:\\") + quelle;
    if (quelle.isEmpty() || !platform::DirectoryExists(quelle)) {
        fView.MeldungMiliSec(5000, QStringLiteral("Verzeichnis \"") + quelle +
                                       QStringLiteral("\" nicht gefunden / Abbruch"));
        if (fF.fSaveToErrorListe)
            Tovi->WriteError(kFormName, 9999, 0,
                             QStringLiteral("Verzeichnis nicht gefunden: \"") + quelle + QLatin1Char('"'));
        // fAbbruch skips the rest of the job, so the status is hidden and fProgrammAktionOK ends
        // false.
        fF.fAbbruch = true;
    }

    QString name = aZipName;
    // With no name given, the kind flag picks the name, and the third-party save wins over the
    // Tovi one. With neither flag set, the name stays empty and nothing is zipped.
    if (!fF.fAbbruch && name.isEmpty()) {
        const TDateTime today = platform::Date();
        if (fF.fDrittDataDirSave)
            name = SaveArchiveName(TSaveKind::DrittDataDirSave, quelle, today);
        else if (fF.fToviDataDirSave)
            name = SaveArchiveName(TSaveKind::ToviDataDirSave, quelle, today);
    }

    if (!fF.fAbbruch && !name.isEmpty()) {
        QString archivPfad = aZipPfad;
        // A missing or empty archive folder falls back to the history folder.
        if (archivPfad.isEmpty() || !platform::DirectoryExists(archivPfad))
            archivPfad = Tovi->DirHistory();
        quelle = TUtil::PathnameChecked(quelle);
        archivPfad = TUtil::PathnameChecked(archivPfad);
        platform::ForceDirectories(archivPfad);

        fView.SetHint1(quelle);
        fView.SetHint2(archivPfad + name);
        fView.ShowBitteGeduld(true);
        ok = ExecuteZipRun(quelle, archivPfad + name);
        QString endgueltig = archivPfad + name;
        // With aTargetPathPlus set, the archive is also copied there; success then needs the copy,
        // and the copy's path is the one checked below.
        if (ok && platform::FileExists(archivPfad + name) && !aTargetPathPlus.isEmpty()) {
            endgueltig = aTargetPathPlus + name;
            ok = InitAll->Util->ForceCopyFile(archivPfad + name, endgueltig);
        }
        fView.ShowBitteGeduld(false);
        if (ok && platform::FileExists(endgueltig)) {
            fView.ShowStatus(fF.fAktionSucessstring, jobfarbe::Hellgruen);
            fView.SetHint1(QStringLiteral("OK"));
            fView.SetHint2(QString());
        } else {
            // Why the archive failed stays in the status line; the hint names the save.
            fView.ShowStatus(fZipFehler.isEmpty() ? fF.fKopieNegativ : fZipFehler, jobfarbe::Rot);
            fView.SetHint2(quelle + name + QLatin1Char(' ') + fF.fKopieNegativ);
            // Forced false as well when the final archive is missing after a run that reported
            // success.
            ok = false;
        }
        fView.Repaint();
        fView.Pause(1000);
    }
    fView.HideStatus();
    // Every path, the early refusal included, ends here and stores the outcome.
    fF.fProgrammAktionOK = ok;
    fView.BringToFront();
    return ok;
}

// ---- restore job -----------------------------------------------------------------------------

bool TBackupJobs::ExecuteDatenRueckholung(const QString& aZipPfad, const QString& aZipName,
                                          const QString& aZielPfad) {
    const JobCursor cursor(Qt::BusyCursor);
    fView.ShowJobStart();
    // The target folder is created before the archive is looked for, so it exists even when the
    // restore fails.
    if (!aZielPfad.isEmpty() && !platform::DirectoryExists(aZielPfad))
        platform::ForceDirectories(aZielPfad);
    const QString archiv = aZipPfad + aZipName;
    bool ok = false;
    // An empty name or a missing archive skips the unzip and leaves ok false, which is still
    // logged below.
    if (!aZipName.isEmpty() && platform::FileExists(archiv))
        ok = ExecuteUnzipRun(archiv, aZielPfad, QStringLiteral("Dekomprimierung ins ") + aZielPfad);
    // Success and failure alike are written to the error log with code 999.
    Tovi->WriteError(kFormName, 999, 0,
                     (ok ? QStringLiteral(" OK-Unzippen: ") : QStringLiteral("Error-Unzippen: ")) + archiv +
                         QStringLiteral(", ") + aZielPfad);
    if (ok) {
        fView.SetHint1(QStringLiteral("OK"));
        fView.SetHint2(QString());
    } else {
        fView.SetHint1(QString());
        fView.SetHint2(fF.fError);
    }
    // The temporary data folder is deleted after every restore, whatever its outcome.
    if (InitAll && InitAll->Util)
        InitAll->Util->ForceDeleteDirectory(fF.fDataToviTempDir);
    fView.ShowBitteGeduld(false);
    fView.Pause(100);
    fF.fProgrammAktionOK = ok;
    fView.BringToFront();
    return ok;
}
