// Starting sibling programs and waiting for them, with real child processes named like the
// suite's programs.
#include "services/SuitePrograms.h"
#include "services/uAufruf.h"
#include "support/NamedProcess.h"
#include "support/TempPrefix.h"

#include "platform/Processes.h"
#include "platform/WinPath.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

TEST(Aufruf, FindsAProgramByItsWholeFileNameWithoutRegardToCase) {
    // Names of their own: a stand-in named like the real main menu would hold the update runs
    // of tests that run at the same time.
    NamedProcess menu(QStringLiteral("MENU080V.EXE"), NamedProcess::How::CopiedBinary, QStringLiteral("30"));
    // This name is passed as the process's first argument, in Windows form. The VIVA085V.EXE row
    // finds it by the file name after the last backslash.
    NamedProcess wine(QStringLiteral("C:\\ZIDUDOD\\Viva085v.exe"), NamedProcess::How::FirstArgument,
                      QStringLiteral("30"));
    // This real name ends in .OLD, so MENU081V.EXE and XMENU081V.EXE must not match it as a
    // substring or a prefix.
    NamedProcess renamed(QStringLiteral("XMENU081V.EXE.OLD"), NamedProcess::How::CopiedBinary,
                         QStringLiteral("30"));
    // Longer than the kernel's short name: only the whole name may match, not its cut form.
    NamedProcess longName(QStringLiteral("LANGERNAME1.EXE.BAK"), NamedProcess::How::CopiedBinary,
                          QStringLiteral("30"));
    TAufruf aufruf;
    struct Row {
        const char* name;
        bool running;
    };
    // A name matches only as a whole, without regard to case, after dropping everything up to the
    // last backslash or drive colon. "D:MENU080V.EXE" drops "D:". "MENU080V.EXE\" leaves an empty
    // name that matches nothing. The two shortened LANGERNAME forms must fail.
    const std::vector<Row> rows = {
        {"Menu080v.exe", true},              // case differs
        {"C:\\ZIDUDOD\\MENU080V.EXE", true}, // only the file name counts
        {"D:MENU080V.EXE", true},
        {"VIVA085V.EXE", true},      // Windows path as first argument
        {"xmenu081v.exe.old", true}, // the whole name
        {"LANGERNAME1.EXE.BAK", true},
        {"ENU080V", false},        // part of a name
        {"MENU081V.EXE", false},   // inside a longer name
        {"XMENU081V.EXE", false},  // the start of a longer name
        {"LANGERNAME1.EX", false}, // the kernel's cut short name
        {"LANGERNAME1.EXE", false},
        {"MENU080V.EXE\\", false}, // nothing after the last separator
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(aufruf.IsProgrammAktiv(QString::fromLatin1(row.name)), row.running);
    }
}

TEST(Aufruf, AProgramOfAnotherPrefixDoesNotCount) {
    TempPrefix prefix; // names this process's prefix in the environment that children inherit
    NamedProcess own(QStringLiteral("PREFIX80.EXE"), NamedProcess::How::CopiedBinary, QStringLiteral("30"));
    // The child started next inherits a different DOZIZID_PREFIX. It runs under a suite-style name
    // but belongs to another prefix.
    qputenv("DOZIZID_PREFIX", "/elsewhere/other-prefix");
    NamedProcess other(QStringLiteral("ANDERS80.EXE"), NamedProcess::How::CopiedBinary, QStringLiteral("30"));
    // The variable is restored before any query, so only the child started under this prefix
    // counts.
    qputenv("DOZIZID_PREFIX", prefix.Root().toLocal8Bit());
    TAufruf aufruf;
    EXPECT_TRUE(aufruf.IsProgrammAktiv(QStringLiteral("PREFIX80.EXE")));
    EXPECT_FALSE(aufruf.IsProgrammAktiv(QStringLiteral("ANDERS80.EXE")));
}

