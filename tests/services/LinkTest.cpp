// Shortcuts as desktop entries: the Exec line starts exactly the given program whatever its path
// holds, entries are replaced whole, and a target or folder that cannot take an entry leaves
// everything as it was.
#include "platform/WinPath.h"
#include "services/uLink.h"
#include "support/DesktopEntry.h"
#include "support/HostFile.h"
#include "support/ScopedEnv.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A user with a fresh home: the desktop folder named in user-dirs.dirs, the data folder apart.
class Link : public ::testing::Test {
protected:
    Link()
        : fHomeEnv("HOME", fHome.path() + S("/home")),
          fConfigEnv("XDG_CONFIG_HOME", fHome.path() + S("/config")),
          fDataEnv("XDG_DATA_HOME", fHome.path() + S("/data")) {
        fDesktop = fHome.path() + S("/home/Arbeitsfläche");
        QDir().mkpath(fDesktop);
        WriteBytes(fHome.path() + S("/config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
        fApplications = fHome.path() + S("/data/applications");
    }

    // Maps drive X: to a host folder of any name and returns the folder.
    QString MapX(const QString& aFolderName) {
        const QString folder = fPrefix.Root() + '/' + aFolderName;
        QDir().mkpath(folder);
        QDir().mkpath(fPrefix.Root() + S("/dosdevices"));
        QFile::remove(fPrefix.Root() + S("/dosdevices/x:"));
        QFile::link(folder, fPrefix.Root() + S("/dosdevices/x:"));
        return folder;
    }

    TempPrefix fPrefix;
    QTemporaryDir fHome;
    ScopedEnv fHomeEnv, fConfigEnv, fDataEnv;
    QString fDesktop;
    QString fApplications;
};

QStringList ExecArguments(const QString& aEntryFile) {
    const auto entry = ReadDesktopEntry(aEntryFile);
    QStringList arguments;
    EXPECT_TRUE(ParseExec(entry.value(S("Exec")), arguments)) << entry.value(S("Exec")).toStdString();
    return arguments;
}

} // namespace

TEST_F(Link, ExecStartsExactlyTheTargetWhateverItsPathHolds) {
    const char* folders[] = {
        "mit Leer zeichen", "an\"führung", "apo'stroph", "100%",    "%f %u",    "$HOME",    "`id`",
        "back\\slash",      "tab\there",   "cr\rhere",   "a;b&c|d", "<>~*?#()", "Zürich €", "  führend"};
    for (const char* name : folders) {
        SCOPED_TRACE(name);
        const QString folder = MapX(S(name));
        for (const bool windows : {false, true}) {
            SCOPED_TRACE(windows ? "Windows program" : "native program");
            const QString target = folder + S("/PROG.EXE");
            ASSERT_TRUE(WriteBytes(target, windows ? QByteArray("MZ\x90\0", 4) : QByteArray("#!/bin/sh\n")));
            ASSERT_TRUE(TLink().DoDesktopLink(S("X:\\PROG.EXE"), S("Prog.lnk"), S("Prog \\ Titel")));
            const QString entry = fDesktop + S("/Prog.desktop");
            QString output;
            EXPECT_TRUE(DesktopFileValid(entry, &output)) << output.toStdString();
            EXPECT_EQ(ReadDesktopEntry(entry).value(S("Name")), S("Prog \\ Titel"));
            const QStringList expected =
                windows ? QStringList{QStringLiteral("/usr/bin/env"),
                                      S("WINEPREFIX=") + platform::PrefixDir(), S("wine"), target}
                        : QStringList{target};
            QStringList got = ExecArguments(entry);
            if (windows && got.size() == 4) {
                // env and wine as found on this machine's PATH.
                EXPECT_TRUE(got[0].endsWith(S("env")));
                EXPECT_TRUE(got[2].endsWith(S("wine")));
                got[0] = expected[0];
                got[2] = expected[2];
            }
            EXPECT_EQ(got, expected);
        }
    }
}

TEST_F(Link, TargetThatAnEntryCannotCarryIsRefusedAndTheEarlierEntryStays) {
    const QString entry = fDesktop + S("/DoziViru.desktop");
    ASSERT_TRUE(WriteBytes(entry, "[Desktop Entry]\nType=Application\nName=Alt\nExec=/bin/true\n"));
    struct Row {
        const char* folder;
        QByteArray content;
    } rows[] = {
        {"zeilen\numbruch", "MZ"},      // a newline cannot be in Exec at all
        {"steuer\x01zeichen", "MZ"},    // nor a control character without an escape
        {"gleich=heit", "#!/bin/sh\n"}, // "=" in the name of a program started directly
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const QString folder = MapX(S(row.folder));
        ASSERT_TRUE(WriteBytes(folder + S("/DAVE080V.EXE"), row.content));
        EXPECT_FALSE(TLink().DoDesktopLink(S("X:\\DAVE080V.EXE"), S("DoziViru.lnk"), S("DoziViru")));
        EXPECT_EQ(ReadBytes(entry),
                  QByteArray("[Desktop Entry]\nType=Application\nName=Alt\nExec=/bin/true\n"));
        EXPECT_EQ(QDir(fDesktop).entryList(QDir::Files | QDir::Hidden), QStringList{S("DoziViru.desktop")});
    }
}

TEST_F(Link, EntriesAreWrittenAndReplacedInTheirFolders) {
    const QString folder = MapX(S("prog"));
    ASSERT_TRUE(WriteBytes(folder + S("/A.EXE"), "#!/bin/sh\n"));
    ASSERT_TRUE(WriteBytes(folder + S("/B.EXE"), "#!/bin/sh\n"));
    EXPECT_EQ(TLink().DesktopLinkDirectory(), fDesktop + '/');
    EXPECT_EQ(TLink().ProgramLinkDirectory(), fApplications + '/');

    for (const char* exe : {"X:\\A.EXE", "X:\\B.EXE"}) {
        SCOPED_TRACE(exe);
        const QString title = S("Titel ") + S(exe).right(5);
        ASSERT_TRUE(TLink().DoDesktopLink(S(exe), S("DoziViru.lnk"), title));
        ASSERT_TRUE(TLink().DoProgrammLink(S(exe), S("DoziViru.lnk"), title));
        ASSERT_TRUE(TLink().DoGruppeProgrammLink(S(exe), S("Tovi Gruppe"), S("DoziViru"), title));
        const QString host = platform::ToHostPath(S(exe));
        for (const QString& entry :
             {fDesktop + S("/DoziViru.desktop"), fApplications + S("/DoziViru.desktop"),
              fApplications + S("/Tovi Gruppe/DoziViru.desktop")}) {
            SCOPED_TRACE(entry.toStdString());
            EXPECT_EQ(ReadDesktopEntry(entry).value(S("Name")), title);
            EXPECT_EQ(ExecArguments(entry), QStringList{host});
            QString output;
            EXPECT_TRUE(DesktopFileValid(entry, &output)) << output.toStdString();
        }
        // Only the desktop's entry is a program to run.
        EXPECT_EQ(QFileInfo(fDesktop + S("/DoziViru.desktop")).permissions() & QFile::ExeOwner,
                  QFile::ExeOwner);
        EXPECT_EQ(QFileInfo(fApplications + S("/DoziViru.desktop")).permissions() & QFile::ExeOwner,
                  QFile::Permissions());
        EXPECT_EQ(QDir(fDesktop).entryList(QDir::Files | QDir::Hidden), QStringList{S("DoziViru.desktop")});
        EXPECT_EQ(QDir(fApplications).entryList(QDir::Files | QDir::Hidden),
                  QStringList{S("DoziViru.desktop")});
    }
}

TEST_F(Link, EntryFileNames) {
    const struct {
        const char* link;
        const char* file;
    } rows[] = {{"DoziViru.lnk", "DoziViru.desktop"},
                {"DoziViru.LNK", "DoziViru.desktop"},
                {"DoziViru", "DoziViru.desktop"},
                {"Preise.txt", "Preise.txt.desktop"},
                {"a.lnk.lnk", "a.lnk.desktop"}};
    for (const auto& row : rows)
        EXPECT_EQ(TLink::DesktopEntryFileName(S(row.link)), S(row.file)) << row.link;
}

TEST_F(Link, NoEntryWhereTheFolderCannotTakeOne) {
    const QString folder = MapX(S("prog"));
    ASSERT_TRUE(WriteBytes(folder + S("/A.EXE"), "#!/bin/sh\n"));
    // An entry of that name that is a folder with files cannot be replaced; it stays as it was.
    ASSERT_TRUE(WriteBytes(fDesktop + S("/DoziViru.desktop/inhalt.txt"), "bleibt"));
    EXPECT_FALSE(TLink().DoDesktopLink(S("X:\\A.EXE"), S("DoziViru.lnk"), S("DoziViru")));
    EXPECT_EQ(ReadBytes(fDesktop + S("/DoziViru.desktop/inhalt.txt")), QByteArray("bleibt"));
    EXPECT_EQ(QDir(fDesktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{S("DoziViru.desktop")});
    // A desktop folder that does not exist is not made.
    ASSERT_TRUE(QDir(fDesktop).removeRecursively());
    EXPECT_FALSE(TLink().DoDesktopLink(S("X:\\A.EXE"), S("DoziViru.lnk"), S("DoziViru")));
    EXPECT_FALSE(QFileInfo::exists(fDesktop));
    // Nor is an entry for a target on a drive that is not mapped.
    EXPECT_FALSE(TLink().DoProgrammLink(S("Q:\\A.EXE"), S("DoziViru.lnk"), S("DoziViru")));
    EXPECT_FALSE(QFileInfo::exists(fApplications + S("/DoziViru.desktop")));
}
