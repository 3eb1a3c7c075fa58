/*
 * Lists running processes by walking the numeric entries of /proc and reading a few files per
 * process, and reads single variables from a process's starting environment. For each process it
 * skips zombies, takes the real user id from status, and gathers up to three names from the exe
 * link, comm and the first argument of cmdline. AddName keeps the list free of empty and repeated
 * names. No call order is needed: each call reads /proc afresh.
 */
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace platform {

namespace {

// A file that cannot be opened reads as empty, so a vanished or unreadable entry looks like an
// empty one.
QByteArray ReadProcFile(const QString& path, qint64 maxSize = 0) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return maxSize > 0 ? file.read(maxSize) : file.readAll();
}

constexpr qint64 MaxEnvironmentSize = 1024 * 1024;

void AddName(QStringList& names, const QString& name) {
    if (!name.isEmpty() && !names.contains(name))
        names << name;
}

// The kernel keeps at most this many characters of a process's comm.
constexpr qsizetype MaxCommLength = 15;

// The first (real) id of the "Uid:" line of /proc/<pid>/status.
qint64 RealUserId(const QByteArray& status) {
    for (const QByteArray& line : status.split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        // "Uid:\t1000\t1001\t1001\t1001" becomes "1000 1001 1001 1001" after simplified(), and the
        // first field, 1000, is the real id; a non-number gives -1.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 uid = ids.isEmpty() ? -1 : ids.first().toLongLong(&ok);
        return ok ? uid : -1;
    }
    return -1;
}

} // namespace

qint64 CurrentUserId() {
    return static_cast<qint64>(::getuid());
}

QString ProcessEnvironmentValue(qint64 pid, const QByteArray& name) {
    const QByteArray environment =
        ReadProcFile(QStringLiteral("/proc/%1/environ").arg(pid), MaxEnvironmentSize);
    // The "=" in the prefix keeps "PATH" from matching "PATHEXT=...".
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : environment.split('\0')) {
        if (entry.startsWith(prefix))
            return QString::fromLocal8Bit(entry.mid(prefix.size()));
    }
    return {};
}

QString ProcessFileName(const QString& path) {
    // "C:\\Win\\app.exe" cuts at the last backslash and gives "app.exe"; with no separator, -1 + 1
    // keeps the whole path.
    const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')),
                                    path.lastIndexOf(QLatin1Char(':'))});
    return path.mid(cut + 1);
}

QList<ProcessEntry> ProcessList() {
    QList<ProcessEntry> list;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        // A zombie has ended; only its parent has not collected it yet.
        const QByteArray stat = ReadProcFile(base + QStringLiteral("/stat"));
        // The comm in parentheses may itself hold ")", so the last one is used; the state letter
        // sits two bytes after it.
        const qsizetype commEnd = stat.lastIndexOf(')');
        if (commEnd < 0 || stat.mid(commEnd + 2, 1) == "Z")
            continue;
        ProcessEntry process;
        process.pid = pid;
        process.uid = RealUserId(ReadProcFile(base + QStringLiteral("/status")));

        QString exe = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        AddName(process.names, ProcessFileName(exe));

        const QString comm = QString::fromLocal8Bit(ReadProcFile(base + QStringLiteral("/comm"))).trimmed();
        // A comm of exactly 15 characters may be cut short, so it is not used.
        if (comm.size() < MaxCommLength)
            AddName(process.names, comm);

        const QByteArray cmdline = ReadProcFile(base + QStringLiteral("/cmdline"));
        const qsizetype end = cmdline.indexOf('\0');
        AddName(process.names,
                ProcessFileName(QString::fromLocal8Bit(end >= 0 ? cmdline.left(end) : cmdline)));

        // A process that ended between the listing and the reads has no names left.
        if (!process.names.isEmpty())
            list << process;
    }
    return list;
}

} // namespace platform
