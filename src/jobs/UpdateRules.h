#pragma once
// The rules of the update run that need no window: reading the delivery date of a control ini,
// and whether the database reorganisation is due after a download.
#include <QString>

#include "platform/DateTime.h"

// Trimmed text as a number with the system's decimal separator, else with "." and ","
// swapped once; rounded to aStellen decimals (more than 8 count as 9). An empty text is 0.
// A text that is no number gives 0 and aError true.
double StrToFloatRounded(const QString& aText, int aStellen, bool& aError);

// The first and the second "/" become ".".
QString DatumSlashToPoint(const QString& aDatum);

// The delivery's date-time from a control ini's values: FileDatumZeit (a day number) when the
// reference file exists locally, else (or when that is not positive) Datum and Zeit, first with
// "/" read as ".", then as they stand; 0 when nothing converts.
TDateTime DeliveryDateTime(bool aKontrollFileExists, const QString& aFileDatumZeit, const QString& aDatum,
                           const QString& aZeit);

// After a download of group A or B: the reorganisation is due when the previous download lies
// more than 0.8 days back, outside developer and test mode.
bool ReorgDue(TDateTime aNow, TDateTime aLastDownload, bool aDeveloperOrTestmodus);
