#pragma once
// Small facilities of the operating system: the program's own Windows path, its command-line
// text, unattended mode, the beep, the tick count, the event-dispatching pause, and the
// safeguards for secrets that the process holds.
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace platform {

// The environment variable that may hand the vendor FTP password to the program. The program
// takes it out of its environment at once; no started program ever sees it.
inline constexpr char FtpPasswordVariable[] = "DOZIZID_FTP_PASSWORD";

// Reads a secret from the environment, wipes its text in place and removes the variable, so
// that neither started programs nor readers of this process's initial environment see it.
// False when the variable is not set. Call it while no other thread reads the environment.
bool TakeSecretFromEnvironment(const char* name, QString& secret);

// The environment for a started program: this process's, without the variables that hold
// secrets.
QProcessEnvironment ChildEnvironment();

// No core dump of this process from now on, and no other process of the user may attach to it
// or read its memory: called once the process holds a secret. Started programs are not held
// by the first part; they inherit a soft core-size limit of 0 that they may raise.
void KeepCoreDumpsOff();

// $DOZIZID_EXE, else the Windows view of the binary when a mapped drive holds it,
// else "C:\ZIDUDOD\DOZIZID.EXE".
QString AppExename();

// The arguments the program was started with (without the program itself).
void SetArguments(const QStringList& arguments);
QStringList Arguments();
// AppExename followed by the arguments, each after one blank; the program path and each
// argument holding a blank are put in double quotes, as Windows writes a command line.
QString CommandLineText();

// DOZIZID_UNATTENDED=1: nobody is asked; messages also go to standard error.
bool IsUnattended();

// Milliseconds since an arbitrary start, like the Windows tick count.
quint32 GetTickCount();
// One beep: the terminal bell, when standard error is a terminal.
void Beep();

// Waits the given time while dispatching the window events; never spins the CPU.
void ProcessMessagesFor(int milliseconds);
// Dispatches pending events once.
void ProcessMessages();

} // namespace platform
