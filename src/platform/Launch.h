#pragma once
// Starting programs and opening documents, as the shell's "open" action does.
//
// A native executable is started directly, without a shell, with the parameter text split into
// arguments by the Windows command-line rules. A Windows program (a file that begins with "MZ")
// is started through wine, with the program's own prefix as WINEPREFIX, when wine is installed.
// Any other file is a document and is opened with the desktop's default application; the
// parameter text does not apply to it. Started programs run on by themselves in the current
// folder of this process; nobody waits for them. Programs get this process's environment
// without its secrets (ChildEnvironment); the desktop's application for a document gets the
// process environment, from which the program removes its secrets when it starts.
#include <QString>
#include <QStringList>

namespace platform {

// The arguments of a parameter text by the Windows rules: blanks and tabs separate outside
// double quotes; 2n backslashes before a quote give n backslashes and the quote opens or closes
// a quoted part; 2n+1 backslashes before a quote give n backslashes and a literal quote; other
// backslashes are literal; "" inside a quoted part is a literal quote.
QStringList SplitWindowsArguments(const QString& text);

// Starts or opens the file named by a Windows path. True when the program was started or the
// document handed to the desktop; false when the file is missing or cannot be started.
bool ShellOpen(const QString& winFile, const QString& parameters);

} // namespace platform
