#pragma once
// The program update run of "TOVIUPDATEALL": line and account check, the backup before install,
// then the update groups A, B, D and X in turn. For each group a control ini on the vendor's
// server names a local reference file and its date in the delivery; only a newer delivery is
// downloaded and unpacked into the program folder. The run stops at the first group whose
// download fails or whose check finds the session gone; a damaged archive fails its group and the
// run goes on. A run with any failed group has failed: it ends with one message that names the
// first cause, and its result is false.
//
// The job reaches the job window only through JobView.
#include <QString>

#include <optional>

#include "jobs/JobView.h"
#include "jobs/UpdateRules.h"
#include "platform/DateTime.h"
#include "services/DeliverySignature.h"

class TfmFTP_QZ;

class TUpdateJob {
public:
    explicit TUpdateJob(JobView& aView);

    // The whole run; the result is the job field fProgrammAktionOK: true only when every group is
    // current or installed.
    bool Run();
    // One group; true when the run may go on: the group is current, installed, or its archive
    // arrived damaged (the group has failed then, and the run with it).
    bool UpdateGruppe(const QString& aGruppe);
    // True when the delivery is newer than the installation (the archive is to be downloaded),
    // false when the installation is current or the check could not run. A check that failed on
    // the session or on a damaged control ini sets PruefungFehlgeschlagen.
    bool DownloadCheckDatumIniFile(const QString& aLocalDir, const QString& aIniFileName,
                                   const QString& aRemoteDir);
    // The file's modification date-time; 0 with an error-log line when it cannot be read.
    TDateTime GetFileDatumZeit(const QString& aFile);

    bool FileAktuell() const { return fFileAktuell; }
    bool PruefungFehlgeschlagen() const { return fPruefungFehlgeschlagen; }
    // The message of the run's first failure; empty while nothing failed.
    QString FehlerMeldung() const { return fFehlerMeldung; }

private:
    // The user confirmed an abort (in the job window, which also stops the FTP window).
    bool VomBenutzerAbgebrochen() const;
    void Message(int aMilliseconds, const QString& aText);
    void Delay(unsigned aMilliseconds);
    void Log(int aNumber, const QString& aText);
    // Records a failure of the run; the first one is what the user is told at its end.
    void Fehlschlag(const QString& aMeldung);
    // What the FTP window's last failed operation means, and the server's reply to it for the log.
    UpdateFehlerArt LetzterFtpFehler() const;
    QString ServerAntwort() const;
    QString FtpMeldung(UpdateFehlerArt aArt, const QString& aGreenPfad) const;
    // The account check; a failure is logged with its cause. Its copy of the control ini is
    // removed at once, so it never reaches the backup.
    bool Kontopruefung();
    // Control inis (and, with aAuchArchive, archives) of the groups in the program folder.
    void UpdateDateienEntfernen(bool aAuchArchive);
    void GruppeNichtOK(TJobGruppe aGruppe);
    // Installs a checked group archive into the program folder all or nothing; false (logged)
    // when the folder was left as it was.
    bool Installieren(const QString& aArchiv, const QString& aZielPfad);
    // LASTDOWNLOADUPDATE as it stood before this run's first download.
    TDateTime LetzterDownloadVorLauf();

    JobView& fView;
    TJobFelder& fF;
    TfmFTP_QZ* fFtp;
    QString fAccount;
    QString fPassword;
    QString fWeUploadIni;
    bool fFileAktuell = false;
    bool fPruefungFehlgeschlagen = false;
    QString fFehlerMeldung;
    std::optional<TDateTime> fLetzterDownloadVorLauf;
    // Whether a downloaded archive comes from the vendor (signed deliveries).
    TDeliveryCheck fLieferung;
};
