#pragma once
// The program update run of "TOVIUPDATEALL": line and account check, the backup before install,
// then the update groups A, B, D and X in turn. For each group a control ini on the vendor's
// server names a local reference file and its date in the delivery; only a newer delivery is
// downloaded and unpacked into the program folder. The run stops at the first group whose
// download fails.
#include <QString>

#include "platform/DateTime.h"

class QCheckBox;
class QLabel;
class TfmDoziZid1;
class TfmFTP_QZ;

class TUpdateJob {
public:
    explicit TUpdateJob(TfmDoziZid1& aForm);

    // The whole run; the result is the form's fProgrammAktionOK.
    bool Run();
    // One group; true when it is current or its archive was downloaded.
    bool UpdateGruppe(const QString& aGruppe);
    // True when the delivery is newer than the installation (the archive is to be downloaded),
    // false when the installation is current or the check could not run.
    bool DownloadCheckDatumIniFile(const QString& aLocalDir, const QString& aIniFileName,
                                   const QString& aRemoteDir);
    // The file's modification date-time; 0 with an error-log line when it cannot be read.
    TDateTime GetFileDatumZeit(const QString& aFile);

    bool FileAktuell() const { return fFileAktuell; }

private:
    struct GroupControls {
        QCheckBox* box;
        QLabel* label;
    };
    GroupControls Controls(const QString& aGruppe) const;
    void Message(int aMilliseconds, const QString& aText);
    void Delay(unsigned aMilliseconds);
    void Log(int aNumber, const QString& aText);

    TfmDoziZid1& fForm;
    TfmFTP_QZ* fFtp;
    QString fAccount;
    QString fPassword;
    QString fWeUploadIni;
    bool fFileAktuell = false;
};
