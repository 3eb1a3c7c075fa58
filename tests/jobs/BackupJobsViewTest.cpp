// The save and restore jobs against a recording view, without any widget: what each shows, in
// order, while the engine runs on its worker thread, and how a failed save ends.
#include "jobs/JobView.h"
#include "jobs/uBackupJobs.h"
#include "platform/WinPath.h"
#include "support/ProgramBody.h"
#include "support/TempPrefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

QString Farbe(const QColor& aFarbe) {
    if (aFarbe == jobfarbe::Gelb)
        return S("gelb");
    if (aFarbe == jobfarbe::Hellgruen)
        return S("hellgruen");
    if (aFarbe == jobfarbe::Rot)
        return S("rot");
    return aFarbe.name();
}

// Writes down every display change as one line; a run of progress reports is one line
// "progress", their values are kept apart. Messages answer No at once, pauses return at once.
class RecordingView : public JobView {
public:
    TJobFelder felder;
    QStringList log;
    std::vector<TJobFortschritt> progress;
    bool abbruch = false;
    bool guiThreadOnly = true;

    TJobFelder& Felder() override { return felder; }
    TfmFTP_QZ* FtpForm() const override { return nullptr; }
    void ShowStatus(const QString& t, const QColor& c) override { Add(S("status ") + t + S(" ") + Farbe(c)); }
    void HideStatus() override { Add(S("status aus")); }
    void SetHint1(const QString& t) override { Add(S("hint1 ") + t); }
    void SetHint2(const QString& t) override { Add(S("hint2 ") + t); }
    void ShowHintText(const QString& t, const QString& e) override { Add(S("hinttext ") + t + e); }
    void SetMausHinweis(const QString& t) override { Add(S("maushinweis ") + t); }
    void SetTitelText(const QString& t) override { Add(S("titel ") + t); }
    void SetTitel() override { Add(S("titel des jobs")); }
    void ShowJobStart() override { Add(S("jobstart")); }
    void ShowBitteGeduld(bool v) override { Add(v ? S("geduld an") : S("geduld aus")); }
    void SetGruppeErledigt(TJobGruppe, bool v) override {
        Add(S("gruppe erledigt ") + (v ? S("ja") : S("nein")));
    }
    bool GruppeErledigt(TJobGruppe) const override { return false; }
    void SetGruppeText(TJobGruppe, const QString& t, bool) override { Add(S("gruppe ") + t); }
    void ShowGruppeText(TJobGruppe) override { Add(S("gruppe zeigen")); }
    void SetGruppeAktiv(TJobGruppe, bool) override { Add(S("gruppe aktiv")); }
    void ShowProgress(const TJobFortschritt& f) override {
        if (log.isEmpty() || log.last() != S("progress"))
            Add(S("progress"));
        progress.push_back(f);
    }
    void HideProgress() override { Add(S("progress aus")); }
    Antwort MeldungMiliSec(int, const QString& t) override {
        Add(S("meldung ") + t);
        return Antwort::Nein;
    }
    Antwort FrageMiliSecNoOK(int, const QString& t) override {
        Add(S("frage ") + t);
        return Antwort::Nein;
    }
    void Pause(unsigned ms) override { Add(S("pause ") + QString::number(ms)); }
    void Repaint() override {}
    void BringToFront() override { Add(S("vorne")); }
    bool AbbruchVerlangt() const override { return abbruch; }

private:
    void Add(const QString& line) {
        // The view belongs to the GUI thread; a call from the engine's thread is a fault.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            guiThreadOnly = false;
        log << line;
    }
};

// A fresh prefix with the program's context (no windows) and a small data set.
class BackupJobsView : public ::testing::Test {
protected:
    void SetUp() override {
        fCore.emplace(QStringList{});
        fPrefix.WriteFile(S("C:\\DATEN\\Kunden\\k1.txt"), "Muster AG");
        fPrefix.WriteFile(S("C:\\DATEN\\gross.bin"), QByteArray(3 * 1024 * 1024, 'g'));
        QDir().mkpath(platform::ToHostPath(S("C:\\SICHER"))); // an archive folder that exists is used
        fView.felder.fAktionSucessstring = S("Aktion erfolgreich");
        fView.felder.fKopieNegativ = S("Kopie fehlerhaft");
        fView.felder.fError = S("Fehler");
    }
    void TearDown() override { fCore.reset(); }
    // The log without the progress values, which vary from run to run.
    void ExpectLog(const QStringList& expected) {
        EXPECT_EQ(fView.log, expected) << fView.log.join(S("\n")).toStdString();
        EXPECT_TRUE(fView.guiThreadOnly);
    }
    // The last progress report has counted everything, and elapsed time never goes back.
    void ExpectProgressComplete(qint64 files, qint64 bytes) {
        ASSERT_FALSE(fView.progress.empty());
        const TJobFortschritt& last = fView.progress.back();
        EXPECT_EQ(last.FilesDone, files);
        EXPECT_EQ(last.FilesTotal, files);
        EXPECT_EQ(last.BytesDone, bytes);
        EXPECT_EQ(last.BytesTotal, bytes);
        for (std::size_t i = 1; i < fView.progress.size(); ++i)
            EXPECT_GE(fView.progress[i].ElapsedMs, fView.progress[i - 1].ElapsedMs);
    }

    TempPrefix fPrefix;
    std::optional<ProgramCore> fCore;
    RecordingView fView;
};

} // namespace

