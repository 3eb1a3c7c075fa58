// Field focus on a window with two line edits and a combo box (offscreen): colours of the
// focused and the left field by the window's tag, caret at the end, arrow and Enter keys,
// focus and selection helpers; and the message dialog's text field once a button has the focus.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "app/uTovi_Common.h"
#include "config/uFeldfocus.h"
#include "messages/uToviMessage.h"
#include "support/TempPrefix.h"

namespace {

const QColor kWhite(255, 255, 255);
const QColor kLightYellow(255, 255, 191);
const QColor kLightGreen(228, 255, 179);

class FeldfocusTest : public ::testing::Test {
protected:
    // Tovi is pointed at fTovi before TFeldfocus is built, so code reaching the global sees this
    // test's instance; TearDown clears it again.
    void SetUp() override {
        fTovi =
            std::make_unique<TTovi>(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
        Tovi = fTovi.get();
        fFeldfocus = std::make_unique<TFeldfocus>();
        fForm.setObjectName(QStringLiteral("fmTest"));
        auto* layout = new QVBoxLayout(&fForm);
        fEdit1 = Add<QLineEdit>(layout, "edName");
        fEdit2 = Add<QLineEdit>(layout, "edOrt");
        fCombo = Add<QComboBox>(layout, "cbLand");
        fButton = Add<QPushButton>(layout, "bbOK");
        fEdit1->setText(QStringLiteral("Muster"));
        fEdit2->setText(QStringLiteral("Bern"));
        // An editable combo box gets an inner line edit, which the caret checks and FieldOfFocus
        // depend on.
        fCombo->setEditable(true);
        fCombo->addItems({QStringLiteral("Schweiz"), QStringLiteral("Italien")});
    }
    // The form is hidden and TFeldfocus released before the global Tovi is cleared, so the global
    // never outlives fTovi, which dies with the fixture afterwards.
    void TearDown() override {
        fForm.hide();
        fFeldfocus.reset();
        Tovi = nullptr;
    }
    // Each widget is a child of fForm, so fForm frees it; Qt's default tab order follows creation
    // order, here edName, edOrt, cbLand, bbOK, which the arrow and Enter rows rely on.
    template <typename T> T* Add(QVBoxLayout* layout, const char* name) {
        auto* w = new T(&fForm);
        w->setObjectName(QString::fromLatin1(name));
        layout->addWidget(w);
        return w;
    }
    // The tag is set as a dynamic property before showing, so it is already in place at the first
    // focus change; the assert stops the test if the offscreen window never becomes active,
    // because focus changes need an active window.
    void ShowForm(int tag) {
        fForm.setProperty(TFeldfocus::kTagProperty, tag);
        fForm.show();
        fForm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fForm));
    }
    // An editable combo box passes its focus to its inner line edit, so that edit is mapped to its
    // combo-box parent to compare with fCombo.
    static QWidget* FieldOfFocus() {
        QWidget* w = QApplication::focusWidget();
        if (w && qobject_cast<QComboBox*>(w->parentWidget()))
            return w->parentWidget();
        return w;
    }
    // TabFocusReason imitates entering by Tab; processEvents lets any queued reaction to the focus
    // change run before the test checks.
    static void Focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    // Declared first, the prefix is built before and destroyed after every object that may touch
    // files under it.
    TempPrefix fPrefix;
    std::unique_ptr<TTovi> fTovi;
    std::unique_ptr<TFeldfocus> fFeldfocus;
    QWidget fForm;
    QLineEdit* fEdit1 = nullptr;
    QLineEdit* fEdit2 = nullptr;
    QComboBox* fCombo = nullptr;
    QPushButton* fButton = nullptr;
};

// In each row the field just entered is white, and the field just left takes the tag's colour:
// light yellow for 0 and 64999, light green for 65000.
TEST_F(FeldfocusTest, LeftFieldTakesTheColourOfItsWindowsTag) {
    struct Row {
        int tag;
        QColor left;
    } rows[] = {{0, kLightYellow}, {64999, kLightYellow}, {65000, kLightGreen}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        ShowForm(row.tag);
        Focus(fEdit1);
        EXPECT_EQ(TFeldfocus::FieldColor(fEdit1), kWhite);
        Focus(fEdit2);
        EXPECT_EQ(TFeldfocus::FieldColor(fEdit1), row.left);
        EXPECT_EQ(TFeldfocus::FieldColor(fEdit2), kWhite);
        Focus(fCombo);
        EXPECT_EQ(TFeldfocus::FieldColor(fEdit2), row.left);
        EXPECT_EQ(TFeldfocus::FieldColor(fCombo), kWhite);
        // A button is no field: the combo box is left, the button keeps its look.
        const QColor buttonBase = TFeldfocus::FieldColor(fButton);
        Focus(fButton);
        EXPECT_EQ(TFeldfocus::FieldColor(fCombo), row.left);
        EXPECT_EQ(TFeldfocus::FieldColor(fButton), buttonBase);
    }
}

