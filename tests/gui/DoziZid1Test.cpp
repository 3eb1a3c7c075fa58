// The job window offscreen: creation from the command line, texts and titles per language,
// hints, the start timer's run of one job, closing messages and folders, the abort button.
#include "app/DoziZid1.h"
#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "jobs/JobRunner.h"
#include "jobs/uDoziZidJobs.h"
#include "messages/uToviMessage.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "services/uSupervisor.h"
#include "support/NamedProcess.h"
#include "support/ProgramBody.h"
#include "support/TempPrefix.h"
#include "transfer/FTP_QZ.h"
#include "ui_DoziZid1.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Converts UTF-8 literals so that expected texts with umlauts and accents compare equal to the
// form's QStrings.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Runs the job that a test gives it on the form that ran it, and counts the calls.
class FakeJobs : public JobRunner {
public:
    // The default job succeeds without touching the form; tests replace it to set the form's
    // result flags or to click buttons while the job runs.
    std::function<bool(TfmDoziZid1&)> job = [](TfmDoziZid1&) { return true; };
    // One text per job call, built from the method's name and its arguments, so tests can compare
    // both which job ran and with which fields.
    QStringList calls;

    bool ToviUpdateAll(JobView& v) override { return Run(S("update"), v); }
    bool ExecuteDatenRueckholung(JobView& v, const QString& p, const QString& n, const QString& z) override {
        // Path and name are joined with no separator and only a space precedes the target, e.g.
        // "restore d:\\y\\b.zip C:\\OUT\\" in JobsAreCalledWithTheCommandLineFields.
        return Run(S("restore ") + p + n + S(" ") + z, v);
    }
    bool ImportDeLaval(JobView& v) override { return Run(S("delaval"), v); }
    bool CreateDesktopLink(JobView& v) override { return Run(S("link"), v); }
    bool DataDirSave(JobView& v, const QString& q, const QString& p, const QString& n,
                     const QString& t) override {
        // Fields are separated by "|" so that an empty field still shows as an empty slot in the
        // recorded text.
        return Run(S("save ") + q + S("|") + p + S("|") + n + S("|") + t, v);
    }
    bool DeveloperDataDirSave(JobView& v) override { return Run(S("developer save"), v); }

private:
    // The call is recorded before the job runs, so it counts even when the job returns false; the
    // downcast relies on every JobView passed here being one of the fixture's TfmDoziZid1 forms.
    bool Run(const QString& name, JobView& v) {
        calls << name;
        return job(static_cast<TfmDoziZid1&>(v));
    }
};

class DoziZid1Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The program ends on the form's ProgrammEnde signal, not on the last window closing.
        QApplication::setQuitOnLastWindowClosed(false);
        fPrefix.AddDrive('d');
    }
    // The form goes before the program body it was created under; tests also call this between
    // rows, and the later automatic call then finds both already empty.
    void TearDown() override {
        fForm.reset();
        fBody.reset();
    }

    // The program body up to the form, with the given keywords and language.
    TfmDoziZid1& Create(const QString& arguments, const QString& language = S("D"),
                        const QString& exe = S("C:\\ZIDUDOD\\DOZIZID.EXE")) {
        // An empty string becomes an empty list instead of a list with one empty argument;
        // otherwise the text is split at each single space, with no regard to quotes.
        fBody.emplace(arguments.isEmpty() ? QStringList() : arguments.split(QLatin1Char(' ')), exe);
        // The language is set before the form is built, and the tests read the form's texts right
        // after Create.
        Tovi->SetLanguageFDIE(language);
        fForm = std::make_unique<TfmDoziZid1>();
        // The runner must be in place before show, because the job is started from the form's
        // start timer once the window is shown.
        fForm->SetJobRunner(&fJobs);
        return *fForm;
    }

    // Shows the window and waits until it has run its job and closed; returns what the message
    // dialog said meanwhile.
    QString RunToEnd() {
        // The spy exists before show, so an end signal sent during the very first event loop round
        // is still counted.
        QSignalSpy ende(fForm.get(), &TfmDoziZid1::ProgrammEnde);
        // Message dialog texts are read from stderr here; capturing starts before show so that
        // messages of the whole run, including the closing ones, are collected.
        testing::internal::CaptureStderr();
        fForm->show();
        // A timeout after 30 s is not reported here; the count check below fails instead.
        ende.wait(30000);
        const QString messages = QString::fromUtf8(testing::internal::GetCapturedStderr());
        EXPECT_EQ(ende.count(), 1);
        EXPECT_FALSE(fForm->isVisible());
        return messages;
    }

    Ui::fmDoziZid1& Ui() { return fForm->Controls(); }

    TempPrefix fPrefix;
    std::optional<ProgramBody> fBody;
    FakeJobs fJobs;
    std::unique_ptr<TfmDoziZid1> fForm;
};

} // namespace