TEST_F(BackupJobsView, SaveShowsEachStepAndItsOutcome) {
    EXPECT_TRUE(TBackupJobs(fView).DataDirSave(S("C:\\DATEN"), S("C:\\SICHER"), S("x.zip"), QString()));
    EXPECT_TRUE(fView.felder.fProgrammAktionOK);
    ExpectLog({
        S("jobstart"),
        S("status Datensicherung vor Update, bitte warten ... gelb"),
        S("maushinweis Das Sicherungslaufwerk kann in der \"Datenbank\" angepasst werden. "),
        S("hint1 C:\\DATEN\\"),
        S("hint2 C:\\SICHER\\x.zip"),
        S("geduld an"),
        S("status ZIP: C:\\SICHER\\x.zip wird erstellt gelb"),
        S("geduld an"),
        S("progress"),
        S("progress aus"),
        S("status ZIP erfolgreich erstellt hellgruen"),
        S("geduld aus"),
        S("pause 1000"),
        S("status aus"),
        S("geduld aus"),
        S("status Aktion erfolgreich hellgruen"),
        S("hint1 OK"),
        S("hint2 "),
        S("pause 1000"),
        S("status aus"),
        S("vorne"),
    });
    ExpectProgressComplete(2, 3 * 1024 * 1024 + 9);
    EXPECT_TRUE(QFile::exists(platform::ToHostPath(S("C:\\SICHER\\x.zip"))));
}

TEST_F(BackupJobsView, RestoreShowsItsRunningLineAndProgress) {
    ASSERT_TRUE(TBackupJobs(fView).DataDirSave(S("C:\\DATEN"), S("C:\\SICHER"), S("x.zip"), QString()));
    fView.log.clear();
    fView.progress.clear();
    EXPECT_TRUE(TBackupJobs(fView).ExecuteDatenRueckholung(S("C:\\SICHER\\"), S("x.zip"), S("C:\\RUECK\\")));
    EXPECT_TRUE(fView.felder.fProgrammAktionOK);
    ExpectLog({
        S("jobstart"),
        S("status UNZIP: C:\\SICHER\\x.zip läuft gelb"),
        S("geduld an"),
        S("progress"),
        S("progress aus"),
        S("geduld aus"),
        S("status UNZIP-Daten-Dekomprimierung erfolgreich hellgruen"),
        S("pause 1000"),
        S("status aus"),
        S("hint1 OK"),
        S("hint2 "),
        S("geduld aus"),
        S("pause 100"),
        S("vorne"),
    });
    ExpectProgressComplete(2, 3 * 1024 * 1024 + 9);
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\RUECK\\Kunden\\k1.txt")), QByteArray("Muster AG"));
}

// A source that is missing ends the save before any archive; a file that cannot be read
// (reading /proc/self/mem at offset 0 fails) is counted in the status line and fails the job.
TEST_F(BackupJobsView, FailedSavesSayWhyAndReportFailure) {
    EXPECT_FALSE(TBackupJobs(fView).DataDirSave(S("C:\\FEHLT"), S("C:\\SICHER"), S("x.zip"), QString()));
    EXPECT_FALSE(fView.felder.fProgrammAktionOK);
    ExpectLog({
        S("jobstart"),
        S("status Datensicherung vor Update, bitte warten ... gelb"),
        S("maushinweis Das Sicherungslaufwerk kann in der \"Datenbank\" angepasst werden. "),
        S("meldung Verzeichnis \"C:\\FEHLT\" nicht gefunden / Abbruch"),
        S("status aus"),
        S("vorne"),
    });
    EXPECT_FALSE(QFile::exists(platform::ToHostPath(S("C:\\SICHER\\x.zip"))));

    fView.log.clear();
    fView.felder.ResetJobFlags();
    ASSERT_TRUE(QFile::link(S("/proc/self/mem"), platform::ToHostPath(S("C:\\DATEN\\gesperrt.dbf"))));
    EXPECT_FALSE(TBackupJobs(fView).DataDirSave(S("C:\\DATEN"), S("C:\\SICHER"), S("x.zip"), QString()));
    EXPECT_FALSE(fView.felder.fProgrammAktionOK);
    EXPECT_TRUE(fView.log.contains(S("status ZIP unvollständig: 1 Datei(en) nicht lesbar rot")))
        << fView.log.join(S("\n")).toStdString();
    EXPECT_EQ(fView.log.filter(S("status ")).last(), S("status aus"));
    EXPECT_EQ(fView.log.filter(S("status ")).at(fView.log.filter(S("status ")).size() - 2),
              S("status ZIP unvollständig: 1 Datei(en) nicht lesbar rot"));
    EXPECT_TRUE(fView.log.contains(S("hint2 C:\\DATEN\\x.zip Kopie fehlerhaft")));
}

// An abort that the user confirmed stops the engine: the save reports failure, says so, logs
// it and leaves no archive.
TEST_F(BackupJobsView, AbortedSaveLeavesNoArchiveAndIsLogged) {
    fView.abbruch = true;
    EXPECT_FALSE(TBackupJobs(fView).ExecuteZipRun(S("C:\\DATEN"), S("C:\\SICHER\\x.zip")));
    EXPECT_TRUE(fView.log.contains(S("status ZIP abgebrochen rot"))) << fView.log.join(S("\n")).toStdString();
    EXPECT_TRUE(QDir(platform::ToHostPath(S("C:\\SICHER"))).isEmpty());
    QFile log(platform::ToHostPath(S("C:\\ZIDUDOD\\ERRORLOG.INI")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromLatin1(log.readAll()).contains(S("Abbruch durch den Benutzer: ZIP C:\\SICHER\\x.zip")));
}
