#include "compress/uZipEtUnzip2019_qz.h"

#include "app/uTovi_Common.h"
#include "compress/ZipArchiveReader.h"
#include "compress/ZipArchiveWriter.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QChar kBackslash = QLatin1Char('\\');

struct ListedFile {
    QString hostPath;
    QString relative; // path below the source folder, "\" between folder levels
};

// Files of a folder in name order, then the sub-folders' files. Linked folders are followed,
// except into a folder that is already being listed further up.
void ListFolder(const QString& hostDir, const QString& relative, bool recursive, const QString& mask,
                QSet<QString>& ancestors, std::vector<ListedFile>& out) {
    const QDir dir(hostDir);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        if (mask == QLatin1String("*") || platform::MatchesMask(file.fileName(), mask))
            out.push_back({file.filePath(), relative + file.fileName()});
    }
    if (!recursive)
        return;
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& folder : folders) {
        const QString canonical = folder.canonicalFilePath();
        if (canonical.isEmpty() || ancestors.contains(canonical))
            continue;
        ancestors.insert(canonical);
        ListFolder(folder.filePath(), relative + folder.fileName() + kBackslash, recursive, mask, ancestors,
                   out);
        ancestors.remove(canonical);
    }
}

std::vector<ListedFile> ListSource(const QString& hostSource, bool recursive, const QString& mask) {
    std::vector<ListedFile> files;
    QSet<QString> ancestors{QFileInfo(hostSource).canonicalFilePath()};
    ListFolder(hostSource, QString(), recursive, mask, ancestors, files);
    return files;
}

// Deletes an old archive; true when none is left.
bool RemoveOldArchive(const QString& hostArchive) {
    const QByteArray path = QFile::encodeName(hostArchive);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return true;
    return !S_ISDIR(st.st_mode) && ::unlink(path.constData()) == 0;
}

} // namespace

TZipEtUnzip2019::TZipEtUnzip2019() = default;

TZipEtUnzip2019::~TZipEtUnzip2019() = default;

bool TZipEtUnzip2019::ExecuteZip(const QString& SourceStartDir, const QString& TargetFileZip,
                                 const QString& Filter, const QString& InverseFilter, bool InclAllSubDir) {
    fCountFilesLastZip = 0;
    fLastErrorStatusZip = 0;

    // A target that is no Windows path is refused before anything is deleted or written.
    const QString hostArchive = !TargetFileZip.trimmed().isEmpty() && platform::IsValidWinPath(TargetFileZip)
                                    ? platform::ToHostPath(TargetFileZip)
                                    : QString();
    if (hostArchive.isEmpty() || !QDir().mkpath(QFileInfo(hostArchive).absolutePath())) {
        fLastErrorStatusZip = -1;
        return false;
    }

    QString source = SourceStartDir;
    if (source.endsWith(kBackslash))
        source.chop(1);
    QString filter = Filter;
    if (filter.isEmpty() || filter == QLatin1String("*.*"))
        filter = QStringLiteral("*");
    const bool wholeTree = filter == QLatin1String("*") && InverseFilter.isEmpty() && InclAllSubDir;
    const QString hostSource = platform::ToHostPath(source);
    const bool sourceExists = !hostSource.isEmpty() && QFileInfo(hostSource).isDir();

    std::vector<zipengine::ZipSource> sources;
    if (wholeTree) {
        if (!RemoveOldArchive(hostArchive) || !sourceExists)
            return false;
        for (const ListedFile& file : ListSource(hostSource, true, filter)) {
            QString name = file.relative;
            name.replace(kBackslash, QLatin1Char('/'));
            sources.push_back({QFile::encodeName(file.hostPath), name.toUtf8()});
        }
        const zipengine::ZipWriteResult result =
            zipengine::WriteZipArchive(QFile::encodeName(hostArchive), sources, fWorkerThreads);
        fLastErrorStatusZip = -result.filesFailed;
        return result.archiveOk && result.filesFailed == 0;
    }

    if (!RemoveOldArchive(hostArchive)) {
        fLastErrorStatusZip = -1;
        return false;
    }
    QString exclusion = InverseFilter;
    exclusion.remove(QStringLiteral("*.*"));
    exclusion.remove(QLatin1Char('*'));
    exclusion = exclusion.toLower();
    if (sourceExists) {
        for (const ListedFile& file : ListSource(hostSource, InclAllSubDir, filter)) {
            if (!exclusion.isEmpty() && (source + kBackslash + file.relative).toLower().contains(exclusion))
                continue;
            sources.push_back({QFile::encodeName(file.hostPath), file.relative.toUtf8()});
        }
    }
    const zipengine::ZipWriteResult result =
        zipengine::WriteZipArchive(QFile::encodeName(hostArchive), sources, fWorkerThreads);
    fCountFilesLastZip = result.filesAdded;
    fLastErrorStatusZip = -result.filesFailed;
    if (!result.archiveOk) {
        fLastErrorStatusZip -= 1;
        return false;
    }
    return fCountFilesLastZip > 0;
}

bool TZipEtUnzip2019::ExecuteUnzip(const QString& SourceFileUnzip, const QString& TargetDirUnzip) {
    fLastErrorStatusZip = 0;
    fLastErrorTextZip.clear();
    QString target = TargetDirUnzip;
    if (target.endsWith(kBackslash))
        target.chop(1);
    const QString hostArchive = platform::ToHostPath(SourceFileUnzip);
    if (hostArchive.isEmpty() || !QFileInfo(hostArchive).isFile() || target.size() <= 3) {
        fLastErrorStatusZip = -8;
        return false;
    }
    const QString hostTarget = platform::ToHostPath(target);
    QString refusal;
    if (hostTarget.isEmpty() ||
        !zipengine::ExtractZipArchive(QFile::encodeName(hostArchive), hostTarget, fWorkerThreads, &refusal)) {
        fLastErrorStatusZip = -9;
        if (!refusal.isEmpty()) {
            fLastErrorTextZip =
                QStringLiteral("Archiv ") + SourceFileUnzip + QStringLiteral(" nicht entpackt: ") + refusal;
            if (Tovi)
                Tovi->WriteError(QStringLiteral("uZipEtUnzip2019_qz"), 9999, 0, fLastErrorTextZip);
        }
        return false;
    }
    return true;
}
