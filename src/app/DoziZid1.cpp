/*
 * Main window of a job program started by the suite's menu. The constructor reads the command line
 * into job fields, creates the helpers (TAufruf and the FTP form), sets language texts and the
 * title, and picks one job with ChooseJob. Activation starts a 300 ms single-shot timer (not for
 * developers) whose handler waits for the main menu when the job needs that, runs the job through
 * fJobs with the form as its view, and closes the window. The jobs call the form's methods to show
 * hints, status, group states, progress and timed questions. Closing runs FormClose once, and
 * EndeWennFertig emits ProgrammEnde when the window is closed and no timer job still runs.
 */
#include "app/DoziZid1.h"

#include "ui_DoziZid1.h"

#include "app/CommandLine.h"
#include "app/DoziZidTexte.h"
#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "jobs/JobRunner.h"
#include "messages/uToviMessage.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "platform/Window.h"
#include "services/SuitePrograms.h"
#include "services/uAufruf.h"
#include "services/uIniFileUtils.h"
#include "services/uSupervisor.h"
#include "services/uToviVcl.h"
#include "services/uUtil_qz.h"
#include "services/uUtilVcl_qz.h"
#include "transfer/FTP_QZ.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// The source name under which every error entry of this form is written.
const QString FormName = QStringLiteral("DoziZid1");

// One cursor for the whole screen, as the suite's windows share it.
void SetScreenCursor(Qt::CursorShape shape) {
    // setOverrideCursor stacks cursors. The arrow therefore pops every stacked one, and other
    // shapes replace the top entry instead of pushing another, so one restore loop always ends the
    // stack.
    if (shape == Qt::ArrowCursor) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
    }
}

// Uses ToviVcl's delay when it exists; otherwise it processes events for the given time, so the
// window keeps repainting during pauses.
void Delay(unsigned milliseconds) {
    if (ToviVcl)
        ToviVcl->Delay(milliseconds);
    else
        platform::ProcessMessagesFor(static_cast<int>(milliseconds));
}

// Null until InitAllVcl exists. The Show helpers below then show nothing and answer mrNo, which
// JobAntwort turns into Nein.
TfmToviMessage* Meldung() {
    return InitAllVcl ? InitAllVcl->ToviMessage : nullptr;
}

int ShowOK(const QString& text) {
    return Meldung() ? Meldung()->ShowOK(text) : TfmToviMessage::mrNo;
}

int ShowNoOK(const QString& text) {
    return Meldung() ? Meldung()->ShowNoOK(text) : TfmToviMessage::mrNo;
}

int ShowMiliSec(int ms, const QString& text) {
    return Meldung() ? Meldung()->ShowMiliSec(ms, text) : TfmToviMessage::mrNo;
}

int ShowMiliSecNoOK(int ms, const QString& text) {
    return Meldung() ? Meldung()->ShowMiliSecNoOK(ms, text) : TfmToviMessage::mrNo;
}

// Anything but OK or No, such as a cancel, becomes Andere.
JobView::Antwort JobAntwort(int aModalResult) {
    if (aModalResult == TfmToviMessage::mrOk)
        return JobView::Antwort::Ok;
    if (aModalResult == TfmToviMessage::mrNo)
        return JobView::Antwort::Nein;
    return JobView::Antwort::Andere;
}

// Returns the default while InitAll or its ini helper is missing; the ADSL read in the constructor
// then yields "ADSL".
QString LoadFromTovi(const QString& section, const QString& key, const QString& def) {
    return InitAll && InitAll->IniFileUtils ? InitAll->IniFileUtils->LoadFromTovi(section, key, def) : def;
}

// The command-line keywords that act on the application context.
class FormCommandLineContext : public CommandLineContext {
public:
    void SetDbDataNrInString(const QString& aWord) override { Tovi->SetDbDataNrInString(aWord); }
    void SetTestmodus() override { Tovi->SetTestmodus(true); }
    // Switches both the stored level and the context's level (which the caption shows) to 1,
    // but only when no level is stored yet.
    void SupervisorEinschalten() override {
        // Only level 0 is raised; a stored level 2 stays 2 and the caption is left as it is.
        if (InitAll && InitAll->Supervisor && InitAll->Supervisor->Supervisorlevel() == 0) {
            InitAll->Supervisor->SetSupervisorlevel(1);
            Tovi->SetSupervisorlevel(1);
        }
    }
};

} // namespace