TEST_F(DoziZid1Test, CreationTakesTheCommandLineAndTheSuiteSettings) {
    // ADSL=ISDN and WRITEERRORLISTE=YES are expected to give fLineIsADSL false and
    // fSaveToErrorListe true, the opposite of the defaults checked in
    // TestAndSupervisorKeywordsAndDefaults.
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"),
                      "[WWWCONFIG]\r\nADSL=ISDN\r\n[GENERAL]\r\nWRITEERRORLISTE=YES\r\n");
    // TOVIUPDATEALL selects group code A, -OHNESAVE clears the need for a save, DATA1099 picks
    // database 1099, and the quoted target path comes back upper-cased, unquoted and with a
    // trailing backslash.
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL -OHNESAVE DATA1099 -ZIELPFAD:\"C:\\Mein Ziel\""));
    EXPECT_EQ(Tovi->AppStatus(), 0);
    EXPECT_TRUE(f.fToviUpdateAll);
    EXPECT_FALSE(f.fSaveIsNotwendig);
    EXPECT_EQ(f.fToviUpdateGruppenCode, S("A"));
    EXPECT_EQ(f.fZielPfad, S("C:\\MEIN ZIEL\\"));
    EXPECT_EQ(f.fParameterZaehler, 4);
    EXPECT_EQ(Tovi->DbDataNr(), 1099);
    EXPECT_EQ(f.fTempDir, S("C:\\TEMPTOVI\\"));
    EXPECT_EQ(f.fGreenDir, S("/_PRIVATE/TOVINEU"));
    EXPECT_EQ(f.fDataToviTempDir, Tovi->DirDataGround() + S("\\TOVI$TEM"));
    EXPECT_EQ(f.fTresorPassword, Tovi->DoziviruChAdminStr());
    EXPECT_FALSE(f.fLineIsADSL);
    EXPECT_TRUE(f.fSaveToErrorListe);
    EXPECT_TRUE(f.Aufruf);

    EXPECT_EQ(f.windowTitle(), S("DoziViru / DoziZid - \"ZidUdod\""));
    // The hint labels are 8 pixels narrower than this fixed window width.
    EXPECT_EQ(f.size(), QSize(661, 302));
    EXPECT_EQ(Ui().lbBitteGeduld->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xBF));
    EXPECT_EQ(Ui().lbHint1->width(), 661 - 8);
    EXPECT_EQ(Ui().lbHint2->width(), 661 - 8);
    EXPECT_TRUE(Ui().lbHint1->text().isEmpty());
    EXPECT_EQ(Ui().pnlOben->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(Ui().btnImportDeLaval->isHidden());
}

TEST_F(DoziZid1Test, TestAndSupervisorKeywordsAndDefaults) {
    // The developer folder gives the context its supervisor level 9.
    platform::ForceDirectories(S("C:\\ToviCode"));
    TfmDoziZid1& f = Create(S("TEST SUPERVISOR"));
    EXPECT_TRUE(Tovi->Testmodus());
    // No level was stored: the keyword sets the stored level and the context's level to 1.
    EXPECT_EQ(f.windowTitle(), S("DoziViru / TEST - \"ZidUdod\" / Supervisor-Level: 1"));
    EXPECT_EQ(InitAll->Supervisor->Supervisorlevel(), 1);
    EXPECT_EQ(Tovi->Supervisorlevel(), 1);
    EXPECT_TRUE(f.fLineIsADSL);
    EXPECT_FALSE(f.fSaveToErrorListe);
    EXPECT_TRUE(Ui().btnImportDeLaval->isHidden());
    // Files written to the prefix, the developer folder among them, remain for the second Create,
    // which gets a fresh program body.
    TearDown();

    // A stored level leaves both levels as they were.
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\tovi.ini"), "[GENERAL]\r\nSUPERVISORLEVEL=1\r\n");
    // Without the TEST keyword the title names DoziZid instead of TEST.
    TfmDoziZid1& g = Create(S("SUPERVISOR"));
    EXPECT_EQ(g.windowTitle(), S("DoziViru / DoziZid - \"ZidUdod\" / Supervisor-Level: 9"));
    EXPECT_EQ(Tovi->Supervisorlevel(), 9);
}

