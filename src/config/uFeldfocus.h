#pragma once
// TFeldfocus: one behaviour for the input fields of every window. The field with the keyboard
// focus is white; a field that lost it takes its window's field-open colour (light green, for
// windows whose tag is above 64999) or field-closed colour (light yellow); a newly entered
// field gets its caret at the end instead of a selection. Input fields are line edits, text
// edits (memos) and combo boxes.
//
// The window's tag is the dynamic property "Tag" (an integer) of the top-level widget. Names
// of forms and fields are their object names.
//
// Created once for the program; it follows QApplication::focusChanged for all windows, the
// message dialog included, and does nothing while Tovi's start-up status is negative. The key
// and selection operations are for the forms' own key and focus handlers.
#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

class TFeldfocus : public QObject {
    Q_OBJECT

public:
    // Colours as platform colour values 0x00BBGGRR.
    static constexpr int kColorFocused = 0xFFFFFF;
    static constexpr int kColorFeldOpen = 11796452;  // RGB 228, 255, 179
    static constexpr int kColorFeldClose = 0xBFFFFF; // RGB 255, 255, 191
    static constexpr int kTagFeldOpen = 64999;       // tags above it use the field-open colour
    static constexpr const char* kTagProperty = "Tag";

    static QColor ToQColor(int aBgr);
    // The colour an input field shows (its palette's base colour), and setting it.
    static QColor FieldColor(const QWidget* aField);
    static void SetFieldColor(QWidget* aField, int aBgr);

    explicit TFeldfocus(QObject* parent = nullptr);

    void AutoFocus(QWidget* Sender, bool AutofocusSperre);
    // Gives a focusable control (button, check box, line edit, combo box, grid, list, memo) that is
    // enabled and visible the focus and returns true; presses a tool button down instead;
    // anything else: false.
    bool CheckSetFocus(QWidget* Sender);
    // Down / Up without Shift, Ctrl or Alt on an edit, panel, button, check box, radio button,
    // combo box or the window itself: the focus goes to the next / previous control, Key 0.
    void KeyDownPfeilInTab(int& Key, Qt::KeyboardModifiers aShift);
    // Enter on such a control (or a grid): Key 0 and the focus goes on (back with Shift held
    // at the last KeyDownPfeilInTab).
    void KeyPressEnterInTab(int& Key);
    // Aktion 1: the edit is entered (whole text selected); 3: forget the entry; any other: a
    // click (the first quick click into a just-entered edit selects the whole text once).
    int CheckSelectAll(QWidget* Sender, int Aktion);
    // An auto-selecting edit gets its caret at the end, nothing selected; true when done.
    bool CheckSelectNone(QWidget* Sender);

protected:
    // Notes whether a field held a selection of its own before it takes the focus (a line
    // edit entered by Tab selects its whole text while it takes the focus).
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void ActiveControlChange(QWidget* aOld, QWidget* aNow);

private:
    static bool StatusOk();
    static bool MoveFocus(QWidget* aFrom, bool aForward);

    QString fLastFormName;
    bool fShiftIsPressed = false;
    QElapsedTimer fTimeEnter; // invalid: no entry pending
    QPointer<QWidget> fOldCompo;
    QPointer<QWidget> fLastActiveCompo;
    QString fEnterCompoName;
    QString fClickCompoName;
    QString fLastActiveCompoName;
    QPointer<QWidget> fEntering;    // the field whose focus-in was seen last
    bool fEnteringSelected = false; // and whether it had a selection before
};
