/*
 * Packs a folder into a zip archive and unpacks one, on top of the zipengine writer, checker and
 * extractor. ExecuteZip lists the source with POSIX calls (ListSource, then ListFolder
 * recursively), drops files matching the inverse filter, and writes the archive into a temporary
 * file in the target folder. It renames that file over the archive only when the read-back check
 * finds as many entries as were added. ExecuteUnzip maps both paths and hands the work to
 * ExtractZipArchive. Both calls share fControl for progress and cancel, and a CancelScope clears
 * the cancel request however a call returns.
 */
#include "compress/uZipEtUnzip2019_qz.h"

#include "app/uTovi_Common.h"
#include "compress/ZipArchiveReader.h"
#include "compress/ZipArchiveWriter.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QChar kBackslash = QLatin1Char('\\');
const QString kLogName = QStringLiteral("ZIP");
constexpr int kLogNumber = 9999;
// Files named one by one in the log of a run; the rest are counted in one more line.
constexpr int kLoggedFailures = 20;

// Lines are written only while the global Tovi exists; without it they are dropped without notice.
void WriteLog(const QString& text) {
    if (Tovi != nullptr)
        Tovi->WriteError(kLogName, kLogNumber, 0, text);
}

// Valid UTF-8 converts to text and back to the same bytes; anything else does not.
bool IsUtf8(QByteArrayView bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// One regular file found by the listing. hostPath, the entry name made from relative, and utf8
// become a ZipSource; size only feeds the progress total.
struct ListedFile {
    QByteArray hostPath;
    QByteArray relative; // host bytes below the source folder, "/" between folder levels
    QString shown;       // relative path as text, "\" between folder levels
    bool utf8 = true;    // the relative path is valid UTF-8
    qint64 size = 0;
};

// ancestors holds the canonical paths of the folders on the current descent path. A folder is
// added before it is entered and removed after, so two links to the same folder are both listed,
// but a link back into a folder being listed is not.
struct Listing {
    std::vector<ListedFile> files;
    QStringList skipped; // entries that are no regular file and no folder
    QSet<QByteArray> ancestors;
};

// Files of a folder in name order, then the sub-folders' files. Names are taken as the host's
// bytes, so a name that is not valid UTF-8 is kept as it is. Linked folders are followed,
// except into a folder that is already being listed further up.
void ListFolder(const QByteArray& hostDir, const QByteArray& relative, bool recursive, const QString& mask,
                Listing& out, const zipengine::ZipControl& control) {
    // A cancel stops the descent at the next folder; the files listed so far stay in out.
    if (control.Cancelled())
        return;
    std::vector<std::pair<QString, QByteArray>> names;
    // A folder that cannot be opened adds no files and no log line.
    if (DIR* dir = ::opendir(hostDir.constData())) {
        while (const dirent* item = ::readdir(dir)) {
            const QByteArray name(item->d_name);
            if (name != "." && name != "..")
                names.emplace_back(QFile::decodeName(name), name);
        }
        ::closedir(dir);
    }
    // The pairs sort by decoded name first, with the raw bytes as tie-break. This gives the same
    // order on every run, even when two byte names decode alike.
    std::sort(names.begin(), names.end());
    std::vector<std::pair<QByteArray, QByteArray>> folders; // host path, relative path
    for (const auto& [shownName, name] : names) {
        const QByteArray path = hostDir + '/' + name;
        struct stat st {};
        // stat follows links. When it fails, a dangling link is skipped with a log line; anything
        // else is kept as a regular file of size 0, so the writer meets the failure and reports
        // it.
        if (::stat(path.constData(), &st) != 0) {
            struct stat link {};
            if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                out.skipped << QString::fromLocal8Bit(path) + QStringLiteral(": dangling link");
                continue;
            }
            st.st_mode = S_IFREG; // vanished since the listing: the writer counts it
        }
        if (S_ISDIR(st.st_mode)) {
            folders.emplace_back(path, relative + name + '/');
        } else if (!S_ISREG(st.st_mode)) {
            out.skipped << QString::fromLocal8Bit(path) + QStringLiteral(": no regular file");
        } else if (mask == QLatin1String("*") || platform::MatchesMask(shownName, mask)) {
            ListedFile file;
            file.hostPath = path;
            file.relative = relative + name;
            // The test covers the whole relative path, so one folder name that is not UTF-8 clears
            // the flag for every file below it.
            file.utf8 = IsUtf8(file.relative);
            file.shown = QFile::decodeName(file.relative);
            file.shown.replace(QLatin1Char('/'), kBackslash);
            file.size = st.st_size;
            out.files.push_back(std::move(file));
        }
    }
    if (!recursive)
        return;
    for (const auto& [path, folderRelative] : folders) {
        // Links are resolved to a canonical path so that a loop through links is detected; a
        // folder that cannot be resolved is skipped without a log line.
        char resolved[PATH_MAX];
        if (::realpath(path.constData(), resolved) == nullptr)
            continue;
        const QByteArray canonical(resolved);
        if (out.ancestors.contains(canonical))
            continue;
        out.ancestors.insert(canonical);
        ListFolder(path, folderRelative, recursive, mask, out, control);
        out.ancestors.remove(canonical);
    }
}

