/*
 * Maps Windows paths onto the host file system through the prefix's dosdevices folder, and maps
 * host paths back. DriveLetter reduces a drive spec to a lower-case ASCII letter, and
 * DriveHostRoot turns that letter into a host folder. ToHostPath walks the path component by
 * component with case-insensitive lookup in ResolveComponent and keeps ".." from climbing above
 * the drive root. ToWindowsPath goes the other way and picks the longest drive root that contains
 * the host path. The mask and validity checks look only at names and touch no files.
 */
#include "platform/WinPath.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

namespace {

QChar DriveLetter(const QString& drive) {
    // Only ASCII letters count, and a second character, if any, must be a colon: "D:\x" yields
    // 'd', while "DX" yields a null QChar.
    if (drive.isEmpty() || !drive.at(0).isLetter() || drive.at(0).unicode() > 127)
        return {};
    if (drive.size() > 1 && drive.at(1) != QLatin1Char(':'))
        return {};
    return drive.at(0).toLower();
}

QString DosDevices() {
    return PrefixDir() + QStringLiteral("/dosdevices");
}

// Resolves one component below an existing host folder: exact name first, then the first
// entry whose name matches without regard to case; else the name as given.
QString ResolveComponent(const QString& hostDir, const QString& name) {
    const QString exact = hostDir + QLatin1Char('/') + name;
    // "." and ".." are returned joined without a directory scan, since NoDotAndDotDot keeps them
    // out of the listing below.
    if (QFileInfo::exists(exact) || name == QLatin1String(".") || name == QLatin1String(".."))
        return exact;
    QDir dir(hostDir);
    if (dir.exists()) {
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The first entry that matches without regard to case wins, in the order entryList
        // returns.
        for (const QString& entry : entries) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return hostDir + QLatin1Char('/') + entry;
        }
    }
    // With no match, the name keeps the case the caller gave, which is what a component still to
    // be created needs.
    return exact;
}

} // namespace

QString PrefixDir() {
    const QString fromEnv = qEnvironmentVariable("DOZIZID_PREFIX");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    return QDir::homePath() + QStringLiteral("/.dozizid");
}

QString DriveHostRoot(const QString& drive) {
    const QChar letter = DriveLetter(drive);
    if (letter.isNull())
        return {};
    // For example, "d:" with prefix /home/u/.dozizid gives /home/u/.dozizid/dosdevices/d:.
    const QString device = DosDevices() + QLatin1Char('/') + letter + QLatin1Char(':');
    const QFileInfo info(device);
    // A link whose target is gone (an unplugged disk, an unmounted share) is a missing drive:
    // falling back to another folder would put the data in the wrong place.
    if (info.isSymLink())
        return info.exists() ? info.symLinkTarget() : QString();
    // A plain folder with the device's name also serves as the drive root and is returned as the
    // device path.
    if (info.exists())
        return device;
    // Only C: has a fall-back folder, and this call creates it when it is missing.
    if (letter == QLatin1Char('c')) {
        const QString driveC = PrefixDir() + QStringLiteral("/drive_c");
        QDir().mkpath(driveC);
        return driveC;
    }
    return {};
}

QStringList LogicalDrives() {
    QStringList drives;
    // An entry counts only when it is exactly a letter and a colon and is a folder; isDir follows
    // links, so a dangling link is left out.
    const QStringList entries = QDir(DosDevices()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.size() == 2 && entry.at(1) == QLatin1Char(':') && entry.at(0).isLetter() &&
            QFileInfo(DosDevices() + QLatin1Char('/') + entry).isDir())
            drives << entry.toUpper();
    }
    // C: is added through its drive_c fall-back, which this call may create.
    if (!drives.contains(QStringLiteral("C:")) && !DriveHostRoot(QStringLiteral("C:")).isEmpty())
        drives << QStringLiteral("C:");
    drives.sort();
    return drives;
}