TEST_F(DoziZid1Test, DeveloperWindowWaitsForItsButtons) {
    // A TEST run from the TOVICODE folder shows the developer buttons and waits for them instead
    // of starting the keyword's job.
    TfmDoziZid1& f = Create(S("TEST TOVIUPDATEALL"), S("D"), S("C:\\TOVICODE\\DOZIZID.EXE"));
    EXPECT_FALSE(Ui().btnToviCodeSave->isHidden());
    EXPECT_FALSE(Ui().btnImportDeLaval->isHidden());
    EXPECT_FALSE(Ui().btnToviDataDirSave->isHidden());
    EXPECT_TRUE(Ui().btnToviData32Back->isHidden());
    QSignalSpy ende(&f, &TfmDoziZid1::ProgrammEnde);
    f.show();
    // A full second with the window shown and no recorded call shows that the start timer ran no
    // job by itself.
    QTest::qWait(1000);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(fJobs.calls.isEmpty());
    // The developer hint names the job keyword that was given but not run.
    EXPECT_EQ(f.fwwwTesthinweis, S("/ Test Developeur: Parameter = TOVIUPDATEALL"));

    QTest::mouseClick(Ui().btnImportDeLaval, Qt::LeftButton);
    EXPECT_EQ(fJobs.calls, QStringList({S("delaval")}));
    // The preset answer closes the next message dialog at once, so the confirmation does not block
    // the click.
    TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk);
    QTest::mouseClick(Ui().btnAusgang, Qt::LeftButton);
    // The confirmed abort closes the window inside the click.
    EXPECT_EQ(ende.count(), 1);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(DoziZid1Test, TextsAndTitlesFollowTheLanguage) {
    struct Row {
        const char* language;
        const char* arguments;
        const char* titel;
        const char* ausgang;
        const char* bitteGeduld;
        const char* frage;
        const char* aktuell;
    };
    const std::vector<Row> rows = {
        {"D", "TOVIUPDATEALL", "Programm-Aktualisierung Rizezuv A-Z (Teil-A)", "Abbruch", "Bitte Geduld ...",
         "Möchten Sie wirklich abbrechen?", "bereits aktuell"},
        {"F", "TOVIUPDATEB", "Nouveautés comptabilités (part-B)", "Abandon", "Patience ...",
         "Voulez-vous vraiment déconnecter?", "déjà à jour"},
        {"I", "TOVIUPDATEX", "Nuovo eXtras (Part-X)", "Fine", "Abbia pazienza ...",
         "Volete veramente interrompere?", "déjà à jour"},
        {"E", "TOVIUPDATED", "Nouveautés diverse (part-D)", "Abbruch", "Bitte Geduld ...",
         "Möchten Sie wirklich abbrechen?", "bereits aktuell"},
        {"I", "TOVIUPDATES", "Nuovo system (Part-S)", "Fine", "Abbia pazienza ...",
         "Volete veramente interrompere?", "déjà à jour"},
        {"D", "TOVIUPDATEALL -DATENRUECKHOLUNG", "Datenrückholung", "Abbruch", "Bitte Geduld ...",
         "Möchten Sie wirklich abbrechen?", "bereits aktuell"},
        {"F", "-DATENRUECKHOLUNG", "transfert en cours ...", "Abandon", "Patience ...",
         "Voulez-vous vraiment déconnecter?", "déjà à jour"},
        {"I", "IMPORTDELAVAL", "Dekomprimierung DeLaval-Daten", "Fine", "Abbia pazienza ...",
         "Volete veramente interrompere?", "déjà à jour"},
        {"F", "TOVIDATADIRSAVE", "Autom. Datensicherung komprimiert", "Abandon", "Patience ...",
         "Voulez-vous vraiment déconnecter?", "déjà à jour"},
        {"D", "NEWLINK", "", "Abbruch", "Bitte Geduld ...", "Möchten Sie wirklich abbrechen?",
         "bereits aktuell"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + row.arguments);
        TfmDoziZid1& f = Create(S(row.arguments), S(row.language));
        EXPECT_EQ(Ui().lbTitel->text(), S(row.titel));
        EXPECT_EQ(Ui().btnAusgang->text(), S(row.ausgang));
        EXPECT_EQ(Ui().lbHint2->text(), S(row.bitteGeduld));
        EXPECT_EQ(f.fBitteGeduld, S(row.bitteGeduld));
        EXPECT_EQ(f.fFrageAbbruchOK, S(row.frage));
        EXPECT_EQ(f.fFileAktuellText, S(row.aktuell));
        // Each row needs a new program body so that its language is in effect before its form is
        // built.
        TearDown();
    }
    // An empty command line still sets the Italian result texts.
    TfmDoziZid1& f = Create(QString(), S("I"));
    EXPECT_EQ(f.fKopieNegativ, S("Errore: Azione impossibile / Fine!"));
    EXPECT_EQ(f.fAktionSucessstring, S("Azione con successo"));
}

