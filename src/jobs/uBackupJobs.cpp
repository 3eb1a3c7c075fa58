#include "jobs/uBackupJobs.h"

#include "ui_DoziZid1.h"

#include "app/DoziZid1.h"
#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "compress/ZipArchiveCheck.h"
#include "jobs/ArchiveNames.h"
#include "jobs/JobCursor.h"
#include "messages/uToviMessage.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "platform/Window.h"
#include "platform/WinPath.h"
#include "services/uToviVcl.h"
#include "services/uUtil_qz.h"

#include <QApplication>
#include <QColor>
#include <QFile>

namespace {

const QString kFormName = QStringLiteral("DoziZid1");
const QColor kGelb(0xFF, 0xFF, 0xBF);
const QColor kHellgruen(0xEC, 0xFF, 0x80);
const QColor kRot(0xFF, 0x00, 0x00);

void Delay(unsigned ms) {
    if (ToviVcl)
        ToviVcl->Delay(ms);
    else
        platform::ProcessMessagesFor(static_cast<int>(ms));
}

// A backup of today counts as made only when it passes the full archive check; one that a
// killed or failed run left truncated is made again.
bool BackupOfTodayIsWhole(const QString& aZipFile) {
    if (!platform::FileExists(aZipFile))
        return false;
    if (zipengine::TestZipArchive(QFile::encodeName(platform::ToHostPath(aZipFile))))
        return true;
    Tovi->WriteError(kFormName, 9999, 0,
                     QStringLiteral("Sicherung fehlerhaft, wird neu erstellt: ") + aZipFile);
    return false;
}

} // namespace

void TBackupJobs::ShowStatus(const QString& aText, const QColor& aColor) {
    QLabel* status = fForm.Controls().lbStatus;
    status->setText(aText);
    TfmDoziZid1::SetFarbe(status, aColor);
    status->setVisible(true);
}

void TBackupJobs::HideStatus() {
    fForm.Controls().lbStatus->setVisible(false);
}

void TBackupJobs::ShowBitteGeduld(bool aVisible) {
    fForm.Controls().lbBitteGeduld->setVisible(aVisible);
}

void TBackupJobs::Repaint() {
    fForm.repaint();
    platform::ProcessMessages();
}

// ---- backup before install -------------------------------------------------------------------

bool TBackupJobs::SaveVorInstallation() {
    const JobCursor cursor(Qt::WaitCursor);
    bool sichern = true;
    if (Tovi->IsDevelopeurOrSupervisorOrTestmodus()) {
        if (!fForm.fZidUdodSavedAsked) {
            fForm.fZidUdodSavedAsked = true;
            const int answer = InitAllVcl->ToviMessage->ShowMiliSecNoOK(
                10000, QStringLiteral("Supervisor: Möchten Sie \"ZidUdod\" vorher sichern?"));
            sichern = answer == TfmToviMessage::mrOk;
            if (answer == TfmToviMessage::mrNo)
                fForm.fZidUdodSaveGesperrt = true;
        }
    } else {
        fForm.fZidUdodSavedAsked = true;
    }
    if (!sichern || fForm.fZidUdodSaveGesperrt || fForm.fZidUdodSaveTryed)
        return false;

    TUtil& util = *InitAll->Util;
    util.EmptyDir(Tovi->DirProgram(), QStringLiteral("*.zip"), QString(), false);
    const bool separateDataDrive = Tovi->DriveProgram() != Tovi->DriveData();
    if (separateDataDrive)
        util.EmptyDir(Tovi->DirDataGround(), QStringLiteral("*.zip"), QString(), false);

    QLabel* titel = fForm.Controls().lbTitel;
    const TDateTime today = platform::Date();
    titel->setText(QStringLiteral("Das ganze \"") + Tovi->DriveProgram() +
                   QStringLiteral("\\ZidUdod\" wird zuerst automatisch gesichert."));
    bool ok = SaveToHistory(Tovi->DirProgram() + QLatin1Char('\\'),
                            InstallationArchive(Tovi->DirHistory(), today), titel->text());
    if (ok && !fForm.fAbbruch && separateDataDrive) {
        titel->setText(QStringLiteral("Das ganze \"") + Tovi->DriveData() +
                       QStringLiteral("\\ZidUdod\" (Datenlaufwerk) wird gesichert."));
        const QString dataArchive = DataDriveArchive(Tovi->DirHistory(), today);
        if (!BackupOfTodayIsWhole(dataArchive))
            ok = SaveToHistory(Tovi->DirDataGround() + QLatin1Char('\\'), dataArchive, titel->text());
    }
    titel->setText(ok ? QStringLiteral("Datensicherung beendet, OK")
                      : QStringLiteral("Datensicherung NICHT OK"));

    const QString liesMich = Tovi->DirProgram() + QStringLiteral("\\SYSTEM\\lies_mich_HISTORY.txt");
    if (platform::FileExists(liesMich))
        util.ForceCopyFile(liesMich, Tovi->DirHistory() + QStringLiteral("\\lies_mich_HISTORY.txt"));
    return ok;
}

