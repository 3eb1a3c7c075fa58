#pragma once
// The monthly log ini shared by the program's error log and the run-record log: one section
// per month ("yyyy-mm"), one key per moment of writing ("dd_hh:nn:ss_zzz", ":" being the time
// separator of the format settings) and the removal of old month sections.
//
// All functions swallow file errors: logging never disturbs its caller. Each append and each
// clean-up holds the file's write lock for its whole look-up and change, so that runs writing
// at the same time lose no line.
#include <QString>
#include <QStringList>

#include "platform/DateTime.h"

namespace errorlog {

// Section and key of a moment, to the millisecond.
QString SectionName(TDateTime moment);
QString KeyName(TDateTime moment);

// A duration as "nn:ss_zzz" (minutes within the hour, seconds, milliseconds).
QString DurationText(TDateTime duration);

// Writes value under the section and key of moment. When that key is already taken (several
// lines in one millisecond, or a clock set back), the next free millisecond is used, so no
// earlier line is replaced. Returns the key written, empty when the file could not be written.
QString AppendLine(const QString& winIniFile, TDateTime moment, const QString& value);

// Erases the month sections that the dates now - firstAgeDays, then each 29 days further back,
// fall into (steps dates in all), when present. Nothing happens when the file does not exist.
void DeleteMonthSteps(const QString& winIniFile, TDateTime now, int firstAgeDays, int steps);

// Erases the named sections when present (names compared without regard to case).
void DeleteSections(const QString& winIniFile, const QStringList& sections);

} // namespace errorlog