// The source root is seeded into ancestors, so a link back to the root is not entered. When
// realpath fails here, the root is not seeded.
Listing ListSource(const QByteArray& hostSource, bool recursive, const QString& mask,
                   const zipengine::ZipControl& control) {
    Listing listing;
    char resolved[PATH_MAX];
    if (::realpath(hostSource.constData(), resolved) != nullptr)
        listing.ancestors.insert(QByteArray(resolved));
    ListFolder(hostSource, QByteArray(), recursive, mask, listing, control);
    return listing;
}

// An fsync of the folder itself makes the rename of the archive lasting; ExecuteZip ignores the
// result.
bool SyncFolder(const QByteArray& hostDir) {
    const int fd = ::open(hostDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // close runs even after a failed fsync, and both must succeed for true.
    return ::close(fd) == 0 && ok;
}

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Clears the cancel request when a call returns, however it returns.
class CancelScope {
public:
    // Holds a reference, so the ZipControl must outlive the scope.
    explicit CancelScope(zipengine::ZipControl& control) : fControl(control) {}
    ~CancelScope() { fControl.ClearCancel(); }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    zipengine::ZipControl& fControl;
};

} // namespace

TZipEtUnzip2019::TZipEtUnzip2019() = default;

TZipEtUnzip2019::~TZipEtUnzip2019() = default;

void TZipEtUnzip2019::SetProgressHandler(std::function<void(const TZipProgress&)> handler) {
    fControl.SetHandler(std::move(handler));
}

void TZipEtUnzip2019::Cancel() {
    fControl.Cancel();
}