TEST_F(FeldfocusTest, EnteredFieldGetsTheCaretAtTheEndUnlessTextIsSelected) {
    ShowForm(0);
    // The caret starts at 0, so reaching 4 shows that entering moved it past the last of the four
    // characters of "Bern".
    fEdit2->setCursorPosition(0);
    Focus(fEdit1);
    Focus(fEdit2);
    EXPECT_EQ(fEdit2->cursorPosition(), 4);
    EXPECT_FALSE(fEdit2->hasSelectedText());
    // The same happens in the combo box: caret 1 moves to 7, the end of "Schweiz".
    fCombo->lineEdit()->setCursorPosition(1);
    Focus(fCombo);
    EXPECT_EQ(fCombo->lineEdit()->cursorPosition(), 7);

    // A partly selected field keeps its selection.
    fEdit1->setSelection(1, 2);
    Focus(fEdit1);
    // setSelection(1, 2) on "Muster" covers characters 1 and 2, giving "us".
    EXPECT_EQ(fEdit1->selectedText(), QStringLiteral("us"));

    // The same field active again (focus on the window in between) keeps its caret; another
    // field entered the same way gets it at the end.
    fEdit1->setCursorPosition(2);
    fForm.setFocus();
    fEdit1->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(fEdit1->cursorPosition(), 2);
    fEdit2->setCursorPosition(1);
    fEdit2->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(fEdit2->cursorPosition(), 4);
}

// With tag 65000, leaving fEdit1 drops its selection of "Mu" and moves the caret to 6, the end of
// "Muster".
TEST_F(FeldfocusTest, LeftEditOfAnOpenWindowGetsTheCaretAtTheEnd) {
    ShowForm(65000);
    Focus(fEdit1);
    fEdit1->setSelection(0, 2);
    Focus(fEdit2);
    EXPECT_FALSE(fEdit1->hasSelectedText());
    EXPECT_EQ(fEdit1->cursorPosition(), 6);
}

// A negative app status on the global Tovi turns the colouring off: neither the left nor the
// entered field differs from fEdit1's colour before any focus change.
TEST_F(FeldfocusTest, NegativeStartStatusChangesNoColour) {
    ShowForm(0);
    Tovi->SetAppStatus(-5);
    const QColor before = TFeldfocus::FieldColor(fEdit1);
    Focus(fEdit1);
    Focus(fEdit2);
    EXPECT_EQ(TFeldfocus::FieldColor(fEdit1), before);
    EXPECT_EQ(TFeldfocus::FieldColor(fEdit2), before);
}

