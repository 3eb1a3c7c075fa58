#pragma once
// The list of running processes, read from /proc.
//
// A process is known by up to three names: the file name of its executable, its comm (the
// kernel's short name; one of 15 characters may be cut and is left out) and the file name of
// its first argument, taken after the last "/" or "\". A Windows program running under Wine
// shows its .EXE name in the last two, so it is found by the same name as on Windows.
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct ProcessEntry {
    qint64 pid = 0;
    qint64 uid = -1;   // the real user id, -1 when it could not be read
    QStringList names; // each non-empty name once
};

// The real user id of this process.
qint64 CurrentUserId();

// A fresh snapshot of the processes that run (zombies are left out); processes that end while
// it is read, or whose entries this user may not read, are left out or carry fewer names.
QList<ProcessEntry> ProcessList();

// The value of a variable in the environment that a process was started with; a null text
// when the environment does not name it or cannot be read (another user's process, one that
// guards its memory, or one that has ended). Reads at most 1 MB of the environment.
QString ProcessEnvironmentValue(qint64 pid, const QByteArray& name);

// The file name part of a path with "/", "\" and the drive colon as separators.
QString ProcessFileName(const QString& path);

} // namespace platform
