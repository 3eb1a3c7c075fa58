#include "app/JobChoice.h"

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
    return aToviUpdateAll || aToviUpdateGruppenCode == QLatin1String("X");
}

int JobExitCode(TJobArt aJob, bool aJobOK) {
    if (aJob == TJobArt::Keine || aJobOK)
        return 0;
    return 1;
}
