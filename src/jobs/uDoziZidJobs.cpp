/*
 * Entry points of the job window's jobs. Each one builds the job object for the given view on the
 * stack, runs it and returns its result, so no job object outlives a call. DeveloperDataDirSave
 * may first rewrite the view's job fields and then runs the same save as DataDirSave with the
 * values from those fields.
 */
#include "jobs/uDoziZidJobs.h"

#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "jobs/uBackupJobs.h"
#include "jobs/uLinkJob.h"
#include "jobs/uPriceListJob.h"
#include "jobs/uUpdateJob.h"
#include "services/uSupervisor.h"

bool TDoziZidJobs::ToviUpdateAll(JobView& aView) {
    return TUpdateJob(aView).Run();
}

bool TDoziZidJobs::ExecuteDatenRueckholung(JobView& aView, const QString& aZipPfad, const QString& aZipName,
                                           const QString& aZielPfad) {
    return TBackupJobs(aView).ExecuteDatenRueckholung(aZipPfad, aZipName, aZielPfad);
}

bool TDoziZidJobs::ImportDeLaval(JobView& aView) {
    return TPriceListJob(aView).Run();
}

bool TDoziZidJobs::CreateDesktopLink(JobView& aView) {
    return TLinkJob(aView).Run();
}

bool TDoziZidJobs::DataDirSave(JobView& aView, const QString& aQuellPfad, const QString& aZipPfad,
                               const QString& aZipName, const QString& aTargetPathPlus) {
    return TBackupJobs(aView).DataDirSave(aQuellPfad, aZipPfad, aZipName, aTargetPathPlus);
}

// Outside test mode at level 1 the fields are used as they stand, so the save runs with whatever
// source and names the job already holds.
bool TDoziZidJobs::DeveloperDataDirSave(JobView& aView) {
    // In test mode at supervisor level 1 the developer's own data set is saved.
    if (Tovi->Testmodus() && InitAll->Supervisor->Supervisorlevel() == 1) {
        // Flags are reset before the fields are set, so that flags of an earlier job do not mix
        // in; fToviDataDirSave lets DataDirSave choose the Tovi archive name when no name is set.
        aView.Felder().ResetJobFlags();
        aView.Felder().fQuellPfad = Tovi->DriveData() + QStringLiteral("\\ZIDUDOD\\DATA1099\\");
        aView.Felder().fToviDataDirSave = true;
        aView.Felder().fwwwAktion = false;
        aView.SetTitel();
    }
    return TBackupJobs(aView).DataDirSave(aView.Felder().fQuellPfad, aView.Felder().fZielPfad,
                                          aView.Felder().fZipName, aView.Felder().fTargetPathPlus);
}