TfmDoziZid1::TfmDoziZid1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint), ui(new Ui::fmDoziZid1) {
    ui->setupUi(this);
    // Fixed at the size from the designer file.
    setFixedSize(size());
    // Started once by FormActivate; its timeout runs the chosen job.
    TimerStartAll = new QTimer(this);
    TimerStartAll->setInterval(300);
    TimerStartAll->setSingleShot(true);
    connect(TimerStartAll, &QTimer::timeout, this, &TfmDoziZid1::TimerStartAllTimer);
    connect(ui->btnAusgang, &QPushButton::clicked, this, &TfmDoziZid1::btnAusgangClick);
    connect(ui->btnImportDeLaval, &QPushButton::clicked, this, &TfmDoziZid1::btnImportDeLavalClick);
    connect(ui->btnToviDataDirSave, &QPushButton::clicked, this, &TfmDoziZid1::btnToviDataDirSaveClick);
    // Every control reports mouse moves to the form, which shows the hint of the control under
    // the mouse (see eventFilter).
    QList<QWidget*> controls = findChildren<QWidget*>();
    // The form itself needs the filter too, so FormMouseMove sees moves over bare form area.
    controls << this;
    for (QWidget* w : controls) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // Centred on the primary screen's free area; without a screen the window keeps its place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Start state of the job fields.
    SetScreenCursor(Qt::WaitCursor);
    // ReadParameter and CreateFormHelpers set a negative status on failure, and the later steps
    // test it.
    Tovi->SetAppStatus(0);
    fFormActivated = false;
    fAbbruch = false;
    fZidUdodSaveGesperrt = false;
    fZidUdodSaveTryed = false;
    fSaveIsNotwendig = true;
    ResetJobFlags();
    fwwwAktion = false;
    fToviUpdateAll = false;
    fReorgVerlangt = false;
    SetFarbe(ui->lbBitteGeduld, QColor(0xFF, 0xFF, 0xBF));
    // Fixed places and the vendor account.
    fTypDir = QStringLiteral("TOVINEU");
    fToviUpdateGruppenCode.clear();
    // Used by FormClose as the temp folder to delete when fTempDir is empty or missing.
    fDataToviTempDir = Tovi->DirDataGround() + QStringLiteral("\\TOVI$TEM");
    fGreenDir.clear();
    fZielPfad.clear();
    fZipPfad.clear();
    fTargetPathPlus.clear();
    fTresorPassword = Tovi->DoziviruChAdminStr();
    // The command line and the helpers; a failure leaves a negative status.
    if (Tovi->AppStatus() >= 0)
        ReadParameter();
    CreateFormHelpers();
    // Places that only a sound start uses.
    if (Tovi->AppStatus() >= 0) {
        // The trailing backslash lets FormClose append "INST32\\" directly.
        fTempDir = QStringLiteral("C:\\TEMPTOVI\\");
        fTypDir = QStringLiteral("TOVINEU");
        // With the type directory above this gives "/_PRIVATE/TOVINEU".
        fGreenDir = QStringLiteral("/_PRIVATE/") + fTypDir;
    }
    // Any stored value but the default "ADSL" means a dial-up line.
    fLineIsADSL = LoadFromTovi(QStringLiteral("WWWCONFIG"), QStringLiteral("ADSL"), QStringLiteral("ADSL")) ==
                  QLatin1String("ADSL");
    // The developer buttons, for a developer in test mode.
    if (Tovi->Testmodus() && Tovi->IsDevelopeur()) {
        ui->btnToviCodeSave->setVisible(true);
        ui->btnImportDeLaval->setVisible(true);
        ui->btnToviDataDirSave->setVisible(true);
    }
    setWindowTitle(FormCaption(Tovi->Testmodus(), Tovi->Supervisorlevel()));
    // Empty hint lines across the form.
    ui->lbHint1->clear();
    ui->lbHint2->clear();
    // Both hint lines span the form width less 8 pixels.
    ui->lbHint1->resize(width() - 8, ui->lbHint1->height());
    ui->lbHint2->resize(width() - 8, ui->lbHint2->height());
    ui->pnlOben->setFrameShape(QFrame::NoFrame);
    if (Tovi->AppStatus() >= 0)
        SetSprachTexte();
    SetTitel();
    // Job failures also go to the error log when the suite asks for it.
    fSaveToErrorListe = LoadFromTovi(QStringLiteral("GENERAL"), QStringLiteral("WRITEERRORLISTE"),
                                     QString()) == QLatin1String("YES");

    // The chosen kind is what TimerStartAllTimer runs and what ExitCode reports.
    TJobWahl wahl;
    wahl.ToviUpdateAll = fToviUpdateAll;
    wahl.DatenRueckholung = fDatenRueckholung;
    wahl.ImportDeLaval = fImportDeLaval;
    wahl.NeuerLink = fNeuerLink;
    wahl.ToviDataDirSave = fToviDataDirSave;
    wahl.DrittDataDirSave = fDrittDataDirSave;
    wahl.Datensicherung = fDatensicherung;
    fJobArt = ChooseJob(wahl);
}