TEST(Aufruf, AnotherUsersProgramDoesNotCount) {
    if (platform::CurrentUserId() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    ASSERT_FALSE(setpriv.isEmpty());
    // The same program once for this user and once for "nobody", each under a name of its own.
    auto start = [&](QProcess& process, const QString& name, bool otherUser) {
        // "exec -a "$0" sleep" makes bash replace itself with sleep, with the name argument as
        // argv[0]. The process then shows the test's name without a copied binary.
        QStringList arguments = {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" sleep 30"), name};
        if (otherUser) {
            // bash is added at the front so that setpriv has a command to run. setpriv then
            // switches the real user and group ids to 65534 and clears the extra groups before
            // bash starts.
            arguments.prepend(QStringLiteral("bash"));
            arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                    QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                        arguments;
            process.start(setpriv, arguments);
        } else {
            process.start(QStringLiteral("bash"), arguments);
        }
        ASSERT_TRUE(process.waitForStarted());
    };
    QProcess own;
    QProcess foreign;
    start(own, QStringLiteral("EIGEN080.EXE"), false);
    start(foreign, QStringLiteral("FREMD080.EXE"), true);
    TAufruf aufruf;
    QElapsedTimer clock;
    clock.start();
    // The wait runs up to 3 s because bash only takes the new name after waitForStarted has
    // returned.
    while (clock.elapsed() < 3000 && !aufruf.IsProgrammAktiv(QStringLiteral("EIGEN080.EXE")))
        QThread::msleep(20);
    EXPECT_TRUE(aufruf.IsProgrammAktiv(QStringLiteral("EIGEN080.EXE")));
    // The foreign one runs under its name as well (checked in /proc), yet does not count.
    bool foreignShown = false;
    // The foreign process's cmdline is read directly, so the false result below can only come from
    // the user check and not from a process that has not yet taken its name.
    while (clock.elapsed() < 3000 && !foreignShown) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(foreign.processId()));
        foreignShown = cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith("FREMD080.EXE");
        if (!foreignShown)
            QThread::msleep(20);
    }
    EXPECT_TRUE(foreignShown);
    EXPECT_FALSE(aufruf.IsProgrammAktiv(QStringLiteral("FREMD080.EXE")));
    // The wait likewise reports false, so it does not block on a program it does not count.
    EXPECT_FALSE(aufruf.WaitForProgramEnd(QStringLiteral("FREMD080.EXE")));
    for (QProcess* process : {&own, &foreign}) {
        process->kill();
        process->waitForFinished();
    }
}

TEST(Aufruf, WaitForProgramEndReturnsOnceTheProgramHasGoneAndKeepsEventsGoing) {
    // A name of its own: the form tests run the main menu's name at the same time.
    TAufruf aufruf;
    QElapsedTimer clock;
    clock.start();
    // With no such program running, the wait returns false within 500 ms instead of polling.
    EXPECT_FALSE(aufruf.WaitForProgramEnd(QStringLiteral("AUFWART.EXE")));
    EXPECT_LT(clock.elapsed(), 500);

    NamedProcess menu(QStringLiteral("AUFWART.EXE"), NamedProcess::How::CopiedBinary, QStringLiteral("1.2"));
    // Nobody collects the child while the wait runs: as a zombie it counts as ended.
    bool eventDispatched = false;
    // The 200 ms single-shot fires only if events are processed while ProgrammEndeAbwarten blocks,
    // so eventDispatched shows that the wait keeps the event loop running.
    QTimer::singleShot(200, qApp, [&] { eventDispatched = true; });
    clock.restart();
    // The name is given in another case and still matches the child started above.
    EXPECT_TRUE(aufruf.ProgrammEndeAbwarten(QStringLiteral("AufWart.exe")));
    // The first look comes one poll interval (1000 ms, with the timer's 5 % slack) after the start.
    EXPECT_GE(clock.elapsed(), 950);
    // The 5 s upper bound allows a slow machine but still catches a wait that never ends.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(eventDispatched);
    EXPECT_FALSE(aufruf.IsProgrammAktiv(QStringLiteral("AUFWART.EXE")));
}

