#pragma once
// A fresh Wine-style prefix for one test: a temporary folder with drive_c, set as
// DOZIZID_PREFIX for the lifetime of the object (the previous value is restored after).
// XDG_RUNTIME_DIR points into it too, so that programs started by parallel tests never
// meet each other's single-instance lock.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempPrefix {
public:
    TempPrefix();
    ~TempPrefix();
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    QString Root() const { return fDir.path(); }
    // Host folder of drive C: (created).
    QString DriveC() const;
    // Maps drive letter to a new host folder <prefix>/drive_<letter> and returns that folder.
    QString AddDrive(char letter);
    // Writes a file (parents created) given as a Windows path; returns its host path.
    QString WriteFile(const QString& winPath, const QByteArray& content) const;
    QByteArray ReadFile(const QString& winPath) const;

private:
    QTemporaryDir fDir;
    QByteArray fOldPrefix;
    QByteArray fOldRuntimeDir;
    bool fHadOldPrefix = false;
    bool fHadOldRuntimeDir = false;
};