bool TBackupJobs::SaveToHistory(const QString& aSourceDir, const QString& aZipFile, const QString& aTitel) {
    Q_UNUSED(aTitel);
    QString meldung;
    bool ok = false;
    if (!platform::DirectoryExists(Tovi->DirHistory()))
        platform::ForceDirectories(Tovi->DirHistory());
    if (!platform::DirectoryExists(Tovi->DirHistory())) {
        meldung = QStringLiteral("Das Verzeichnis \"Zidudod_History\" konnte nicht erstellt werden: ") +
                  Tovi->DirHistory();
    } else if (!BackupOfTodayIsWhole(aZipFile)) {
        const JobCursor cursor(Qt::WaitCursor);
        ok = ExecuteZipRun(aSourceDir, aZipFile);
        if (!ok)
            meldung =
                QStringLiteral("Die Sicherung \"Zidudod\" (ZIP) vor der Installation könnte fehlerhaft sein. "
                               "Es geht trotzdem weiter.");
        fForm.fZidUdodSaveTryed = true;
    }
    if (!meldung.isEmpty()) {
        fForm.fSaveVorInstallationCrashed = true;
        InitAllVcl->ToviMessage->ShowMiliSec(10000, meldung);
    }
    return ok;
}

// ---- zip and unzip runs ----------------------------------------------------------------------

bool TBackupJobs::ExecuteZipRun(const QString& aSourceDir, const QString& aZipFile) {
    ShowStatus(QStringLiteral("ZIP: ") + aZipFile + QStringLiteral(" wird erstellt"), kGelb);
    TfmDoziZid1::SetFarbe(fForm.Controls().lbBitteGeduld, kGelb);
    ShowBitteGeduld(true);
    const JobCursor cursor(Qt::WaitCursor);
    Repaint();
    const bool ok = InitAll->Util->ExecuteZip(TUtil::DirectoryNameChecked(aSourceDir), aZipFile,
                                              QStringLiteral("*"), QString(), true);
    if (ok)
        ShowStatus(QStringLiteral("ZIP erfolgreich erstellt"), kHellgruen);
    else
        ShowStatus(QStringLiteral("ZIP fehlerhaft"), kRot);
    ShowBitteGeduld(false);
    Repaint();
    Delay(1000);
    HideStatus();
    return ok;
}

