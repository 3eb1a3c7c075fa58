/*
 * Shows a modal message dialog whose button set is chosen by a code. Each Show method stores the
 * text and the code through PrepareText, and the timed variants first store the time through
 * PrepareAutoClose, before calling ShowModalOrFront. A dialog already on screen refuses a new
 * message, comes to the front and answers mrNo. A queued answer from SetNextAnswer, or unattended
 * mode, returns without showing anything. Otherwise showEvent runs FormActivate, which lays out
 * the buttons and starts the timers. Buttons and keys set fModalResult and start TimerClose, whose
 * time-out closes the dialog through done with that result.
 */
#include "messages/uToviMessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>

#include "config/uFeldfocus.h"
#include "platform/System.h"
#include "platform/Window.h"
#include "ui_uToviMessage.h"

// Shared by all instances: the next ShowModalOrFront that is not refused takes this answer and
// clears it.
std::optional<int> TfmToviMessage::sNextAnswer;

namespace {

const QString kTitle = QStringLiteral("Doziviru Dialog-Anzeige");
const QString kTitleAutomatik = QStringLiteral("Doziviru Dialog-Anzeige / Automatik");
constexpr int kButtonWidth = 100;
// Top pixel of the button row inside the fixed 552×210 dialog.
constexpr int kButtonTop = 161;
// Delay between a button press or an auto-close time-out and the actual closing.
constexpr int kCloseDelayMs = 300;
constexpr int kStartDelayMs = 100;
// Used as well when a requested time lies outside 10 to 30000 ms.
constexpr int kDefaultAutoCloseMs = 5000;

QFont ArialPixels(int pixels) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    return font;
}

// Each timer belongs to the dialog and is deleted with it. Being single-shot, each start fires
// exactly once.
QTimer* OneShot(QObject* owner, const char* name, int interval) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(QLatin1String(name));
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

// Names for the standard-error report; mrCancel is what the Ueberschr. (bbOver) button gives.
const char* ResultName(int result) {
    switch (result) {
    case TfmToviMessage::mrOk:
        return "OK";
    case TfmToviMessage::mrCancel:
        return "Ueberschr.";
    case TfmToviMessage::mrAbort:
        return "Abbruch";
    case TfmToviMessage::mrNo:
        return "Nein";
    default:
        return "-";
    }
}

} // namespace

