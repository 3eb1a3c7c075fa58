/*
 * Installs the files of a zip archive into the program folder so that a failure at any point can
 * be undone, and undoes an installation that was cut short. InstallArchive checks every target and
 * the free space before writing anything. It then extracts into a staging folder, syncs, and
 * writes a journal of new folders, replaced files and new files. Next it creates the folders and
 * swaps each file in by rename, moving replaced files into the rollback folder, and finally
 * appends DONE. On a fault it rolls back from the journal rows in reverse order. The working
 * folder is the shared state: InstallArchive refuses to start while it exists, and
 * RecoverInstallation removes it by cleaning up, rolling back, or leaving it when the journal is
 * refused.
 */
#include "jobs/UpdateInstall.h"

#include "compress/ZipArchiveReader.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace updateinstall {

namespace {

// This is the first line of every journal. ReadJournal refuses any journal whose first line
// differs, so changing it makes existing journals unrecoverable.
constexpr const char* kJournalHeader = "DOZIZID-INSTALL 1";
// A journal row takes some 100 bytes; this holds far more files than any delivery.
constexpr qint64 kMaxJournalBytes = 16 * 1024 * 1024;
// Room kept free beyond the staged files: the journal, folders, and whatever else writes
// meanwhile.
constexpr std::uint64_t kMarginBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kMarginDivisor = 20; // plus 5 % of the uncompressed size

// One row of the journal. Paths are relative, '/' between components: `path` below the program
// folder, `rollback` below the rollback folder.
struct Row {
    char kind = 0; // 'D' new folder, 'R' replaced file, 'N' new file
    QByteArray path;
    // This is set only for 'R' rows. The installer gives it the same relative path as `path`, so
    // old files keep their folder layout under the rollback folder.
    QByteArray rollback;
};

// InstallArchive and RecoverInstallation build the same Layout from the same program folder; that
// is how a later start finds the journal.
struct Layout {
    QByteArray root; // the program folder
    QByteArray work, staging, rollback, journal;
    explicit Layout(const QString& hostProgramDir) {
        root = QFile::encodeName(hostProgramDir);
        // Trailing slashes are cut so that every joined path has exactly one '/'. A root of "/" is
        // kept as it is.
        while (root.size() > 1 && root.endsWith('/'))
            root.chop(1);
        // Keeping staging and rollback inside the program folder lets the swap move files with
        // rename instead of copying them.
        work = root + '/' + kInstallFolder;
        staging = work + "/staging";
        rollback = work + "/rollback";
        journal = work + "/journal";
    }
};

QString Shown(const QByteArray& hostPath) {
    return QFile::decodeName(hostPath);
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// This uses lstat, so a symbolic link counts as existing in its own right and is not followed. A
// caller that passes `st` gets the link's own type, which is how links are refused as targets.
bool Exists(const QByteArray& path, struct stat* st = nullptr) {
    struct stat own {};
    return ::lstat(path.constData(), st ? st : &own) == 0;
}

// Examples: "/a/b" gives "/a", and "/a" gives "/". "a", which has no slash, also gives "/", since
// lastIndexOf returns -1.
QByteArray Parent(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// A relative path that stays below its folder: no absolute path, no empty, "." or ".."
// component, no NUL.
bool SafeRelative(const QByteArray& rel) {
    if (rel.isEmpty() || rel.startsWith('/') || rel.contains('\0'))
        return false;
    // Splitting "a//b" or "a/" yields an empty part, so doubled and trailing slashes are refused
    // as well.
    for (const QByteArray& part : rel.split('/'))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

// True when `path` (existing or not) lies inside `realRoot` once every link of its existing part
// is resolved: the nearest existing folder above it must resolve to realRoot or below.
bool Inside(const QByteArray& realRoot, const QByteArray& path) {
    // Walks upward until a folder exists. For root/new/sub/f.txt where only root exists, root
    // itself is resolved. The last component is never resolved here.
    QByteArray probe = Parent(path);
    while (!Exists(probe) && probe != "/")
        probe = Parent(probe);
    char resolved[PATH_MAX];
    // A probe that cannot be resolved, such as a dangling link or a folder without permission,
    // counts as outside.
    if (::realpath(probe.constData(), resolved) == nullptr)
        return false;
    const QByteArray real(resolved);
    // The appended '/' stops a sibling such as "/opt/app2" from passing for a root of "/opt/app".
    return real == realRoot || real.startsWith(realRoot + '/');
}

// `rel` with each existing component spelled as on the disk: names are matched exactly first,
// then without regard to case, as the extraction and the drives do.
QByteArray MatchCase(const QByteArray& root, const QByteArray& rel) {
    QByteArray done;
    bool existing = true;
    for (const QByteArray& part : rel.split('/')) {
        QByteArray chosen = part;
        const QByteArray folder = done.isEmpty() ? root : root + '/' + done;
        // After a component is missing in every spelling, nothing below it can exist. Later
        // components therefore keep the archive's spelling without directory scans. Example:
        // "Bin/App.exe" becomes "bin/app.exe" when the disk has that spelling.
        if (existing && !Exists(folder + '/' + part)) {
            existing = false;
            if (DIR* dir = ::opendir(folder.constData())) {
                const QString wanted = QString::fromUtf8(part);
                while (const dirent* entry = ::readdir(dir)) {
                    // When several names differ only in case, the first match in readdir order
                    // wins.
                    if (QString::fromUtf8(entry->d_name).compare(wanted, Qt::CaseInsensitive) == 0) {
                        chosen = entry->d_name;
                        existing = true;
                        break;
                    }
                }
                ::closedir(dir);
            }
        }
        done += (done.isEmpty() ? QByteArray() : QByteArray("/")) + chosen;
    }
    return done;
}

// syncfs flushes the whole file system that holds `path`, covering staged files, renames and new
// folders in one call. It is a Linux call.
bool SyncFileSystem(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

// fsync on a folder makes its entries (creations, renames, removals) durable, which a rename alone
// does not guarantee after a power cut.
bool SyncFolder(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The loop is needed because write may write fewer bytes than asked. EINTR is retried and a
// zero-byte write counts as failure. errno is saved around close so that the caller's
// Reason(errno) reports the write or fsync error.
bool WriteAllAndSync(const QByteArray& path, const QByteArray& data, int flags) {
    // O_NOFOLLOW refuses a symbolic link as the last component. The mode 0600 applies only when
    // the caller passes O_CREAT.
    const int fd = ::open(path.constData(), flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Percent-encoding keeps tabs, newlines and other bytes out of the tab-separated fields while
// leaving '/' readable. ReadJournal reverses it with fromPercentEncoding.
QByteArray Encode(const QByteArray& rel) {
    return rel.toPercentEncoding("/");
}

// Example content: the header line, then "D\tlib", "N\tlib/x.so", "R\tbin/app\tbin/app", then
// "END", and later "DONE" once the swap is finished.
bool WriteJournal(const Layout& at, const std::vector<Row>& rows) {
    QByteArray text = QByteArray(kJournalHeader) + '\n';
    for (const Row& row : rows) {
        text += row.kind;
        text += '\t' + Encode(row.path);
        if (row.kind == 'R')
            text += '\t' + Encode(row.rollback);
        text += '\n';
    }
    text += "END\n";
    // A journal the next start would refuse as too large is never written.
    if (text.size() + 8 > kMaxJournalBytes) {
        errno = EFBIG;
        return false;
    }
    // The text is written to a temporary name, synced, then renamed over the journal. A crash
    // therefore leaves either no journal or a complete one.
    const QByteArray temporary = at.journal + ".tmp";
    if (!WriteAllAndSync(temporary, text, O_CREAT | O_TRUNC))
        return false;
    if (::rename(temporary.constData(), at.journal.constData()) != 0)
        return false;
    return SyncFolder(at.work);
}

// This append is the commit point: once it is on disk, recovery only cleans up instead of rolling
// back. Without O_CREAT it fails if the journal is gone.
bool MarkJournalDone(const Layout& at) {
    return WriteAllAndSync(at.journal, "DONE\n", O_APPEND);
}

// Reads and checks the journal. `refusal` says why a journal is not trusted.
bool ReadJournal(const Layout& at, const QByteArray& realRoot, std::vector<Row>& rows, bool& done,
                 QString& refusal) {
    rows.clear();
    done = false;
    const int fd = ::open(at.journal.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // The size check comes before any read and bounds the memory used. O_NOFOLLOW and S_ISREG
    // refuse links and special files.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxJournalBytes) {
        refusal = fd < 0 ? Reason(errno) : QStringLiteral("kein gewöhnliches File oder zu gross");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile file;
    QByteArray text;
    // QFile takes over the descriptor and closes it. If opening fails, the descriptor is closed
    // here and `text` stays empty, which the next check refuses.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        text = file.read(kMaxJournalBytes + 1);
    else
        ::close(fd);
    // A write that was cut short leaves no final newline, so such a journal is refused rather than
    // acted on.
    if (!text.endsWith('\n')) {
        refusal = QStringLiteral("abgeschnitten");
        return false;
    }
    text.chop(1);
    const QByteArrayList lines = text.split('\n');
    if (lines.first() != kJournalHeader) {
        refusal = QStringLiteral("unbekannter Anfang");
        return false;
    }
    bool ended = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (ended) {
            // After END only one line may follow, and it must be "DONE" as the very last line.
            // Anything else is refused.
            if (line == "DONE" && i == lines.size() - 1) {
                done = true;
                continue;
            }
            refusal = QStringLiteral("Zeile nach dem Ende: ") + QString::fromUtf8(line.left(200));
            return false;
        }
        if (line == "END") {
            ended = true;
            continue;
        }
        const QByteArrayList fields = line.split('\t');
        Row row;
        // A first field that is not exactly one character becomes '?', which gets a wanted count
        // of 0 and is refused.
        row.kind = fields.first().size() == 1 ? fields.first().front() : '?';
        const qsizetype wanted = row.kind == 'R' ? 3 : (row.kind == 'D' || row.kind == 'N') ? 2 : 0;
        if (fields.size() != wanted || wanted == 0) {
            refusal = QStringLiteral("Zeile unlesbar: ") + QString::fromUtf8(line.left(200));
            return false;
        }
        row.path = QByteArray::fromPercentEncoding(fields[1]);
        if (row.kind == 'R')
            row.rollback = QByteArray::fromPercentEncoding(fields[2]);
        // Every path is checked again on reading, because the rollback renames and deletes by
        // these paths. Each must be relative, free of ".." and land inside the resolved program
        // folder or rollback folder.
        const bool safe = SafeRelative(row.path) && Inside(realRoot, at.root + '/' + row.path) &&
                          (row.kind != 'R' || (SafeRelative(row.rollback) &&
                                               Inside(realRoot, at.rollback + '/' + row.rollback)));
        if (!safe) {
            refusal =
                QStringLiteral("Pfad ausserhalb des Programmordners: ") + QString::fromUtf8(line.left(200));
            return false;
        }
        rows.push_back(row);
    }
    if (!ended) {
        refusal = QStringLiteral("abgeschnitten");
        return false;
    }
    return true;
}

// Undoes the swap from the journal's rows, last row first. Each step checks what is there, so
// a rollback can follow a swap cut short at any point, or another rollback cut short.
bool RollBack(const Layout& at, const std::vector<Row>& rows, const LogSink& log, int& restored) {
    restored = 0;
    bool ok = true;
    // Reverse order handles files before the folders made for them, and child folders before their
    // parents, since 'D' rows were stored parents first.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        const QByteArray target = at.root + '/' + row->path;
        if (row->kind == 'R') {
            const QByteArray old = at.rollback + '/' + row->rollback;
            if (!Exists(old))
                continue; // never moved: the old file is still in place
            // Renaming over the target replaces any new file that was already swapped in.
            if (::rename(old.constData(), target.constData()) != 0) {
                log(QStringLiteral("Installation: altes File nicht zurückgestellt: ") + Shown(target) +
                    QStringLiteral(" / ") + Reason(errno));
                ok = false;
                continue;
            }
            ++restored;
        } else if (row->kind == 'N') {
            // ENOENT means the new file never reached its place, which counts as undone.
            if (::unlink(target.constData()) != 0 && errno != ENOENT) {
                log(QStringLiteral("Installation: neues File nicht entfernt: ") + Shown(target) +
                    QStringLiteral(" / ") + Reason(errno));
                ok = false;
            }
        } else if (::rmdir(target.constData()) != 0 && errno != ENOENT && errno != ENOTEMPTY &&
                   errno != EEXIST) {
            // A folder that still holds entries (ENOTEMPTY or EEXIST) or is already gone is left
            // without counting as a failure.
            log(QStringLiteral("Installation: neuer Ordner nicht entfernt: ") + Shown(target) +
                QStringLiteral(" / ") + Reason(errno));
            ok = false;
        }
    }
    // The sync makes the restored state durable before the caller deletes the journal.
    return ok && SyncFileSystem(at.root);
}

// Removes the working folder; the journal goes first and for good, so that a crash in between
// leaves nothing that a start would act on.
void RemoveWork(const Layout& at) {
    if (::unlink(at.journal.constData()) == 0)
        SyncFolder(at.work);
    QDir(Shown(at.work)).removeRecursively();
}

// rename(2), counted for the test hook (see the header).
bool Rename(const QByteArray& from, const QByteArray& to, int& renames) {
    // When DOZIZID_TEST_PAUSE_SWAP_AFTER is set to n, the process stops itself with SIGSTOP right
    // after the n-th successful rename of this run. `renames` is counted only while the variable
    // is set.
    if (::rename(from.constData(), to.constData()) != 0)
        return false;
    bool set = false;
    const int pauseAfter = qEnvironmentVariableIntValue("DOZIZID_TEST_PAUSE_SWAP_AFTER", &set);
    if (set && ++renames == pauseAfter) {
        std::fprintf(stderr, "Installation angehalten nach %d Umbenennungen\n", renames);
        std::fflush(stderr);
        ::raise(SIGSTOP);
    }
    return true;
}

// Creates every missing folder above `path`. QDir::mkpath also returns true when they all exist
// already.
bool MakeParents(const QByteArray& path) {
    return QDir().mkpath(Shown(Parent(path)));
}

} // namespace

InstallResult InstallArchive(const QString& hostArchive, const QString& hostProgramDir, const LogSink& log) {
    InstallResult result;
    const Layout at(hostProgramDir);
    // Records the error in the result, logs it, and returns the result, so that every early exit
    // is a single return fail(...).
    const auto fail = [&](const QString& text) {
        result.error = text;
        log(text);
        return result;
    };

    // ---- pre-flight: nothing is written before all of it passed
    if (Exists(at.work))
        return fail(QStringLiteral("Installation nicht begonnen: eine frühere Installation ist nicht "
                                   "abgeschlossen: ") +
                    Shown(at.work));
    // The resolved root is the reference for every Inside check, so links that lead out of the
    // program folder are refused.
    char resolved[PATH_MAX];
    if (::realpath(at.root.constData(), resolved) == nullptr)
        return fail(QStringLiteral("Installation nicht begonnen: Programmordner nicht gefunden: ") +
                    Shown(at.root));
    const QByteArray realRoot(resolved);
    const zipengine::ZipListing listing = zipengine::ListZipArchive(QFile::encodeName(hostArchive));
    if (!listing.ok)
        return fail(QStringLiteral("Installation nicht begonnen: Archiv nicht lesbar: ") + hostArchive +
                    QStringLiteral(" / ") + listing.error);

    std::vector<Row> rows;     // new folders first, then the files in the archive's order
    std::vector<Row> fileRows; // the files
    std::vector<QByteArray> staged;
    // Remembers which folders already have a 'D' row, since several new files can share one
    // missing folder.
    QSet<QByteArray> newFolders;
    for (const QByteArray& file : listing.files) {
        // Matching the disk's spelling makes an existing file count as replaced ('R') rather than
        // new when only the case differs.
        const QByteArray rel = MatchCase(at.root, file);
        const QByteArray target = at.root + '/' + rel;
        // An archive entry inside the working folder would collide with staging and the journal,
        // so it is refused.
        if (rel.split('/').first() == kInstallFolder || !Inside(realRoot, target))
            return fail(QStringLiteral("Installation nicht begonnen: Ziel ausserhalb des Programmordners: ") +
                        Shown(target));
        struct stat st {};
        if (Exists(target, &st)) {
            // Only a writable regular file, in a folder that allows entries to be renamed, can be
            // moved aside. A link, folder or read-only file stops the installation before anything
            // is written.
            if (!S_ISREG(st.st_mode) || ::access(target.constData(), W_OK) != 0 ||
                ::access(Parent(target).constData(), W_OK | X_OK) != 0)
                return fail(QStringLiteral("Installation nicht begonnen: nicht ersetzbar: ") + Shown(target));
            fileRows.push_back({'R', rel, rel});
        } else {
            // Folders that do not exist yet become journal rows, parents first; the nearest
            // existing one must take new entries.
            QByteArrayList missing;
            // Example: for rel "a/b/c.txt" where only "a" exists, "a/b" is prepended to `missing`,
            // the walk stops at "a", and root/a must be writable.
            QByteArray folder = rel.contains('/') ? rel.left(rel.lastIndexOf('/')) : QByteArray();
            while (!folder.isEmpty() && !Exists(at.root + '/' + folder)) {
                missing.prepend(folder);
                folder = folder.contains('/') ? folder.left(folder.lastIndexOf('/')) : QByteArray();
            }
            const QByteArray existing = folder.isEmpty() ? at.root : at.root + '/' + folder;
            if (!Exists(existing, &st) || !S_ISDIR(st.st_mode) ||
                ::access(existing.constData(), W_OK | X_OK) != 0)
                return fail(QStringLiteral("Installation nicht begonnen: Ordner nicht beschreibbar: ") +
                            Shown(existing));
            for (const QByteArray& m : missing)
                if (!newFolders.contains(m)) {
                    newFolders.insert(m);
                    rows.push_back({'D', m, {}});
                }
            fileRows.push_back({'N', rel, {}});
        }
    }
    struct statvfs fs {};
    if (::statvfs(at.root.constData(), &fs) != 0)
        return fail(QStringLiteral("Installation nicht begonnen: freier Platz unbekannt: ") + Shown(at.root) +
                    QStringLiteral(" / ") + Reason(errno));
    // f_bavail counts the blocks free for unprivileged users, in units of f_frsize.
    const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    const std::uint64_t margin = kMarginBytes + listing.totalBytes / kMarginDivisor;
    // The sum saturates at the largest value instead of wrapping, so a huge listed size cannot
    // pass the check. Example: 100 MiB uncompressed needs 100 + 4 + 5 = 109 MiB free.
    const std::uint64_t needed = listing.totalBytes > std::numeric_limits<std::uint64_t>::max() - margin
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : listing.totalBytes + margin;
    if (needed > available)
        return fail(QStringLiteral("Installation nicht begonnen: zu wenig Platz auf dem Laufwerk des "
                                   "Programms: ") +
                    QString::number(needed / 1024) + QStringLiteral(" KB nötig, ") +
                    QString::number(available / 1024) + QStringLiteral(" KB frei"));

    // ---- staging
    if (::mkdir(at.work.constData(), 0700) != 0 || ::mkdir(at.staging.constData(), 0700) != 0) {
        // The second mkdir can fail after the first succeeded, so any partial working folder is
        // removed before reporting.
        const int error = errno;
        QDir(Shown(at.work)).removeRecursively();
        return fail(QStringLiteral("Installation nicht begonnen: Zwischenordner nicht angelegt: ") +
                    Shown(at.staging) + QStringLiteral(" / ") + Reason(error));
    }
    const zipengine::ZipReadResult extracted =
        zipengine::ExtractZipArchive(QFile::encodeName(hostArchive), Shown(at.staging), 0);
    if (!extracted.ok) {
        RemoveWork(at);
        return fail(QStringLiteral("Installation nicht begonnen: Entpacken in den Zwischenordner "
                                   "fehlgeschlagen: ") +
                    extracted.error);
    }
    for (const QByteArray& file : listing.files) {
        // Staged files are found with the same case matching and kept in the archive's order, so
        // staged[i] always pairs with fileRows[i] in the swap.
        const QByteArray path = at.staging + '/' + MatchCase(at.staging, file);
        if (!Exists(path)) {
            RemoveWork(at);
            return fail(QStringLiteral("Installation nicht begonnen: File fehlt im Zwischenordner: ") +
                        Shown(path));
        }
        staged.push_back(path);
    }
    // rows now holds the 'D' rows followed by fileRows in the same order; this combined list is
    // what the journal and the rollback use.
    rows.insert(rows.end(), fileRows.begin(), fileRows.end());
    // The staged data reaches the disk before any old file moves: after a power cut the journal
    // never points at files that were still only in memory.
    if (!SyncFileSystem(at.root) || !WriteJournal(at, rows)) {
        const int error = errno;
        RemoveWork(at);
        return fail(QStringLiteral("Installation nicht begonnen: Journal nicht geschrieben: ") +
                    Shown(at.journal) + QStringLiteral(" / ") + Reason(error));
    }

    // ---- swap
    int renames = 0;
    // An empty fault means the swap has succeeded so far. The first failing step sets it, and the
    // loops below stop there.
    QString fault;
    for (const Row& row : rows) {
        if (row.kind != 'D')
            continue;
        // A folder that appeared since the pre-flight makes mkdir fail with EEXIST, which aborts
        // the swap.
        if (::mkdir((at.root + '/' + row.path).constData(), 0755) != 0) {
            fault = QStringLiteral("Ordner nicht angelegt: ") + Shown(at.root + '/' + row.path) +
                    QStringLiteral(" / ") + Reason(errno);
            break;
        }
    }
    for (std::size_t i = 0; fault.isEmpty() && i < fileRows.size(); ++i) {
        const Row& row = fileRows[i];
        const QByteArray target = at.root + '/' + row.path;
        if (row.kind == 'R') {
            const QByteArray old = at.rollback + '/' + row.rollback;
            // The old file leaves before the new one arrives. If the next rename fails, the old
            // file already sits in rollback, where RollBack finds it.
            if (!MakeParents(old) || !Rename(target, old, renames)) {
                fault = QStringLiteral("altes File nicht verschoben: ") + Shown(target) +
                        QStringLiteral(" / ") + Reason(errno);
                break;
            }
        }
        // A failure here sets fault, and the loop condition then ends the swap.
        if (!Rename(staged[i], target, renames))
            fault = QStringLiteral("neues File nicht eingesetzt: ") + Shown(target) + QStringLiteral(" / ") +
                    Reason(errno);
    }
    // DONE is appended only after the swapped files are on disk. A crash before that point makes
    // the next start roll back instead.
    if (fault.isEmpty() && (!SyncFileSystem(at.root) || !MarkJournalDone(at)))
        fault = QStringLiteral("Journal nicht abgeschlossen: ") + Shown(at.journal) + QStringLiteral(" / ") +
                Reason(errno);
    if (!fault.isEmpty()) {
        log(QStringLiteral("Installation fehlgeschlagen: ") + fault);
        int restored = 0;
        result.rolledBack = true;
        // After an incomplete rollback, the working folder and journal are kept so that
        // RecoverInstallation retries on the next start.
        if (!RollBack(at, rows, log, restored))
            return fail(QStringLiteral("Installation fehlgeschlagen, Rückstellung unvollständig; sie wird "
                                       "beim nächsten Start wiederholt: ") +
                        Shown(at.journal));
        RemoveWork(at);
        return fail(QStringLiteral("Installation fehlgeschlagen und zurückgestellt: ") +
                    QString::number(restored) + QStringLiteral(" alte Files wiederhergestellt"));
    }
    RemoveWork(at);
    result.ok = true;
    return result;
}

Recovery RecoverInstallation(const QString& hostProgramDir, const LogSink& log) {
    const Layout at(hostProgramDir);
    struct stat st {};
    if (!Exists(at.work, &st))
        return Recovery::Nothing;
    // A working path that is not a folder is neither removed nor used, and Refused is reported.
    if (!S_ISDIR(st.st_mode)) {
        log(QStringLiteral("Installation: Journal abgelehnt, nichts verändert: ") + Shown(at.work) +
            QStringLiteral(" ist kein Ordner"));
        return Recovery::Refused;
    }
    char resolved[PATH_MAX];
    // Without a resolvable program folder no path can be checked, so nothing is touched.
    if (::realpath(at.root.constData(), resolved) == nullptr)
        return Recovery::Nothing;
    if (!Exists(at.journal)) {
        // Cut short while staging: nothing in the program folder was touched yet.
        RemoveWork(at);
        log(QStringLiteral("Installation: unvollendeter Zwischenordner entfernt: ") + Shown(at.work));
        return Recovery::CleanedUp;
    }
    std::vector<Row> rows;
    bool done = false;
    QString refusal;
    // A refused journal leaves everything in place, including the working folder, so
    // InstallArchive also keeps refusing to start.
    if (!ReadJournal(at, QByteArray(resolved), rows, done, refusal)) {
        log(QStringLiteral("Installation: Journal abgelehnt, nichts verändert: ") + Shown(at.journal) +
            QStringLiteral(" / ") + refusal);
        return Recovery::Refused;
    }
    // DONE means every file reached its place, so only the leftovers, such as the old files in
    // rollback, are removed.
    if (done) {
        RemoveWork(at);
        log(QStringLiteral("Installation: abgeschlossene Installation aufgeräumt: ") + Shown(at.work));
        return Recovery::CleanedUp;
    }
    int restored = 0;
    // On failure the journal stays for another attempt at the next start. RollBack checks what
    // exists, so a repeat skips rows already undone.
    if (!RollBack(at, rows, log, restored)) {
        log(QStringLiteral("Installation: Rückstellung unvollständig, das Journal bleibt: ") +
            Shown(at.journal));
        return Recovery::Failed;
    }
    RemoveWork(at);
    log(QStringLiteral("Installation: unvollendete Installation zurückgestellt, ") +
        QString::number(restored) + QStringLiteral(" alte Files wiederhergestellt"));
    return Recovery::RolledBack;
}

} // namespace updateinstall
