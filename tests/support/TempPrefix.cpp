#include "support/TempPrefix.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempPrefix::TempPrefix() : fHadOldPrefix(qEnvironmentVariableIsSet("DOZIZID_PREFIX")) {
    fOldPrefix = qgetenv("DOZIZID_PREFIX");
    qputenv("DOZIZID_PREFIX", fDir.path().toUtf8());
    QDir().mkpath(fDir.path() + QStringLiteral("/drive_c"));
}

TempPrefix::~TempPrefix() {
    if (fHadOldPrefix)
        qputenv("DOZIZID_PREFIX", fOldPrefix);
    else
        qunsetenv("DOZIZID_PREFIX");
}

QString TempPrefix::DriveC() const {
    return fDir.path() + QStringLiteral("/drive_c");
}

QString TempPrefix::AddDrive(char letter) {
    const QString lower = QString(QLatin1Char(letter)).toLower();
    const QString target = fDir.path() + QStringLiteral("/drive_") + lower;
    QDir().mkpath(target);
    QDir().mkpath(fDir.path() + QStringLiteral("/dosdevices"));
    QFile::link(target, fDir.path() + QStringLiteral("/dosdevices/") + lower + QLatin1Char(':'));
    return target;
}

QString TempPrefix::WriteFile(const QString& winPath, const QByteArray& content) const {
    const QString host = platform::ToHostPath(winPath);
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return host;
}

QByteArray TempPrefix::ReadFile(const QString& winPath) const {
    QFile file(platform::ToHostPath(winPath));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
