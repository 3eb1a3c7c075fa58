#pragma once
// The suite's sibling programs beside this one in the program folder, and the one command line
// this program writes for them. Their inner working is theirs; names are matched without
// regard to case.
#include <QString>

namespace SuitePrograms {

// The main menu; it starts this program and is closed before an update replaces its files.
inline constexpr QLatin1String Hauptmenue("DAVE080V.EXE");
// The launcher; it reads its command line and starts the program named there.
inline constexpr QLatin1String Launcher("DOZIVIRU.EXE");
// The database reorganisation.
inline constexpr QLatin1String Reorganisation("VIVA085V.EXE");

// Launcher command line that runs the reorganisation of all data after a pause of two seconds:
// "WAIT/2000 PRG/<program folder>\VIVA085V.EXE PARAM/AUTODATAALL DATENBANK/<data folder>\".
QString ReorgLauncherParameter(const QString& aDirProgram, const QString& aDirDataMitDbNr);

} // namespace SuitePrograms