bool TZipEtUnzip2019::ExecuteZip(const QString& SourceStartDir, const QString& TargetFileZip,
                                 const QString& Filter, const QString& InverseFilter, bool InclAllSubDir) {
    // Created first so that every return below clears the cancel request.
    const CancelScope cancelScope(fControl);
    fCountFilesLastZip = 0;
    fLastErrorStatusZip = 0;
    fFailedFiles.clear();

    // A target that is no Windows path is refused before anything is written.
    const QString hostArchive = !TargetFileZip.trimmed().isEmpty() && platform::IsValidWinPath(TargetFileZip)
                                    ? platform::ToHostPath(TargetFileZip)
                                    : QString();
    // Missing folders of the target path are created here; failing that, the status is -1 before
    // any file is touched.
    if (hostArchive.isEmpty() || !QDir().mkpath(QFileInfo(hostArchive).absolutePath())) {
        fLastErrorStatusZip = -1;
        WriteLog(QStringLiteral("ZIP: Archiv nicht möglich: ") + TargetFileZip);
        return false;
    }

    QString source = SourceStartDir;
    // The trailing backslash is cut so that source + "\" + shown later has exactly one separator.
    if (source.endsWith(kBackslash))
        source.chop(1);
    QString filter = Filter;
    // Empty and "*.*" both become "*", which ListFolder accepts without calling MatchesMask.
    if (filter.isEmpty() || filter == QLatin1String("*.*"))
        filter = QStringLiteral("*");
    // Example: Filter "*.*", InverseFilter empty and InclAllSubDir true give the whole-tree mode;
    // a Filter of "*.txt" gives filtered mode.
    const bool wholeTree = filter == QLatin1String("*") && InverseFilter.isEmpty() && InclAllSubDir;
    const QString hostSource = platform::ToHostPath(source);
    const bool sourceExists = !hostSource.isEmpty() && QFileInfo(hostSource).isDir();
    // Only the whole-tree mode stops on a missing source. A filtered call goes on with an empty
    // listing and ends false, because no file is added.
    if (wholeTree && !sourceExists) {
        WriteLog(QStringLiteral("ZIP: Quellverzeichnis nicht gefunden: ") + SourceStartDir);
        return false;
    }

    // "*.*" is removed before "*". In the other order "*.*" would leave "." and exclude every path
    // holding a dot. Example: "*.bak" becomes ".bak", matched as a substring of the lower-cased
    // full Windows path.
    QString exclusion = InverseFilter;
    exclusion.remove(QStringLiteral("*.*"));
    exclusion.remove(QLatin1Char('*'));
    exclusion = exclusion.toLower();
    Listing listing;
    if (sourceExists)
        listing = ListSource(QFile::encodeName(hostSource), InclAllSubDir, filter, fControl);
    for (const QString& skipped : listing.skipped)
        WriteLog(QStringLiteral("ZIP: nicht gesichert: ") + skipped);
    std::vector<zipengine::ZipSource> sources;
    qint64 totalBytes = 0;
    for (ListedFile& file : listing.files) {
        if (!exclusion.isEmpty() && (source + kBackslash + file.shown).toLower().contains(exclusion))
            continue;
        QByteArray name = std::move(file.relative);
        // Filtered mode stores names with "\" between folder levels; the whole tree keeps "/".
        if (!wholeTree)
            name.replace('/', '\\');
        // Only files that pass the exclusion count toward the byte total.
        totalBytes += file.size;
        sources.push_back({std::move(file.hostPath), std::move(name), file.utf8});
    }
    // The listing is released before the write; its file records were moved out above.
    listing = Listing();
    // The totals are set before writing so that progress reports have their denominators.
    fControl.Start(static_cast<qint64>(sources.size()), totalBytes);

    const QByteArray archive = QFile::encodeName(hostArchive);
    const QByteArray folder = QFile::encodeName(QFileInfo(hostArchive).absolutePath());
    zipengine::RemoveLeftOverTemporaries(folder);
    QByteArray temporary;
    // CreateTemporary returns a descriptor and fills in the temporary name. The descriptor is
    // closed right away because WriteZipArchive is given the name, not the descriptor.
    const int tempFd = zipengine::CreateTemporary(folder, temporary);
    if (tempFd < 0) {
        fLastErrorStatusZip = -1;
        WriteLog(QStringLiteral("ZIP: ") + TargetFileZip + QStringLiteral(": ") + ErrnoText());
        return false;
    }
    ::close(tempFd);

    const zipengine::ZipWriteResult result =
        zipengine::WriteZipArchive(temporary, sources, fWorkerThreads, &fControl);
    fCountFilesLastZip = wholeTree ? 0 : result.filesAdded;
    // The status starts as minus the failed files; a failure of the archive itself takes one more
    // below.
    fLastErrorStatusZip = -result.filesFailed;
    for (const QString& failure : result.failures)
        fFailedFiles << failure;
    // At most kLoggedFailures names are logged. Example: 25 failures give 20 name lines and one
    // line "5 weitere Dateien nicht lesbar".
    for (int i = 0; i < fFailedFiles.size() && i < kLoggedFailures; ++i)
        WriteLog(QStringLiteral("ZIP: nicht lesbar: ") + fFailedFiles[i]);
    if (fFailedFiles.size() > kLoggedFailures)
        WriteLog(QStringLiteral("ZIP: ") + QString::number(fFailedFiles.size() - kLoggedFailures) +
                 QStringLiteral(" weitere Dateien nicht lesbar"));

    // The new archive replaces the old one only once it is complete, on the disk and readable.
    QString failure;
    // Both the writer's result and fControl are checked, since a cancel may arrive after the
    // writer returned.
    if (result.cancelled || fControl.Cancelled()) {
        failure = QStringLiteral("abgebrochen");
    } else if (!result.archiveOk) {
        failure =
            QStringLiteral("Schreibfehler: ") + QString::fromLocal8Bit(std::strerror(result.archiveError));
    } else {
        // The check reads the temporary archive back; its entry count must equal filesAdded, or
        // the archive is refused.
        const zipengine::ZipReadResult check = zipengine::CheckZipArchive(temporary, &fControl);
        if (check.cancelled)
            failure = QStringLiteral("abgebrochen");
        else if (!check.ok || check.entries != result.filesAdded)
            failure = QStringLiteral("Prüfung fehlgeschlagen: ") + check.error;
        else if (::rename(temporary.constData(), archive.constData()) != 0)
            failure = ErrnoText();
        else
            SyncFolder(folder);
    }
    // On any failure the temporary is unlinked and the old archive is left untouched.
    if (!failure.isEmpty()) {
        ::unlink(temporary.constData());
        const bool cancelled = result.cancelled || fControl.Cancelled();
        // Example: 3 unreadable files plus a write error give -4; a cancel replaces this with
        // kStatusCancelled.
        if (cancelled)
            fLastErrorStatusZip = kStatusCancelled;
        else
            fLastErrorStatusZip -= 1;
        WriteLog(QStringLiteral("ZIP: ") + TargetFileZip + QStringLiteral(" nicht erstellt, ") + failure);
        return false;
    }
    // The whole tree succeeds even with no files; filtered mode needs at least one added file.
    if (wholeTree)
        return result.filesFailed == 0;
    return result.filesAdded > 0 && result.filesFailed == 0;
}

