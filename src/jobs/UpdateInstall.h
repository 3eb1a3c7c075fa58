#pragma once
// Installing a group's update archive into the program folder so that the folder is never left
// half old, half new: it holds either the installation before the group or the one after it.
//
// 1. Pre-flight, before anything is written: the archive's directory is read (names checked as
//    extraction checks them), the sum of its uncompressed sizes plus a margin must fit in the
//    free space of the program folder's file system, every file to be replaced must be a
//    writable file in a writable folder, and every new file must land in a writable folder.
// 2. Staging: the archive is extracted with the engine's safe extraction (names checked, every
//    file's size and CRC compared) into <program>/.dozizid-install/staging, on the same file
//    system, so that the swap below is renames only. The staged data is flushed to the disk.
// 3. Journal: <program>/.dozizid-install/journal lists the new folders, the files replaced (with
//    the place in <program>/.dozizid-install/rollback where each old version goes) and the new
//    files. It is written under a temporary name, flushed and renamed into place before the
//    first file of the program folder is touched.
// 4. Swap: each old file is renamed into the rollback folder, each staged file renamed into
//    place. The result is flushed, the journal marked done (one line "DONE", flushed), and the
//    whole .dozizid-install folder removed.
// 5. Rollback: a failure during the swap renames every old file back and removes every new file
//    and folder, driven by the journal alone (each step can be repeated, so a rollback cut short
//    is finished by the next one).
//
// RecoverInstallation runs at the program's start, before any job. An unfinished journal is
// rolled back, a done one only cleaned up, a staging folder without journal removed. A journal
// that is damaged, truncated (no "END" line), too large, or names a path outside the program
// folder (absolute, "..", or through a link that leads outside) is refused: it is logged and
// nothing is touched, and no new installation starts while it is there.
//
// Test hook: with DOZIZID_TEST_PAUSE_SWAP_AFTER=N in the environment the swap writes
// "Installation angehalten nach N Umbenennungen" to standard error after its N-th rename and
// stops the process (SIGSTOP), so that a test can kill it, or change the folder and let it go
// on (SIGCONT), at an exact point of the swap. Renames are counted from 1: each replaced file
// takes two (old out, new in), each new file one.
//
// Paths are host paths. Nothing here shows a window; each fault is written once through `log`
// where it is found, and the result says whether the group was installed.
#include <QString>

#include <functional>

namespace updateinstall {

using LogSink = std::function<void(const QString&)>;

// Name of the working folder inside the program folder.
inline constexpr const char* kInstallFolder = ".dozizid-install";

struct InstallResult {
    bool ok = false;         // the group is installed completely
    bool rolledBack = false; // the swap had begun and was undone
    QString error;           // why not, for the user (also logged)
};

InstallResult InstallArchive(const QString& hostArchive, const QString& hostProgramDir, const LogSink& log);

enum class Recovery {
    Nothing,    // no installation was left unfinished
    RolledBack, // an unfinished installation was undone
    CleanedUp,  // a finished one (or a staging without journal) was cleaned up
    Refused,    // the journal was not trusted; nothing was touched
    Failed,     // the rollback could not finish; the journal stays for the next start
};

Recovery RecoverInstallation(const QString& hostProgramDir, const LogSink& log);

} // namespace updateinstall