bool TBackupJobs::ExecuteUnzipRun(const QString& aZipFile, const QString& aTargetDir, const QString& aTitel) {
    Q_UNUSED(aTitel);
    QString meldung;
    bool ok = false;
    if (!platform::FileExists(aZipFile)) {
        meldung =
            QStringLiteral("Achtung: Die Datei: ") + aZipFile + QStringLiteral(" wurde nicht gefunden. ");
    } else {
        const bool testmodus = Tovi->Testmodus();
        if (testmodus)
            meldung = QStringLiteral("Testmodus: Das \"UnZipPfadFile\" existiert tatsächtlich");
        ShowStatus(QStringLiteral("UNZIP: ") + aZipFile + QStringLiteral(" läuft"), kGelb);
        ShowBitteGeduld(true);
        Repaint();
        const JobCursor cursor(Qt::WaitCursor);
        const QString target = TUtil::DirectoryNameChecked(aTargetDir);
        if (aTargetDir.size() > 3 && !platform::DirectoryExists(aTargetDir))
            platform::ForceDirectories(aTargetDir);
        // The target must be a folder the run can enter; a missing one ends the unzip.
        if (platform::DirectoryExists(target.size() == 2 ? target + QLatin1Char('\\') : target)) {
            if (testmodus)
                InitAllVcl->ToviMessage->ShowMiliSec(10000, QStringLiteral("Testmodus: Vor ExecuteUnzip\r\n"
                                                                           "UnZipPfadFileName: ") +
                                                                aZipFile + QStringLiteral("\r\nBasisPfad: ") +
                                                                aTargetDir);
            Tovi->WriteError(kFormName, 999, 0, fForm.fErrorParamkontrolle);
            ok = InitAll->Util->ExecuteUnzip(aZipFile, aTargetDir);
            // An archive refused for one of its entries says which and why.
            if (!ok && !InitAll->Util->LastErrorTextZip().isEmpty())
                meldung = InitAll->Util->LastErrorTextZip();
        }
        ShowBitteGeduld(false);
        if (ok)
            ShowStatus(QStringLiteral("UNZIP-Daten-Dekomprimierung erfolgreich"), kHellgruen);
        else
            ShowStatus(QStringLiteral("UNZIP-Daten-Dekomprimierung fehlerhaft"), kRot);
        Repaint();
        Delay(1000);
        HideStatus();
        if (!ok && testmodus && platform::FileExists(aZipFile))
            meldung = QStringLiteral("Testmodus: Nach Unzip-Ausführung\r\nUnZipPfadFileName: ") + aZipFile +
                      QStringLiteral("\r\nBasisPfad: ") + aTargetDir +
                      QStringLiteral("\r\nAnzahl Files unzipped: ") +
                      QString::number(InitAll->Util->CountFilesLastZip());
    }
    if (!meldung.isEmpty())
        InitAllVcl->ToviMessage->ShowMiliSec(20000, meldung);
    return ok;
}

// ---- zip save job ----------------------------------------------------------------------------

