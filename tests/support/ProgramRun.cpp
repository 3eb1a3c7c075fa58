/*
 * Runs the built binary as a child with the test's own environment plus fixed settings. It waits
 * up to timeoutMs, kills the child on time-out, and collects the exit code, both output streams
 * and the elapsed time.
 */
#include "support/ProgramRun.h"

#include <QElapsedTimer>
#include <QProcess>

ProgramResult RunDozizid(const QStringList& arguments, int timeoutMs, const QProcessEnvironment& extra,
                         const QStringList& aWrapper) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DOZIZID_UNATTENDED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // DOZIZID_EXE is filled in only when the caller's environment lacks it.
    if (!environment.contains(QStringLiteral("DOZIZID_EXE")))
        environment.insert(QStringLiteral("DOZIZID_EXE"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    // extra is inserted last, so its entries override everything above, the forced ones included.
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));

    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    // With a wrapper, its first word is the program and its other words go before the binary's
    // path.
    if (aWrapper.isEmpty())
        process.start(QStringLiteral(DOZIZID_BINARY), arguments);
    else
        process.start(aWrapper.first(),
                      aWrapper.mid(1) + QStringList{QStringLiteral(DOZIZID_BINARY)} + arguments);
    ProgramResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.milliseconds = timer.elapsed();
    // A crash or a kill reports -1, so a real exit code appears only for normal exits.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Both streams are read only after the process has ended or been killed, so nothing written
    // before then is lost.
    result.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    result.standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
    return result;
}
