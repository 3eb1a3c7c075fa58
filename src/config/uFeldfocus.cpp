/*
 * Gives input fields in every window one focus look and supports the forms' key and click
 * handlers. The constructor connects the application's focus changes to ActiveControlChange and
 * installs the object as an application event filter. The filter notes the field that receives
 * FocusIn and whether it already held a selection, and ActiveControlChange reads that note.
 * ActiveControlChange recolours the field that was left, whitens the new one and remembers it by
 * pointer and by object name. The key helpers walk the window's focus chain, and the selection
 * helpers share a timer and field names.
 */
#include "config/uFeldfocus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include "app/uTovi_Common.h"

namespace {

// Caret positions of the suite's "end of the field".
constexpr int kEditEnd = 255;

// Set on a line edit by CheckSelectAll with Aktion 1; CheckSelectNone acts only on edits that
// carry it.
constexpr const char* kAutoSelectProperty = "AutoSelect";
// True from entry until the edit's first click; CheckSelectAll lets that click select the whole
// text.
constexpr const char* kFirstClickProperty = "FeldfocusFirstClick";

// The input field behind a focus widget: the line edit inside an editable combo box is the
// combo box.
QWidget* FieldOf(QWidget* w) {
    // Null passes through as null, so callers need no check of their own.
    if (!w)
        return nullptr;
    // A combo box's inner line edit maps to the combo box, so colour and name apply to the combo
    // box.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        if (auto* combo = qobject_cast<QComboBox*>(edit->parentWidget()))
            return combo;
    return w;
}

bool IsEdit(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) != nullptr;
}
bool IsMemo(const QWidget* w) {
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}
bool IsCombo(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) != nullptr;
}
bool IsInputField(const QWidget* w) {
    return IsEdit(w) || IsMemo(w) || IsCombo(w);
}
// An exact class match, so QFrame subclasses such as QLabel are not panels, while any group box is
// one.
bool IsPanel(const QWidget* w) {
    return w->metaObject() == &QFrame::staticMetaObject || w->metaObject() == &QWidget::staticMetaObject ||
           qobject_cast<const QGroupBox*>(w);
}
// The controls on which the arrow and Enter keys move on (not memos, whose lines they move in).
bool MovesOnKey(const QWidget* w, bool aGridsToo) {
    // Grids count only when aGridsToo is set, which is the Enter key's case.
    return w->isWindow() || IsEdit(w) || IsCombo(w) || qobject_cast<const QAbstractButton*>(w) ||
           IsPanel(w) || (aGridsToo && qobject_cast<const QAbstractItemView*>(w));
}

// A combo box without a line edit never has a selection.
bool HasSelection(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->hasSelectedText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->lineEdit() && combo->lineEdit()->hasSelectedText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        return memo->textCursor().hasSelection();
    if (auto* memo = qobject_cast<QTextEdit*>(w))
        return memo->textCursor().hasSelection();
    return false;
}

void EditCaretToEnd(QLineEdit* edit) {
    edit->deselect();
    // For example, 10 characters put the caret at 10, and 300 characters put it at 255.
    edit->setCursorPosition(qMin(kEditEnd, int(edit->text().size())));
}

// Non-editable combo boxes and other widgets are left as they are.
void CaretToEnd(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        EditCaretToEnd(edit);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->lineEdit())
            EditCaretToEnd(combo->lineEdit());
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->moveCursor(QTextCursor::End);
    else if (auto* memo = qobject_cast<QTextEdit*>(w))
        memo->moveCursor(QTextCursor::End);
}

int FormTag(const QWidget* form) {
    // A missing "Tag" property or a null form gives 0, so the window shows the field-closed
    // colour.
    return form ? form->property(TFeldfocus::kTagProperty).toInt() : 0;
}

} // namespace

QColor TFeldfocus::ToQColor(int aBgr) {
    // Low byte is red: 0x0000FF gives QColor(255, 0, 0).
    return QColor(aBgr & 0xFF, (aBgr >> 8) & 0xFF, (aBgr >> 16) & 0xFF);
}

