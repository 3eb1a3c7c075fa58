// The message dialog driven on screen (offscreen platform): button sets, clicks, keys, the
// timers, Stopp, line breaks and the no-nesting rule; and its unattended answers.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "messages/uToviMessage.h"

namespace {

using Show = std::function<int(TfmToviMessage&)>;

// Every button the dialog can hold. The button-set test walks all of them, so a button missing
// from an operation's set is checked as hidden rather than skipped.
const char* const kButtons[] = {"bbStopp", "bbAbort", "bbNO", "bbOver", "bbOK"};

// One dialog object serves every Run inside a test. Whatever one Show call leaves behind is what
// the next call starts from, which lets the Stopp test check that each message starts afresh.
class ToviMessageTest : public ::testing::Test {
protected:
    // These tests drive the real window, so nobody-is-asked mode is off while they run.
    void SetUp() override {
        // qgetenv gives a null QByteArray when the variable is unset, and TearDown relies on that
        // to tell "unset" apart from "set to empty".
        fOldUnattended = qgetenv("DOZIZID_UNATTENDED");
        qunsetenv("DOZIZID_UNATTENDED");
    }
    // Puts the variable back as it was, unset or with its old value, so later tests see the
    // environment they started with.
    void TearDown() override {
        if (fOldUnattended.isNull())
            qunsetenv("DOZIZID_UNATTENDED");
        else
            qputenv("DOZIZID_UNATTENDED", fOldUnattended);
    }

    // Looks the button up by object name among the dialog's descendants, the names listed in
    // kButtons.
    QPushButton* Button(const char* name) { return fDlg.findChild<QPushButton*>(QLatin1String(name)); }
    QWidget* Child(const char* name) { return fDlg.findChild<QWidget*>(QLatin1String(name)); }

