#pragma once
// Small facilities of the operating system: the program's own Windows path, its command-line
// text, unattended mode, the beep, the tick count and the event-dispatching pause.
#include <QString>
#include <QStringList>

namespace platform {

// $DOZIZID_EXE, else the Windows view of the binary when a mapped drive holds it,
// else "C:\ZIDUDOD\DOZIZID.EXE".
QString AppExename();

// The arguments the program was started with (without the program itself).
void SetArguments(const QStringList& arguments);
QStringList Arguments();
// AppExename followed by the arguments, each after one blank; an argument holding a blank
// is put in double quotes.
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