QColor TFeldfocus::FieldColor(const QWidget* aField) {
    return aField->palette().color(QPalette::Active, QPalette::Base);
}

TFeldfocus::TFeldfocus(QObject* parent) : QObject(parent) {
    fLastActiveCompoName.clear();
    // Without a QApplication nothing is tracked and no field is ever recoloured.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &TFeldfocus::ActiveControlChange);
        app->installEventFilter(this);
    }
}

bool TFeldfocus::eventFilter(QObject* watched, QEvent* event) {
    // Only input fields are noted; focus on any other widget leaves the last note in place.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        QWidget* field = FieldOf(static_cast<QWidget*>(watched));
        if (IsInputField(field)) {
            fEntering = field;
            fEnteringSelected = HasSelection(field);
        }
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

bool TFeldfocus::StatusOk() {
    // Also true when Tovi does not exist.
    return !Tovi || Tovi->AppStatus() >= 0;
}

void TFeldfocus::SetFieldColor(QWidget* aField, int aBgr) {
    QPalette palette = aField->palette();
    const QColor color = ToQColor(aBgr);
    // All groups, so that a locked (disabled) field shows the colour too.
    palette.setColor(QPalette::Base, color);
    // A combo box also paints its face with the Button role.
    if (IsCombo(aField))
        palette.setColor(QPalette::Button, color);
    aField->setPalette(palette);
}

void TFeldfocus::ActiveControlChange(QWidget* /*aOld*/, QWidget* aNow) {
    // The old field is forgotten without a recolour, so it keeps the colour it has.
    if (!StatusOk() || !aNow) {
        fOldCompo = nullptr;
        return;
    }
    QWidget* form = aNow->window();
    // The window itself taking the focus does not change its active control (it hands the
    // focus back to that control), so the remembered field stays.
    if (aNow == form)
        return;
    QWidget* control = FieldOf(aNow);
    // Same pointer, or a field with a non-empty name that matches the remembered one in a window
    // of the same name.
    const bool sameAsLast = control == fLastActiveCompo.data() ||
                            (!control->objectName().isEmpty() && form->objectName() == fLastFormName &&
                             control->objectName() == fLastActiveCompoName);

    // 1. The field that had the focus takes the colour of a left field.
    if (fOldCompo) {
        // Focus returning to the field it left changes nothing, not even the remembered names.
        if (sameAsLast && fOldCompo.data() == control)
            return;
        if (IsInputField(fOldCompo)) {
            // Tag 65000 gives the open colour; 64999 or no tag gives the closed colour. Only line
            // edits in open windows get the caret moved to the end.
            const bool open = FormTag(form) > kTagFeldOpen;
            SetFieldColor(fOldCompo, open ? kColorFeldOpen : kColorFeldClose);
            if (open)
                if (auto* edit = qobject_cast<QLineEdit*>(fOldCompo.data()))
                    EditCaretToEnd(edit);
        }
        fOldCompo = nullptr;
    }

    // 2. The new field is white, its caret at the end unless the user selected something.
    if (IsInputField(control)) {
        SetFieldColor(control, kColorFocused);
        // The note from the event filter tells the selection before FocusIn, but it counts only
        // when it is about this control.
        const bool selected = control == fEntering.data() ? fEnteringSelected : HasSelection(control);
        // Re-entering the last field keeps its caret where it was.
        if (!sameAsLast && !selected)
            CaretToEnd(control);
        fOldCompo = control;
    } else {
        // Non-input controls are not remembered, so leaving them recolours nothing.
        fOldCompo = nullptr;
    }

    // 3. Names.
    if (fLastActiveCompoName == fClickCompoName)
        fClickCompoName.clear();
    // A click name that named the field just left was cleared above, so that field's next first
    // click can select everything again. Names stay empty for non-input controls.
    fLastActiveCompoName = fOldCompo ? fOldCompo->objectName() : QString();
    fLastActiveCompo = fOldCompo.data();
    fLastFormName = form->objectName();
}

void TFeldfocus::AutoFocus(QWidget* Sender, bool AutofocusSperre) {
    if (!AutofocusSperre)
        CheckSetFocus(Sender);
}

bool TFeldfocus::CheckSetFocus(QWidget* Sender) {
    // Null, disabled or hidden senders get nothing.
    if (!Sender || !Sender->isEnabled() || !Sender->isVisible())
        return false;
    // A tool button is shown pressed and does not take the focus.
    if (auto* tool = qobject_cast<QToolButton*>(Sender)) {
        tool->setDown(true);
        return true;
    }
    const bool focusable = qobject_cast<QAbstractButton*>(Sender) || IsInputField(Sender) ||
                           qobject_cast<QAbstractItemView*>(Sender);
    if (!focusable || Sender->focusPolicy() == Qt::NoFocus)
        return false;
    Sender->setFocus(Qt::OtherFocusReason);
    return true;
}

// Returns false when the chain breaks or comes back to aFrom. It skips widgets of other windows,
// the window itself, disabled, hidden and non-Tab widgets, and widgets that have a focus proxy.
bool TFeldfocus::MoveFocus(QWidget* aFrom, bool aForward) {
    QWidget* form = aFrom->window();
    QWidget* w = aFrom;
    // One round through the window's focus chain at most.
    for (int guard = 0; guard < 10000; ++guard) {
        w = aForward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == aFrom)
            return false;
        if (w->window() == form && w != form && w->isEnabled() && w->isVisible() &&
            (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            w->setFocus(aForward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TFeldfocus::KeyDownPfeilInTab(int& Key, Qt::KeyboardModifiers aShift) {
    // Recorded on every call, any key, because the Enter handler reads it later.
    fShiftIsPressed = aShift.testFlag(Qt::ShiftModifier);
    if ((Key != Qt::Key_Down && Key != Qt::Key_Up) || !StatusOk())
        return;
    if (aShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return;
    QWidget* active = FieldOf(QApplication::focusWidget());
    if (!active || !MovesOnKey(active, false))
        return;
    MoveFocus(active, Key == Qt::Key_Down);
    // The key is swallowed even when no next control was found.
    Key = 0;
}

void TFeldfocus::KeyPressEnterInTab(int& Key) {
    if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) || !StatusOk())
        return;
    QWidget* active = FieldOf(QApplication::focusWidget());
    if (!active || !MovesOnKey(active, true))
        return;
    // Cleared before moving, and whether or not the move succeeds.
    Key = 0;
    MoveFocus(active, !fShiftIsPressed);
}

// Always returns 0. Edits without a name, and calls made while no window is active, do nothing.
int TFeldfocus::CheckSelectAll(QWidget* Sender, int Aktion) {
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (!edit || edit->objectName().isEmpty() || !QApplication::activeWindow() || !StatusOk())
        return 0;
    if (Aktion == 3) {
        fTimeEnter.invalidate();
    } else if (Aktion == 1) {
        edit->setProperty(kAutoSelectProperty, true);
        edit->setProperty(kFirstClickProperty, true);
        edit->selectAll();
        fEnterCompoName = edit->objectName();
        fTimeEnter.start();
    } else {
        // A click long after entering is a click to place the caret: no whole selection.
        if (fTimeEnter.isValid() && fClickCompoName.isEmpty() && fTimeEnter.elapsed() > 500)
            fClickCompoName = fEnterCompoName;
        // Example: entry, then a click 300 ms later; the click name is empty, so the text is
        // selected and the click name is set. A first click after 800 ms sets the click name to
        // the entered edit's name, so nothing is selected.
        if (edit->property(kFirstClickProperty).toBool() && fClickCompoName != edit->objectName()) {
            edit->selectAll();
            fClickCompoName = edit->objectName();
        }
        // Any click ends the first-click state.
        edit->setProperty(kFirstClickProperty, false);
    }
    return 0;
}

bool TFeldfocus::CheckSelectNone(QWidget* Sender) {
    if (!QApplication::activeWindow() || !StatusOk())
        return false;
    // The pending entry is dropped even when the sender is not an auto-selecting edit.
    fTimeEnter.invalidate();
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (!edit || edit->objectName().isEmpty() || !edit->property(kAutoSelectProperty).toBool())
        return false;
    EditCaretToEnd(edit);
    return true;
}
