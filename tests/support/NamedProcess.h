#pragma once
// A child process that sleeps under a chosen name, to stand in for one of the suite's sibling
// programs in the process list: as a copy of `sleep` with that file name, or with that name as
// its first argument only (as Wine shows a Windows program). Killed when the object goes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NamedProcess {
public:
    enum class How { CopiedBinary, FirstArgument };

    // Returns once the process shows its name.
    NamedProcess(const QString& name, How how, const QString& seconds);
    ~NamedProcess();
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;

private:
    QTemporaryDir fDir;
    QProcess fProcess;
};
