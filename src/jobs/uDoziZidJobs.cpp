#include "jobs/uDoziZidJobs.h"

#include "app/DoziZid1.h"
#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "jobs/uBackupJobs.h"
#include "jobs/uUpdateJob.h"
#include "services/uSupervisor.h"

namespace {

bool NotBuiltYet(const QString& aJob) {
    Tovi->WriteError(QStringLiteral("DoziZid1"), 9999, 0, QStringLiteral("Job nicht verfügbar: ") + aJob);
    return false;
}

} // namespace

bool TDoziZidJobs::ToviUpdateAll(TfmDoziZid1& aForm) {
    return TUpdateJob(aForm).Run();
}

bool TDoziZidJobs::ExecuteDatenRueckholung(TfmDoziZid1& aForm, const QString& aZipPfad,
                                           const QString& aZipName, const QString& aZielPfad) {
    return TBackupJobs(aForm).ExecuteDatenRueckholung(aZipPfad, aZipName, aZielPfad);
}

bool TDoziZidJobs::ImportDeLaval(TfmDoziZid1&) {
    return NotBuiltYet(QStringLiteral("IMPORTDELAVAL"));
}

bool TDoziZidJobs::CreateDesktopLink(TfmDoziZid1&) {
    return NotBuiltYet(QStringLiteral("NEWLINK"));
}

bool TDoziZidJobs::DataDirSave(TfmDoziZid1& aForm, const QString& aQuellPfad, const QString& aZipPfad,
                               const QString& aZipName, const QString& aTargetPathPlus) {
    return TBackupJobs(aForm).DataDirSave(aQuellPfad, aZipPfad, aZipName, aTargetPathPlus);
}

bool TDoziZidJobs::DeveloperDataDirSave(TfmDoziZid1& aForm) {
    // In test mode at supervisor level 1 the developer's own data set is saved.
    if (Tovi->Testmodus() && InitAll->Supervisor->Supervisorlevel() == 1) {
        aForm.ResetJobFlags();
        aForm.fQuellPfad = Tovi->DriveData() + QStringLiteral("\\ZIDUDOD\\DATA1099\\");
        aForm.fToviDataDirSave = true;
        aForm.fwwwAktion = false;
        aForm.SetTitel();
    }
    return TBackupJobs(aForm).DataDirSave(aForm.fQuellPfad, aForm.fZielPfad, aForm.fZipName,
                                          aForm.fTargetPathPlus);
}
