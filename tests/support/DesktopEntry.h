#pragma once
// Reading desktop entries back as a desktop does, for tests of the shortcuts: the values of the
// [Desktop Entry] group with their string escapes undone, the Exec line split into the program
// and its arguments by the quoting rules of the desktop-entry format, and desktop-file-validate.
#include <QMap>
#include <QString>
#include <QStringList>

// Keys and unescaped values of the [Desktop Entry] group; empty when the file cannot be read or
// a value holds an escape that the format does not know.
QMap<QString, QString> ReadDesktopEntry(const QString& aFile);

// Splits an unescaped Exec value. False on anything a strict reader refuses: an unbalanced or
// misplaced quote, a reserved character outside quotes, a backslash before a character that
// needs none, a field code (a single "%").
bool ParseExec(const QString& aExec, QStringList& aArguments);

// Runs desktop-file-validate on the file; true when it reports no error or warning. aOutput
// receives what it printed.
bool DesktopFileValid(const QString& aFile, QString* aOutput = nullptr);
