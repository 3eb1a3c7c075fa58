// The price-list import and the shortcut job against a recording view, without any widget: the
// hint lines, messages and pauses each step shows, and what a failure leaves in them.
#include "app/uInitAll.h"
#include "app/uTovi_Common.h"
#include "jobs/JobView.h"
#include "jobs/uLinkJob.h"
#include "jobs/uPriceListJob.h"
#include "platform/WinPath.h"
#include "services/uSupervisor.h"
#include "services/uUtil_qz.h"
#include "support/ProgramBody.h"
#include "support/ScopedEnv.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Writes down what the jobs show, one line per call; the unzip's own status and progress lines
// are left out (the restore's tests follow them). Messages answer No at once, pauses return at once.
class RecordingView : public JobView {
public:
    TJobFelder felder;
    QStringList log;

    TJobFelder& Felder() override { return felder; }
    TfmFTP_QZ* FtpForm() const override { return nullptr; }
    void ShowStatus(const QString&, const QColor&) override {}
    void HideStatus() override {}
    void SetHint1(const QString& t) override { log << S("hint1 ") + t; }
    void SetHint2(const QString& t) override { log << S("hint2 ") + t; }
    void ShowHintText(const QString& t, const QString& e) override { log << S("hinttext ") + t + e; }
    void SetMausHinweis(const QString&) override {}
    void SetTitelText(const QString& t) override { log << S("titel ") + t; }
    void SetTitel() override { log << S("titel des jobs"); }
    void ShowJobStart() override { log << S("jobstart"); }
    void ShowBitteGeduld(bool v) override { log << (v ? S("geduld an") : S("geduld aus")); }
    void SetGruppeErledigt(TJobGruppe, bool) override {}
    bool GruppeErledigt(TJobGruppe) const override { return false; }
    void SetGruppeText(TJobGruppe, const QString&, bool) override {}
    void ShowGruppeText(TJobGruppe) override {}
    void SetGruppeAktiv(TJobGruppe, bool) override {}
    void ShowProgress(const TJobFortschritt&) override {}
    void HideProgress() override {}
    Antwort MeldungMiliSec(int ms, const QString& t) override {
        log << S("meldung %1 ").arg(ms) + t;
        return Antwort::Nein;
    }
    Antwort FrageMiliSecNoOK(int, const QString& t) override {
        log << S("frage ") + t;
        return Antwort::Nein;
    }
    void Pause(unsigned ms) override { log << S("pause %1").arg(ms); }
    void Repaint() override {}
    void BringToFront() override { log << S("vorne"); }
    bool AbbruchVerlangt() const override { return false; }
};

class PriceLinkView : public ::testing::Test {
protected:
    void SetUp() override {
        fCore.emplace(QStringList{});
        fView.felder.fKopieNegativ = S("Fehler: Kopieren nicht möglich!");
        fView.felder.fZipPfad = S("C:\\IN\\");
        fView.felder.fZipName = S("preise.zip");
        fView.felder.fZielPfad = S("C:\\OUT\\");
        fView.felder.fImportDeLaval = true;
    }
    void TearDown() override { fCore.reset(); }
    void ExpectLog(const QStringList& expected) {
        EXPECT_EQ(fView.log, expected) << fView.log.join(S("\n")).toStdString();
    }
    // A small archive made by the engine itself.
    void MakeArchive() {
        fPrefix.WriteFile(S("C:\\QUELLE\\preise.csv"), "Artikel;Preis\r\n");
        ASSERT_TRUE(
            InitAll->Util->ExecuteZip(S("C:\\QUELLE"), S("C:\\IN\\preise.zip"), S("*"), QString(), true));
    }

    TempPrefix fPrefix;
    std::optional<ProgramCore> fCore;
    RecordingView fView;
};

} // namespace

TEST_F(PriceLinkView, ImportShowsTheArchiveAndTargetThenOK) {
    MakeArchive();
    EXPECT_TRUE(TPriceListJob(fView).Run());
    EXPECT_TRUE(fView.felder.fProgrammAktionOK);
    EXPECT_TRUE(fView.felder.fOKSperre); // no closing "OK" flash
    ExpectLog({S("jobstart"), S("geduld an"), S("hint1 C:\\IN\\preise.zip"), S("hint2 C:\\OUT\\"),
               S("geduld an"), S("geduld aus"), S("pause 1000"), S("geduld aus"), S("hint1 OK"), S("hint2 "),
               S("vorne")});
    EXPECT_EQ(fPrefix.ReadFile(S("C:\\OUT\\preise.csv")), QByteArray("Artikel;Preis\r\n"));
}