bool TBackupJobs::DataDirSave(const QString& aQuellPfad, const QString& aZipPfad, const QString& aZipName,
                              const QString& aTargetPathPlus) {
    const JobCursor cursor(Qt::BusyCursor);
    Ui::fmDoziZid1& ui = fForm.Controls();
    fForm.ShowJobStart();
    fForm.fOKSperre = true;
    ShowStatus(QStringLiteral("Datensicherung vor Update, bitte warten ..."), kGelb);
    const QString hinweis =
        QStringLiteral("Das Sicherungslaufwerk kann in der \"Datenbank\" angepasst werden. ");
    // The hint of a control is what the form shows in its hint lines when the mouse is over it.
    for (QWidget* control : {static_cast<QWidget*>(ui.pnlHint), static_cast<QWidget*>(ui.lbTitel),
                             static_cast<QWidget*>(ui.lbHint1), static_cast<QWidget*>(ui.lbHint2)})
        control->setStatusTip(hinweis);

    bool ok = false;
    // A source without a folder name ("TOVIDATADIRSAVE" alone leaves a single "\") is refused
    // like an empty one before it could turn into the root of drive C:, whose archive would grow
    // inside the history folder that it is packing.
    QString quelle = aQuellPfad;
    if (TUtil::DirectoryNameChecked(quelle).isEmpty())
        quelle.clear();
    if (!quelle.isEmpty() && platform::ExtractFileDrive(quelle).isEmpty())
        quelle = QStringLiteral("C:\\") + quelle;
    if (quelle.isEmpty() || !platform::DirectoryExists(quelle)) {
        InitAllVcl->ToviMessage->ShowMiliSec(5000, QStringLiteral("Verzeichnis \"") + quelle +
                                                       QStringLiteral("\" nicht gefunden / Abbruch"));
        if (fForm.fSaveToErrorListe)
            Tovi->WriteError(kFormName, 9999, 0,
                             QStringLiteral("Verzeichnis nicht gefunden: \"") + quelle + QLatin1Char('"'));
        fForm.fAbbruch = true;
    }

    QString name = aZipName;
    if (!fForm.fAbbruch && name.isEmpty()) {
        const TDateTime today = platform::Date();
        if (fForm.fDrittDataDirSave)
            name = SaveArchiveName(TSaveKind::DrittDataDirSave, quelle, today);
        else if (fForm.fToviDataDirSave)
            name = SaveArchiveName(TSaveKind::ToviDataDirSave, quelle, today);
    }

    if (!fForm.fAbbruch && !name.isEmpty()) {
        QString archivPfad = aZipPfad;
        if (archivPfad.isEmpty() || !platform::DirectoryExists(archivPfad))
            archivPfad = Tovi->DirHistory();
        quelle = TUtil::PathnameChecked(quelle);
        archivPfad = TUtil::PathnameChecked(archivPfad);
        platform::ForceDirectories(archivPfad);

        ui.lbHint1->setText(quelle);
        ui.lbHint2->setText(archivPfad + name);
        ShowBitteGeduld(true);
        ok = ExecuteZipRun(quelle, archivPfad + name);
        QString endgueltig = archivPfad + name;
        if (ok && platform::FileExists(archivPfad + name) && !aTargetPathPlus.isEmpty()) {
            endgueltig = aTargetPathPlus + name;
            ok = InitAll->Util->ForceCopyFile(archivPfad + name, endgueltig);
        }
        ShowBitteGeduld(false);
        if (ok && platform::FileExists(endgueltig)) {
            ShowStatus(fForm.fAktionSucessstring, kHellgruen);
            ui.lbHint1->setText(QStringLiteral("OK"));
            ui.lbHint2->clear();
        } else {
            ShowStatus(fForm.fKopieNegativ, kRot);
            ui.lbHint2->setText(quelle + name + QLatin1Char(' ') + fForm.fKopieNegativ);
            ok = false;
        }
        Repaint();
        Delay(1000);
    }
    HideStatus();
    fForm.fProgrammAktionOK = ok;
    platform::BringToFront(fForm);
    return ok;
}

// ---- restore job -----------------------------------------------------------------------------

bool TBackupJobs::ExecuteDatenRueckholung(const QString& aZipPfad, const QString& aZipName,
                                          const QString& aZielPfad) {
    const JobCursor cursor(Qt::BusyCursor);
    if (!aZielPfad.isEmpty() && !platform::DirectoryExists(aZielPfad))
        platform::ForceDirectories(aZielPfad);
    const QString archiv = aZipPfad + aZipName;
    bool ok = false;
    if (!aZipName.isEmpty() && platform::FileExists(archiv))
        ok = ExecuteUnzipRun(archiv, aZielPfad, QStringLiteral("Dekomprimierung ins ") + aZielPfad);
    Tovi->WriteError(kFormName, 999, 0,
                     (ok ? QStringLiteral(" OK-Unzippen: ") : QStringLiteral("Error-Unzippen: ")) + archiv +
                         QStringLiteral(", ") + aZielPfad);
    Ui::fmDoziZid1& ui = fForm.Controls();
    if (ok) {
        ui.lbHint1->setText(QStringLiteral("OK"));
        ui.lbHint2->clear();
    } else {
        ui.lbHint1->clear();
        ui.lbHint2->setText(fForm.fError);
    }
    fForm.DeleteDirectory(fForm.fDataToviTempDir);
    ShowBitteGeduld(false);
    Delay(100);
    fForm.fProgrammAktionOK = ok;
    platform::BringToFront(fForm);
    return ok;
}
