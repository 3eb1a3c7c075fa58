// The update run in the job window against the vendor server stand-in: the abort button and the
// close box during a download that the server drags out (the transfer ends at once, no partial
// archive is left, the installation stays as it was), what the window shows after a run, and
// where the progress window goes.
#include "app/DoziZid1.h"
#include "app/uInitAllVcl.h"
#include "jobs/uDoziZidJobs.h"
#include "jobs/uUpdateJob.h"
#include "messages/uToviMessage.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "support/DemoInstallation.h"
#include "support/ProgramBody.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"
#include "transfer/FTP_QZ.h"
#include "ui_DoziZid1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A demo installation, a delivery in which group A is newer, and the stand-in serving it.
class UpdateForm : public ::testing::Test {
protected:
    void Prepare(const VendorFtpServer::Options& options) {
        fServer.emplace(options);
        ASSERT_TRUE(fServer->Started());
        ASSERT_TRUE(MakeDemoInstallation(fPrefix.Root()));
        ASSERT_TRUE(MakeDemoDelivery(fServer->Root(), S("A")));
        PointAtVendorServer(fServer->Host(), fServer->Port(), fServer->User());
        qputenv("DOZIZID_FTP_PASSWORD", fServer->Password().toUtf8());
    }
    // The main form with the job runner for the given command line.
    void MakeForm(const QStringList& arguments) {
        QApplication::setQuitOnLastWindowClosed(false);
        fBody.emplace(arguments);
        fForm = std::make_unique<TfmDoziZid1>();
        fForm->SetJobRunner(&fJobs);
    }
    void TearDown() override {
        fForm.reset();
        fBody.reset();
        qunsetenv("DOZIZID_FTP_PASSWORD");
    }

    TempPrefix fPrefix;
    std::optional<VendorFtpServer> fServer;
    std::optional<ProgramBody> fBody;
    TDoziZidJobs fJobs;
    std::unique_ptr<TfmDoziZid1> fForm;
};

} // namespace

TEST_F(UpdateForm, AbortButtonEndsAStalledDownloadAtOnce) {
    VendorFtpServer::Options options;
    options.Faults << S("stall-after-bytes=2000");
    Prepare(options);
    // A delivery large enough that the stalled transfer is visibly unfinished.
    QFile big(fServer->Root() + S("/_PRIVATE/TOVINEU/updatea.zip"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    big.write(QByteArray(8 * 1024 * 1024, 'x'));
    big.close();
    const QByteArray installed = fPrefix.ReadFile(S("C:\\ZIDUDOD\\AUFTRAG.EXE"));
    MakeForm({S("TOVIUPDATEALL"), S("-OHNESAVE")});
    TfmDoziZid1* form = fForm.get();
    VendorFtpServer& server = *fServer;

    // Once the archive's transfer runs, the user presses Abbruch and confirms.
    QElapsedTimer sinceClick;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, form, [&] {
        TfmFTP_QZ* ftp = form->FtpForm();
        const bool archiveRuns = ftp && ftp->TransferringData() &&
                                 QFile::exists(platform::ToHostPath(S("C:\\ZIDUDOD\\AUFTRAG.EXE"))) &&
                                 server.Commands().filter(S("updatea.zip")).size() > 0;
        if (!archiveRuns)
            return;
        watch.stop();
        QThread::msleep(300); // the server has stalled by now
        TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk);
        sinceClick.start();
        form->Controls().btnAusgang->click();
    });
    QSignalSpy ende(form, &TfmDoziZid1::ProgrammEnde);
    watch.start();
    form->show();
    ASSERT_TRUE(ende.wait(60000));
    ASSERT_TRUE(sinceClick.isValid()) << "the download never started";
    // The transfer ended at once: what remains is the closing's own pauses (about 3 s).
    EXPECT_LT(sinceClick.elapsed(), 8000);
    EXPECT_EQ(form->ExitCode(), 1);
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\ZIDUDOD\\AUFTRAG.EXE")), installed);
    const QStringList left = QDir(platform::ToHostPath(S("C:\\ZIDUDOD"))).entryList(QDir::Files);
    EXPECT_FALSE(left.join(' ').contains(S("updatea"), Qt::CaseInsensitive)) << left.join(' ').toStdString();
}

