// The abort button of the job window during a download that the server drags out: the transfer
// ends at once, no partial archive is left, the installation stays as it was.
#include "app/DoziZid1.h"
#include "jobs/uDoziZidJobs.h"
#include "messages/uToviMessage.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "support/ProgramBody.h"
#include "support/TempPrefix.h"
#include "support/VendorFtpServer.h"
#include "transfer/FTP_QZ.h"
#include "ui_DoziZid1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

bool RunTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(60000) && tool.exitCode() == 0;
}

} // namespace

TEST(UpdateAbort, AbortButtonEndsAStalledDownloadAtOnce) {
    TempPrefix prefix;
    VendorFtpServer::Options options;
    options.Faults << S("stall-after-bytes=2000");
    VendorFtpServer server(options);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(RunTool(S(DOZIZID_SOURCE_DIR "/tools/make_demo_installation.sh"), {prefix.Root()}));
    ASSERT_TRUE(RunTool(S("/usr/bin/python3"), {S(DOZIZID_SOURCE_DIR "/tools/make_demo_delivery.py"),
                                                server.Root(), S("--newer"), S("A")}));
    // A delivery large enough that the stalled transfer is visibly unfinished.
    QFile big(server.Root() + S("/_PRIVATE/TOVINEU/updatea.zip"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    big.write(QByteArray(8 * 1024 * 1024, 'x'));
    big.close();
    const QString ini = S("C:\\ZIDUDOD\\tovi.ini");
    platform::WritePrivateProfileString(S("FTP"), S("Host"), server.Host(), ini);
    platform::WritePrivateProfileString(S("FTP"), S("Port"), QString::number(server.Port()), ini);
    platform::WritePrivateProfileString(S("FTP"), S("Account"), server.User(), ini);
    qputenv("DOZIZID_FTP_PASSWORD", server.Password().toUtf8());
    const QByteArray installed = prefix.ReadFile(S("C:\\ZIDUDOD\\AUFTRAG.EXE"));

    QApplication::setQuitOnLastWindowClosed(false);
    std::optional<ProgramBody> body(std::in_place, QStringList{S("TOVIUPDATEALL"), S("-OHNESAVE")});
    TDoziZidJobs jobs;
    auto form = std::make_unique<TfmDoziZid1>();
    form->SetJobRunner(&jobs);

    // Once the archive's transfer runs, the user presses Abbruch and confirms.
    QElapsedTimer sinceClick;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, form.get(), [&] {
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
    QSignalSpy ende(form.get(), &TfmDoziZid1::ProgrammEnde);
    watch.start();
    form->show();
    ASSERT_TRUE(ende.wait(60000));
    ASSERT_TRUE(sinceClick.isValid()) << "the download never started";
    // The transfer ended at once: what remains is the closing's own pauses (about 3 s).
    EXPECT_LT(sinceClick.elapsed(), 8000);
    EXPECT_EQ(form->ExitCode(), 1);
    EXPECT_EQ(prefix.ReadFile(S("C:\\ZIDUDOD\\AUFTRAG.EXE")), installed);
    const QStringList left = QDir(platform::ToHostPath(S("C:\\ZIDUDOD"))).entryList(QDir::Files);
    EXPECT_FALSE(left.join(' ').contains(S("updatea"), Qt::CaseInsensitive)) << left.join(' ').toStdString();

    form.reset();
    body.reset();
    qunsetenv("DOZIZID_FTP_PASSWORD");
}