TEST_F(DoziZid1Test, HintsOfTheControlUnderTheMouse) {
    TfmDoziZid1& f = Create(QString());
    // The text splits at '#': the part before, trimmed, goes to the first line; the part after,
    // with the second argument appended and trimmed, goes to the second, e.g. "Zeile zwei" + "
    // plus " gives "Zeile zwei plus".
    f.ShowHintText(S("  Zeile eins #Zeile zwei"), S(" plus "));
    EXPECT_EQ(Ui().lbHint1->text(), S("Zeile eins"));
    EXPECT_EQ(Ui().lbHint2->text(), S("Zeile zwei plus"));
    // Without '#' and with an empty second argument, only the first line changes and the second
    // keeps its previous text.
    f.ShowHintText(S("nur eine Zeile"), QString());
    EXPECT_EQ(Ui().lbHint1->text(), S("nur eine Zeile"));
    EXPECT_EQ(Ui().lbHint2->text(), S("Zeile zwei plus"));
    // An empty hint clears the first line.
    f.ShowHintText(QString(), QString());
    EXPECT_TRUE(Ui().lbHint1->text().isEmpty());

    // Keep the start timer from running a job while the mouse moves.
    f.fFormActivated = true;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    struct Row {
        const char* name;
        QWidget* control;
        QPoint at;
        QString hint1;
    };
    // Rows run in this order on purpose: the check box has no hint handler, so its row expects the
    // text the form row left behind.
    const std::vector<Row> rows = {
        {"abort button", Ui().btnAusgang, QPoint(5, 5), S("Abbruchmöglichkeit, wenn dringend notwendig.")},
        {"title", Ui().lbTitel, QPoint(300, 5), S("Datenkomprimierung, -Sicherung und Internet")},
        {"form", &f, QPoint(600, 100), S("Dozizid für's Internet + Datenkomprimierung")},
        {"check box: no handler, the hint stays", Ui().cbAuftragAZ, QPoint(5, 5),
         S("Dozizid für's Internet + Datenkomprimierung")},
        {"first hint line, without hint", Ui().lbHint1, QPoint(5, 5), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseMove(row.control, row.at);
        // The pause lets the mouse-move and enter events be delivered before the hint line is
        // read.
        QTest::qWait(20);
        EXPECT_EQ(Ui().lbHint1->text(), row.hint1);
    }
    EXPECT_EQ(Ui().btnAusgang->cursor().shape(), Qt::PointingHandCursor);
    f.hide();
}

TEST_F(DoziZid1Test, ClosingShowsTheOutcomeOfTheJob) {
    struct Row {
        const char* name;
        const char* arguments;
        std::function<bool(TfmDoziZid1&)> job;
        QStringList shown;
        QStringList notShown;
        int exitCode;
    };
    // The OK flash text carries its spaces, so a plain "OK" elsewhere in the messages does not
    // match it.
    const QString ok = S("   OK   ");
    const QString installiert = S("Die Installation wurde erfolgreich durchgeführt.");
    // Each row gives the keywords, the job that stands in for the real one, the texts that must
    // and must not reach the message output, and the expected exit status.
    const std::vector<Row> rows = {
        {"restore that succeeded: OK flash only",
         "-DATENRUECKHOLUNG -ZIPNAME:C:\\IN\\A.ZIP -ZIELPFAD:C:\\OUT",
         [](TfmDoziZid1& f) { return f.fProgrammAktionOK = true; },
         {ok},
         {installiert},
         0},
        {"save that succeeded sets the OK lock: nothing shown",
         "TOVIDATADIRSAVEC:\\X",
         [](TfmDoziZid1& f) {
             // Compared with the first row, setting fOKSperre is what keeps the OK flash from
             // showing after a successful save.
             f.fOKSperre = true;
             return f.fProgrammAktionOK = true;
         },
         {},
         {ok},
         0},
        {"update without reorganisation: installation message",
         "TOVIUPDATEALL",
         [](TfmDoziZid1& f) {
             f.fOKSperre = true;
             return f.fProgrammAktionOK = true;
         },
         {installiert},
         {ok},
         0},
        {"update asking for the reorganisation without its programs",
         "TOVIUPDATEALL",
         [](TfmDoziZid1& f) {
             f.fOKSperre = true;
             // No reorganisation program is in the program folder here, so the request becomes a
             // message telling the user to run the reorganisation later, in place of the
             // installation message.
             f.fReorgVerlangt = true;
             return f.fProgrammAktionOK = true;
         },
         {S("Fahren Sie nach dem Start von DoziViru bitte die \nReorganisation in der Datenbank.")},
         {installiert},
         0},
        {"failed job: no message, exit status 1",
         "IMPORTDELAVAL",
         [](TfmDoziZid1&) { return false; },
         {},
         {ok},
         1},
        {"shortcut that was written succeeds without flash",
         "NEWLINK",
         [](TfmDoziZid1&) { return true; },
         {},
         {ok},
         0},
        {"single group keyword: no job, no message", "TOVIUPDATEA", nullptr, {}, {ok, installiert}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TfmDoziZid1& f = Create(S(row.arguments));
        // A row without a job leaves the previous row's job set, which does not matter because the
        // single-group keyword starts no job.
        if (row.job)
            fJobs.job = row.job;
        const QString messages = RunToEnd();
        for (const QString& text : row.shown)
            EXPECT_TRUE(messages.contains(text)) << messages.toStdString();
        for (const QString& text : row.notShown)
            EXPECT_FALSE(messages.contains(text)) << messages.toStdString();
        // Each row with a job makes exactly one call; the single-group keyword makes none.
        EXPECT_EQ(fJobs.calls.size(), row.job ? 1 : 0);
        EXPECT_EQ(f.ExitCode(), row.exitCode);
        // fJobs lives for the whole test, so its calls are cleared before the next row.
        fJobs.calls.clear();
        TearDown();
    }
}

TEST_F(DoziZid1Test, JobsAreCalledWithTheCommandLineFields) {
    // The keywords are given in a different order from the job's parameters; the recorded call
    // shows source, zip folder and copy target with trailing backslashes added and the zip name
    // lower-cased: "D:\\ZIDUDOD\\DATA1099\\|E:\\SAVE\\|kunde.zip|F:\\COPY\\".
    Create(S("-ZIPPFAD:E:\\SAVE -ZIPNAME:KUNDE.ZIP -TARGETPATHPLUS:F:\\COPY "
             "TOVIDATADIRSAVED:\\ZIDUDOD\\DATA1099"));
    fJobs.job = [](TfmDoziZid1&) { return true; };
    RunToEnd();
    EXPECT_EQ(fJobs.calls, QStringList({S("save D:\\ZIDUDOD\\DATA1099\\|E:\\SAVE\\|kunde.zip|F:\\COPY\\")}));
    TearDown();

    // The zip path given with a drive comes back lower-cased and the target path gets a trailing
    // backslash, whatever the keyword order.
    Create(S("-ZIPNAME:D:\\Y\\B.ZIP -ZIELPFAD:C:\\OUT -DATENRUECKHOLUNG"));
    RunToEnd();
    // Calls are not cleared between the two runs, so the restore is the last entry after the
    // earlier save.
    EXPECT_EQ(fJobs.calls.last(), S("restore d:\\y\\b.zip C:\\OUT\\"));
}

// The real save and restore jobs in the window: the status line's texts and colours while they
// run, and what the hint lines and the control hints say once they have ended.
TEST_F(DoziZid1Test, SaveAndRestoreJobsShowTheirOutcome) {
    // A data folder with one customer file, a file that starts with the ZIP local header signature
    // followed by text that is no archive, and an existing file in the backup folder.
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1099\\Kunden\\k1.txt"), "Muster AG");
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\kaputt.zip"), QByteArray("PK\x03\x04") + " this is no archive");
    fPrefix.WriteFile(S("C:\\SICHER\\liesmich.txt"), "Sicherungen");
    const QColor hellgruen(0xEC, 0xFF, 0x80), rot(0xFF, 0x00, 0x00);
    // The save names its archive after the data folder and today's date, and the restore row reads
    // that archive, so the save row must run first.
    const QString archiv = S("data1099_") + QDate::currentDate().toString(S("yyyy-MM-dd")) + S(".zip");
    const QString hinweis = S("Das Sicherungslaufwerk kann in der \"Datenbank\" angepasst werden. ");
    struct Row {
        const char* name;
        QString arguments;
        const char* language;
        std::vector<std::pair<QString, QColor>> statuses; // each seen while the job ran
        QString hint1;
        QString hint2;
        bool saveHints;
        int exitCode;
    };
    // Each row gives the status texts with their backgrounds that must appear at some point during
    // the run, the hint lines after the end, whether the save's drive hint is set, and the exit
    // status.
    const std::vector<Row> rows = {
        {"save",
         S("TOVIDATADIRSAVEC:\\ZIDUDOD\\DATA1099 -ZIPPFAD:C:\\SICHER"),
         "D",
         {{S("ZIP erfolgreich erstellt"), hellgruen}, {S("Aktion erfolgreich"), hellgruen}},
         S("OK"),
         QString(),
         true,
         0},
        {"second copy on a drive that is not mapped",
         S("-DATENSICHERUNG -QUELLPFAD:C:\\ZIDUDOD\\DATA1099 -ZIPNAME:X.ZIP -TARGETPATHPLUS:Q:\\NIRGENDS"),
         "F",
         {{S("Erreur: impossible de copier les données!"), rot}},
         S("C:\\ZIDUDOD\\DATA1099\\"),
         S("C:\\ZIDUDOD\\DATA1099\\x.zip Erreur: impossible de copier les données!"),
         true,
         1},
        {"restore",
         S("-DATENRUECKHOLUNG -ZIPNAME:C:\\SICHER\\") + archiv + S(" -ZIELPFAD:C:\\RUECK"),
         "D",
         {{S("UNZIP-Daten-Dekomprimierung erfolgreich"), hellgruen}},
         S("OK"),
         QString(),
         false,
         0},
        {"restore of a damaged archive",
         S("-DATENRUECKHOLUNG -ZIPNAME:C:\\ZIDUDOD\\KAPUTT.ZIP -ZIELPFAD:C:\\RUECK"),
         "I",
         {{S("UNZIP-Daten-Dekomprimierung fehlerhaft"), rot}},
         QString(),
         S("Errore"),
         false,
         1},
    };
    // One real job runner serves every row; it replaces the fake runner that Create installs.
    TDoziZidJobs jobs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TfmDoziZid1& f = Create(row.arguments, S(row.language));
        f.SetJobRunner(&jobs);
        std::vector<std::pair<QString, QColor>> seen;
        QTimer watch;
        // Polls the status label every 20 ms and appends a text and colour pair only when it
        // differs from the last one recorded, so the list holds each change seen while the label
        // was visible.
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            QLabel* status = Ui().lbStatus;
            const std::pair<QString, QColor> now(status->text(), status->palette().color(QPalette::Window));
            if (status->isVisibleTo(&f) && (seen.empty() || seen.back() != now))
                seen.push_back(now);
        });
        watch.start(20);
        RunToEnd();
        watch.stop();
        for (const auto& status : row.statuses)
            EXPECT_NE(std::find(seen.begin(), seen.end(), status), seen.end()) << status.first.toStdString();
        // After the end the status line is hidden again, whatever it showed during the run.
        EXPECT_TRUE(Ui().lbStatus->isHidden());
        EXPECT_EQ(Ui().lbHint1->text(), row.hint1);
        EXPECT_EQ(Ui().lbHint2->text(), row.hint2);
        // The save names the place of its drive setting wherever the mouse shows hints.
        for (QWidget* control : {static_cast<QWidget*>(Ui().pnlHint), static_cast<QWidget*>(Ui().lbTitel),
                                 static_cast<QWidget*>(Ui().lbHint1), static_cast<QWidget*>(Ui().lbHint2)})
            EXPECT_EQ(control->statusTip() == hinweis, row.saveHints) << control->objectName().toStdString();
        EXPECT_EQ(f.ExitCode(), row.exitCode);
        TearDown();
    }
    // The restore row brought the customer file from the save row's archive back below the target
    // folder, keeping its subfolder.
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\Kunden\\k1.txt")), QByteArray("Muster AG"));
}

