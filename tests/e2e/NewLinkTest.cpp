// "NEWLINK" run by the built program for a user with a fresh home: the suite's main menu on the
// desktop and in the start menu, replaced on every run, started exactly by its Exec line
// whatever the installation's path holds; a desktop that cannot take the entry fails the run.
#include "platform/WinPath.h"
#include "support/DesktopEntry.h"
#include "support/HostFile.h"
#include "support/ProgramRun.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QStringList ExecArguments(const QString& aEntryFile) {
    const auto entry = ReadDesktopEntry(aEntryFile);
    QStringList arguments;
    EXPECT_TRUE(ParseExec(entry.value(S("Exec")), arguments)) << entry.value(S("Exec")).toStdString();
    return arguments;
}

// A user's home with its desktop named in user-dirs.dirs and its own data folder.
class NewLink : public ::testing::Test {
protected:
    NewLink() {
        fDesktop = fHome.path() + S("/home/Schreibtisch");
        fApplications = fHome.path() + S("/data/applications");
        QDir().mkpath(fDesktop);
        WriteBytes(fHome.path() + S("/config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
        fUser.insert(S("HOME"), fHome.path() + S("/home"));
        fUser.insert(S("XDG_CONFIG_HOME"), fHome.path() + S("/config"));
        fUser.insert(S("XDG_DATA_HOME"), fHome.path() + S("/data"));
    }

    ProgramResult Run(const QStringList& aWords, const QStringList& aWrapper = {}) const {
        return RunDozizid(aWords, 120000, fUser, aWrapper);
    }

    QStringList Entries(const QString& aFolder) const {
        return QDir(aFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TempPrefix fPrefix;
    QTemporaryDir fHome;
    QProcessEnvironment fUser;
    QString fDesktop;
    QString fApplications;
};

} // namespace

TEST_F(NewLink, TwiceReplacesBothEntriesWithTheMainMenuUnderWine) {
    const QString mainMenu = fPrefix.WriteFile(S("C:\\ZIDUDOD\\DAVE080V.EXE"), QByteArray("MZ\x90\0", 4));
    const QByteArray stale = "[Desktop Entry]\nType=Application\nName=Alt\nExec=/bin/false\n";
    ASSERT_TRUE(WriteBytes(fDesktop + S("/DoziViru.desktop"), stale));
    ASSERT_TRUE(WriteBytes(fApplications + S("/DoziViru.desktop"), stale));

    for (const QStringList& words : {QStringList{S("NEWLINK")}, QStringList{S("PARAM/NEWLINK"), S("TEST")}}) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const ProgramResult run = Run(words);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        // The job leaves the success flag alone: no closing "OK".
        EXPECT_FALSE(run.standardError.contains(S("   OK   ")));
        for (const QString& folder : {fDesktop, fApplications}) {
            SCOPED_TRACE(folder.toStdString());
            const QString entry = folder + S("/DoziViru.desktop");
            EXPECT_EQ(Entries(folder), QStringList{S("DoziViru.desktop")});
            QString output;
            EXPECT_TRUE(DesktopFileValid(entry, &output)) << output.toStdString();
            EXPECT_EQ(ReadDesktopEntry(entry).value(S("Name")), S("DoziViru"));
            const QStringList arguments = ExecArguments(entry);
            ASSERT_EQ(arguments.size(), 4);
            EXPECT_EQ(QFileInfo(arguments[0]).fileName(), S("env"));
            EXPECT_EQ(arguments[1], S("WINEPREFIX=") + fPrefix.Root());
            EXPECT_EQ(QFileInfo(arguments[2]).fileName(), S("wine"));
            EXPECT_EQ(arguments[3], mainMenu);
        }
        EXPECT_TRUE(QFileInfo(fDesktop + S("/DoziViru.desktop")).permissions() & QFile::ExeOwner);
        EXPECT_FALSE(QFileInfo(fApplications + S("/DoziViru.desktop")).permissions() & QFile::ExeOwner);
    }
}

// The installation's path comes from the prefix's folder, which may hold any character. The
// entry starts exactly that program: the Exec line read back by the quoting rules, and run by
// GLib's launcher (which refuses a program path holding "%" before it expands "%%").
TEST_F(NewLink, ExecStartsExactlyTheMainMenuWhateverTheInstallationPathHolds) {
    const QString marker = fHome.path() + S("/gestartet");
    const bool gio = !QStandardPaths::findExecutable(S("gio")).isEmpty();
    // Each run takes the job's fixed pauses, so the characters are grouped: all that a shell or the
    // quoting rules treat specially in one folder name, and "%" (with a field code) in another.
    const char* folders[] = {"mit blank \"quote\" 'apo' $HOME $(id) back\\slash `id`;&|<>*?#~ (x)",
                             "pro%zent %f"};
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        const QString prefix = fHome.path() + '/' + S(name);
        const QString mainMenu = prefix + S("/drive_c/ZIDUDOD/DAVE080V.EXE");
        ASSERT_TRUE(WriteBytes(mainMenu, "#!/bin/sh\nprintf '%s' \"$0\" > \"$MARKER\"\n"));
        QFile::setPermissions(mainMenu, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = fUser;
        environment.insert(S("DOZIZID_PREFIX"), prefix);
        const ProgramResult run = RunDozizid({S("NEWLINK")}, 120000, environment);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        const QString entry = fDesktop + S("/DoziViru.desktop");
        QString output;
        EXPECT_TRUE(DesktopFileValid(entry, &output)) << output.toStdString();
        EXPECT_EQ(ExecArguments(entry), QStringList{mainMenu});
        EXPECT_EQ(ExecArguments(fApplications + S("/DoziViru.desktop")), QStringList{mainMenu});
        if (!gio || S(name).contains('%'))
            continue;
        QFile::remove(marker);
        QProcess launch;
        QProcessEnvironment launchEnvironment = QProcessEnvironment::systemEnvironment();
        launchEnvironment.insert(S("MARKER"), marker);
        launch.setProcessEnvironment(launchEnvironment);
        launch.start(S("gio"), {S("launch"), entry});
        ASSERT_TRUE(launch.waitForFinished(30000));
        EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(marker) && waited.elapsed() < 30000)
            QThread::msleep(50);
        QThread::msleep(100);
        EXPECT_EQ(QString::fromUtf8(ReadBytes(marker)), mainMenu);
    }
}

TEST_F(NewLink, NoEntryAtAllWhenTheDesktopCannotTakeOne) {
    const QString oldEntry = "[Desktop Entry]\nType=Application\nName=Alt\nExec=/bin/false\n";
    struct Row {
        const char* name;
        QString prefix;      // empty: this test's prefix
        QStringList wrapper; // runs the program in a mount namespace
        const char* logText;
    };
    const QString newline = fHome.path() + S("/zeilen\numbruch");
    WriteBytes(newline + S("/drive_c/ZIDUDOD/DAVE080V.EXE"), "MZ");
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\DAVE080V.EXE"), "MZ");
    const QString readOnly =
        S("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && exec \"$@\"").arg(fDesktop);
    const Row rows[] = {
        {"read-only desktop",
         QString(),
         {S("unshare"), S("-m"), S("sh"), S("-c"), readOnly, S("sh")},
         "Read-only file system"},
        {"newline in the installation path", newline, {}, "nicht erstellt"},
        {"no desktop folder", QString(), {}, "Desktop-Verknüpfung nicht erstellt: Ordner fehlt: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (QString(row.name) == S("no desktop folder"))
            ASSERT_TRUE(QDir(fDesktop).removeRecursively());
        else
            ASSERT_TRUE(WriteBytes(fDesktop + S("/DoziViru.desktop"), oldEntry.toUtf8()));
        QProcessEnvironment environment = fUser;
        const QString prefix = row.prefix.isEmpty() ? fPrefix.Root() : row.prefix;
        environment.insert(S("DOZIZID_PREFIX"), prefix);
        const ProgramResult run = RunDozizid({S("NEWLINK")}, 120000, environment, row.wrapper);
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        // The new log file is in Windows-1252.
        const QString log = QString::fromLatin1(ReadBytes(prefix + S("/drive_c/ZIDUDOD/ERRORLOG.INI")));
        EXPECT_TRUE(log.contains(S(row.logText))) << log.toStdString();
        // No start-menu entry without the desktop's, and the earlier desktop entry as it was.
        EXPECT_FALSE(QFileInfo::exists(fApplications + S("/DoziViru.desktop")));
        if (QFileInfo::exists(fDesktop)) {
            EXPECT_EQ(QString::fromUtf8(ReadBytes(fDesktop + S("/DoziViru.desktop"))), oldEntry);
            EXPECT_EQ(Entries(fDesktop), QStringList{S("DoziViru.desktop")});
        } else {
            EXPECT_FALSE(QFileInfo::exists(fDesktop));
        }
    }
}
