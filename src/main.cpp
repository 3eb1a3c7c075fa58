// The program body: single-instance guard, application context, start-up initialisation,
// the job window, and the exit status of the job.
#include "app/DoziZid1.h"
#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "jobs/uDoziZidJobs.h"
#include "jobs/UpdateInstall.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/WinPath.h"
#include "services/DeliverySignature.h"
#include "transfer/FtpSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

enum ExitStatus { ExitJobOk = 0, ExitStartFailed = 2, ExitAlreadyRunning = 3 };

// The title is the program file's name without extension, first letter kept, the rest lower case.
QString ApplicationTitle(const QString& programPath) {
    const QString base =
        QFileInfo(QString(programPath).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    return base.left(1) + base.mid(1).toLower();
}

// With DOZIZID_REPORT_FIRST_PAINT=1 the time from the program's start to the first painted job
// window goes to standard error (for measuring the start-up).
class FirstPaintReport : public QObject {
public:
    explicit FirstPaintReport(const QElapsedTimer& since) : fSince(since) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::fprintf(stderr, "first paint after %lld ms\n", static_cast<long long>(fSince.elapsed()));
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    const QElapsedTimer& fSince;
};

template <typename T> void FreeGuarded(T*& object) {
    try {
        delete object;
    } catch (...) {
    }
    object = nullptr;
}

// The vendor's options "--make-signing-key <secret-key-file>" and "--sign-delivery <folder>
// <secret-key-file>" work on host paths and need neither a window nor a prefix; -1 when the
// arguments are no such option.
int VendorSigning(int argc, char* argv[]) {
    const auto arg = [&](int i) { return QFile::decodeName(argv[i]); };
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (argc == 3 && arg(1) == QLatin1String("--make-signing-key"))
        return delivery::MakeSigningKeyCommand(arg(2), out, err);
    if (argc == 4 && arg(1) == QLatin1String("--sign-delivery"))
        return delivery::SignDeliveryCommand(arg(2), arg(3), out, err);
    if (argc > 1 &&
        (arg(1) == QLatin1String("--make-signing-key") || arg(1) == QLatin1String("--sign-delivery"))) {
        err << "dozizid --make-signing-key <secret-key-file>\n"
               "dozizid --sign-delivery <folder> <secret-key-file>\n";
        return 1;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const int signing = VendorSigning(argc, argv); signing >= 0)
        return signing;
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Before any thread or child exists: the password leaves the environment at once.
    TakeFtpPasswordFromEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const platform::SingleInstanceLock guard(ApplicationTitle(platform::AppExename()));
    if (guard.AlreadyRunning())
        return ExitAlreadyRunning;

    platform::SetArguments(app.arguments().mid(1));
    Tovi = new TTovi(QStringLiteral("Dozizid"), platform::AppExename());
    // "dozizid --store-ftp-password" puts the vendor FTP password from standard input into the
    // user's keyring (for the account and host of the suite ini) and runs no job.
    if (app.arguments().mid(1) == QStringList{QStringLiteral("--store-ftp-password")}) {
        const int stored = StoreFtpPasswordFromStdin();
        FreeGuarded(Tovi);
        return stored;
    }
    InitAll = new TInitAll();
    InitAllVcl = new TInitAllVcl();
    // An update group that a crash or a power cut left half installed is rolled back before
    // any job can run on the mixture.
    if (Tovi->AppStatus() >= 0)
        updateinstall::RecoverInstallation(
            platform::ToHostPath(Tovi->DirProgram()),
            [](const QString& aText) { Tovi->WriteError(QStringLiteral("DoziZid1"), 9999, 0, aText); });

    int status = Tovi->AppStatus() < 0 ? ExitStartFailed : ExitJobOk;
    if (status == ExitJobOk) {
        TDoziZidJobs jobs;
        auto* form = new TfmDoziZid1();
        form->SetJobRunner(&jobs);
        FirstPaintReport firstPaint(sinceStart);
        if (qEnvironmentVariable("DOZIZID_REPORT_FIRST_PAINT") == QLatin1String("1"))
            form->installEventFilter(&firstPaint);
        if (Tovi->AppStatus() >= 0) {
            // The program ends when the form has closed and its job has returned, not when the
            // window is hidden while the job still unwinds.
            QApplication::setQuitOnLastWindowClosed(false);
            QObject::connect(form, &TfmDoziZid1::ProgrammEnde, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            form->show();
            app.exec();
            status = form->ExitCode();
        } else {
            status = ExitStartFailed;
        }
        // The run is recorded while the start status still stands (the form marks its end).
        InitAll->RecordRun();
        delete form;
    }

    FreeGuarded(InitAllVcl);
    FreeGuarded(InitAll);
    FreeGuarded(Tovi);
    return status;
}