// Neither fFailedFiles nor fCountFilesLastZip is reset here, so both keep the values of the last
// ExecuteZip.
bool TZipEtUnzip2019::ExecuteUnzip(const QString& SourceFileUnzip, const QString& TargetDirUnzip) {
    const CancelScope cancelScope(fControl);
    fLastErrorStatusZip = 0;
    QString target = TargetDirUnzip;
    if (target.endsWith(kBackslash))
        target.chop(1);
    const QString hostArchive = platform::ToHostPath(SourceFileUnzip);
    // A target of at most three characters after the cut is refused; "C:\" becomes "C:". This
    // status -8 comes with no log line.
    if (hostArchive.isEmpty() || !QFileInfo(hostArchive).isFile() || target.size() <= 3) {
        fLastErrorStatusZip = -8;
        return false;
    }
    const QString hostTarget = platform::ToHostPath(target);
    if (hostTarget.isEmpty()) {
        fLastErrorStatusZip = -9;
        WriteLog(QStringLiteral("UNZIP: ") + SourceFileUnzip + QStringLiteral(": Ziel nicht gefunden: ") +
                 TargetDirUnzip);
        return false;
    }
    const zipengine::ZipReadResult result =
        zipengine::ExtractZipArchive(QFile::encodeName(hostArchive), hostTarget, fWorkerThreads, &fControl);
    // Cancel is tested before ok, so a cancelled run reports kStatusCancelled rather than -9.
    if (result.cancelled) {
        fLastErrorStatusZip = kStatusCancelled;
        WriteLog(QStringLiteral("UNZIP: ") + SourceFileUnzip + QStringLiteral(" abgebrochen"));
        return false;
    }
    if (!result.ok) {
        fLastErrorStatusZip = -9;
        WriteLog(QStringLiteral("UNZIP: ") + SourceFileUnzip + QStringLiteral(": ") + result.error);
        return false;
    }
    return true;
}