QString ToHostPath(const QString& winPath) {
    if (winPath.isEmpty())
        return {};
    QString path = winPath;
    // Both separators are turned into '/', so "C:\A/b" splits into the same parts as "C:\A\b".
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString current;
    QString rest;
    // ".." never climbs above this length: on Windows "C:\..\x" is "C:\x", so a path on a
    // drive stays inside the drive's folder.
    qsizetype floor = 1;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
        current = DriveHostRoot(path.left(2));
        if (current.isEmpty())
            return {};
        // For example, with root /p/dosdevices/c:, "C:\A\..\..\B" cuts back to the root once,
        // refuses the second cut, and ends at /p/dosdevices/c:/B.
        floor = current.size();
        rest = path.mid(2);
    } else if (path.startsWith(QLatin1Char('/'))) {
        // A rooted path without drive lies on drive C:, as on Windows with C: current.
        current = DriveHostRoot(QStringLiteral("C:"));
        if (current.isEmpty())
            return {};
        floor = current.size();
        rest = path;
    } else {
        current = QDir::currentPath();
        rest = path;
    }
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Once a component is missing, later components are appended as given, since there is no
    // folder left to search for a case match.
    bool resolving = true;
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            const qsizetype cut = current.lastIndexOf(QLatin1Char('/'));
            if (cut > 0 && cut >= floor)
                current.truncate(cut);
            // After "..", lookups resume only when the shortened path exists.
            resolving = QFileInfo::exists(current);
            continue;
        }
        if (resolving) {
            current = ResolveComponent(current, part);
            resolving = QFileInfo::exists(current);
        } else {
            current += QLatin1Char('/') + part;
        }
    }
    // A trailing separator in the input is kept, so callers can still tell that a folder was
    // meant.
    if (path.endsWith(QLatin1Char('/')) && !current.endsWith(QLatin1Char('/')))
        current += QLatin1Char('/');
    return current;
}

QString ToWindowsPath(const QString& hostPath) {
    // Made absolute and cleaned, so ".." and doubled slashes do not spoil the prefix test below.
    const QString clean = QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
    QString best;
    int bestLength = -1;
    for (const QString& drive : LogicalDrives()) {
        const QString root = QDir::cleanPath(QFileInfo(DriveHostRoot(drive)).absoluteFilePath());
        // The '/' after the root keeps /x/c:2 from counting as inside /x/c:. When roots nest, the
        // longest wins: with C: at /p/drive_c and D: at /p/drive_c/data, /p/drive_c/data/f gives
        // D:\f.
        if ((clean == root || clean.startsWith(root + QLatin1Char('/'))) && root.size() > bestLength) {
            bestLength = root.size();
            QString tail = clean.mid(root.size());
            tail.replace(QLatin1Char('/'), QLatin1Char('\\'));
            // The root itself maps to "X:\".
            best = drive + (tail.isEmpty() ? QStringLiteral("\\") : tail);
        }
    }
    return best;
}

bool IsDriveRoot(const QString& winPath) {
    QString p = winPath.trimmed();
    // One trailing separator is dropped, so "C:" and "C:\" pass and two trailing separators do
    // not. isLetter here also accepts letters outside ASCII.
    if (p.size() == 3 && (p.at(2) == QLatin1Char('\\') || p.at(2) == QLatin1Char('/')))
        p.chop(1);
    return p.size() == 2 && p.at(0).isLetter() && p.at(1) == QLatin1Char(':');
}

namespace {

// On a mismatch after a '*', the star takes one more name character and matching resumes behind
// it. For example, "ab.c" against "*.c": the star takes "a", then "ab", then '.' and 'c' match,
// and the mask is used up, so the name matches.
bool MatchFrom(const QString& name, qsizetype n, const QString& mask, qsizetype m) {
    // Iterative wildcard match with one back-track point for the last "*" seen.
    qsizetype starMask = -1;
    qsizetype starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask.at(m) == QLatin1Char('?') ||
                                       mask.at(m).toCaseFolded() == name.at(n).toCaseFolded())) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Stars left at the end of the mask match the empty rest of the name.
    while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace

bool MatchesMask(const QString& name, const QString& mask) {
    if (MatchFrom(name, 0, mask, 0))
        return true;
    // For example, "README" fails "*.*" on the first try and then matches "*".
    if (mask.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')))
        return MatchFrom(name, 0, mask.left(mask.size() - 2), 0);
    return false;
}

bool IsValidWinPath(const QString& path) {
    if (path.isEmpty())
        return false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // Control characters below 32 are refused first; slashes and backslashes pass.
        if (c.unicode() < 32)
            return false;
        switch (c.unicode()) {
        case '<':
        case '>':
        case '"':
        case '|':
        case '?':
        case '*':
            return false;
        case ':':
            // A colon is allowed only as the second character after an ASCII letter: "C:\x"
            // passes, while "x:y:z" and "CC:" fail.
            if (i != 1 || path.at(0).unicode() > 127 || !path.at(0).isLetter())
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace platform