// The jobs reach each group's box and label through the view.
TEST_F(DoziZid1Test, GroupResultsReachTheirOwnControls) {
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL"));
    // Group results are set through the JobView interface, as the jobs set them, not through the
    // form's own members.
    JobView& view = f;
    struct Row {
        TJobGruppe gruppe;
        QCheckBox* box;
        QLabel* label;
    } rows[] = {
        {TJobGruppe::Datensicherung, Ui().cbDatensicherungVorUpdate, Ui().lbDatensicherungVorUpdate},
        {JobGruppeVonCode(S("A")), Ui().cbAuftragAZ, Ui().lbAuftragAZ},
        {JobGruppeVonCode(S("B")), Ui().cbBuchhaltung, Ui().lbBuchhaltung},
        {JobGruppeVonCode(S("D")), Ui().cbDiverses, Ui().lbDiverses},
        {JobGruppeVonCode(S("X")), Ui().cbExtras, Ui().lbExtras},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label->objectName().toStdString());
        view.SetGruppeAktiv(row.gruppe, true);
        view.SetGruppeErledigt(row.gruppe, true);
        // The third argument marks the text as an error and colours it red; the later call without
        // it turns it black again.
        view.SetGruppeText(row.gruppe, S("nicht OK"), true);
        EXPECT_TRUE(row.box->font().bold());
        EXPECT_TRUE(row.box->isChecked());
        EXPECT_TRUE(view.GruppeErledigt(row.gruppe));
        EXPECT_EQ(row.label->text(), S("nicht OK"));
        EXPECT_EQ(row.label->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0x00));
        EXPECT_FALSE(row.label->isHidden());
        view.SetGruppeAktiv(row.gruppe, false);
        view.SetGruppeText(row.gruppe, S("Update OK"));
        EXPECT_FALSE(row.box->font().bold());
        EXPECT_EQ(row.label->palette().color(QPalette::WindowText), QColor(Qt::black));
        // Only this group changed.
        int checked = 0;
        for (const Row& other : rows)
            checked += other.box->isChecked() ? 1 : 0;
        // Boxes of earlier rows stay checked, so the count rises by one per row: it is the index
        // of the current row plus one, e.g. 3 at the third row.
        EXPECT_EQ(checked, &row - rows + 1);
    }
}

