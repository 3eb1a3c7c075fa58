/*
 * Imports the DeLaval price list. The archive is copied into the temporary folder and unpacked
 * there through TBackupJobs::ExecuteUnzipRun, with status shown in the job view. ZielBereit first
 * prepares the unpack target and makes it the current folder. A missing archive, a target that
 * cannot be prepared or a failed copy is logged and shown, and no unzip runs. In every case the
 * outcome is written to fProgrammAktionOK and the window is brought to the front.
 */
#include "jobs/uPriceListJob.h"

#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "jobs/JobCursor.h"
#include "jobs/JobView.h"
#include "jobs/uBackupJobs.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "services/uSupervisor.h"
#include "services/uUtil_qz.h"

#include <QDir>

namespace {

const QString kFormName = QStringLiteral("DoziZid1");

// Creates the unpack target when missing and makes it the current folder, as the suite's import
// expects. False when either fails.
bool ZielBereit(const QString& aZielPfad) {
    // The path is normalised first; an empty or invalid result fails before anything is created.
    const QString ziel = TUtil::DirectoryNameChecked(aZielPfad);
    if (ziel.isEmpty() || !platform::IsValidWinPath(ziel))
        return false;
    if (!platform::DirectoryExists(ziel) && !platform::ForceDirectories(ziel))
        return false;
    // A two-character target such as "D:" gets a trailing backslash, so the drive's root is meant.
    const QString host = platform::ToHostPath(ziel.size() == 2 ? ziel + QLatin1Char('\\') : ziel);
    return !host.isEmpty() && QDir::setCurrent(host);
}

} // namespace

bool TPriceListJob::Run() {
    TJobFelder& f = fView.Felder();
    const JobCursor cursor(Qt::WaitCursor);
    // The developer button starts the job in test mode at supervisor level 1.
    if (Tovi->Testmodus() && InitAll->Supervisor->Supervisorlevel() == 1) {
        // Only the DeLaval flag stays set after the reset, so SetTitel shows this job's title.
        f.ResetJobFlags();
        f.fImportDeLaval = true;
        f.fwwwAktion = false;
        fView.SetTitel();
    }
    fView.ShowJobStart();
    f.fOKSperre = true;

    // fZipPfad is joined without a separator, so it must already end with one.
    const QString archiv = f.fZipPfad + f.fZipName;
    // An empty name or a missing file makes the job end early without unzipping.
    if (f.fZipName.isEmpty() || !platform::FileExists(archiv))
        f.fAbbruch = true;

    bool ok = false;
    if (f.fAbbruch) {
        fView.MeldungMiliSec(5000, archiv + QStringLiteral("#Datei nicht gefunden / Abbruch"));
        if (f.fSaveToErrorListe)
            Tovi->WriteError(kFormName, 9999, 0, QStringLiteral("Datei nicht gefunden: ") + f.fZipName);
    } else {
        fView.ShowBitteGeduld(true);
        fView.SetHint1(archiv);
        fView.SetHint2(f.fZielPfad);
        fView.Repaint();
        const QString temp = Tovi->DirTemporaer();
        const QString arbeitskopie = temp + QLatin1Char('\\') + f.fZipName;
        QString fehler;
        if (!ZielBereit(f.fZielPfad)) {
            fehler = QStringLiteral("Zielverzeichnis kann nicht erstellt werden: \"") + f.fZielPfad +
                     QLatin1Char('"');
        } else if (f.fZipPfad.toUpper() != (temp + QLatin1Char('\\')).toUpper()) {
            // A stale working copy of an earlier run must not be unpacked in place of this archive.
            if (!platform::DirectoryExists(temp))
                platform::ForceDirectories(temp);
            if (!InitAll->Util->ForceCopyFile(archiv, arbeitskopie))
                fehler = QStringLiteral("Kopie in den Temporär-Ordner nicht möglich: ") + archiv +
                         QStringLiteral(" -> ") + arbeitskopie;
        }
        if (fehler.isEmpty()) {
            // The unzip runs only when neither the target nor the copy failed.
            ok = TBackupJobs(fView).ExecuteUnzipRun(arbeitskopie, f.fZielPfad,
                                                    QStringLiteral("Dekomprimierung Preisliste DeLaval"));
        } else {
            Tovi->WriteError(kFormName, 9999, 0, fehler);
            fView.MeldungMiliSec(5000, archiv + QLatin1Char('#') + fehler);
        }
        fView.ShowBitteGeduld(false);
        if (ok) {
            fView.SetHint1(QStringLiteral("OK"));
            fView.SetHint2(QString());
        } else {
            fView.SetHint2(archiv + QLatin1Char(' ') + f.fKopieNegativ);
        }
        fView.Repaint();
    }
    // Set on every path, so a missing archive also leaves false.
    f.fProgrammAktionOK = ok;
    fView.BringToFront();
    return ok;
}
