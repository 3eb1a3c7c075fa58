#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

QByteArray ReadProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void AddName(QStringList& names, const QString& name) {
    if (!name.isEmpty() && !names.contains(name))
        names << name;
}

} // namespace

QString ProcessFileName(const QString& path) {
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
        const qsizetype commEnd = stat.lastIndexOf(')');
        if (commEnd < 0 || stat.mid(commEnd + 2, 1) == "Z")
            continue;
        ProcessEntry process;
        process.pid = pid;

        QString exe = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
        if (exe.endsWith(QLatin1String(" (deleted)")))
            exe.chop(10);
        AddName(process.names, ProcessFileName(exe));

        AddName(process.names,
                QString::fromLocal8Bit(ReadProcFile(base + QStringLiteral("/comm"))).trimmed());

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