TEST_F(DoziZid1Test, ReorganisationIsOfferedAndStartsTheLauncherOnOK) {
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL"));
    // A reorganisation program in the program folder is what makes the reorganisation available,
    // unlike the row in ClosingShowsTheOutcomeOfTheJob where it is absent.
    fPrefix.WriteFile(Tovi->DirProgram() + S("\\VIVA085V.EXE"), "MZ");
    // The launcher is a shell script that writes its arguments one per line to a temporary file
    // and then renames it, so the test never reads a half-written args.txt.
    const QString launcher = fPrefix.WriteFile(Tovi->DirProgram() + S("\\DOZIVIRU.EXE"),
                                               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname "
                                               "\"$0\")/args.tmp\"\nmv \"$(dirname \"$0\")/args.tmp\" "
                                               "\"$(dirname \"$0\")/args.txt\"\n");
    // The script must be executable for the form to start it.
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner);
    fJobs.job = [](TfmDoziZid1& form) {
        form.fOKSperre = true;
        form.fReorgVerlangt = true;
        return form.fProgrammAktionOK = true;
    };
    // Answers the reorganisation question with OK.
    TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk);
    const QString messages = RunToEnd();
    EXPECT_FALSE(messages.contains(S("manuell"))) << messages.toStdString();
    // The run writes a start switch of 0 into the suite's ini file.
    EXPECT_EQ(platform::GetPrivateProfileString(S("HardwareSystem"), S("StartSwitch"), S("-"),
                                                Tovi->ToviIniFilename()),
              S("0"));
    const QString args = QFileInfo(launcher).absolutePath() + S("/args.txt");
    QElapsedTimer clock;
    clock.start();
    // The launcher runs separately from the form, so its output is polled for up to 5 s after the
    // window has closed.
    while (clock.elapsed() < 5000 && !QFileInfo::exists(args))
        QTest::qWait(20);
    QFile file(args);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected arguments are split at spaces, which holds only while the program and data
    // paths contain none.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n')),
              (S("WAIT/2000 PRG/") + Tovi->DirProgram() + S("\\VIVA085V.EXE PARAM/AUTODATAALL DATENBANK/") +
               Tovi->DirDataMitDbNr() + S("\\"))
                  .split(QLatin1Char(' ')));
    EXPECT_EQ(f.ExitCode(), 0);
    TearDown();

    // Unattended the question closes by itself: the reorganisation starts, as it announces.
    QFile::remove(args);
    const auto reorgJob = [](TfmDoziZid1& form) {
        form.fOKSperre = true;
        form.fReorgVerlangt = true;
        return form.fProgrammAktionOK = true;
    };
    Create(S("TOVIUPDATEALL"));
    fJobs.job = reorgJob;
    EXPECT_FALSE(RunToEnd().contains(S("manuell")));
    clock.restart();
    while (clock.elapsed() < 5000 && !QFileInfo::exists(args))
        QTest::qWait(20);
    EXPECT_TRUE(QFileInfo::exists(args));
    TearDown();

    // A Nein names the manual way instead.
    Create(S("TOVIUPDATEALL"));
    fJobs.job = reorgJob;
    // The No answer skips the launch and names the manual way in the closing messages.
    TfmToviMessage::SetNextAnswer(TfmToviMessage::mrNo);
    EXPECT_TRUE(
        RunToEnd().contains(S("Die Reorganisation kann später via \"Datenbank\" auch manuell gestartet")));
}

