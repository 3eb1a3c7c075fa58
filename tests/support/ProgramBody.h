#pragma once
// The program's global context for a test: the command line, Tovi, InitAll and InitAllVcl,
// built in the order main() builds them and torn down in reverse.
#include <QString>
#include <QStringList>

class ProgramBody {
public:
    explicit ProgramBody(const QStringList& arguments,
                         const QString& exe = QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    ~ProgramBody();
    ProgramBody(const ProgramBody&) = delete;
    ProgramBody& operator=(const ProgramBody&) = delete;
};
