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
// The jobs themselves live in src/jobs behind JobRunner and reach this form only as their
// JobView: its job fields (TJobFelder) and what a step shows. A job that packs or unpacks runs
// the engine on a worker thread and waits in the event loop, so the window repaints and the
// abort button answers while it works.
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

#include "app/JobChoice.h"
#include "jobs/JobView.h"

namespace Ui {
class fmDoziZid1;
}

class JobRunner;
class QTimer;
class TAufruf;
class TfmFTP_QZ;

class TfmDoziZid1 : public QWidget, public TJobFelder, public JobView {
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

    // JobView: what the jobs show and ask through this form.
    TJobFelder& Felder() override { return *this; }
    // The FTP window, owned by this form; null when the start failed before it was created.
    TfmFTP_QZ* FtpForm() const override { return fFtpForm; }
    void ShowStatus(const QString& aText, const QColor& aFarbe) override;
    void HideStatus() override;
    void SetHint1(const QString& aText) override;
    void SetHint2(const QString& aText) override;
    void ShowHintText(const QString& aText, const QString& aExtra) override;
    void SetMausHinweis(const QString& aText) override;
    void SetTitelText(const QString& aText) override;
    void SetTitel() override;
    void ShowJobStart() override;
    void ShowBitteGeduld(bool aVisible) override;
    void SetGruppeErledigt(TJobGruppe aGruppe, bool aErledigt) override;
    bool GruppeErledigt(TJobGruppe aGruppe) const override;
    void SetGruppeText(TJobGruppe aGruppe, const QString& aText, bool aRot = false) override;
    void ShowGruppeText(TJobGruppe aGruppe) override;
    void SetGruppeAktiv(TJobGruppe aGruppe, bool aAktiv) override;
    void ShowProgress(const TJobFortschritt& aFortschritt) override;
    void HideProgress() override;
    Antwort MeldungMiliSec(int aMilliseconds, const QString& aText) override;
    Antwort FrageMiliSecNoOK(int aMilliseconds, const QString& aText) override;
    void Pause(unsigned aMilliseconds) override;
    void Repaint() override;
    void BringToFront() override;
    // The user's confirmed abort only: steps also set fAbbruch to end a job by themselves.
    bool AbbruchVerlangt() const override { return fAbbruchBestaetigt; }

    // Removes a folder tree; true when it is gone afterwards.
    bool DeleteDirectory(const QString& aDir);
    // Background of a label or panel (status colours: yellow while a step runs, light green for
    // success, red for failure).
    static void SetFarbe(QWidget* aControl, const QColor& aColor);

    bool fFormActivated = false;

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
    bool fAbbruchBestaetigt = false;  // the user confirmed the abort question
    TJobArt fJobArt = TJobArt::Keine; // the job the command line asked for
    bool fJobErfolg = false;          // what the job reported
};