TEST_F(DoziZid1Test, ClosingRemovesTheTemporaryFolders) {
    Create(S("-DATENRUECKHOLUNG"));
    // The data folder's temporary file is checked after the run, so its path is taken from the
    // form before the form is destroyed.
    const QString dataTemp = fForm->fDataToviTempDir + S("\\x.txt");
    // The install folder below C:\\TEMPTOVI makes that first temporary folder present in this run.
    fPrefix.WriteFile(S("C:\\TEMPTOVI\\INST32\\a.txt"), "a");
    fPrefix.WriteFile(dataTemp, "b");
    RunToEnd();
    EXPECT_FALSE(platform::DirectoryExists(S("C:\\TEMPTOVI")));
    // The data folder's temporary folder only goes when the first one was not there.
    EXPECT_TRUE(platform::FileExists(dataTemp));
    TearDown();

    // In this second run C:\\TEMPTOVI is absent, so the data folder's temporary folder, which
    // still holds the first run's file, is removed.
    Create(S("-DATENRUECKHOLUNG"));
    RunToEnd();
    EXPECT_FALSE(platform::DirectoryExists(fForm->fDataToviTempDir));
}

TEST_F(DoziZid1Test, WithoutJobRunnerTheJobFailsWithALogLine) {
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL"));
    // Without a runner the form has no job to call and must still come to an end.
    f.SetJobRunner(nullptr);
    const QString messages = RunToEnd();
    EXPECT_EQ(f.ExitCode(), 1);
    // An Internet job names a missing line at the start.
    EXPECT_EQ(messages.contains(S("Hinweis, das Programm findet keine offene Internet-Linie. ")),
              !f.FtpForm()->LineStatusByStart());
    QString log;
    // Collects every value of every section in the error log, so the check finds the log line
    // whichever section and key it was written under.
    for (const QString& section : platform::GetProfileSectionNames(Tovi->ErrorLogIniFilename())) {
        for (const QString& key : platform::GetProfileSectionKeys(section, Tovi->ErrorLogIniFilename()))
            log += platform::GetPrivateProfileString(section, key, QString(), Tovi->ErrorLogIniFilename());
    }
    EXPECT_TRUE(log.contains(S("Job nicht verfügbar: ToviUpdateAll"))) << log.toStdString();
}

