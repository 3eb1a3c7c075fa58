/*
 * Builds backup archive names from a history folder or a source path and a day. Every name ends in
 * "_", the formatted day and ".zip".
 */
#include "jobs/ArchiveNames.h"

#include "services/uCheckString.h"
#include "services/uUtil_qz.h"

QString ArchiveDateSuffix(TDateTime aDay) {
    return QLatin1Char('_') + platform::FormatDateTime(QStringLiteral("yyyy-mm-dd"), aDay);
}

QString InstallationArchive(const QString& aDirHistory, TDateTime aDay) {
    return aDirHistory + QStringLiteral("\\zidudod_vor_install") + ArchiveDateSuffix(aDay) +
           QStringLiteral(".zip");
}

QString DataDriveArchive(const QString& aDirHistory, TDateTime aDay) {
    return aDirHistory + QStringLiteral("\\zidudod_vor_install_DataDrive") + ArchiveDateSuffix(aDay) +
           QStringLiteral(".zip");
}

QString SaveArchiveName(TSaveKind aKind, const QString& aQuellPfad, TDateTime aDay) {
    const QString suffix = ArchiveDateSuffix(aDay) + QStringLiteral(".zip");
    switch (aKind) {
    // The whole path is made safe as a file name, then lower-cased with the suffix.
    case TSaveKind::DrittDataDirSave: {
        const QString safe = TCheckString().ChinesischToFilename(aQuellPfad);
        return (safe + suffix).toLower();
    }
    case TSaveKind::ToviDataDirSave: {
        const QString dir = TUtil::DirectoryNameChecked(aQuellPfad);
        const int cut = TUtil::PosRetour(QStringLiteral("\\"), dir);
        // With no position above 0, "Temp_" and the suffix lower-cased give "temp__" followed by
        // the day and ".zip".
        const QString name = cut > 0 ? dir.mid(cut) : QStringLiteral("Temp_");
        return (name + suffix).toLower();
    }
    // Datensicherung gets an empty name; the caller must supply one.
    case TSaveKind::Datensicherung:
        break;
    }
    return {};
}
