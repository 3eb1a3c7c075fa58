/*
 * Pure functions, sharing no state, that pick the one job of a start from its flags, name it for
 * the log and turn its outcome into the exit status.
 */
#include "app/JobChoice.h"

QString JobName(TJobArt aJob) {
    switch (aJob) {
    case TJobArt::Keine:
        return QStringLiteral("Keine");
    case TJobArt::ToviUpdateAll:
        return QStringLiteral("ToviUpdateAll");
    case TJobArt::DatenRueckholung:
        return QStringLiteral("DatenRueckholung");
    case TJobArt::ImportDeLaval:
        return QStringLiteral("ImportDeLaval");
    case TJobArt::NeuerLink:
        return QStringLiteral("NeuerLink");
    case TJobArt::DataDirSave:
        return QStringLiteral("DataDirSave");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty name.
    return QString();
}

TJobArt ChooseJob(const TJobWahl& aWahl) {
    if (aWahl.ToviUpdateAll)
        return TJobArt::ToviUpdateAll;
    if (aWahl.DatenRueckholung)
        return TJobArt::DatenRueckholung;
    if (aWahl.ImportDeLaval)
        return TJobArt::ImportDeLaval;
    if (aWahl.NeuerLink)
        return TJobArt::NeuerLink;
    if (aWahl.ToviDataDirSave || aWahl.DrittDataDirSave || aWahl.Datensicherung)
        return TJobArt::DataDirSave;
    return TJobArt::Keine;
}

bool MainMenuMustBeClosed(bool aToviUpdateAll, const QString& aToviUpdateGruppenCode) {
    // Exact, case-sensitive match: a group code of "x" does not count.
    return aToviUpdateAll || aToviUpdateGruppenCode == QLatin1String("X");
}

int JobExitCode(TJobArt aJob, bool aJobOK) {
    if (aJob == TJobArt::Keine || aJobOK)
        return 0;
    return 1;
}