class AufrufStart : public ::testing::Test {
protected:
    // A native program that writes each argument on its own line into args.txt beside itself.
    void SetUp() override {
        // The script writes args.tmp and then renames it to args.txt. ArgumentsReceived waits for
        // args.txt to appear, so it never reads a half-written file.
        const QString host = fPrefix.WriteFile(
            QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE"),
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
            "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        // Without the owner's execute bit, the script could not be started directly.
        QFile::setPermissions(host, QFile::permissions(host) | QFileDevice::ExeOwner);
    }
    // The wait for args.txt lasts up to 5 s. If the file never comes, a single marker line is
    // returned, so the comparison fails with a readable value.
    QStringList ArgumentsReceived() {
        const QString file = platform::ToHostPath(QStringLiteral("C:\\ZIDUDOD\\args.txt"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && !QFileInfo::exists(file))
            QThread::msleep(20);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing received>")};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // split leaves an empty last element after the final newline, and removeLast drops it.
        lines.removeLast();
        return lines;
    }
    // A member prefix gives each test its own tree, so ToHostPath in ArgumentsReceived resolves C:
    // into this fixture's folder.
    TempPrefix fPrefix;
};

TEST_F(AufrufStart, ParameterTextReachesTheProgramAsItsWords) {
    TAufruf aufruf;
    // The expected text shows that the program folder gets VIVA085V.EXE appended and the database
    // folder gets a trailing backslash.
    const QString parameter = SuitePrograms::ReorgLauncherParameter(QStringLiteral("C:\\ZIDUDOD"),
                                                                    QStringLiteral("D:\\ZIDUDOD\\DATA1099"));
    EXPECT_EQ(parameter, QStringLiteral("WAIT/2000 PRG/C:\\ZIDUDOD\\VIVA085V.EXE PARAM/AUTODATAALL "
                                        "DATENBANK/D:\\ZIDUDOD\\DATA1099\\"));
    // The path is given in another case and still finds the script. Once Start returns, no start
    // is left pending.
    EXPECT_TRUE(aufruf.Start(QStringLiteral("c:\\zidudod\\Doziviru.exe"), parameter));
    EXPECT_FALSE(aufruf.ProgramStarting());
    // Words separated by single spaces reach the program as separate arguments, one per line of
    // args.txt.
    EXPECT_EQ(ArgumentsReceived(), parameter.split(QLatin1Char(' ')));
}

TEST_F(AufrufStart, LongPathAndQuotedParametersArePassedWhole) {
    TAufruf aufruf;
    const QString longWord = QStringLiteral("PRG/") + QString(300, QLatin1Char('x'));
    // Quotes group words, and backslashes before a quote count in pairs. a\\"b c" gives a\b c, and
    // \"q gives "q. The 4 + 300 = 304-character first word passes unbroken.
    EXPECT_TRUE(aufruf.Start(QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE"),
                             longWord + QStringLiteral(" \"C:\\My Data\" a\\\\\"b c\" \\\"q")));
    EXPECT_EQ(ArgumentsReceived(), QStringList({longWord, QStringLiteral("C:\\My Data"),
                                                QStringLiteral("a\\b c"), QStringLiteral("\"q")}));

    // A program path over 260 characters.
    const QString deep = QStringLiteral("C:\\") + QString(150, QLatin1Char('d')) + QLatin1Char('\\') +
                         QString(150, QLatin1Char('e')) + QStringLiteral("\\DOZIVIRU.EXE");
    // The copy's path is 3 + 150 + 1 + 150 + 13 = 317 characters. The script writes args.txt next
    // to itself, so that file appearing there proves the deep program ran.
    const QString host =
        fPrefix.WriteFile(deep, fPrefix.ReadFile(QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE")));
    QFile::setPermissions(host, QFile::permissions(host) | QFileDevice::ExeOwner);
    EXPECT_TRUE(aufruf.Start(deep, QStringLiteral("X")));
    QElapsedTimer t;
    t.start();
    const QString args = QFileInfo(host).absolutePath() + QStringLiteral("/args.txt");
    while (t.elapsed() < 5000 && !QFileInfo::exists(args))
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(args));
}

TEST_F(AufrufStart, StartedProgramsDoNotSeeTheFtpPassword) {
    const QString host = fPrefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE"),
                                           "#!/bin/sh\nenv > \"$(dirname \"$0\")/args.tmp\"\nmv \"$(dirname "
                                           "\"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(host, QFile::permissions(host) | QFileDevice::ExeOwner);
    // Both variables are set just before Start and removed right after it. The mark shows that
    // inherited variables do reach the child, so a missing password variable is not because the
    // environment came through empty.
    qputenv("DOZIZID_FTP_PASSWORD", "geheim-4711");
    qputenv("DOZIZID_AUFRUF_MARK", "sichtbar");
    TAufruf aufruf;
    const bool started = aufruf.Start(QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE"), QString());
    qunsetenv("DOZIZID_FTP_PASSWORD");
    qunsetenv("DOZIZID_AUFRUF_MARK");
    ASSERT_TRUE(started);
    const QStringList environment = ArgumentsReceived();
    EXPECT_TRUE(environment.contains(QStringLiteral("DOZIZID_AUFRUF_MARK=sichtbar")))
        << environment.join(' ').toStdString();
    // The password is checked by variable name and by its value, so it cannot reach the child
    // under another name.
    EXPECT_FALSE(environment.join(QLatin1Char('\n')).contains(QStringLiteral("DOZIZID_FTP_PASSWORD")));
    EXPECT_FALSE(environment.join(QLatin1Char('\n')).contains(QStringLiteral("geheim-4711")));
}

TEST_F(AufrufStart, MissingOrUnstartableFilesStartNothing) {
    TAufruf aufruf;
    // VIVA085V.EXE was never written in this prefix, and C:\ZIDUDOD is a folder, so both starts
    // fail.
    EXPECT_FALSE(aufruf.Start(QStringLiteral("C:\\ZIDUDOD\\VIVA085V.EXE"), QStringLiteral("X")));
    EXPECT_FALSE(aufruf.Start(QStringLiteral("C:\\ZIDUDOD"), QString()));
    // ProgrammCallShell fails with the nonexistent C:\FEHLT as its first argument, even though the
    // script exists.
    EXPECT_FALSE(aufruf.ProgrammCallShell(QStringLiteral("C:\\FEHLT"),
                                          QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE"), QString()));
    EXPECT_FALSE(aufruf.ProgramStarting());
    // This only runs when no wine is found on PATH. The file written below has no execute bit set,
    // so Start must refuse it.
    if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty()) {
        fPrefix.WriteFile(QStringLiteral("C:\\ZIDUDOD\\DAVE080V.EXE"), QByteArray("MZ\x90\0", 4));
        EXPECT_FALSE(aufruf.Start(QStringLiteral("C:\\ZIDUDOD\\DAVE080V.EXE"), QString()));
    }
    // None of the failed calls ran the script, so args.txt never appeared.
    EXPECT_FALSE(QFileInfo::exists(platform::ToHostPath(QStringLiteral("C:\\ZIDUDOD\\args.txt"))));
}

TEST_F(AufrufStart, MissingFilesAreReportedInPlainMessages) {
    TAufruf aufruf;
    EXPECT_TRUE(aufruf.ProgrammExistsMitShowMessage(QStringLiteral("C:\\ZIDUDOD\\DOZIVIRU.EXE")));

    // Standard error is captured so the exact wording can be checked, including the \r\n line
    // breaks.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(aufruf.ProgrammExistsMitShowMessage(QStringLiteral("C:\\ZIDUDOD\\VIVA085V.EXE")));
    // SeitenAnsicht reports the missing file in the same captured output.
    aufruf.SeitenAnsicht(QStringLiteral("C:\\ZIDUDOD\\LISTE.PDF"));
    const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains(QStringLiteral("Das Programm \"C:\\ZIDUDOD\\VIVA085V.EXE\" fehlt.\r\n"
                                            "Es wurde ev. vom Antivirus-Programm gelöscht. \r\n"
                                            "Prüfen Sie den Quarantäne-Bereich.")))
        << err.toStdString();
    EXPECT_TRUE(
        err.contains(QStringLiteral("Sorry, die gewünschte Datei fehlt.\r\nDatei: C:\\ZIDUDOD\\LISTE.PDF")));
}
