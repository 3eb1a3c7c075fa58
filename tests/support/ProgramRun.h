#pragma once
// Runs the built program in the current prefix (DOZIZID_PREFIX) as a user's script would:
// unattended, offscreen, with its Windows path at C:\ZIDUDOD\DOZIZID.EXE unless given.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramResult {
    int exitCode = -1;
    bool finished = false;
    QString standardError;
    QString standardOutput;
    qint64 milliseconds = 0;
};

// aWrapper, when given, is the command that starts the program (e.g. {"unshare", "-rn"}).
ProgramResult RunDozizid(const QStringList& arguments, int timeoutMs = 120000,
                         const QProcessEnvironment& extra = QProcessEnvironment(),
                         const QStringList& aWrapper = {});
