#pragma once
// The one message dialog of the program. Every user message goes through one of its eight
// show operations: each picks a button set, shows the text modally ("#" in the text is a line
// break) and returns the result code of the button that closed it. Three of them close the
// dialog by themselves after a given time, so that runs nobody watches are not held up; the
// Stopp button keeps such a dialog open.
//
// Unattended (DOZIZID_UNATTENDED=1) nobody is asked: each message is written to standard
// error and the call returns at once, with the time-out answer (Nein) for a self-closing
// message and with the answer of the focused button otherwise.
//
// The dialog does not nest: a show operation called while the dialog is on screen (from a
// timer or event that runs inside its modal loop) brings it to the front and returns Nein.
#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

class QTimer;
class QKeyEvent;

namespace Ui {
class TfmToviMessage;
}

class TfmToviMessage : public QDialog {
    Q_OBJECT

public:
    // Result codes of the show operations.
    static constexpr int mrNone = 0; // closed after Stopp by another way than a button
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2; // Überschr.
    static constexpr int mrAbort = 3;  // Abbruch
    static constexpr int mrNo = 7;     // Nein, time-out, refused nesting, error while showing

    explicit TfmToviMessage(QWidget* parent = nullptr);
    ~TfmToviMessage() override;

    int ShowOK(const QString& Anzeige);
    int ShowOKNo(const QString& Anzeige);
    int ShowNoOK(const QString& Anzeige);
    int ShowAbortNoOK(const QString& Anzeige);
    int ShowAbortOverOK(const QString& Anzeige);
    // Self-closing: MS is the time in milliseconds; below 10 or above 30000 it is 5000.
    int ShowMiliSec(int MS, const QString& Anzeige);
    int ShowMiliSecNoOK(int MS, const QString& Anzeige);
    int ShowMiliSecOkNO(int MS, const QString& Anzeige);

    // For tests: the next show operation returns aResult without showing anything.
    static void SetNextAnswer(int aResult);
    // True when the last message closed by itself (its time ran out; unattended: a self-closing
    // message), as opposed to a button that gave the same answer.
    bool ClosedByItself() const { return fClosedByItself; }
    // The text of the last message, "#" already turned into CR LF.
    QString InternerShowText() const { return fInternerShowText; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    // Every way of closing ends here: the timers stop and the dialog closes with fModalResult.
    void done(int r) override;

private Q_SLOTS:
    void bbOKClick();
    void bbNOClick();
    void bbAbortClick();
    void bbOverClick();
    void bbStoppClick();
    void TimerStartTimer();
    void TimerAutoCloseTimer();
    void TimerCloseTimer();

private:
    void PrepareText(const QString& Anzeige, int aButtonCode);
    void PrepareAutoClose(int MS);
    int ShowModalOrFront();
    int UnattendedAnswer() const;
    bool fClosedByItself = false;
    void ReportToStandardError(int aResult) const;
    void FormActivate();
    void PlaceButton(QWidget* button, int slot);
    void SetFocusByCode(int aFocus);
    bool KeyPreview(int key);
    static bool Available(const QWidget* w);

    std::unique_ptr<Ui::TfmToviMessage> ui;
    QTimer* TimerAutoClose = nullptr;
    QTimer* TimerClose = nullptr;
    QTimer* TimerStart = nullptr;

    QString fInternerShowText;
    int fInternerShowButton = 1;
    int fModalResult = mrAbort;
    int fFocus = 1;
    int fMiliSec = 5000;
    bool fStoppen = false;
    // Button-set codes of the show operations (ShowOK is 1).
    static constexpr int fOK = 1;
    static constexpr int fNOOK = 10;
    static constexpr int fOKNO = 11;
    static constexpr int fAUTO = 12;
    static constexpr int fABORTNOOK = 14;
    static constexpr int fAUTONOOK = 15;
    static constexpr int fABORTOVEROK = 16;
    static constexpr int fAUTOOKNO = 17;

    static std::optional<int> sNextAnswer;
};
