#pragma once
// The DeLaval price-list import of "IMPORTDELAVAL" and of the developer button "Imp-DeLaval":
// the archive fZipPfad + fZipName is copied into the suite's temporary folder and the working
// copy is unpacked into fZielPfad, where the suite's import reads it. The unzip is the restore
// job's run (TBackupJobs::ExecuteUnzipRun): safe names only, on a worker thread, with status.
//
// The outcome goes to fProgrammAktionOK and is returned. The archive stays where it was, the
// working copy stays in the temporary folder.
class JobView;

class TPriceListJob {
public:
    explicit TPriceListJob(JobView& aView) : fView(aView) {}

    bool Run();

private:
    JobView& fView;
};