// keyAfter 0 means the key was taken and the focus moved; an unchanged key stays for the widget.
// Plain Down and Up move to the next or previous field, even out of the combo box, while Shift,
// Ctrl and Left leave both key and focus alone.
TEST_F(FeldfocusTest, ArrowAndEnterKeysMoveBetweenFields) {
    ShowForm(0);
    struct Row {
        const char* name;
        QWidget* from;
        int key;
        Qt::KeyboardModifiers modifiers;
        QWidget* to;
        int keyAfter;
    } rows[] = {
        {"down", fEdit1, Qt::Key_Down, Qt::NoModifier, fEdit2, 0},
        {"up in combo", fCombo, Qt::Key_Up, Qt::NoModifier, fEdit2, 0},
        {"up with shift", fCombo, Qt::Key_Up, Qt::ShiftModifier, fCombo, Qt::Key_Up},
        {"down with ctrl", fEdit1, Qt::Key_Down, Qt::ControlModifier, fEdit1, Qt::Key_Down},
        {"left", fEdit2, Qt::Key_Left, Qt::NoModifier, fEdit2, Qt::Key_Left},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Focus(row.from);
        int key = row.key;
        fFeldfocus->KeyDownPfeilInTab(key, row.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(key, row.keyAfter);
        EXPECT_EQ(FieldOfFocus(), row.to);
    }

    // Down first moves from fEdit1 to fEdit2; Return then moves on to the combo box and is
    // consumed, while Escape passes unchanged.
    Focus(fEdit1);
    int key = Qt::Key_Down;
    fFeldfocus->KeyDownPfeilInTab(key, Qt::NoModifier);
    key = Qt::Key_Return;
    fFeldfocus->KeyPressEnterInTab(key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(FieldOfFocus(), fCombo);
    key = Qt::Key_Escape;
    fFeldfocus->KeyPressEnterInTab(key);
    EXPECT_EQ(key, Qt::Key_Escape);
    EXPECT_EQ(FieldOfFocus(), fCombo);
    // Shift held: Enter goes back.
    key = Qt::Key_Shift;
    // KeyPressEnterInTab gets no modifiers, so going back rests on the Shift reported by the
    // preceding KeyDownPfeilInTab call.
    fFeldfocus->KeyDownPfeilInTab(key, Qt::ShiftModifier);
    key = Qt::Key_Enter;
    fFeldfocus->KeyPressEnterInTab(key);
    EXPECT_EQ(FieldOfFocus(), fEdit2);

    // Moving by key colours the fields like any focus change.
    EXPECT_EQ(TFeldfocus::FieldColor(fCombo), kLightYellow);
    EXPECT_EQ(TFeldfocus::FieldColor(fEdit2), kWhite);
}

// A disabled combo box and the window itself are both refused; AutoFocus with true moves on from
// the given field to the next, with false it focuses the field itself.
TEST_F(FeldfocusTest, SetFocusAndSelectionHelpers) {
    ShowForm(0);
    EXPECT_TRUE(fFeldfocus->CheckSetFocus(fEdit2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fEdit2->hasFocus());
    fCombo->setEnabled(false);
    EXPECT_FALSE(fFeldfocus->CheckSetFocus(fCombo));
    EXPECT_FALSE(fFeldfocus->CheckSetFocus(&fForm));
    fFeldfocus->AutoFocus(fEdit1, true);
    EXPECT_TRUE(fEdit2->hasFocus());
    fFeldfocus->AutoFocus(fEdit1, false);
    EXPECT_TRUE(fEdit1->hasFocus());

    // Entering selects all; a quick first click selects all once; selecting none puts the caret
    // at the end.
    EXPECT_EQ(fFeldfocus->CheckSelectAll(fEdit1, 1), 0);
    EXPECT_EQ(fEdit1->selectedText(), QStringLiteral("Muster"));
    fEdit1->setCursorPosition(2);
    fFeldfocus->CheckSelectAll(fEdit1, 2);
    EXPECT_EQ(fEdit1->selectedText(), QStringLiteral("Muster"));
    fEdit1->setCursorPosition(2);
    fFeldfocus->CheckSelectAll(fEdit1, 2);
    EXPECT_FALSE(fEdit1->hasSelectedText());
    EXPECT_TRUE(fFeldfocus->CheckSelectNone(fEdit1));
    EXPECT_EQ(fEdit1->cursorPosition(), 6);
    EXPECT_FALSE(fFeldfocus->CheckSelectNone(fEdit2)); // never auto-selecting
}

// The variable is saved and unset so the dialog opens and runs its modal loop, then written back
// after ShowOK returns.
TEST_F(FeldfocusTest, MessageTextTurnsLightYellowWhenAButtonHasTheFocus) {
    const QByteArray oldUnattended = qgetenv("DOZIZID_UNATTENDED");
    qunsetenv("DOZIZID_UNATTENDED");
    TfmToviMessage dialog;
    auto* memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("MemoShow"));
    ASSERT_NE(memo, nullptr);
    QColor whileShown;
    // The timer fires inside ShowOK's modal loop: it reads the memo's colour while the dialog
    // shows, then F10 closes it, which ShowOK must report as mrOk.
    QTimer::singleShot(400, &dialog, [&] {
        whileShown = TFeldfocus::FieldColor(memo);
        QTest::keyClick(&dialog, Qt::Key_F10);
    });
    EXPECT_EQ(dialog.ShowOK(QStringLiteral("Hallo")), TfmToviMessage::mrOk);
    qputenv("DOZIZID_UNATTENDED", oldUnattended);
    EXPECT_EQ(whileShown, kLightYellow);
}

} // namespace
