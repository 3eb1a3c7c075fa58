#pragma once
// The program's global context for a test, built in the order main() builds it and torn down in
// reverse. ProgramCore is the part without windows (the command line, Tovi and InitAll), for
// tests of the jobs; ProgramBody adds InitAllVcl on top of it.
#include <QString>
#include <QStringList>

class ProgramCore {
public:
    explicit ProgramCore(const QStringList& arguments,
                         const QString& exe = QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    ~ProgramCore();
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;
};

class ProgramBody {
public:
    explicit ProgramBody(const QStringList& arguments,
                         const QString& exe = QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    ~ProgramBody();
    ProgramBody(const ProgramBody&) = delete;
    ProgramBody& operator=(const ProgramBody&) = delete;

private:
    ProgramCore fCore;
};
