#pragma once
// TAufruf: starts sibling programs of the suite, tells whether a program of a given file name
// runs, and waits with live windows until such a program has ended.
//
// A program is found when a running process of this user bears its file name, compared
// without regard to the case of ASCII letters (Windows programs under Wine included, see
// platform/Processes.h), unless it was started for another prefix (another installation). The wait has no
// time limit and no cancel: the caller tells the user what is awaited, and decides what an unattended run
// does instead of waiting.
#include <QString>

#include <memory>

class QTimer;

class TAufruf {
public:
    TAufruf();
    ~TAufruf();
    TAufruf(const TAufruf&) = delete;
    TAufruf& operator=(const TAufruf&) = delete;

    // Starts the program with the parameter text and does not wait; hourglass meanwhile.
    // False when the file is missing or could not be started.
    bool Start(const QString& Programmname, const QString& Parameter);
    // The launch itself. A non-empty sStartDataPath becomes the current folder first; when
    // that fails nothing is started and the result is false. Paths and parameter texts of any
    // length are passed whole.
    bool ProgrammCallShell(const QString& sStartDataPath, const QString& sProgrammPathName,
                           const QString& sParameter);
    bool IsProgrammAktiv(const QString& ProgrammExeName);
    // False at once when no such program runs; otherwise true once none runs any more.
    // Looks about once a second while window events go on.
    bool WaitForProgramEnd(const QString& ProgrammExeName);
    bool ProgrammEndeAbwarten(const QString& ProgrammExeName) { return WaitForProgramEnd(ProgrammExeName); }
    // True when the file exists; otherwise a plain message says it is missing.
    bool ProgrammExistsMitShowMessage(const QString& ProgrammExeName);
    // Opens the document with the desktop's application for its type.
    void SeitenAnsicht(const QString& aPathFilename);

    bool ProgramStarting() const { return fProgramStarting; }

private:
    bool ProcessRunning(const QString& ProgrammExeName) const;
    void Timer1Timer();

    QString fProgrammExeNameForTimer;
    bool fProgrammEndeOK = false;
    bool fProgramStarting = false;
    std::unique_ptr<QTimer> Timer1; // exists only while WaitForProgramEnd runs
};
