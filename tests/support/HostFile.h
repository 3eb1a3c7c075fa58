#pragma once
// Whole files on the host side, by host path (TempPrefix handles Windows paths).
#include <QByteArray>
#include <QString>

// Writes aBytes as the whole file, creating its folders; false when any of it could not be written.
bool WriteBytes(const QString& aFile, const QByteArray& aBytes);
// The whole file; empty when it cannot be read.
QByteArray ReadBytes(const QString& aFile);
