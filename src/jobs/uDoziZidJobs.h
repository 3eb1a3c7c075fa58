#pragma once
// The jobs of the main form behind the JobRunner interface: the update run, the backup and
// restore jobs. The price-list import and the desktop shortcut are not built yet and end
// unsuccessfully with an error-log line (their jobs are later work).
#include "jobs/JobRunner.h"

class TDoziZidJobs : public JobRunner {
public:
    bool ToviUpdateAll(TfmDoziZid1& aForm) override;
    bool ExecuteDatenRueckholung(TfmDoziZid1& aForm, const QString& aZipPfad, const QString& aZipName,
                                 const QString& aZielPfad) override;
    bool ImportDeLaval(TfmDoziZid1& aForm) override;
    bool CreateDesktopLink(TfmDoziZid1& aForm) override;
    bool DataDirSave(TfmDoziZid1& aForm, const QString& aQuellPfad, const QString& aZipPfad,
                     const QString& aZipName, const QString& aTargetPathPlus) override;
    bool DeveloperDataDirSave(TfmDoziZid1& aForm) override;
};
