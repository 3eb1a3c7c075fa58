#pragma once
// Names and places of the archives that the backup jobs write: pure functions of their inputs
// and the day, so that they can be checked without a window or a clock.
#include <QString>

#include "platform/DateTime.h"

// "_yyyy-mm-dd" of the day.
QString ArchiveDateSuffix(TDateTime aDay);

// History archives of the backup before install: the installation, and the data drive's suite
// folder when the data lie on another drive.
QString InstallationArchive(const QString& aDirHistory, TDateTime aDay);
QString DataDriveArchive(const QString& aDirHistory, TDateTime aDay);

enum class TSaveKind {
    ToviDataDirSave,  // a data folder of the suite: named after its last folder
    DrittDataDirSave, // a folder outside the suite: named after its whole path
    Datensicherung,   // the caller names the archive
};

// The archive name of a save job when the caller gave none, lower case: for a data folder its
// last folder name ("Temp_" when the path has no "\"), for a foreign folder its whole path made
// safe as a file name; then "_yyyy-mm-dd.zip". Empty for Datensicherung, which needs a name.
QString SaveArchiveName(TSaveKind aKind, const QString& aQuellPfad, TDateTime aDay);