// The global fmFTP_QZ is cleared only while it still points to this form's FTP form. Exceptions in
// either step are swallowed so that destruction goes on, and the status is set to -999 only while
// Tovi exists.
TfmDoziZid1::~TfmDoziZid1() {
    try {
        if (fmFTP_QZ == fFtpForm)
            fmFTP_QZ = nullptr;
        delete fFtpForm;
        fFtpForm = nullptr;
    } catch (...) {
    }
    try {
        Aufruf.reset();
    } catch (...) {
    }
    if (Tovi)
        Tovi->SetAppStatus(-999);
}

// fJobErfolg holds RunJob's result as stored by TimerStartAllTimer.
int TfmDoziZid1::ExitCode() const {
    return JobExitCode(fJobArt, fJobErfolg);
}

// Copies every field of the parse result. The status is overwritten only when the parse failed.
// All ten Param slots are copied, including the empty ones beyond ParameterZaehler.
void TfmDoziZid1::ReadParameter() {
    FormCommandLineContext context;
    // The context lives only during the parse. DATA, TEST and SUPERVISOR act on Tovi and InitAll
    // at once, in the order of the words.
    const TJobParameter p = ::ReadParameter(platform::CommandLineText(), &context);
    if (p.AppStatus < 0)
        Tovi->SetAppStatus(p.AppStatus);
    fErrorParamkontrolle = p.ErrorParamkontrolle;
    fwwwTesthinweis = p.wwwTesthinweis;
    fZipName = p.ZipName;
    fZipPfad = p.ZipPfad;
    fQuellPfad = p.QuellPfad;
    fZielPfad = p.ZielPfad;
    fTargetPathPlus = p.TargetPathPlus;
    fToviUpdateGruppenCode = p.ToviUpdateGruppenCode;
    fParameterZaehler = p.ParameterZaehler;
    std::copy(p.Param.begin(), p.Param.end(), fParam.begin());
    fSaveIsNotwendig = p.SaveIsNotwendig;
    fDatensicherung = p.Datensicherung;
    fDatenRueckholung = p.DatenRueckholung;
    fTempLoeschSperre = p.TempLoeschSperre;
    fNeuerLink = p.NeuerLink;
    fToviUpdateAll = p.ToviUpdateAll;
    fImportDeLaval = p.ImportDeLaval;
    fToviDataDirSave = p.ToviDataDirSave;
    fDrittDataDirSave = p.DrittDataDirSave;
    fEigene = p.Eigene;
    fDokumente = p.Dokumente;
    fwwwAktion = p.wwwAktion;
}

// On a negative status neither helper is made. A throw while making them sets -20. The FTP form is
// a child of this window, and the global fmFTP_QZ points to it.
void TfmDoziZid1::CreateFormHelpers() {
    if (Tovi->AppStatus() < 0)
        return;
    try {
        Aufruf = std::make_unique<TAufruf>();
        fFtpForm = new TfmFTP_QZ(this);
        fmFTP_QZ = fFtpForm;
    } catch (...) {
        Tovi->SetAppStatus(-20);
    }
}

void TfmDoziZid1::SetSprachTexte() {
    const TSprachTexte t = SprachTexte(Tovi->LanguageFDIE());
    fBitteGeduld = t.BitteGeduld;
    fFrageAbbruchOK = t.FrageAbbruchOK;
    fError = t.Error;
    fKopieNegativ = t.KopieNegativ;
    fAktionSucessstring = t.AktionSucessstring;
    fFileAktuellText = t.FileAktuellText;
    ui->btnAusgang->setText(t.Ausgang);
}

void TfmDoziZid1::SetTitel() {
    ui->lbHint2->setText(fBitteGeduld);
    TTitelWahl wahl;
    wahl.DatenRueckholung = fDatenRueckholung;
    wahl.ToviUpdateGruppenCode = fToviUpdateGruppenCode;
    wahl.ImportDeLaval = fImportDeLaval;
    // All three save kinds lead to the same title.
    wahl.DataDirSave = fToviDataDirSave || fDrittDataDirSave || fDatensicherung;
    ui->lbTitel->setText(TitelText(Tovi->LanguageFDIE(), wahl));
}

