/*
 * Gives a test a temporary prefix folder with drive_c and a private run folder, points the prefix
 * variable and XDG_RUNTIME_DIR at them while the object lives, and restores both afterwards.
 * WriteFile and ReadFile take Windows paths and turn them into host paths with
 * platform::ToHostPath.
 */
#include "support/TempPrefix.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Set again when it existed before, removed otherwise, so an absent variable does not come back
// empty.
void Restore(const char* name, bool had, const QByteArray& value) {
    if (had)
        qputenv(name, value);
    else
        qunsetenv(name);
}

} // namespace

// The old values are read in the initialisers, before the body overwrites them.
TempPrefix::TempPrefix()
    : fOldPrefix(qgetenv("DOZIZID_PREFIX")), fOldRuntimeDir(qgetenv("XDG_RUNTIME_DIR")),
      fHadOldPrefix(qEnvironmentVariableIsSet("DOZIZID_PREFIX")),
      fHadOldRuntimeDir(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
    qputenv("DOZIZID_PREFIX", fDir.path().toUtf8());
    QDir().mkpath(fDir.path() + QStringLiteral("/drive_c"));
    const QString runtime = fDir.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // 0700, owner only, as the XDG base directory rules ask of a runtime folder.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
}

TempPrefix::~TempPrefix() {
    Restore("DOZIZID_PREFIX", fHadOldPrefix, fOldPrefix);
    Restore("XDG_RUNTIME_DIR", fHadOldRuntimeDir, fOldRuntimeDir);
}

QString TempPrefix::DriveC() const {
    return fDir.path() + QStringLiteral("/drive_c");
}

QString TempPrefix::AddDrive(char letter) {
    // 'D' gives drive_d and the link dosdevices/d:.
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
    // A missing file gives an empty array, like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
