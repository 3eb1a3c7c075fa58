#pragma once
// Reading the machine-wide registry of the prefix: the text file <prefix>/system.reg in the
// format that Wine writes and reads.
//
//   WINE REGISTRY Version 2
//   [Software\\Microsoft\\Windows NT\\CurrentVersion] 1700000000
//   #time=1da0c3e5f0e1a2b
//   "CurrentVersion"="6.3"
//   @="default value"
//   "Count"=dword:00000002
//
// A key line holds the key path in brackets, relative to the machine root; names and string
// values are quoted with C-like escapes (\\ \" \n \r \t \a \b \e \f \v, \xHHHH with up to four
// hex digits, \ooo octal). Only string values (plain and str(2) expandable ones) are read.
//
// The file comes from outside: it is read as a stream, line by line, and refused whole when it
// is larger than MaxRegistryFileSize, when a line is longer than MaxRegistryLineLength, or when
// it does not start with the format's header. A value whose quoting is broken (a bad escape, no
// closing quote) cannot be read.
#include <QHash>
#include <QString>

namespace platform {

inline constexpr qint64 MaxRegistryFileSize = 64LL * 1024 * 1024;
inline constexpr qint64 MaxRegistryLineLength = 256 * 1024;

enum class RegistryRead {
    Ok,      // the key was found (its values may still lack the one asked for)
    NoFile,  // the file does not exist
    NoKey,   // the file is sound but does not hold the key
    Refused, // the file could not be read or breaks the bounds or the format
};

struct RegistryKeyValues {
    RegistryRead Status = RegistryRead::NoFile;
    // String values by lower-cased name ("" for the default value "@").
    QHash<QString, QString> Strings;
    // Why the file was refused, for the log.
    QString Error;
};

// The machine-wide registry file of the prefix.
QString RegistryMachineFile();

// The string values of one key (path with "\" separators, compared without regard to case,
// leading and trailing "\" ignored).
RegistryKeyValues ReadRegistryKey(const QString& regFile, const QString& keyPath);

} // namespace platform