void TfmDoziZid1::ShowJobStart() {
    SetScreenCursor(Qt::BusyCursor);
    // A new job starts without the abort flag of an earlier one.
    fAbbruch = false;
    if (fwwwAktion) {
        ui->lbHint1->setText(QStringLiteral("Download: \"") + fTypDir + QLatin1Char('"'));
        // repaint paints at once rather than when the event loop next runs.
        ui->lbHint1->repaint();
    }
    ui->lbHint2->setText(fBitteGeduld);
    ui->lbHint2->repaint();
}

void TfmDoziZid1::ShowHintText(const QString& aText, const QString& aExtra) {
    if (aText.isEmpty()) {
        if (!ui->lbHint1->text().isEmpty())
            ui->lbHint1->clear();
        return;
    }
    const qsizetype a = aText.indexOf(QLatin1Char('#'));
    if (a >= 0) {
        ui->lbHint2->setText(platform::Trim(aText.mid(a + 1, 255) + aExtra));
        ui->lbHint1->setText(platform::Trim(aText.left(a)));
    } else {
        ui->lbHint1->setText(platform::Trim(aText.left(255)));
    }
}

void TfmDoziZid1::ShowStatus(const QString& aText, const QColor& aFarbe) {
    // A long path is shortened in its middle, so that both the step and the file name show.
    const int room = ui->lbStatus->width() - 8;
    // The full text stays readable in the tool tip.
    ui->lbStatus->setText(ui->lbStatus->fontMetrics().elidedText(aText, Qt::ElideMiddle, room));
    ui->lbStatus->setToolTip(aText);
    SetFarbe(ui->lbStatus, aFarbe);
    ui->lbStatus->setVisible(true);
}

void TfmDoziZid1::HideStatus() {
    ui->lbStatus->setVisible(false);
}

void TfmDoziZid1::SetHint1(const QString& aText) {
    ui->lbHint1->setText(aText);
}

void TfmDoziZid1::SetHint2(const QString& aText) {
    ui->lbHint2->setText(aText);
}

// The mouse-move handlers show this tip through ShowHintText, so a '#' in it splits it across both
// hint lines.
void TfmDoziZid1::SetMausHinweis(const QString& aText) {
    for (QWidget* control : {static_cast<QWidget*>(ui->pnlHint), static_cast<QWidget*>(ui->lbTitel),
                             static_cast<QWidget*>(ui->lbHint1), static_cast<QWidget*>(ui->lbHint2)})
        control->setStatusTip(aText);
}

void TfmDoziZid1::SetTitelText(const QString& aText) {
    ui->lbTitel->setText(aText);
}

void TfmDoziZid1::ShowBitteGeduld(bool aVisible) {
    ui->lbBitteGeduld->setVisible(aVisible);
}

namespace {

struct GruppenControls {
    QCheckBox* box;
    QLabel* label;
};

// Maps a group to its check box and label; X and any value the switch does not list fall through
// to the Extras pair.
GruppenControls Gruppe(Ui::fmDoziZid1& ui, TJobGruppe aGruppe) {
    switch (aGruppe) {
    case TJobGruppe::Datensicherung:
        return {ui.cbDatensicherungVorUpdate, ui.lbDatensicherungVorUpdate};
    case TJobGruppe::A:
        return {ui.cbAuftragAZ, ui.lbAuftragAZ};
    case TJobGruppe::B:
        return {ui.cbBuchhaltung, ui.lbBuchhaltung};
    case TJobGruppe::D:
        return {ui.cbDiverses, ui.lbDiverses};
    case TJobGruppe::X:
        break;
    }
    return {ui.cbExtras, ui.lbExtras};
}

} // namespace

void TfmDoziZid1::SetGruppeErledigt(TJobGruppe aGruppe, bool aErledigt) {
    Gruppe(*ui, aGruppe).box->setChecked(aErledigt);
}

// The check box doubles as the stored "done" state of the group.
bool TfmDoziZid1::GruppeErledigt(TJobGruppe aGruppe) const {
    return Gruppe(*ui, aGruppe).box->isChecked();
}

void TfmDoziZid1::SetGruppeText(TJobGruppe aGruppe, const QString& aText, bool aRot) {
    QLabel* label = Gruppe(*ui, aGruppe).label;
    label->setText(aText);
    QPalette palette = label->palette();
    // Red for a failure text, black otherwise.
    palette.setColor(QPalette::WindowText, aRot ? QColor(0xFF, 0x00, 0x00) : QColor(Qt::black));
    label->setPalette(palette);
    label->setVisible(true);
}

