/*
 * Reads and writes whole files on the host, creating missing folders before a write. A failed read
 * returns an empty array, so a missing file and an empty one look alike.
 */
#include "support/HostFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool WriteBytes(const QString& aFile, const QByteArray& aBytes) {
    QDir().mkpath(QFileInfo(aFile).absolutePath());
    QFile file(aFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(aBytes) == aBytes.size();
}

QByteArray ReadBytes(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
