/*
 * Builds the launcher's reorganisation command line, joining folder and program with a backslash
 * and ending the data folder with one.
 */
#include "services/SuitePrograms.h"

namespace SuitePrograms {

QString ReorgLauncherParameter(const QString& aDirProgram, const QString& aDirDataMitDbNr) {
    return QStringLiteral("WAIT/2000 PRG/") + aDirProgram + QLatin1Char('\\') + Reorganisation +
           QStringLiteral(" PARAM/AUTODATAALL") + QStringLiteral(" DATENBANK/") + aDirDataMitDbNr +
           QLatin1Char('\\');
}

} // namespace SuitePrograms