void TfmDoziZid1::ShowGruppeText(TJobGruppe aGruppe) {
    Gruppe(*ui, aGruppe).label->setVisible(true);
}

void TfmDoziZid1::SetGruppeAktiv(TJobGruppe aGruppe, bool aAktiv) {
    QCheckBox* box = Gruppe(*ui, aGruppe).box;
    QFont font = box->font();
    // The active group is shown in bold.
    font.setBold(aAktiv);
    box->setFont(font);
}

void TfmDoziZid1::ShowProgress(const TJobFortschritt& aFortschritt) {
    // The bar follows the bytes; before the engine knows its total it only runs to and fro.
    QProgressBar* bar = ui->pbFortschritt;
    if (aFortschritt.BytesTotal > 0) {
        bar->setRange(0, 1000);
        // Per mille of the bytes, capped at 1000; for example, 250 MB done of 1000 MB gives 250, a
        // quarter of the bar. A range of 0 to 0 makes Qt show a busy bar.
        bar->setValue(static_cast<int>(
            std::min<qint64>(1000, aFortschritt.BytesDone * 1000 / aFortschritt.BytesTotal)));
    } else {
        bar->setRange(0, 0);
    }
    const QString text = FortschrittText(aFortschritt);
    QLabel* label = ui->lbFortschritt;
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
    label->setToolTip(text);
    bar->setVisible(true);
    label->setVisible(true);
}

void TfmDoziZid1::HideProgress() {
    ui->pbFortschritt->setVisible(false);
    ui->lbFortschritt->setVisible(false);
    ui->lbFortschritt->clear();
}

JobView::Antwort TfmDoziZid1::MeldungMiliSec(int aMilliseconds, const QString& aText) {
    return JobAntwort(::ShowMiliSec(aMilliseconds, aText));
}

JobView::Antwort TfmDoziZid1::FrageMiliSecNoOK(int aMilliseconds, const QString& aText) {
    return JobAntwort(::ShowMiliSecNoOK(aMilliseconds, aText));
}

void TfmDoziZid1::Pause(unsigned aMilliseconds) {
    Delay(aMilliseconds);
}

// Paints, then processes pending events, so changes show while the job holds the thread.
void TfmDoziZid1::Repaint() {
    repaint();
    platform::ProcessMessages();
}

void TfmDoziZid1::BringToFront() {
    platform::BringToFront(*this);
}

// The result comes from checking that the folder is gone afterwards. Without Util it is true only
// when the folder was already absent.
bool TfmDoziZid1::DeleteDirectory(const QString& aDir) {
    if (InitAll && InitAll->Util)
        InitAll->Util->ForceDeleteDirectory(aDir);
    return !platform::DirectoryExists(aDir);
}

void TfmDoziZid1::SetFarbe(QWidget* aControl, const QColor& aColor) {
    QPalette palette = aControl->palette();
    palette.setColor(QPalette::Window, aColor);
    aControl->setPalette(palette);
    // Without auto-fill, Qt does not paint the Window colour behind the widget.
    aControl->setAutoFillBackground(true);
}

// ---- activation and the start timer --------------------------------------------------------

