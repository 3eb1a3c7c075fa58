#pragma once
// The main form: the one window of a run. It reads the command line into its job fields when it
// is created, arms a one-shot start timer at its first activation, runs exactly one job from the
// timer and closes itself; closing reports the outcome, removes the temporary folders and may
// start the suite's launcher for the database reorganisation.
//
// Everything runs on the GUI thread. Jobs keep the window alive through message-pumping waits,
// so the abort button can run nested inside a job; abort travels through flags (fAbbruch,
// Tovi->AppStatus -1, the FTP window's Abbruch) that the running steps test.
//
// The jobs themselves live in src/jobs behind JobRunner and work on this form: its job fields
// are public for them, as are the controls (Controls()) and the display helpers.
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

#include "app/JobChoice.h"

namespace Ui {
class fmDoziZid1;
}

class JobRunner;
class QTimer;
class TAufruf;
class TfmFTP_QZ;

class TfmDoziZid1 : public QWidget {
    Q_OBJECT

public:
    // The creation steps: job fields, command line, helpers, texts and title.
    explicit TfmDoziZid1(QWidget* parent = nullptr);
    // Releases the FTP window and the launcher; Tovi->AppStatus becomes -999.
    ~TfmDoziZid1() override;

    // The jobs that the start timer and the developer buttons run; not owned. Without one,
    // every job ends unsuccessfully.
    void SetJobRunner(JobRunner* aJobs) { fJobs = aJobs; }

    // Exit status of the program after the window has closed: 0 when the job of the command
    // line succeeded or none was asked for, 1 when it failed, was aborted or could not run.
    int ExitCode() const;

    Ui::fmDoziZid1& Controls() { return *ui; }
    // The FTP window, owned by this form; null when the start failed before it was created.
    TfmFTP_QZ* FtpForm() const { return fFtpForm; }

    // Display helpers of the jobs.
    void ResetJobFlags();
    void SetTitel();
    void ShowJobStart();
    // "#" splits aText over the two hint lines; aExtra follows the second line.
    void ShowHintText(const QString& aText, const QString& aExtra);
    // Removes a folder tree; true when it is gone afterwards.
    bool DeleteDirectory(const QString& aDir);
    // Background of a label or panel (status colours: yellow while a step runs, light green for
    // success, red for failure).
    static void SetFarbe(QWidget* aControl, const QColor& aColor);

    // Job fields (set from the command line and by the jobs).
    QString fErrorParamkontrolle;
    QString fwwwTesthinweis;
    QString fZipName;
    QString fZipPfad;
    QString fQuellPfad;
    QString fZielPfad;
    QString fTargetPathPlus;
    QString fToviUpdateGruppenCode;
    QString fTresorPassword; // the vendor's FTP account name, not a password
    QString fTypDir;
    QString fGreenDir;
    QString fTempDir;
    QString fDataToviTempDir;
    int fParameterZaehler = 0;
    bool fSaveIsNotwendig = true;
    bool fDatensicherung = false;
    bool fDatenRueckholung = false;
    bool fSaveToErrorListe = false;
    bool fZidUdodSaveGesperrt = false;
    bool fZidUdodSaveTryed = false;
    bool fZidUdodSavedAsked = false; // the backup question was asked (at most once per run)
    bool fReorgVerlangt = false;
    bool fLineIsADSL = false;
    bool fAbbruch = false;
    bool fFormActivated = false;
    bool fOKSperre = false;
    bool fNeuerLink = false;
    bool fTempLoeschSperre = false;
    bool fToviUpdateAll = false;
    bool fImportDeLaval = false;
    bool fToviDataDirSave = false;
    bool fDrittDataDirSave = false;
    bool fEigene = false;
    bool fDokumente = false;
    bool fwwwAktion = false;
    std::array<QString, 10> fParam;

    // Outcome of the job; shown at closing.
    bool fProgrammAktionOK = false;
    bool fSaveVorInstallationCrashed = false;

    // Texts in the user's language.
    QString fBitteGeduld;
    QString fFrageAbbruchOK;
    QString fError;
    QString fKopieNegativ;
    QString fAktionSucessstring;
    QString fFileAktuellText;

    // The form's own launcher.
    std::unique_ptr<TAufruf> Aufruf;

Q_SIGNALS:
    // The window has closed and no job handler is running any more: the program may end now.
    void ProgrammEnde();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private Q_SLOTS:
    void FormActivate();
    void TimerStartAllTimer();
    void btnAusgangClick();
    void btnImportDeLavalClick();
    void btnToviDataDirSaveClick();

private:
    void ReadParameter();
    void CreateFormHelpers();
    void SetSprachTexte();
    void FormClose();
    void CloseWhenTransferEnded(int aSecondsLeft);
    bool RunJob(TJobArt aJob);
    void EndeWennFertig();

    void btnAusgangMouseMove(QObject* Sender);
    void lbPasswortMouseMove(QObject* Sender);
    void pnlHintMouseMove(QObject* Sender);
    void FormMouseMove(QObject* Sender);

    std::unique_ptr<Ui::fmDoziZid1> ui;
    QTimer* TimerStartAll = nullptr;
    TfmFTP_QZ* fFtpForm = nullptr; // also the global fmFTP_QZ while this form lives
    JobRunner* fJobs = nullptr;

    bool fTimerActivated = false;
    bool fInFormActivate = false;
    bool fTimerLaeuft = false; // the start timer's handler runs
    bool fClosed = false;      // closing has run (it runs once)
    bool fEndeGemeldet = false;
    TJobArt fJobArt = TJobArt::Keine; // the job the command line asked for
    bool fJobErfolg = false;          // what the job reported
};