TEST_F(DoziZid1Test, UpdateWaitsUntilTheMainMenuHasEnded) {
    // A running process named DAVE080V.EXE stands for the open main menu that the update waits on.
    NamedProcess menu(S("DAVE080V.EXE"), NamedProcess::How::CopiedBinary, S("3"));
    TfmDoziZid1& f = Create(S("TOVIUPDATEX"));
    QElapsedTimer clock;
    clock.start();
    const QString messages = RunToEnd();
    EXPECT_TRUE(messages.contains(S("Bitte schliessen Sie zuerst noch das Hauptmenü.")));
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_TRUE(fJobs.calls.isEmpty());
    // Waiting for the menu and then starting no job still ends with exit status 0.
    EXPECT_EQ(f.ExitCode(), 0);
}

TEST_F(DoziZid1Test, AbortIsAskedAndEndsTheRunningJob) {
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL"));
    bool abbruchGesehen = false;
    // The job itself clicks the abort button twice, so both answers are handled while a job is in
    // progress.
    fJobs.job = [&](TfmDoziZid1& form) {
        // Declined: the job runs on and the button is back.
        TfmToviMessage::SetNextAnswer(TfmToviMessage::mrNo);
        QTest::mouseClick(form.Controls().btnAusgang, Qt::LeftButton);
        EXPECT_FALSE(form.fAbbruch);
        EXPECT_TRUE(form.Controls().btnAusgang->isEnabled());
        EXPECT_TRUE(form.isVisible());
        // Confirmed from inside the job, as when a wait dispatches the click.
        TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk);
        QTest::mouseClick(form.Controls().btnAusgang, Qt::LeftButton);
        abbruchGesehen = form.fAbbruch && Tovi->AppStatus() == -1 && form.FtpForm()->Abbruch();
        // The job reports failure only when the abort was taken, which makes the exit status 1.
        return !form.fAbbruch;
    };
    QSignalSpy ende(&f, &TfmDoziZid1::ProgrammEnde);
    RunToEnd();
    EXPECT_TRUE(abbruchGesehen);
    EXPECT_EQ(fJobs.calls.size(), 1);
    EXPECT_EQ(ende.count(), 1);
    EXPECT_EQ(f.ExitCode(), 1);
    // Destroying the form is expected to set the application status to -999.
    fForm.reset();
    EXPECT_EQ(Tovi->AppStatus(), -999);
}

TEST_F(DoziZid1Test, AbortWhileTheMainMenuIsAwaitedStartsNoJob) {
    NamedProcess menu(S("DAVE080V.EXE"), NamedProcess::How::CopiedBinary, S("4"));
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL"));
    // This first preset answer is used up by the main-menu message, so a second one is set just
    // before the click.
    TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk); // the main-menu message
    // The click comes while the run still waits for the menu process, before any job could start.
    QTimer::singleShot(2500, &f, [&f] {
        TfmToviMessage::SetNextAnswer(TfmToviMessage::mrOk);
        QTest::mouseClick(f.Controls().btnAusgang, Qt::LeftButton);
    });
    RunToEnd();
    EXPECT_TRUE(f.fAbbruch);
    EXPECT_TRUE(fJobs.calls.isEmpty());
    EXPECT_EQ(f.ExitCode(), 1);
}

TEST_F(DoziZid1Test, ScreenshotOfTheUpdateWindow) {
    TfmDoziZid1& f = Create(S("TOVIUPDATEALL"));
    // As in the hint test, setting fFormActivated keeps the start timer from running the update
    // while the window is posed for the picture.
    f.fFormActivated = true;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    Ui().cbDatensicherungVorUpdate->setChecked(true);
    Ui().lbDatensicherungVorUpdate->setVisible(true);
    Ui().lbAuftragAZ->setText(S("In Bearbeitung"));
    Ui().lbAuftragAZ->setVisible(true);
    Ui().lbBitteGeduld->setVisible(true);
    f.ShowHintText(S("Download: \"TOVINEU\""), QString());
    const QImage image = f.grab().toImage();
    // The grabbed image has the window's fixed size scaled by the screen's device pixel ratio.
    EXPECT_EQ(image.size(), QSize(661, 302) * f.devicePixelRatio());
    EXPECT_TRUE(image.save(S("DoziZid1.png")));
    f.hide();
}
