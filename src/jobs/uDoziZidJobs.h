#pragma once
// The jobs of the main form behind the JobRunner interface: the update run, the backup and
// restore jobs. The price-list import and the desktop shortcut are not built yet and end
// unsuccessfully with an error-log line (their jobs are later work).
#include "jobs/JobRunner.h"

class JobView;

class TDoziZidJobs : public JobRunner {
public:
    bool ToviUpdateAll(JobView& aView) override;
    bool ExecuteDatenRueckholung(JobView& aView, const QString& aZipPfad, const QString& aZipName,
                                 const QString& aZielPfad) override;
    bool ImportDeLaval(JobView& aView) override;
    bool CreateDesktopLink(JobView& aView) override;
    bool DataDirSave(JobView& aView, const QString& aQuellPfad, const QString& aZipPfad,
                     const QString& aZipName, const QString& aTargetPathPlus) override;
    bool DeveloperDataDirSave(JobView& aView) override;
};