bool TfmDoziZid1::event(QEvent* e) {
    // Both events lead to FormActivate, possibly several times; fInFormActivate and
    // fTimerActivated keep the timer from being started twice.
    switch (e->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::Show:
        // A window manager may refuse to activate a new window; the job must start anyway.
        QTimer::singleShot(0, this, &TfmDoziZid1::FormActivate);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TfmDoziZid1::FormActivate() {
    // A message shown here reactivates the window when it closes.
    if (fInFormActivate || fClosed)
        return;
    fInFormActivate = true;
    platform::BringToFront(*this);
    // This block repeats on each activation until FormActivateFinishEveryForm reports true.
    if (!fFormActivated) {
        // A developer sees the keyword text in later hints; for others it is emptied.
        if (Tovi->IsDevelopeur())
            fwwwTesthinweis = QStringLiteral("/ Test Developeur: Parameter = ") + fwwwTesthinweis;
        else
            fwwwTesthinweis.clear();
        // Only jobs that go on the internet check the line; without one, a 5-second notice
        // appears.
        if (fwwwAktion && fFtpForm && !fFtpForm->LineStatusByStart())
            ShowMiliSec(5000, QStringLiteral("Hinweis, das Programm findet keine offene Internet-Linie. ") +
                                  fwwwTesthinweis);
        // For a developer the timer is never started, so no job runs by itself.
        if (!Tovi->IsDevelopeur()) {
            if (fToviUpdateAll)
                Delay(500);
            if (!fTimerActivated) {
                fTimerActivated = true;
                TimerStartAll->start();
            }
        }
    }
    fFormActivated = Tovi->FormActivateFinishEveryForm();
    SetScreenCursor(Qt::ArrowCursor);
    fInFormActivate = false;
}

// fTimerLaeuft stays true during the job, so a close inside it does not emit ProgrammEnde yet; the
// EndeWennFertig call at the end emits it instead.
void TfmDoziZid1::TimerStartAllTimer() {
    TimerStartAll->stop();
    fSaveVorInstallationCrashed = false;
    fTimerLaeuft = true;
    bool hauptmenueOffen = false;
    // When the job needs it, a running main menu first gets 1.5 seconds to end by itself before
    // the user is asked.
    if (MainMenuMustBeClosed(fToviUpdateAll, fToviUpdateGruppenCode) &&
        Aufruf->IsProgrammAktiv(SuitePrograms::Hauptmenue)) {
        Delay(1500);
        if (Aufruf->IsProgrammAktiv(SuitePrograms::Hauptmenue)) {
            platform::Beep();
            ShowOK(
                QStringLiteral("Bitte schliessen Sie zuerst noch das Hauptmenü. #Erst dann Weiterfahren mit "
                               "OK. Nur so wird auch #das Hauptmenü sicher aktualisiert. Danke/qz"));
            if (platform::IsUnattended()) {
                // Nobody is there to close the main menu, and the update must not replace the
                // files of a running one: the run fails instead of waiting for ever.
                hauptmenueOffen = true;
                Tovi->WriteError(FormName, 9999, 0,
                                 QStringLiteral("Das Hauptmenü ") + SuitePrograms::Hauptmenue +
                                     QStringLiteral(" läuft noch; ohne Benutzer wird nicht gewartet, ") +
                                     JobName(fJobArt) + QStringLiteral(" wird nicht ausgeführt."));
            } else {
                // Waits for the main menu to end, then one more second.
                Aufruf->WaitForProgramEnd(SuitePrograms::Hauptmenue);
                Delay(1000);
            }
        }
    }
    // An abort while the main menu was awaited has closed the window: no job starts after it.
    if (!fClosed && !hauptmenueOffen)
        fJobErfolg = RunJob(fJobArt);
    fTimerLaeuft = false;
    // A close() from the program is not spontaneous, so closeEvent runs FormClose at once.
    close();
    EndeWennFertig();
}

// Keine and a missing job object both give false. Each other kind hands the form as the view, plus
// the paths from the command line.
bool TfmDoziZid1::RunJob(TJobArt aJob) {
    if (aJob == TJobArt::Keine)
        return false;
    if (!fJobs) {
        Tovi->WriteError(FormName, 9999, 0, QStringLiteral("Job nicht verfügbar: ") + JobName(aJob));
        return false;
    }
    switch (aJob) {
    case TJobArt::ToviUpdateAll:
        return fJobs->ToviUpdateAll(*this);
    case TJobArt::DatenRueckholung:
        return fJobs->ExecuteDatenRueckholung(*this, fZipPfad, fZipName, fZielPfad);
    case TJobArt::ImportDeLaval:
        return fJobs->ImportDeLaval(*this);
    case TJobArt::NeuerLink:
        return fJobs->CreateDesktopLink(*this);
    case TJobArt::DataDirSave:
        return fJobs->DataDirSave(*this, fQuellPfad, fZipPfad, fZipName, fTargetPathPlus);
    case TJobArt::Keine:
        break;
    }
    return false;
}

// The developer buttons run jobs directly, outside the timer; their results are not stored in
// fJobErfolg.
void TfmDoziZid1::btnImportDeLavalClick() {
    if (fJobs)
        fJobs->ImportDeLaval(*this);
    else
        Tovi->WriteError(FormName, 9999, 0,
                         QStringLiteral("Job nicht verfügbar: ") + JobName(TJobArt::ImportDeLaval));
}

void TfmDoziZid1::btnToviDataDirSaveClick() {
    if (fJobs)
        fJobs->DeveloperDataDirSave(*this);
    else
        Tovi->WriteError(FormName, 9999, 0,
                         QStringLiteral("Job nicht verfügbar: ") + JobName(TJobArt::DataDirSave));
}

// ---- abort ---------------------------------------------------------------------------------

void TfmDoziZid1::btnAusgangClick() {
    // Disabled while the question is open; closeEvent asks only while the button is enabled, so a
    // second question cannot appear.
    ui->btnAusgang->setEnabled(false);
    SetScreenCursor(Qt::WaitCursor);
    repaint();
    Delay(10);
    // OK sets both abort flags, status -1 and the FTP form's abort. Any other answer gives the
    // button back.
    if (ShowNoOK(fFrageAbbruchOK) == TfmToviMessage::mrOk) {
        fAbbruchBestaetigt = true;
        fAbbruch = true;
        Tovi->SetAppStatus(-1);
        if (fFtpForm)
            fFtpForm->SetAbbruch(true);
        ui->lbHint2->setText(fBitteGeduld);
        // A running transfer gets ten seconds to end; the window closes anyway after them.
        CloseWhenTransferEnded(10);
    } else {
        SetScreenCursor(Qt::ArrowCursor);
        ui->btnAusgang->setEnabled(true);
        repaint();
    }
}

// This handler runs nested inside the events that a running transfer dispatches, so the
// transfer can only end once the handler has returned: the wait goes on from a timer, one
// second at a time, instead of a pause inside the handler.
void TfmDoziZid1::CloseWhenTransferEnded(int aSecondsLeft) {
    // With 10 seconds this rechecks up to ten times, one second apart, then closes whether or not
    // the transfer has ended.
    if (aSecondsLeft > 0 && fFtpForm && fFtpForm->TransferringData()) {
        QTimer::singleShot(1000, this, [this, aSecondsLeft] { CloseWhenTransferEnded(aSecondsLeft - 1); });
        return;
    }
    close();
}

// ---- closing -------------------------------------------------------------------------------

void TfmDoziZid1::closeEvent(QCloseEvent* e) {
    // The window manager's close box (or its key) is the user's wish to abort: it gets the
    // same question as the abort button. The program's own close() is not spontaneous.
    if (e->spontaneous() && !fClosed) {
        // Ignoring keeps the window open until the abort question has been answered.
        e->ignore();
        // The question runs after the window manager's event has been handled.
        if (ui->btnAusgang->isEnabled())
            QTimer::singleShot(0, this, [this] {
                if (!fClosed && ui->btnAusgang->isEnabled())
                    btnAusgangClick();
            });
        return;
    }
    // EndeWennFertig emits only when no timer job is running.
    FormClose();
    e->accept();
    EndeWennFertig();
}

// Runs once. Stopping the start timer means a close before it fires leaves the job unrun, and
// TimerStartAllTimer checks fClosed as well.
void TfmDoziZid1::FormClose() {
    if (fClosed)
        return;
    fClosed = true;
    TimerStartAll->stop();
    SetScreenCursor(Qt::WaitCursor);
    try {
        if (fwwwAktion && fProgrammAktionOK)
            ui->lbHint2->setText(fAktionSucessstring);
        Delay(1500);
        if (fwwwAktion && fFtpForm) {
            fFtpForm->VerbindungTrennen();
            Delay(1000);
        }
        // fTempDir is deleted when it exists, otherwise the data temp folder.
        if (InitAllVcl && InitAllVcl->UtilVcl) {
            if (!fTempDir.isEmpty() && platform::DirectoryExists(fTempDir))
                InitAllVcl->UtilVcl->DelDir(fTempDir);
            else if (!fDataToviTempDir.isEmpty() && platform::DirectoryExists(fDataToviTempDir))
                InitAllVcl->UtilVcl->DelDir(fDataToviTempDir);
        }
        Delay(300);
        // fOKSperre suppresses the closing OK notice.
        if (fProgrammAktionOK && !fOKSperre)
            ShowMiliSec(3000, QStringLiteral("   OK   "));

        const QString dirProgram = Tovi->DirProgram();
        const QString launcher = dirProgram + QLatin1Char('\\') + SuitePrograms::Launcher;
        // Possible only when both the reorganisation program and the launcher exist in the program
        // folder.
        const bool reorgMoeglich =
            platform::FileExists(dirProgram + QLatin1Char('\\') + SuitePrograms::Reorganisation) &&
            platform::FileExists(launcher);
        if (fReorgVerlangt && reorgMoeglich) {
            if (InitAll && InitAll->IniFileUtils)
                InitAll->IniFileUtils->SaveToTovi(QStringLiteral("HardwareSystem"),
                                                  QStringLiteral("StartSwitch"), QStringLiteral("0"));
            // The question announces an automatic start: when it closes by itself, the
            // reorganisation starts as if OK had been pressed.
            const int antwort = ShowMiliSecNoOK(
                15000, QStringLiteral("Die Reorganisation der Datenbank wir empfohlen. #Automatischer "
                                      "Start in 15 Sekunden #Ein Abbruch ist möglich / qz"));
            const bool vonSelbst =
                InitAllVcl && InitAllVcl->ToviMessage && InitAllVcl->ToviMessage->ClosedByItself();
            // OK, or a timeout (mrNo while the message closed by itself), starts the launcher; a
            // No pressed by the user gets the manual hint.
            if (antwort == TfmToviMessage::mrOk || (antwort == TfmToviMessage::mrNo && vonSelbst))
                Aufruf->Start(launcher,
                              SuitePrograms::ReorgLauncherParameter(dirProgram, Tovi->DirDataMitDbNr()));
            else
                ShowOK(
                    QStringLiteral("Die Reorganisation kann später via \"Datenbank\" auch manuell gestartet "
                                   "werden. #Gute Fahrt / Ihr Programmautor / qz"));
        } else if (fReorgVerlangt) {
            ShowOK(QStringLiteral("Fahren Sie nach dem Start von DoziViru bitte die #Reorganisation in der "
                                  "Datenbank. #Gute Fahrt / Ihr Programmautor / qz"));
        } else if (fProgrammAktionOK && !fToviUpdateGruppenCode.isEmpty()) {
            ShowOK(QStringLiteral("Die Installation wurde erfolgreich durchgeführt. #Starten Sie danach das "
                                  "Programm DoziViru neu! #Gute Fahrt / Ihr Programmautor / qz"));
        }

        // Update keywords set the lock and keep the temp folder. Otherwise the INST32 subfolder is
        // deleted first, then the folder itself.
        if (!fTempDir.isEmpty() && !fTempLoeschSperre && platform::DirectoryExists(fTempDir)) {
            if (platform::DirectoryExists(fTempDir + QStringLiteral("INST32\\")))
                DeleteDirectory(fTempDir + QStringLiteral("INST32\\"));
            DeleteDirectory(fTempDir);
            Delay(100);
        }
    } catch (...) {
        // Closing goes on whatever a step did.
    }
    SetScreenCursor(Qt::ArrowCursor);
}

// Called from closeEvent and from the end of the timer handler; only the later of the two, with
// the window closed and no job running, emits, and only once.
void TfmDoziZid1::EndeWennFertig() {
    if (fClosed && !fTimerLaeuft && !fEndeGemeldet) {
        fEndeGemeldet = true;
        Q_EMIT ProgrammEnde();
    }
}

// ---- hints on mouse movement ---------------------------------------------------------------

bool TfmDoziZid1::eventFilter(QObject* watched, QEvent* e) {
    // Only moves with no button held are handled; others pass on as usual.
    if (e->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton) {
        if (watched == ui->btnAusgang)
            btnAusgangMouseMove(watched);
        else if (watched == ui->lbHint1 || watched == ui->lbTitel || watched == ui->lbUntertitel)
            lbPasswortMouseMove(watched);
        else if (watched == ui->pnlHint)
            pnlHintMouseMove(watched);
        else if (watched == this)
            FormMouseMove(watched);
        // Consumed: the move must not reach the parents, whose hints would replace this one.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TfmDoziZid1::btnAusgangMouseMove(QObject* Sender) {
    if (auto* button = qobject_cast<QPushButton*>(Sender)) {
        // A pointing hand over the exit button.
        button->setCursor(Qt::PointingHandCursor);
        ShowHintText(button->statusTip(), QString());
    }
}

void TfmDoziZid1::lbPasswortMouseMove(QObject* Sender) {
    if (auto* label = qobject_cast<QLabel*>(Sender))
        ShowHintText(label->statusTip(), QString());
}

void TfmDoziZid1::pnlHintMouseMove(QObject* Sender) {
    // A label is a frame too; only the panel itself counts.
    auto* panel = qobject_cast<QFrame*>(Sender);
    if (panel && !qobject_cast<QLabel*>(Sender))
        ShowHintText(panel->statusTip(), QString());
}

// Shows the form's own status tip when the mouse is over bare form area.
void TfmDoziZid1::FormMouseMove(QObject* Sender) {
    if (auto* form = qobject_cast<TfmDoziZid1*>(Sender))
        ShowHintText(form->statusTip(), QString());
}