TEST_F(PriceLinkView, FailuresNameTheArchive) {
    // Not found: the message alone.
    EXPECT_FALSE(TPriceListJob(fView).Run());
    EXPECT_FALSE(fView.felder.fProgrammAktionOK);
    ExpectLog(
        {S("jobstart"), S("meldung 5000 C:\\IN\\preise.zip#Datei nicht gefunden / Abbruch"), S("vorne")});

    // Found but the target cannot be made: the second hint line names the archive and the failure.
    MakeArchive();
    fPrefix.WriteFile(S("C:\\OUT"), "eine Datei");
    fView.log.clear();
    fView.felder.fAbbruch = false;
    EXPECT_FALSE(TPriceListJob(fView).Run());
    EXPECT_FALSE(fView.felder.fProgrammAktionOK);
    ExpectLog({S("jobstart"), S("geduld an"), S("hint1 C:\\IN\\preise.zip"), S("hint2 C:\\OUT\\"),
               S("meldung 5000 C:\\IN\\preise.zip#Zielverzeichnis kann nicht erstellt werden: \"C:\\OUT\\\""),
               S("geduld aus"), S("hint2 C:\\IN\\preise.zip Fehler: Kopieren nicht möglich!"), S("vorne")});
}

// The developer button runs the job in test mode at supervisor level 1: the job flags of an
// earlier job are reset and the window shows the price list's title.
TEST_F(PriceLinkView, DeveloperButtonResetsTheJobFlags) {
    MakeArchive();
    Tovi->SetTestmodus(true);
    InitAll->Supervisor->SetSupervisorlevel(1);
    fView.felder.fImportDeLaval = false;
    fView.felder.fToviDataDirSave = true;
    fView.felder.fwwwAktion = true;
    EXPECT_TRUE(TPriceListJob(fView).Run());
    EXPECT_TRUE(fView.felder.fImportDeLaval);
    EXPECT_FALSE(fView.felder.fToviDataDirSave);
    EXPECT_FALSE(fView.felder.fwwwAktion);
    ASSERT_GE(fView.log.size(), 2);
    EXPECT_EQ(fView.log.mid(0, 2), (QStringList{S("titel des jobs"), S("jobstart")}));
}

TEST_F(PriceLinkView, ShortcutJobPausesAfterEachEntryAndWritesTheMenuOnlyAfterTheDesktop) {
    QTemporaryDir home;
    const ScopedEnv homeEnv("HOME", home.path());
    const ScopedEnv configEnv("XDG_CONFIG_HOME", home.path() + S("/config"));
    const ScopedEnv dataEnv("XDG_DATA_HOME", home.path() + S("/data"));
    QDir().mkpath(home.path() + S("/config"));
    QFile dirs(home.path() + S("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    dirs.close();
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\DAVE080V.EXE"), "MZ");

    // No desktop folder: no entry anywhere, one pause, no message.
    EXPECT_FALSE(TLinkJob(fView).Run());
    ExpectLog({S("pause 2000")});
    EXPECT_FALSE(QFile::exists(home.path() + S("/data/applications/DoziViru.desktop")));

    QDir().mkpath(home.path() + S("/Desktop"));
    Tovi->SetTestmodus(true);
    fView.log.clear();
    EXPECT_TRUE(TLinkJob(fView).Run());
    EXPECT_FALSE(fView.felder.fProgrammAktionOK);
    ExpectLog({S("pause 2000"),
               S("meldung 10000 Testmodus: Eine Desktop-Verknüpfung \"DoziViru\" wurde erstellt: "
                 "C:\\ZIDUDOD\\DAVE080V.EXE"),
               S("pause 2000")});
    EXPECT_TRUE(QFile::exists(home.path() + S("/Desktop/DoziViru.desktop")));
    EXPECT_TRUE(QFile::exists(home.path() + S("/data/applications/DoziViru.desktop")));
}