TfmToviMessage::TfmToviMessage(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(new Ui::TfmToviMessage) {
    ui->setupUi(this);
    // Button positions in PlaceButton depend on this fixed size.
    setFixedSize(552, 210);
    setFont(ArialPixels(13));
    ui->MemoShow->setFont(ArialPixels(15));
    // The label keeps the application font instead of the dialog's 13-pixel Arial.
    ui->lbAutomatik->setFont(QApplication::font());

    ui->bbOK->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ui->bbNO->setIcon(style()->standardIcon(QStyle::SP_DialogNoButton));
    ui->bbAbort->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui->bbOver->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->bbStopp->setIcon(style()->standardIcon(QStyle::SP_MediaPause));

    TimerAutoClose = OneShot(this, "TimerAutoClose", kDefaultAutoCloseMs);
    TimerClose = OneShot(this, "TimerClose", kCloseDelayMs);
    TimerStart = OneShot(this, "TimerStart", kStartDelayMs);

    connect(ui->bbOK, &QPushButton::clicked, this, &TfmToviMessage::bbOKClick);
    connect(ui->bbNO, &QPushButton::clicked, this, &TfmToviMessage::bbNOClick);
    connect(ui->bbAbort, &QPushButton::clicked, this, &TfmToviMessage::bbAbortClick);
    connect(ui->bbOver, &QPushButton::clicked, this, &TfmToviMessage::bbOverClick);
    connect(ui->bbStopp, &QPushButton::clicked, this, &TfmToviMessage::bbStoppClick);
    connect(TimerStart, &QTimer::timeout, this, &TfmToviMessage::TimerStartTimer);
    connect(TimerAutoClose, &QTimer::timeout, this, &TfmToviMessage::TimerAutoCloseTimer);
    connect(TimerClose, &QTimer::timeout, this, &TfmToviMessage::TimerCloseTimer);

    // Keys reach the dialog before the focused control.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

TfmToviMessage::~TfmToviMessage() = default;

void TfmToviMessage::SetNextAnswer(int aResult) {
    sNextAnswer = aResult;
}

int TfmToviMessage::ShowOK(const QString& Anzeige) {
    PrepareText(Anzeige, fOK);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowOKNo(const QString& Anzeige) {
    PrepareText(Anzeige, fOKNO);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowNoOK(const QString& Anzeige) {
    PrepareText(Anzeige, fNOOK);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowAbortNoOK(const QString& Anzeige) {
    PrepareText(Anzeige, fABORTNOOK);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowAbortOverOK(const QString& Anzeige) {
    PrepareText(Anzeige, fABORTOVEROK);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowMiliSec(int MS, const QString& Anzeige) {
    // The time is stored before the text. Both calls do nothing while the dialog is visible.
    PrepareAutoClose(MS);
    PrepareText(Anzeige, fAUTO);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowMiliSecNoOK(int MS, const QString& Anzeige) {
    PrepareAutoClose(MS);
    PrepareText(Anzeige, fAUTONOOK);
    return ShowModalOrFront();
}

int TfmToviMessage::ShowMiliSecOkNO(int MS, const QString& Anzeige) {
    PrepareAutoClose(MS);
    PrepareText(Anzeige, fAUTOOKNO);
    return ShowModalOrFront();
}

void TfmToviMessage::PrepareAutoClose(int MS) {
    // A dialog on screen keeps its own time and Stopp state; a refused nested call leaves them.
    if (isVisible())
        return;
    // A Stopp pressed in the previous message must not block this message's auto-close.
    fStoppen = false;
    fMiliSec = MS;
}

void TfmToviMessage::PrepareText(const QString& Anzeige, int aButtonCode) {
    if (isVisible())
        return;
    fInternerShowText = Anzeige;
    // Example: "Zeile1#Zeile2" becomes two lines.
    fInternerShowText.replace(QLatin1Char('#'), QStringLiteral("\r\n"));
    fInternerShowButton = aButtonCode;
}

int TfmToviMessage::ShowModalOrFront() {
    // A nested call leaves the shown text and buttons untouched and answers mrNo.
    if (isVisible()) {
        platform::BringToFront(*this);
        return mrNo;
    }
    fClosedByItself = false;
    // A queued answer takes precedence over both unattended mode and the real dialog, and is
    // reported only in unattended mode.
    if (sNextAnswer) {
        const int answer = *sNextAnswer;
        sNextAnswer.reset();
        if (platform::IsUnattended())
            ReportToStandardError(answer);
        return answer;
    }
    if (platform::IsUnattended()) {
        // In unattended mode the timed codes count as closed by themselves, as a time-out would.
        fClosedByItself = fInternerShowButton == fAUTO || fInternerShowButton == fAUTONOOK ||
                          fInternerShowButton == fAUTOOKNO;
        const int answer = UnattendedAnswer();
        ReportToStandardError(answer);
        return answer;
    }
    try {
        // A wait cursor set by the caller is changed to the busy shape; FormActivate then removes
        // every override cursor.
        if (const QCursor* cursor = QGuiApplication::overrideCursor();
            cursor && cursor->shape() == Qt::WaitCursor)
            QGuiApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
        // Centred on the available area of the primary screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        // exec returns what done passes on, which is always fModalResult.
        return exec();
    } catch (...) {
        // Any exception while the dialog runs answers mrNo.
        return mrNo;
    }
}

int TfmToviMessage::UnattendedAnswer() const {
    switch (fInternerShowButton) {
    case fAUTO:
    case fAUTONOOK:
    case fAUTOOKNO:
        return mrNo; // what the time-out gives
    case fOKNO:
        return mrNo; // Nein has the focus
    default:
        return mrOk; // OK has the focus
    }
}

void TfmToviMessage::ReportToStandardError(int aResult) const {
    // The Automatik title is used for fAUTO and fAUTOOKNO only, not fAUTONOOK, the same rule as
    // the label in FormActivate.
    const bool automatik = fInternerShowButton == fAUTO || fInternerShowButton == fAUTOOKNO;
    QString text = fInternerShowText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Example: an OK answer prints "[Doziviru Dialog-Anzeige] text", then a line "  => n (OK)".
    const QString line = QStringLiteral("[%1] %2\n  => %3 (%4)\n")
                             .arg(automatik ? kTitleAutomatik : kTitle, text, QString::number(aResult),
                                  QLatin1String(ResultName(aResult)));
    std::fputs(line.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void TfmToviMessage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Reacting only to the others lays out the message once per exec.
    if (!event->spontaneous())
        FormActivate();
}

void TfmToviMessage::PlaceButton(QWidget* button, int slot) {
    const QRect memo = ui->MemoShow->geometry();
    // Slots count leftwards from the memo's right edge. Example: a memo at x 10, 530 wide, puts
    // slot 1 at 440 and slot 2 at 340.
    button->move(memo.x() + memo.width() - slot * kButtonWidth, kButtonTop);
    button->setEnabled(true);
    button->show();
}

void TfmToviMessage::FormActivate() {
    // The result a time-out closes with, since TimerAutoCloseTimer sets none: an unattended timed
    // message answers Nein.
    fModalResult = mrNo;
    // Every button and the label start hidden, so that nothing of the previous message's set
    // (a Stopp button, a Stopp pressed) carries over.
    for (QWidget* w : {static_cast<QWidget*>(ui->bbStopp), static_cast<QWidget*>(ui->bbAbort),
                       static_cast<QWidget*>(ui->bbNO), static_cast<QWidget*>(ui->bbOver),
                       static_cast<QWidget*>(ui->bbOK), static_cast<QWidget*>(ui->lbAutomatik)}) {
        w->hide();
        w->setEnabled(true);
    }

    // fFocus names the button that TimerStart focuses later. The timed codes never start
    // TimerStart, so for them it is not used.
    switch (fInternerShowButton) {
    case fNOOK:
    case fAUTONOOK:
        PlaceButton(ui->bbNO, 2);
        PlaceButton(ui->bbOK, 1);
        fFocus = mrOk;
        break;
    case fOKNO:
    case fAUTOOKNO:
        PlaceButton(ui->bbOK, 2);
        PlaceButton(ui->bbNO, 1);
        fFocus = mrNo;
        break;
    case fAUTO:
        PlaceButton(ui->bbStopp, 3);
        PlaceButton(ui->bbAbort, 2);
        PlaceButton(ui->bbOK, 1);
        fFocus = mrOk;
        break;
    case fABORTNOOK:
        PlaceButton(ui->bbAbort, 3);
        PlaceButton(ui->bbNO, 2);
        PlaceButton(ui->bbOK, 1);
        fFocus = mrOk;
        break;
    case fABORTOVEROK:
        PlaceButton(ui->bbAbort, 3);
        PlaceButton(ui->bbOver, 2);
        PlaceButton(ui->bbOK, 1);
        fFocus = mrOk;
        break;
    default:
        PlaceButton(ui->bbOK, 1);
        fFocus = mrOk;
        break;
    }
    if (fInternerShowButton == fAUTO || fInternerShowButton == fAUTOOKNO)
        ui->lbAutomatik->show();
    // Relative to the dialog, the label counts as visible exactly when the Automatik codes showed
    // it above.
    setWindowTitle(ui->lbAutomatik->isVisibleTo(this) ? kTitleAutomatik : kTitle);

    ui->MemoShow->clear();
    QString shown = fInternerShowText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui->MemoShow->setPlainText(shown);
    // The text is the dialog's active field while the message is prepared: white, until a
    // button takes the focus (see eventFilter).
    TFeldfocus::SetFieldColor(ui->MemoShow, TFeldfocus::kColorFocused);
    // Override cursors stack, so restoring until none is left also removes the busy cursor set in
    // ShowModalOrFront.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();

    // The text takes the focus once, with the caret at the start, and is locked again so that
    // it cannot be edited or tabbed into. The keys then belong to the dialog, where Enter is OK.
    ui->PanelMemo->setEnabled(true);
    ui->MemoShow->setFocus();
    ui->MemoShow->moveCursor(QTextCursor::Start);
    ui->PanelMemo->setEnabled(false);
    setFocus();
    // Timed codes get no TimerStart, so Nein takes the focus here directly.
    if (fInternerShowButton == fAUTOOKNO)
        ui->bbNO->setFocus();

    if (fInternerShowButton == fAUTO || fInternerShowButton == fAUTONOOK ||
        fInternerShowButton == fAUTOOKNO) {
        // Example: 5 ms or 60000 ms fall back to 5000 ms.
        if (fMiliSec < 10 || fMiliSec > 30000)
            fMiliSec = kDefaultAutoCloseMs;
        TimerAutoClose->setInterval(fMiliSec);
        TimerAutoClose->start();
    } else {
        // The other codes get their button focus 100 ms later from TimerStart, through fFocus.
        TimerStart->start();
    }
}

bool TfmToviMessage::Available(const QWidget* w) {
    return w->isVisible() && w->isEnabled();
}

void TfmToviMessage::SetFocusByCode(int aFocus) {
    // A button takes the focus only when shown, enabled and focusable. Otherwise the choice falls
    // back to OK, then to the dialog itself.
    auto canFocus = [](const QWidget* w) { return Available(w) && w->focusPolicy() != Qt::NoFocus; };
    if (aFocus == mrNo && canFocus(ui->bbNO))
        ui->bbNO->setFocus();
    else if (canFocus(ui->bbOK))
        ui->bbOK->setFocus();
    else
        setFocus();
}

void TfmToviMessage::TimerStartTimer() {
    SetFocusByCode(fFocus);
    update();
}

void TfmToviMessage::TimerAutoCloseTimer() {
    // After Stopp the time-out is ignored, and the dialog waits for a button.
    if (!fStoppen) {
        // The result stays what FormActivate set, unless a button was pressed in the meantime.
        fClosedByItself = true;
        TimerClose->start();
    }
}

void TfmToviMessage::TimerCloseTimer() {
    done(fModalResult);
}

// Every way of ending, including a reject or accept from QDialog, comes here and ignores its
// argument, so exec always returns fModalResult. The timers are stopped so that one still pending
// cannot fire into the next showing of this dialog.
void TfmToviMessage::done(int) {
    TimerAutoClose->stop();
    TimerClose->stop();
    TimerStart->stop();
    QDialog::done(fModalResult);
}

void TfmToviMessage::bbOKClick() {
    fModalResult = mrOk;
    fClosedByItself = false;
    // Closing waits 300 ms on TimerClose rather than ending at once.
    TimerClose->start();
}

void TfmToviMessage::bbNOClick() {
    fModalResult = mrNo;
    fClosedByItself = false;
    TimerClose->start();
}

void TfmToviMessage::bbAbortClick() {
    fModalResult = mrAbort;
    fClosedByItself = false;
    TimerClose->start();
}

void TfmToviMessage::bbOverClick() {
    fModalResult = mrCancel;
    fClosedByItself = false;
    TimerClose->start();
}

void TfmToviMessage::bbStoppClick() {
    // Stopp clears the result and disables itself, so the dialog can end only through another
    // button.
    fModalResult = mrNone;
    fStoppen = true;
    ui->bbStopp->setEnabled(false);
    ui->lbAutomatik->hide();
}

// F1 means Stopp, or Nein when there is no Stopp; F6 means Ueberschr., F10 OK and Esc Abbruch.
// Each key acts only when its button is shown and enabled, and true means the key was used.
bool TfmToviMessage::KeyPreview(int key) {
    switch (key) {
    case Qt::Key_F1:
        if (Available(ui->bbStopp)) {
            bbStoppClick();
            return true;
        }
        if (Available(ui->bbNO)) {
            bbNOClick();
            return true;
        }
        return false;
    case Qt::Key_F6:
        if (Available(ui->bbOver)) {
            bbOverClick();
            return true;
        }
        return false;
    case Qt::Key_F10:
        if (Available(ui->bbOK)) {
            bbOKClick();
            return true;
        }
        return false;
    case Qt::Key_Escape:
        if (Available(ui->bbAbort)) {
            bbAbortClick();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TfmToviMessage::eventFilter(QObject* watched, QEvent* event) {
    // Once the focus has left the text for a button, the text shows the colour of a left field
    // (light yellow: the dialog's tag is 0).
    if (event->type() == QEvent::FocusIn && qobject_cast<QAbstractButton*>(watched))
        TFeldfocus::SetFieldColor(ui->MemoShow, TFeldfocus::kColorFeldClose);
    // Keys of every child pass through here, so the shortcuts work whichever control has the
    // focus.
    if (event->type() == QEvent::KeyPress && KeyPreview(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfmToviMessage::keyPressEvent(QKeyEvent* event) {
    // Keys that reach the dialog itself, with no child focused, get the same mapping.
    if (KeyPreview(event->key())) {
        event->accept();
        return;
    }
    // Esc without an Abbruch button does nothing (the dialog would otherwise reject itself).
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
