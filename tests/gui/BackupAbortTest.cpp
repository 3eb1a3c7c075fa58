// The abort button during a save and during a restore of a large file, driven through the job
// window offscreen: the engine stops soon after the confirmed abort, the abort is logged, the
// run ends with exit status 1, and nothing unfinished is left on disk.
#include "app/DoziZid1.h"
#include "jobs/uDoziZidJobs.h"
#include "messages/uToviMessage.h"
#include "platform/WinPath.h"
#include "support/ProgramBody.h"
#include "support/TempPrefix.h"
#include "ui_DoziZid1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

constexpr qint64 kGross = 320LL * 1024 * 1024; // incompressible, so that packing takes a while
const QString kAbbruchZeile = S("Abbruch durch den Benutzer");

class BackupAbort : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        fPrefix.WriteFile(S("C:\\DATEN\\a_klein.txt"), "Muster AG");
        WriteRandom(S("C:\\DATEN\\gross.bin"), kGross);
        QDir().mkpath(Host(S("C:\\SICHER")));
    }
    void TearDown() override {
        fForm.reset();
        fBody.reset();
    }
    static QString Host(const QString& winPath) { return platform::ToHostPath(winPath); }
    static void WriteRandom(const QString& winPath, qint64 size) {
        QFile file(Host(winPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QRandomGenerator random(4711);
        QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
        for (qint64 left = size; left > 0; left -= block.size()) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            ASSERT_EQ(file.write(block.constData(), std::min<qint64>(left, block.size())),
                      std::min<qint64>(left, block.size()));
        }
    }
    static QString ErrorLog() {
        QFile log(Host(S("C:\\ZIDUDOD\\ERRORLOG.INI")));
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }

    // Runs the job of the command line in the window; once the engine's progress shows, the
    // user presses Abbruch and confirms. Returns the milliseconds from the confirmation to the
    // abort's log line, which the job writes when the engine has stopped (-1: never).
    qint64 RunAndAbort(const QStringList& arguments) {
        fBody.emplace(arguments);
        fForm = std::make_unique<TfmDoziZid1>();
        fForm->SetJobRunner(&fJobs);
        TfmDoziZid1* form = fForm.get();
        QElapsedTimer sinceConfirm;
        qint64 stopped = -1;
        bool clicked = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, form, [&] {
            if (!clicked) {
                // Once the engine has counted what it is to do and done part of it.
                if (form->Controls().pbFortschritt->isHidden() ||
                    form->Controls().pbFortschritt->value() <= 0)
                    return;
                fProgressSeen = form->Controls().lbFortschritt->text();
                fStatusSeen =
                    form->Controls().lbStatus->isHidden() ? QString() : form->Controls().lbStatus->text();
                fInProgress = form->grab().toImage();
                // Clicked from a fresh event, so that this watch keeps running while the click
                // handler waits in its own event loops.
                QTimer::singleShot(0, form, [&] {
                    TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk);
                    sinceConfirm.start();
                    form->Controls().btnAusgang->click();
                });
                clicked = true;
            } else if (sinceConfirm.isValid() && stopped < 0 && ErrorLog().contains(kAbbruchZeile)) {
                stopped = sinceConfirm.elapsed();
            }
        });
        QSignalSpy ende(form, &TfmDoziZid1::ProgrammEnde);
        watch.start();
        form->show();
        EXPECT_TRUE(ende.wait(200000));
        watch.stop();
        if (stopped < 0 && ErrorLog().contains(kAbbruchZeile))
            stopped = sinceConfirm.elapsed();
        RecordProperty("abort_to_stop_ms", static_cast<int>(stopped));
        return stopped;
    }

    // Files below a folder, with their sizes.
    static QStringList Listing(const QString& winDir) {
        QStringList result;
        const QDir dir(Host(winDir));
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            result << info.fileName() + S(" ") + QString::number(info.size());
        return result;
    }

    TempPrefix fPrefix;
    std::optional<ProgramBody> fBody;
    TDoziZidJobs fJobs;
    std::unique_ptr<TfmDoziZid1> fForm;
    QString fProgressSeen;
    QString fStatusSeen;
    QImage fInProgress; // the window as it was when the user pressed Abbruch
};

} // namespace

// The engine stops within a second of the confirmation (the bound has a second of margin for
// a busy machine); the archive of the day before stays as it was and no unfinished one is left.
TEST_F(BackupAbort, AbortDuringTheSaveStopsTheZipAndKeepsTheOldArchive) {
    fPrefix.WriteFile(S("C:\\SICHER\\x.zip"), "the archive of the day before");
    const qint64 stopped = RunAndAbort(
        {S("-DATENSICHERUNG"), S("-QUELLPFAD:C:\\DATEN"), S("-ZIPPFAD:C:\\SICHER"), S("-ZIPNAME:X.ZIP")});
    EXPECT_GE(stopped, 0) << ErrorLog().toStdString();
    EXPECT_LT(stopped, 2000);
    EXPECT_EQ(fForm->ExitCode(), 1);
    EXPECT_EQ(fStatusSeen, S("ZIP: C:\\SICHER\\x.zip wird erstellt"));
    EXPECT_TRUE(fProgressSeen.contains(S(" von "))) << fProgressSeen.toStdString();
    // For a look at the window of a save in progress (run under Xvfb for the real platform).
    EXPECT_TRUE(fInProgress.save(S("save-in-progress.png")));
    EXPECT_EQ(Listing(S("C:\\SICHER")), QStringList({S("x.zip 29")}));
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\SICHER\\x.zip")), QByteArray("the archive of the day before"));
}

// The restore keeps the file completed before the abort and leaves no part of the large one.
TEST_F(BackupAbort, AbortDuringTheRestoreKeepsCompletedFilesOnly) {
    QProcess zip;
    zip.setWorkingDirectory(Host(S("C:\\DATEN")));
    zip.start(S("zip"), {S("-q"), S("-1"), Host(S("C:\\SICHER\\x.zip")), S("a_klein.txt"), S("gross.bin")});
    ASSERT_TRUE(zip.waitForFinished(180000));
    ASSERT_EQ(zip.exitCode(), 0);

    const qint64 stopped =
        RunAndAbort({S("-DATENRUECKHOLUNG"), S("-ZIPNAME:C:\\SICHER\\x.zip"), S("-ZIELPFAD:C:\\RUECK")});
    EXPECT_GE(stopped, 0) << ErrorLog().toStdString();
    EXPECT_LT(stopped, 2000);
    EXPECT_EQ(fForm->ExitCode(), 1);
    EXPECT_EQ(Listing(S("C:\\RUECK")), QStringList({S("a_klein.txt 9")}));
    EXPECT_EQ(fStatusSeen,
              S("UNZIP: c:\\sicher\\x.zip läuft")); // the archive name as the command line gives it
    EXPECT_TRUE(fProgressSeen.contains(S("von 320.0 MB"))) << fProgressSeen.toStdString();
}