// What the window shows at the end of a run that saved the installation, updated group A and
// found the other groups current.
TEST_F(UpdateForm, GroupLabelsAndBoxesTellEachGroupsOutcome) {
    Prepare({});
    MakeForm({S("TOVIUPDATEALL")});
    QSignalSpy ende(fForm.get(), &TfmDoziZid1::ProgrammEnde);
    // The progress window, whenever it shows, lies beside the job window, not over its results.
    int seen = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, fForm.get(), [&] {
        const TfmFTP_QZ* ftp = fForm->FtpForm();
        if (ftp && ftp->isVisible()) {
            ++seen;
            EXPECT_FALSE(ftp->frameGeometry().intersects(fForm->frameGeometry()))
                << "progress window over the job window";
        }
    });
    watch.start();
    fForm->show();
    ASSERT_TRUE(ende.wait(120000));
    watch.stop();
    EXPECT_GT(seen, 0);
    EXPECT_EQ(fForm->ExitCode(), 0);
    Ui::fmDoziZid1& ui = fForm->Controls();
    struct Row {
        const char* name;
        QCheckBox* box;
        QLabel* label;
        const char* text;
    } rows[] = {
        {"backup", ui.cbDatensicherungVorUpdate, ui.lbDatensicherungVorUpdate, "OK"},
        {"A", ui.cbAuftragAZ, ui.lbAuftragAZ, "Update OK"},
        {"B", ui.cbBuchhaltung, ui.lbBuchhaltung, "bereits aktuell"},
        {"D", ui.cbDiverses, ui.lbDiverses, "bereits aktuell"},
        {"X", ui.cbExtras, ui.lbExtras, "bereits aktuell"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.box->isChecked());
        EXPECT_FALSE(row.box->font().bold());
        EXPECT_EQ(row.label->text(), S(row.text));
        EXPECT_FALSE(row.label->isHidden());
    }
    EXPECT_TRUE(ui.lbBitteGeduld->isHidden());
}

// A group ends with the default cursor, whatever its start put up.
TEST_F(UpdateForm, AGroupEndsWithTheDefaultCursor) {
    Prepare({});
    MakeForm({S("TOVIUPDATEALL")});
    EXPECT_TRUE(TUpdateJob(*fForm).UpdateGruppe(S("B"))); // current: nothing to download
    EXPECT_EQ(fForm->Controls().lbBuchhaltung->text(), S("bereits aktuell"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A group whose archive is missing on the server stays unticked with a red "nicht OK", and the
// run has failed although the groups after it are current.
TEST_F(UpdateForm, MissingArchiveLeavesItsGroupRedAndTheRunFailed) {
    Prepare({});
    ASSERT_TRUE(QFile::remove(fServer->Root() + S("/_PRIVATE/TOVINEU/updatea.zip")));
    MakeForm({S("TOVIUPDATEALL"), S("-OHNESAVE")});
    TUpdateJob job(*fForm);
    EXPECT_FALSE(job.Run());
    EXPECT_FALSE(fForm->fProgrammAktionOK);
    EXPECT_FALSE(fForm->fReorgVerlangt);
    QLabel* label = fForm->Controls().lbAuftragAZ;
    EXPECT_FALSE(fForm->Controls().cbAuftragAZ->isChecked());
    EXPECT_EQ(label->text(), S("nicht OK"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(job.FehlerMeldung(),
              S("Achtung: Die Datei: /_PRIVATE/TOVINEU/updatea.zip wurde nicht gefunden. "));
}

// The window manager's close box asks the abort question: Nein keeps the job running, OK
// aborts it as the Abbruch button does.
TEST_F(UpdateForm, CloseBoxAsksTheAbortQuestion) {
    MakeForm({S("TOVIUPDATEALL")});
    QSignalSpy ende(fForm.get(), &TfmDoziZid1::ProgrammEnde);
    const auto closeBox = [this](int answer) {
        TfmToviMessage::SetNextAnswer(answer);
        QCloseEvent event;
        QSpontaneKeyEvent::setSpontaneous(&event);
        // As the window manager's close reaches the widget: sendEvent would clear the mark.
        QApplication::instance()->notify(fForm.get(), &event);
        EXPECT_FALSE(event.isAccepted());
        QApplication::processEvents();
    };
    closeBox(TfmToviMessage::mrNo);
    EXPECT_EQ(InitAllVcl->ToviMessage->InternerShowText(), S("Möchten Sie wirklich abbrechen?"));
    EXPECT_TRUE(fForm->Controls().btnAusgang->isEnabled());
    EXPECT_FALSE(fForm->fAbbruch);
    EXPECT_EQ(ende.count(), 0);

    closeBox(TfmToviMessage::mrOk);
    EXPECT_TRUE(fForm->fAbbruch);
    ASSERT_TRUE(ende.count() > 0 || ende.wait(30000));
    EXPECT_EQ(fForm->ExitCode(), 1);
}

// Where the progress window goes: below the job window, else above, right, left; never over it
// while the screen has room.
TEST(ProgressWindowPlace, BesideTheJobWindow) {
    const QRect screen(0, 0, 1280, 1024);
    const QSize size(550, 125);
    struct Row {
        const char* name;
        QRect owner;
        QPoint expected;
    } rows[] = {
        {"centred owner: below", QRect(300, 350, 670, 340), QPoint(300, 698)},
        {"owner at the bottom: above", QRect(300, 800, 670, 224), QPoint(300, 667)},
        {"owner at the right edge: below, pulled onto the screen", QRect(900, 100, 380, 300),
         QPoint(730, 408)},
        {"owner as tall as the screen: right of it", QRect(10, 0, 600, 1024), QPoint(618, 0)},
        {"tall owner at the right: left of it", QRect(700, 0, 580, 1024), QPoint(142, 0)},
        {"no room anywhere: bottom right corner", QRect(0, 0, 1280, 1024), QPoint(730, 899)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QPoint place = TfmFTP_QZ::PlatzNebenBesitzer(row.owner, size, screen);
        EXPECT_EQ(place, row.expected);
        EXPECT_TRUE(screen.contains(QRect(place, size)));
    }
}