    // Shows the dialog and, once it is on screen and its start timer has placed the focus,
    // runs act inside the modal loop. A dialog still open after 15 s is closed with -99.
    int Run(const Show& show, const std::function<void()>& act, int settleMs = 150) {
        // acted makes act run at most once per Run, and it also tells afterwards whether the
        // dialog ever stayed visible long enough.
        bool acted = false;
        QElapsedTimer visibleFor;
        QTimer poll;
        poll.setInterval(5);
        // show blocks in the dialog's modal loop, so this poll and the watchdog fire inside that
        // loop, and act runs while the dialog is up.
        QObject::connect(&poll, &QTimer::timeout, &fDlg, [&] {
            // Ticks before show has made the dialog visible, and every tick after act, do nothing.
            if (acted || !fDlg.isVisible())
                return;
            // The settle clock starts at the first tick that sees the dialog visible, not when Run
            // starts, so settleMs counts time on screen. With 150 ms and a 5 ms poll, act runs
            // about 30 ticks after the dialog appears.
            if (!visibleFor.isValid())
                visibleFor.start();
            // A settleMs of 0 acts on the first visible tick. The short auto-close tests use it so
            // they act before their own timer ends the dialog.
            if (visibleFor.elapsed() < settleMs)
                return;
            acted = true;
            act();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The qualified call reaches QDialog::done itself, not any TfmToviMessage override of
        // done, so the watchdog ends the loop whatever the dialog's own closing logic does. No
        // button in these tests answers -99.
        QObject::connect(&watchdog, &QTimer::timeout, &fDlg, [this] { fDlg.QDialog::done(-99); });
        poll.start();
        watchdog.start(15000);
        // Both timers live in this frame and stop when Run returns, so nothing from one run fires
        // during the next.
        const int result = show(fDlg);
        // act never ran when show returned before the dialog had been visible for settleMs, for
        // instance an answer given at once.
        EXPECT_TRUE(acted) << "the dialog was never shown";
        return result;
    }

    // Sends the key where a real keystroke would arrive, to the focused widget. It falls back to
    // the dialog when nothing has focus, as in ShowMiliSec, where no button is chosen.
    void Key(Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &fDlg;
        QTest::keyClick(target, key);
    }

    QByteArray fOldUnattended;
    TfmToviMessage fDlg;
};

const QString kText = QStringLiteral("Text");

// Pairs a label for SCOPED_TRACE with the call that shows the dialog.
struct Operation {
    const char* name;
    Show show;
};
const Operation kShowOK{"ShowOK", [](TfmToviMessage& d) { return d.ShowOK(kText); }};
const Operation kShowNoOK{"ShowNoOK", [](TfmToviMessage& d) { return d.ShowNoOK(kText); }};
const Operation kShowOKNo{"ShowOKNo", [](TfmToviMessage& d) { return d.ShowOKNo(kText); }};
const Operation kShowAbortNoOK{"ShowAbortNoOK", [](TfmToviMessage& d) { return d.ShowAbortNoOK(kText); }};
const Operation kShowAbortOverOK{"ShowAbortOverOK",
                                 [](TfmToviMessage& d) { return d.ShowAbortOverOK(kText); }};
// 20000 ms is far longer than any action takes, so the auto-close timer never ends these runs; a
// button or key does.
const Operation kShowMiliSec{"ShowMiliSec", [](TfmToviMessage& d) { return d.ShowMiliSec(20000, kText); }};
const Operation kShowMiliSecNoOK{"ShowMiliSecNoOK",
                                 [](TfmToviMessage& d) { return d.ShowMiliSecNoOK(20000, kText); }};
const Operation kShowMiliSecOkNO{"ShowMiliSecOkNO",
                                 [](TfmToviMessage& d) { return d.ShowMiliSecOkNO(20000, kText); }};

const QString kTitle = QStringLiteral("Doziviru Dialog-Anzeige");
// The Automatik title is expected exactly when the lbAutomatik label is visible.
const QString kTitleAuto = QStringLiteral("Doziviru Dialog-Anzeige / Automatik");

TEST_F(ToviMessageTest, EachOperationShowsItsButtonSetTitleAndFocus) {
    struct Row {
        Operation op;
        std::vector<std::pair<const char*, int>> buttons; // name, x (slot 1 = 447, 2 = 347, 3 = 247)
        QString title;
        const char* focus; // after the start timer; nullptr when no button is chosen
    } rows[] = {
        {kShowOK, {{"bbOK", 447}}, kTitle, "bbOK"},
        {kShowNoOK, {{"bbNO", 347}, {"bbOK", 447}}, kTitle, "bbOK"},
        {kShowOKNo, {{"bbOK", 347}, {"bbNO", 447}}, kTitle, "bbNO"},
        {kShowMiliSec, {{"bbStopp", 247}, {"bbAbort", 347}, {"bbOK", 447}}, kTitleAuto, nullptr},
        {kShowAbortNoOK, {{"bbAbort", 247}, {"bbNO", 347}, {"bbOK", 447}}, kTitle, "bbOK"},
        {kShowMiliSecNoOK, {{"bbNO", 347}, {"bbOK", 447}}, kTitle, nullptr},
        {kShowAbortOverOK, {{"bbAbort", 247}, {"bbOver", 347}, {"bbOK", 447}}, kTitle, "bbOK"},
        {kShowMiliSecOkNO, {{"bbOK", 347}, {"bbNO", 447}}, kTitleAuto, "bbNO"},
    };
    // Each row ends with a click on OK, so every row's result is mrOk; what is checked is what the
    // dialog looked like before that click.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op.name);
        const int result = Run(row.op.show, [&] {
            // For each of the five names, a button in the row's set must be visible, enabled and
            // at its slot; any other must be hidden. For ShowNoOK that is NO at x 347 and OK at
            // 447, with Stopp, Abort and Over hidden.
            for (const char* name : kButtons) {
                auto it = std::find_if(row.buttons.begin(), row.buttons.end(),
                                       [&](const auto& b) { return qstrcmp(b.first, name) == 0; });
                QPushButton* button = Button(name);
                EXPECT_EQ(button->isVisible(), it != row.buttons.end()) << name;
                if (it != row.buttons.end()) {
                    EXPECT_EQ(button->geometry(), QRect(it->second, 161, 100, 43)) << name;
                    EXPECT_TRUE(button->isEnabled()) << name;
                }
            }
            // Only ShowMiliSec and ShowMiliSecOkNO carry the Automatik title and label.
            // ShowMiliSecNoOK, though timed, expects the plain title.
            EXPECT_EQ(Child("lbAutomatik")->isVisible(), row.title == kTitleAuto);
            EXPECT_EQ(fDlg.windowTitle(), row.title);
            // Focus is checked only where the row names a button.
            if (row.focus) {
                EXPECT_EQ(QApplication::focusWidget(), Button(row.focus));
            }
            // OK is in every row's set, so this click ends each row the same way.
            Button("bbOK")->click();
        });
        EXPECT_EQ(result, TfmToviMessage::mrOk);
    }
}

TEST_F(ToviMessageTest, ClickedButtonGivesItsResultAfterTheCloseDelay) {
    struct Row {
        Operation op;
        const char* button;
        int expected;
    } rows[] = {
        {kShowNoOK, "bbNO", TfmToviMessage::mrNo},
        {kShowOKNo, "bbOK", TfmToviMessage::mrOk},
        {kShowAbortNoOK, "bbAbort", TfmToviMessage::mrAbort},
        {kShowAbortOverOK, "bbOver", TfmToviMessage::mrCancel},
        {kShowMiliSec, "bbAbort", TfmToviMessage::mrAbort},
        {kShowMiliSecOkNO, "bbOK", TfmToviMessage::mrOk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.op.name) + " " + row.button);
        // The clock starts right after the click. The bound of 280 leaves 20 ms of slack on the
        // 300 ms close delay for coarse timers.
        QElapsedTimer clicked;
        const int result = Run(row.op.show, [&] {
            Button(row.button)->click();
            clicked.start();
            EXPECT_TRUE(fDlg.isVisible()); // closes 300 ms later, not at once
        });
        EXPECT_EQ(result, row.expected);
        EXPECT_GE(clicked.elapsed(), 280);
    }
}

TEST_F(ToviMessageTest, KeysActOnlyWhenTheirButtonIsThere) {
    struct Row {
        Operation op;
        Qt::Key key;
        int expected; // 0: the key does nothing and the dialog stays open
    } rows[] = {
        {kShowNoOK, Qt::Key_F1, TfmToviMessage::mrNo},
        {kShowOK, Qt::Key_F1, 0},
        {kShowAbortOverOK, Qt::Key_F6, TfmToviMessage::mrCancel},
        {kShowAbortNoOK, Qt::Key_F6, 0},
        {kShowOKNo, Qt::Key_F10, TfmToviMessage::mrOk},
        {kShowAbortNoOK, Qt::Key_Escape, TfmToviMessage::mrAbort},
        {kShowOK, Qt::Key_Escape, 0},
        {kShowOK, Qt::Key_Return, TfmToviMessage::mrOk},
        {kShowMiliSec, Qt::Key_Return, TfmToviMessage::mrOk},
        {kShowOKNo, Qt::Key_Return, TfmToviMessage::mrNo}, // Nein has the focus
    };
    for (const Row& row : rows) {
        // std::to_string prints the Qt::Key value as an integer.
        SCOPED_TRACE(std::string(row.op.name) + " key " + std::to_string(row.key));
        bool stayedOpen = false;
        // F1 answers No, F6 Over, F10 OK and Escape Abort, each only where its button is in the
        // set. Return presses the focused button.
        const int result = Run(row.op.show, [&] {
            Key(row.key);
            // qWait keeps the modal loop processing events. 600 ms is twice the close delay, so a
            // key that acted has closed the dialog by the time visibility is read.
            QTest::qWait(600);
            stayedOpen = fDlg.isVisible();
            // A dialog the key left open is closed with OK, which is why rows expecting 0 get mrOk
            // as their result.
            if (stayedOpen)
                Button("bbOK")->click();
        });
        EXPECT_EQ(stayedOpen, row.expected == 0);
        EXPECT_EQ(result, row.expected == 0 ? TfmToviMessage::mrOk : row.expected);
    }
}

// No Run here, so there is no watchdog: the dialog must close itself, with the time-out answer
// mrNo.
TEST_F(ToviMessageTest, SelfClosingMessageAnswersNeinAfterItsTime) {
    for (const Operation& op :
         {Operation{"ShowMiliSec", [](TfmToviMessage& d) { return d.ShowMiliSec(10, kText); }},
          Operation{"ShowMiliSecNoOK", [](TfmToviMessage& d) { return d.ShowMiliSecNoOK(10, kText); }},
          Operation{"ShowMiliSecOkNO", [](TfmToviMessage& d) { return d.ShowMiliSecOkNO(10, kText); }}}) {
        SCOPED_TRACE(op.name);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(op.show(fDlg), TfmToviMessage::mrNo);
        // The lower bound is the close delay, the upper one rules out the 10 ms being replaced by
        // the default.
        EXPECT_GE(timer.elapsed(), 280);  // 10 ms, then the 300 ms of closing (coarse timers)
        EXPECT_LT(timer.elapsed(), 3000); // not the 5000 ms default
    }
}

TEST_F(ToviMessageTest, AutoCloseTimeOutsideTenToThirtyThousandBecomesFiveSeconds) {
    struct Row {
        int ms;
        int interval;
    } rows[] = {{0, 5000}, {9, 5000}, {10, 10}, {30000, 30000}, {30001, 5000}, {60000, 5000}, {-1, 5000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ms);
        int interval = -1;
        Run([&](TfmToviMessage& d) { return d.ShowMiliSec(row.ms, kText); },
            [&] {
                // Reads the interval the dialog gave its child timer TimerAutoClose, so the check
                // does not depend on waiting that long.
                interval = fDlg.findChild<QTimer*>(QStringLiteral("TimerAutoClose"))->interval();
                Button("bbOK")->click();
            },
            0);
        EXPECT_EQ(interval, row.interval);
    }
}

TEST_F(ToviMessageTest, StoppKeepsTheDialogUntilAnotherButton) {
    const int result = Run([](TfmToviMessage& d) { return d.ShowMiliSec(100, kText); },
                           [&] {
                               // Stopp disables its own button and hides lbAutomatik. The 800 ms
                               // wait is far past the 100 ms auto-close plus its close delay, so a
                               // timer still running would have closed the dialog.
                               Button("bbStopp")->click();
                               EXPECT_FALSE(Button("bbStopp")->isEnabled());
                               EXPECT_FALSE(Child("lbAutomatik")->isVisible());
                               QTest::qWait(800);
                               EXPECT_TRUE(fDlg.isVisible());
                               // Once stopped, another button still ends the dialog. F10 answers
                               // OK.
                               Key(Qt::Key_F10);
                           },
                           0);
    EXPECT_EQ(result, TfmToviMessage::mrOk);

    // F1 is Stopp while the Stopp button is there.
    EXPECT_EQ(Run([](TfmToviMessage& d) { return d.ShowMiliSec(100, kText); },
                  [&] {
                      // In ShowMiliSec, F1 acts as Stopp because bbStopp is shown. In ShowNoOK the
                      // same key answers No.
                      Key(Qt::Key_F1);
                      QTest::qWait(800);
                      EXPECT_TRUE(fDlg.isVisible());
                      Button("bbOK")->click();
                  },
                  0),
              TfmToviMessage::mrOk);

    // The next message starts fresh: Stopp enabled again, and gone from a plain OK message.
    Run(kShowMiliSec.show, [&] {
        EXPECT_TRUE(Button("bbStopp")->isVisible());
        EXPECT_TRUE(Button("bbStopp")->isEnabled());
        EXPECT_TRUE(Child("lbAutomatik")->isVisible());
        Button("bbOK")->click();
    });
    Run(kShowOK.show, [&] {
        EXPECT_FALSE(Button("bbStopp")->isVisible());
        EXPECT_FALSE(Child("lbAutomatik")->isVisible());
        Button("bbOK")->click();
    });
}

// Each '#' becomes a line break, so "##" gives an empty line between two lines.
TEST_F(ToviMessageTest, HashIsALineBreak) {
    struct Row {
        const char* text;
        QStringList lines;
    } rows[] = {
        {"Zeile eins#Zeile zwei", {QStringLiteral("Zeile eins"), QStringLiteral("Zeile zwei")}},
        {"eine Zeile", {QStringLiteral("eine Zeile")}},
        {"oben##unten", {QStringLiteral("oben"), QString(), QStringLiteral("unten")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        QStringList shown;
        Run([&](TfmToviMessage& d) { return d.ShowOK(QString::fromUtf8(row.text)); },
            [&] {
                shown = fDlg.findChild<QPlainTextEdit*>(QStringLiteral("MemoShow"))
                            ->toPlainText()
                            .split(QLatin1Char('\n'));
                Button("bbOK")->click();
            });
        EXPECT_EQ(shown, row.lines);
        // InternerShowText holds the same lines joined by CRLF, for example "oben\r\n\r\nunten".
        EXPECT_EQ(fDlg.InternerShowText(), row.lines.join(QStringLiteral("\r\n")));
    }
}

// Something running inside the dialog's modal loop (a timer, a transfer event) asks for a
// message: it gets Nein at once, and the dialog on screen keeps its text, buttons and Stopp.
TEST_F(ToviMessageTest, CallWhileShowingDoesNotNest) {
    // The memo is found before Run, so the text can be checked from inside the modal loop.
    auto* memo = fDlg.findChild<QPlainTextEdit*>(QStringLiteral("MemoShow"));
    const int result = Run([](TfmToviMessage& d) { return d.ShowOK(QStringLiteral("erste Meldung")); },
                           [&] {
                               QElapsedTimer timer;
                               timer.start();
                               // The inner call comes from act, inside the outer modal loop. It
                               // answers mrNo within 100 ms instead of opening a second loop.
                               EXPECT_EQ(fDlg.ShowOKNo(QStringLiteral("zweite")), TfmToviMessage::mrNo);
                               EXPECT_LT(timer.elapsed(), 100);
                               EXPECT_TRUE(fDlg.isVisible());
                               // The refused call changed neither the text nor the buttons: bbNO,
                               // which ShowOKNo would show, stays hidden.
                               EXPECT_EQ(memo->toPlainText(), QStringLiteral("erste Meldung"));
                               EXPECT_EQ(fDlg.InternerShowText(), QStringLiteral("erste Meldung"));
                               EXPECT_FALSE(Button("bbNO")->isVisible());
                               Button("bbOK")->click();
                           });
    EXPECT_EQ(result, TfmToviMessage::mrOk);

    const int stopped =
        Run([](TfmToviMessage& d) { return d.ShowMiliSec(200, kText); },
            [&] {
                Button("bbStopp")->click();
                // A refused timed call must not restart the auto-close that Stopp halted. 800 ms
                // is well past both 200 ms and 10 ms plus the close delay.
                EXPECT_EQ(fDlg.ShowMiliSec(10, QStringLiteral("innen")), TfmToviMessage::mrNo);
                QTest::qWait(800);
                EXPECT_TRUE(fDlg.isVisible()) << "a refused call undid Stopp";
                // Abort still works afterwards, so the outer result is mrAbort.
                Button("bbAbort")->click();
            },
            0);
    EXPECT_EQ(stopped, TfmToviMessage::mrAbort);
}

TEST_F(ToviMessageTest, Screenshot) {
    QImage image;
    Run(
        [](TfmToviMessage& d) {
            return d.ShowMiliSec(20000,
                                 QStringLiteral("Die Programm-Aktualisierung ist beendet.##"
                                                "Gruppe A: neu installiert#Gruppe B: keine neue Version"));
        },
        [&] {
            // grab renders the widget into a pixmap, which works on the offscreen platform too.
            image = fDlg.grab().toImage();
            Button("bbOK")->click();
        });
    ASSERT_FALSE(image.isNull());
    // Dividing by devicePixelRatio compares the logical size, so a scaled screen does not change
    // the result.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(552, 210));
    EXPECT_EQ(image.pixelColor(2, 208), QColor(0, 255, 0));      // the lime form
    EXPECT_EQ(image.pixelColor(300, 60), QColor(255, 255, 255)); // the white text field
    // The picture is saved in the current directory for looking at. The save fails if that
    // directory cannot be written.
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("ToviMessage.png"));
    EXPECT_TRUE(image.save(file)) << file.toStdString();
}

// Without a person at the screen, a call returns at once with the focused button's answer or
// the time-out answer, and the message goes to standard error.
TEST_F(ToviMessageTest, UnattendedAnswersAtOnceAndWritesTheMessage) {
    // Set only for this test; TearDown restores the earlier value.
    qputenv("DOZIZID_UNATTENDED", "1");
    struct Row {
        const char* name;
        Show show;
        int expected;
    } rows[] = {
        {"ShowOK", [](TfmToviMessage& d) { return d.ShowOK(QStringLiteral("a#b")); }, TfmToviMessage::mrOk},
        {"ShowNoOK", [](TfmToviMessage& d) { return d.ShowNoOK(QStringLiteral("a#b")); },
         TfmToviMessage::mrOk},
        {"ShowOKNo", [](TfmToviMessage& d) { return d.ShowOKNo(QStringLiteral("a#b")); },
         TfmToviMessage::mrNo},
        {"ShowAbortNoOK", [](TfmToviMessage& d) { return d.ShowAbortNoOK(QStringLiteral("a#b")); },
         TfmToviMessage::mrOk},
        {"ShowAbortOverOK", [](TfmToviMessage& d) { return d.ShowAbortOverOK(QStringLiteral("a#b")); },
         TfmToviMessage::mrOk},
        {"ShowMiliSec", [](TfmToviMessage& d) { return d.ShowMiliSec(30000, QStringLiteral("a#b")); },
         TfmToviMessage::mrNo},
        {"ShowMiliSecNoOK", [](TfmToviMessage& d) { return d.ShowMiliSecNoOK(30000, QStringLiteral("a#b")); },
         TfmToviMessage::mrNo},
        {"ShowMiliSecOkNO", [](TfmToviMessage& d) { return d.ShowMiliSecOkNO(30000, QStringLiteral("a#b")); },
         TfmToviMessage::mrNo},
    };
    // Each call goes straight to show without Run: unattended, there is no modal loop to act in.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QElapsedTimer timer;
        timer.start();
        ::testing::internal::CaptureStderr();
        const int result = row.show(fDlg);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, row.expected);
        EXPECT_LT(timer.elapsed(), 200);
        EXPECT_FALSE(fDlg.isVisible());
        // The '#' in "a#b" reaches standard error as a newline.
        EXPECT_NE(err.find("a\nb"), std::string::npos) << err;
    }
}

// SetNextAnswer is static. The preset answer is used by exactly one call, which shows nothing.
TEST_F(ToviMessageTest, PresetAnswerIsReturnedOnceWithoutShowing) {
    TfmToviMessage::SetNextAnswer(TfmToviMessage::mrAbort);
    EXPECT_EQ(fDlg.ShowAbortNoOK(kText), TfmToviMessage::mrAbort);
    EXPECT_FALSE(fDlg.isVisible());

    // The next call is shown normally and answers with the clicked button.
    const int result = Run(kShowNoOK.show, [&] { Button("bbNO")->click(); });
    EXPECT_EQ(result, TfmToviMessage::mrNo);
}

} // namespace
