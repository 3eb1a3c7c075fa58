// The program body: single-instance guard, application context, start-up initialisation,
// the job window, and the exit status of the job.
#include "app/DoziZid1.h"
#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "jobs/uDoziZidJobs.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"

#include <QApplication>
#include <QFileInfo>

namespace {

enum ExitStatus { ExitJobOk = 0, ExitStartFailed = 2, ExitAlreadyRunning = 3 };

// The title is the program file's name without extension, first letter kept, the rest lower case.
QString ApplicationTitle(const QString& programPath) {
    const QString base =
        QFileInfo(QString(programPath).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    return base.left(1) + base.mid(1).toLower();
}

template <typename T> void FreeGuarded(T*& object) {
    try {
        delete object;
    } catch (...) {
    }
    object = nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const platform::SingleInstanceLock guard(ApplicationTitle(platform::AppExename()));
    if (guard.AlreadyRunning())
        return ExitAlreadyRunning;

    platform::SetArguments(app.arguments().mid(1));
    Tovi = new TTovi(QStringLiteral("Dozizid"), platform::AppExename());
    InitAll = new TInitAll();
    InitAllVcl = new TInitAllVcl();

    int status = Tovi->AppStatus() < 0 ? ExitStartFailed : ExitJobOk;
    if (status == ExitJobOk) {
        TDoziZidJobs jobs;
        auto* form = new TfmDoziZid1();
        form->SetJobRunner(&jobs);
        if (Tovi->AppStatus() >= 0) {
            form->show();
            app.exec();
            status = form->ExitCode();
        } else {
            status = ExitStartFailed;
        }
        delete form;
    }

    FreeGuarded(InitAllVcl);
    FreeGuarded(InitAll);
    FreeGuarded(Tovi);
    return status;
}
