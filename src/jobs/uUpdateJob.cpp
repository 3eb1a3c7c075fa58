/*
 * Runs the program update. Run checks the line and the FTP account, may run the backup, then hands
 * groups A, B, D and X in turn to UpdateGruppe. UpdateGruppe asks DownloadCheckDatumIniFile
 * whether the server's control ini names a delivery newer than the local reference file. Only then
 * is the archive downloaded, its vendor signature checked through fLieferung and its CRCs tested,
 * and it is installed by Installieren on a worker thread. Failures pass through Fehlschlag, which
 * keeps only the first message, and fPruefungFehlgeschlagen, which ends the group loop. The job
 * fields fF are shared with the view and reset for each group.
 */
#include "jobs/uUpdateJob.h"

#include "app/uInitAll.h"
#include "app/uInitAllVcl.h"
#include "app/uTovi_Common.h"
#include "compress/ZipArchiveCheck.h"
#include "jobs/JobCursor.h"
#include "jobs/JobView.h"
#include "jobs/uBackupJobs.h"
#include "jobs/UpdateInstall.h"
#include "jobs/UpdateRules.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"
#include "services/uDatum.h"
#include "services/uIniFileUtils.h"
#include "services/uSupervisor.h"
#include "services/uUtil_qz.h"
#include "services/uUtilVcl_qz.h"
#include "transfer/FTP_QZ.h"
#include "transfer/FtpSettings.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

// Every error-log line of this job is written under this form name.
const QString kFormName = QStringLiteral("DoziZid1");
// The account check fetches the control ini of group X into the suite's fixed folder.
const char* const kKontoIniGreen = "/_PRIVATE/TOVINEU/updatex.ini";
// Kontopruefung deletes this local copy after each account check.
const char* const kKontoIniLokal = "C:\\ZIDUDOD\\updatex.ini";
// A control ini larger than 64 KiB is rejected before it is parsed.
constexpr qint64 kMaxKontrollIniBytes = 64 * 1024;

// Back to the default cursor: every cursor that a step of the group put up is taken down.
void DefaultCursor() {
    // Override cursors stack and one restore removes only one level, so the loop runs until none
    // is left.
    while (QGuiApplication::overrideCursor() != nullptr)
        QGuiApplication::restoreOverrideCursor();
}

// Truncated to whole milliseconds, as the date comparison expects.
TDateTime WholeMilliseconds(TDateTime aValue) {
    // TDateTime counts days, and a day has 86,400,000 ms. Example: 0.5 days plus about 0.49 ms
    // gives 43,200,000.49 ms, which truncates to 43,200,000 and becomes exactly 0.5 again.
    return std::trunc(aValue * 86400000.0) / 86400000.0;
}

} // namespace

TUpdateJob::TUpdateJob(JobView& aView) : fView(aView), fF(aView.Felder()), fFtp(aView.FtpForm()) {
    const FtpServerSettings server = ReadFtpServerSettings();
    // When the server settings name no account, the job field fTresorPassword is used as the
    // account.
    fAccount = server.Account.isEmpty() ? fF.fTresorPassword : server.Account;
    fPassword = ReadFtpPassword(server);
}

void TUpdateJob::Message(int aMilliseconds, const QString& aText) {
    fView.MeldungMiliSec(aMilliseconds, aText);
}

void TUpdateJob::Delay(unsigned aMilliseconds) {
    fView.Pause(aMilliseconds);
}

void TUpdateJob::Log(int aNumber, const QString& aText) {
    Tovi->WriteError(kFormName, aNumber, 0, aText);
}

bool TUpdateJob::VomBenutzerAbgebrochen() const {
    // An abort counts whether it came from the job window or from the FTP window's flag.
    return fView.AbbruchVerlangt() || fFtp->Abbruch();
}

// ---- failures --------------------------------------------------------------------------------

void TUpdateJob::Fehlschlag(const QString& aMeldung) {
    // Later calls are ignored, so the final message names the first cause.
    if (fFehlerMeldung.isEmpty())
        fFehlerMeldung = aMeldung;
}

UpdateFehlerArt TUpdateJob::LetzterFtpFehler() const {
    // The kind is derived from the not-found flag, whether CurrentError differs from -1, and the
    // server's last reply.
    return FtpFehlerArt(fFtp->LastErrorIsNotFound(), fFtp->CurrentError() != -1, fFtp->LastServerReply());
}

QString TUpdateJob::ServerAntwort() const {
    const QString reply = fFtp->LastServerReply();
    // An empty reply is replaced by a text, so the log never has an empty field.
    return reply.isEmpty() ? QStringLiteral("keine Antwort des Servers") : reply;
}

QString TUpdateJob::FtpMeldung(UpdateFehlerArt aArt, const QString& aGreenPfad) const {
    // Only "not found" gets its own text naming the path; every other kind takes the FTP window's
    // text for its code.
    if (aArt == UpdateFehlerArt::NichtGefunden)
        return QStringLiteral("Achtung: Die Datei: ") + aGreenPfad +
               QStringLiteral(" wurde nicht gefunden. ");
    return fFtp->FehlerTextHolen(FehlerCodeFuerText(aArt));
}

void TUpdateJob::GruppeNichtOK(TJobGruppe aGruppe) {
    fView.SetGruppeErledigt(aGruppe, false);
    fView.SetGruppeText(aGruppe, QStringLiteral("nicht OK"), true);
}

bool TUpdateJob::Kontopruefung() {
    const bool ok = fFtp->CheckInitAccount(fAccount, fPassword);
    // The error kind is read right after the check, before the local file is deleted.
    const UpdateFehlerArt art = LetzterFtpFehler();
    // The file is deleted whether the check succeeded or failed.
    InitAll->Util->ForceDeleteFile(QString::fromLatin1(kKontoIniLokal));
    // A user abort is not logged as a failed check.
    if (!ok && !VomBenutzerAbgebrochen())
        Log(9999, QStringLiteral("Kontoprüfung fehlgeschlagen: ") + QString::fromLatin1(kKontoIniGreen) +
                      QStringLiteral(" / ") + FtpMeldung(art, QString::fromLatin1(kKontoIniGreen)) +
                      QStringLiteral(" / ") + ServerAntwort());
    return ok;
}

void TUpdateJob::UpdateDateienEntfernen(bool aAuchArchive) {
    const QString folder = Tovi->DirProgram() + QLatin1Char('\\');
    // The group letters are lowercase in file names, for example updatea.ini and updatex.zip.
    for (const char* gruppe : {"a", "b", "d", "x"}) {
        const QString name = folder + QStringLiteral("update") + QLatin1String(gruppe);
        if (platform::FileExists(name + QStringLiteral(".ini")))
            InitAll->Util->ForceDeleteFile(name + QStringLiteral(".ini"));
        if (aAuchArchive && platform::FileExists(name + QStringLiteral(".zip")))
            InitAll->Util->ForceDeleteFile(name + QStringLiteral(".zip"));
    }
}

TDateTime TUpdateJob::LetzterDownloadVorLauf() {
    // Read once and cached, so later calls keep returning the pre-run value even after
    // UpdateGruppe saves a new stamp.
    if (!fLetzterDownloadVorLauf) {
        TDateTime last = 0;
        if (!platform::TryStrToDateTime(
                InitAll->IniFileUtils->LoadFromTovi(QStringLiteral("WWW"),
                                                    QStringLiteral("LASTDOWNLOADUPDATE"), QString()),
                last))
            last = platform::Now() - 1;
        fLetzterDownloadVorLauf = last;
    }
    return *fLetzterDownloadVorLauf;
}

// ---- the run ---------------------------------------------------------------------------------

bool TUpdateJob::Run() {
    // Cleared first, so every early return leaves the run marked as failed.
    fF.fProgrammAktionOK = false;
    // Without an FTP window or a line, the run ends before it touches any file.
    if (!fFtp || !fFtp->InternetLinieUeberpruefen()) {
        Log(9999, QStringLiteral("Update nicht möglich: keine Internet-Linie"));
        Message(10000,
                QStringLiteral("Das Programm findet keine Internet-Linie. ##Bitte stellen Sie sicher, dass "
                               "eine Linie ins Internet offen ist und versuchen Sie es danach erneut / "
                               "Danke / DoziViru"));
        return false;
    }
    // Called here to fix the stamp before any group can overwrite it.
    LetzterDownloadVorLauf();
    // What an earlier run left in the program folder is no part of the installation: it goes
    // before the backup can take it along.
    UpdateDateienEntfernen(true);
    fF.fAbbruch = !Kontopruefung();
    fView.SetGruppeAktiv(TJobGruppe::Datensicherung, true);
    // In test mode fSaveIsNotwendig is cleared, which also skips the backup that UpdateGruppe
    // would run on a non-ADSL line.
    if (Tovi->Testmodus()) {
        fF.fSaveIsNotwendig = false;
        fView.SetGruppeErledigt(TJobGruppe::Datensicherung, true);
        fView.SetGruppeText(TJobGruppe::Datensicherung, QStringLiteral("Testmodus, nicht verlangt"));
    }
    // The backup also runs when the account check failed: the check after it gets a second
    // chance on a new session. Only the user's abort skips it.
    if (fF.fLineIsADSL && fF.fSaveIsNotwendig && !VomBenutzerAbgebrochen()) {
        // The session is closed before the backup; the second account check below opens it again.
        fFtp->ExecuteDisconnect();
        const bool saved = TBackupJobs(fView).SaveVorInstallation();
        // A crashed backup is reported as not OK, whatever SaveVorInstallation returned.
        if (fF.fSaveVorInstallationCrashed)
            fView.SetGruppeText(TJobGruppe::Datensicherung, QStringLiteral("nicht OK"), true);
        else
            fView.SetGruppeText(TJobGruppe::Datensicherung,
                                saved ? QStringLiteral("OK") : QStringLiteral("nicht notwendig"));
        fView.SetGruppeErledigt(TJobGruppe::Datensicherung, true);
        // The backup may have taken long: the session is built anew.
        fF.fAbbruch = !Kontopruefung();
    }
    // Outside test mode, a backup group that is still not done gets its text shown.
    if (!fView.GruppeErledigt(TJobGruppe::Datensicherung) && !Tovi->Testmodus())
        fView.ShowGruppeText(TJobGruppe::Datensicherung);
    if (fF.fAbbruch) {
        // On a user abort nothing is recorded, so no failure message appears at the end.
        if (!VomBenutzerAbgebrochen())
            Fehlschlag(FtpMeldung(LetzterFtpFehler(), QString::fromLatin1(kKontoIniGreen)));
    } else {
        fView.SetGruppeAktiv(TJobGruppe::Datensicherung, false);
        const QStringList groups{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("D"),
                                 QStringLiteral("X")};
        for (const QString& group : groups) {
            // Only the current group is marked active in the view.
            for (const QString& other : groups)
                fView.SetGruppeAktiv(JobGruppeVonCode(other), other == group);
            // The loop stops at the first group that returns false or after fAbbruch is set.
            if (!UpdateGruppe(group) || fF.fAbbruch)
                break;
        }
        fView.SetGruppeAktiv(TJobGruppe::X, false);
        fView.Repaint();
    }
    // Below supervisor level 9 the leftover control inis are removed; archives stay.
    if (InitAll->Supervisor->Supervisorlevel() < 9)
        UpdateDateienEntfernen(false);

    const bool abgebrochen = VomBenutzerAbgebrochen();
    // Success needs all three: no recorded failure, no failed account check and no user abort.
    const bool ok = fFehlerMeldung.isEmpty() && !fF.fAbbruch && !abgebrochen;
    fF.fProgrammAktionOK = ok;
    // One message names what went wrong; it closes by itself, so an unattended run is not held.
    // A user who aborted knows why the run ended.
    if (!fFehlerMeldung.isEmpty() && !abgebrochen)
        Message(10000, fFehlerMeldung);
    return ok;
}

bool TUpdateJob::UpdateGruppe(const QString& aGruppe) {
    const TJobGruppe group = JobGruppeVonCode(aGruppe);
    // The flags are reset before the group code is set, so SetTitel shows this group.
    fF.ResetJobFlags();
    fF.fToviUpdateGruppenCode = aGruppe;
    fView.SetTitel();
    fView.ShowJobStart();
    fView.SetGruppeText(group, QStringLiteral("In Bearbeitung"));
    fView.SetHint1(QStringLiteral("Typ: ") + fF.fTypDir);
    fView.ShowBitteGeduld(true);

    // Archive and target share the program folder with a trailing backslash, so the archive is
    // downloaded where it is unpacked.
    fF.fZipPfad = fF.fZielPfad = Tovi->DirProgram() + QLatin1Char('\\');
    if (!platform::DirectoryExists(fF.fZielPfad + QStringLiteral("SYSTEM")))
        platform::ForceDirectories(fF.fZielPfad + QStringLiteral("SYSTEM"));
    const QString lower = aGruppe.toLower();
    // For group "B" the names are updateb.zip and updateb.ini.
    const QString archiv = QStringLiteral("update") + lower + QStringLiteral(".zip");
    fWeUploadIni = QStringLiteral("update") + lower + QStringLiteral(".ini");
    // Leftovers of an earlier try are deleted, so a file found later comes from this run's
    // download.
    InitAll->Util->ForceDeleteFile(fF.fZielPfad + archiv);
    InitAll->Util->ForceDeleteFile(fF.fZielPfad + fWeUploadIni);
    Delay(300);

    bool result = false;
    const int supervisorlevel = InitAll->Supervisor->Supervisorlevel();
    // A false result covers both "current" and "check failed"; fPruefungFehlgeschlagen tells the
    // two apart.
    const bool neuer = DownloadCheckDatumIniFile(fF.fZielPfad, fWeUploadIni, fF.fGreenDir);
    // result stays false, so Run's loop ends after this group.
    if (fPruefungFehlgeschlagen) {
        // The check could not tell: nothing is installed, and the run ends here.
        GruppeNichtOK(group);
        fView.SetHint2(fF.fError);
    } else if (!neuer) {
        fView.SetGruppeErledigt(group, true);
        fView.SetGruppeText(group, fF.fFileAktuellText);
        // Levels 6 and above see the paths used for the check.
        if (supervisorlevel > 5)
            Message(5000, QStringLiteral("Supervisor>6 - Informationen: #ZielDir: ") + fF.fZielPfad +
                              QStringLiteral("#Uploadfile: ") + fWeUploadIni + QStringLiteral("#GreenDir: ") +
                              fF.fGreenDir);
        fView.SetHint2(QStringLiteral("OK"));
        fF.fOKSperre = true;
        result = true;
    } else {
        // On a non-ADSL line the backup runs here, once a download is due, after the session is
        // closed; on ADSL it already ran in Run.
        if (!fF.fLineIsADSL) {
            fFtp->VerbindungTrennen();
            if (fF.fSaveIsNotwendig)
                TBackupJobs(fView).SaveVorInstallation();
        }
        fFtp->SetDownloadZipBasisDirOnce(Tovi->DriveProgram() + QLatin1Char('\\'));
        const QString quelle = fF.fGreenDir + QLatin1Char('/') + archiv;
        const QString lokal = fF.fZipPfad + archiv;
        if (supervisorlevel > 0)
            Message(1000, QStringLiteral("Supervisor - kurz vor DownLoad: #Quellpfad: ") + quelle +
                              QStringLiteral("#Zipfad: ") + fF.fZipPfad);
        const bool geladen = fFtp->DownloadFile(fAccount, quelle, fPassword, fF.fZipPfad, false);
        // A download that "succeeded" without bringing the file found nothing to fetch.
        const bool angekommen = geladen && platform::FileExists(lokal);
        if (angekommen) {
            Delay(300);
            // An archive that does not prove to come from the vendor is never unpacked.
            const bool echt = fLieferung.ArchivFreigeben(aGruppe, lokal);
            if (!echt)
                Fehlschlag(
                    QStringLiteral("Die Lieferung der Gruppe ") + aGruppe +
                    QStringLiteral(" ist nicht vom Hersteller bestätigt und wurde nicht installiert."));
            // Every entry's CRC is checked before the first file is replaced: a damaged download
            // must not leave the program folder half old, half new.
            const bool ganz =
                echt && zipengine::TestZipArchive(QFile::encodeName(platform::ToHostPath(lokal)));
            // The steps are chained: ganz needs echt and entpackt needs ganz, so only the first
            // failing step records its cause and the later ones stay silent.
            if (echt && !ganz) {
                Log(9999, QStringLiteral("Archiv beschädigt, nicht entpackt: ") + lokal);
                Fehlschlag(QStringLiteral("Das Archiv ") + quelle +
                           QStringLiteral(" ist beschädigt und wurde nicht entpackt."));
            }
            const bool entpackt = ganz && Installieren(lokal, fF.fZielPfad);
            if (ganz && !entpackt) {
                Log(9999, QStringLiteral("Entpacken fehlgeschlagen: ") + lokal);
                Fehlschlag(QStringLiteral("UNZIP-Daten-Dekomprimierung fehlerhaft: ") + lokal);
            }
            // The group counts as done only when it was installed.
            fView.SetGruppeErledigt(group, entpackt);
            if (entpackt)
                fView.SetGruppeText(group, QStringLiteral("Update OK"));
            else
                GruppeNichtOK(group);
            // At level 7 the archive is kept in every case; otherwise it is deleted only after a
            // good install and kept, with a log line, when the install failed.
            if (supervisorlevel == 7)
                Log(9999, QStringLiteral("Supervisor-7: Das File wurde nicht gelöscht: ") + lokal);
            else if (entpackt)
                InitAll->Util->ForceDeleteFile(lokal);
            else
                Log(9999, QStringLiteral("UNZIP-Error, das File wurde nicht gelöscht: ") + lokal);
            fView.SetHint2(QStringLiteral("OK"));
            fF.fOKSperre = true;
            // A damaged group does not stop the others.
            result = true;

            if (entpackt) {
                // The reorganisation follows what this run installed, judged on the stamp as it
                // stood before the run: A and B in one run still ask for it.
                if ((aGruppe == QLatin1String("A") || aGruppe == QLatin1String("B")) &&
                    ReorgDue(platform::Now(), LetzterDownloadVorLauf(),
                             Tovi->IsDevelopeur() || Tovi->Testmodus()))
                    fF.fReorgVerlangt = true;
                InitAll->IniFileUtils->SaveToTovi(QStringLiteral("WWW"), QStringLiteral("LASTDOWNLOADUPDATE"),
                                                  platform::DateTimeToStr(platform::Now()));
            }
        } else {
            // A download reported as done but with no file counts as not found; otherwise the FTP
            // state is classified.
            const UpdateFehlerArt art = geladen ? UpdateFehlerArt::NichtGefunden : LetzterFtpFehler();
            if (art == UpdateFehlerArt::NichtGefunden)
                Log(9999, QStringLiteral("Download-Error bei Gruppe ") + aGruppe +
                              QStringLiteral(" / Archiv auf dem Server nicht gefunden: ") + quelle);
            else
                Log(9999, QStringLiteral("Download-Error bei Gruppe ") + aGruppe + QStringLiteral(" / ") +
                              fFtp->ErrorTextKW() + QStringLiteral(" / ") + quelle + QStringLiteral(" / ") +
                              ServerAntwort());
            // At test level 6 the download error is also shown in a timed message.
            if (InitAll->Supervisor->Testmoduslevel() == 6)
                Message(10000, QStringLiteral("Testmodus: Download-Error bei Gruppe ") + aGruppe +
                                   QStringLiteral(" / ") + fFtp->ErrorTextKW());
            // On a user abort the error is logged but not kept for the final message.
            if (!VomBenutzerAbgebrochen())
                Fehlschlag(FtpMeldung(art, quelle));
            // result stays false here, so Run stops after this group.
            GruppeNichtOK(group);
            fView.SetHint2(fF.fError);
        }
    }
    fView.ShowBitteGeduld(false);
    // Clears any cursor left by the download or the install.
    DefaultCursor();
    fView.Repaint();
    // Set per group; Run overwrites it with the run's overall result.
    fF.fProgrammAktionOK = result;
    fView.BringToFront();
    return result;
}

// ---- the install ------------------------------------------------------------------------------

// The group's archive goes into the program folder through staging and journal (UpdateInstall.h):
// the folder ends up wholly as before or wholly as delivered. It runs on a worker thread while
// the window stays live; its log lines are written here afterwards, in order.
bool TUpdateJob::Installieren(const QString& aArchiv, const QString& aZielPfad) {
    fView.ShowStatus(QStringLiteral("Installation: ") + aArchiv + QStringLiteral(" läuft"), jobfarbe::Gelb);
    fView.Repaint();
    const JobCursor cursor(Qt::WaitCursor);
    const QString archiv = platform::ToHostPath(aArchiv);
    const QString ziel = platform::ToHostPath(aZielPfad);
    QStringList zeilen;
    updateinstall::InstallResult result;
    QEventLoop loop;
    // The lambda captures locals by reference; they stay valid because loop.exec returns only
    // after the worker finishes, and wait() follows.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = updateinstall::InstallArchive(archiv, ziel, [&zeilen](const QString& t) { zeilen << t; });
    }));
    // finished quits the local loop, so the window keeps processing events while the install runs.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // wait() makes sure the thread has ended before its result is read and unique_ptr destroys the
    // QThread; only the worker writes zeilen and result.
    worker->wait();
    // The collected lines are logged here, on the calling thread, in the order the install
    // produced them.
    for (const QString& zeile : zeilen)
        Log(9999, zeile);
    // A failed install shows its own error text in red.
    fView.ShowStatus(result.ok ? QStringLiteral("Installation erfolgreich") : result.error,
                     result.ok ? jobfarbe::Hellgruen : jobfarbe::Rot);
    fView.Repaint();
    fView.Pause(1000);
    fView.HideStatus();
    return result.ok;
}

// ---- the date check --------------------------------------------------------------------------

bool TUpdateJob::DownloadCheckDatumIniFile(const QString& aLocalDir, const QString& aIniFileName,
                                           const QString& aRemoteDir) {
    // Both flags are reset, so no value carries over from the previous group.
    fFileAktuell = false;
    fPruefungFehlgeschlagen = false;
    // A transfer in progress returns false with neither flag set, which UpdateGruppe handles like
    // a current group.
    if (fFtp->TransferringData())
        return false;
    const bool testLevel6 = InitAll->Supervisor->Testmoduslevel() == 6;
    const bool developerOrTest = Tovi->IsDevelopeurOrSupervisorOrTestmodus();
    const int supervisorlevel = InitAll->Supervisor->Supervisorlevel();
    const QString remote = aRemoteDir + QLatin1Char('/') + aIniFileName;
    const QString local = aLocalDir + aIniFileName;
    // The session failed where the server had to answer: the group's state is unknown.
    const auto sitzungFehlgeschlagen = [&] {
        const UpdateFehlerArt art = LetzterFtpFehler();
        Log(9999, QStringLiteral("Kontroll-Datei nicht lesbar: ") + remote + QStringLiteral(" / ") +
                      FtpMeldung(art, remote) + QStringLiteral(" / ") + ServerAntwort());
        if (!VomBenutzerAbgebrochen())
            Fehlschlag(FtpMeldung(art, remote));
        fPruefungFehlgeschlagen = true;
        return false;
    };

    bool aktuell = false;
    if (!fFtp->FileExistByGreen(fAccount, fPassword, remote)) {
        // Only the server's word that the file is not there means "current".
        if (!fFtp->LastErrorIsNotFound())
            return sitzungFehlgeschlagen();
        if (testLevel6)
            Message(10000, QStringLiteral("Testmodus: Green-Datei: ") + remote +
                               QStringLiteral(" nicht gefunden. "));
        aktuell = true;
    } else {
        // An old local copy is removed so that the existence test below shows whether the delete
        // worked.
        if (platform::FileExists(local))
            InitAll->Util->ForceDeleteFile(local);
        Delay(200);
        if (testLevel6)
            Message(2000, QStringLiteral("Testmodus - kurz vor DownLoad in \"DownloadCheckDatumIniFile\" #") +
                              remote);
        // If the delete failed, no download is made and aktuell stays false, so the group counts
        // as newer.
        if (platform::FileExists(local)) {
            if (developerOrTest)
                Message(10000,
                        QStringLiteral("TestmodusPPP: In \"DownloadCheckDatumIniFile\" Datum löschen nicht "
                                       "möglich: ") +
                            local);
        } else {
            const bool geladen = fFtp->DownloadFile(fAccount, remote, fPassword, aLocalDir, false);
            // A not-found error is tolerated here; the missing-file test below handles it.
            if (!geladen && !fFtp->LastErrorIsNotFound())
                return sitzungFehlgeschlagen();
            Delay(200);
            if (testLevel6)
                Message(10000, QStringLiteral("Testmodus: In \"DownloadCheckDatumIniFile\" vor Datumscheck, "
                                              "ZielPfad: ") +
                                   aLocalDir);
            // Without the downloaded file aktuell stays false, so the group counts as newer.
            if (!platform::FileExists(local)) {
                if (developerOrTest)
                    Message(10000, QStringLiteral("Testmodus: Datums-Check, File nicht gefunden: ") + local);
            } else {
                TIniFileUtils& ini = *InitAll->IniFileUtils;
                const QString upload = QStringLiteral("UPLOAD");
                // A control ini holds four short values; anything much larger is not one.
                const qint64 size = platform::FileSize(local);
                QString fehler;
                QString kontrollFile, fileDatumZeit, datum, zeit;
                // Size is checked before reading, and the read itself is capped at the same limit.
                if (size > kMaxKontrollIniBytes) {
                    fehler = QStringLiteral("zu gross (") + QString::number(size) + QStringLiteral(" Bytes)");
                } else {
                    QFile raw(platform::ToHostPath(local));
                    // The raw bytes are checked first; the four values are parsed only when that
                    // check passes.
                    fehler = raw.open(QIODevice::ReadOnly)
                                 ? KontrollIniZeilenFehler(raw.read(kMaxKontrollIniBytes))
                                 : QStringLiteral("nicht lesbar");
                }
                if (fehler.isEmpty()) {
                    kontrollFile = ini.LoadFromIni(local, upload, QStringLiteral("KontrollFile"), QString());
                    fileDatumZeit =
                        ini.LoadFromIni(local, upload, QStringLiteral("FileDatumZeit"), QString());
                    datum = ini.LoadFromIni(local, upload, QStringLiteral("Datum"), QString());
                    zeit = ini.LoadFromIni(local, upload, QStringLiteral("Zeit"), QString());
                    // KontrollIniFehler judges the four values; an empty result means the ini is
                    // usable.
                    fehler = KontrollIniFehler(kontrollFile, fileDatumZeit, datum, zeit);
                }
                if (!fehler.isEmpty()) {
                    // A bad ini is deleted, logged and recorded, and the group's check is flagged
                    // as failed.
                    InitAll->Util->ForceDeleteFile(local);
                    Log(9999, QStringLiteral("Kontroll-Datei fehlerhaft: ") + remote + QStringLiteral(" / ") +
                                  fehler);
                    Fehlschlag(QStringLiteral("Die Kontroll-Datei ") + remote +
                               QStringLiteral(" ist fehlerhaft. Die Gruppe wurde nicht installiert."));
                    fPruefungFehlgeschlagen = true;
                    return false;
                }
                // Its signature is checked when the archive has arrived; the file is gone by then.
                fLieferung.KontrollIniGelesen(local);
                // kontrollFile is a local path from the ini; without that file no date comparison
                // is made.
                const bool kontrollExists = !kontrollFile.isEmpty() && platform::FileExists(kontrollFile);
                TDateTime delivery = DeliveryDateTime(kontrollExists, fileDatumZeit, datum, zeit);
                // From level 9 upward the control ini is kept for inspection.
                if (supervisorlevel < 9)
                    InitAll->Util->ForceDeleteFile(local);
                Log(-999, QStringLiteral("Neues Download-Filedatum ist ") +
                              platform::FormatDateTime(QStringLiteral("yyyy-mm-dd_hh-nn"), delivery));
                if (kontrollExists) {
                    // Both dates are truncated to whole milliseconds. Example: installed 0.5 and
                    // delivery 0.5 plus 0.4 ms both become 0.5, so the delivery is not younger.
                    const TDateTime installed = WholeMilliseconds(GetFileDatumZeit(kontrollFile));
                    delivery = WholeMilliseconds(delivery);
                    // An equal date counts as current; only a strictly younger delivery is
                    // downloaded.
                    aktuell = !InitAll->Datum->DateTimeOneIsYounger(delivery, installed);
                    Log(-999, QStringLiteral("Aktuelles-Filedatum ist ") +
                                  platform::FormatDateTime(QStringLiteral("yyyy-mm-dd_hh-nn"), installed));
                } else if (supervisorlevel > 8) {
                    Message(10000,
                            QStringLiteral("Datei: ") + kontrollFile + QStringLiteral(" nicht gefunden. "));
                }
            }
        }
    }
    if (aktuell) {
        // fFileAktuell is true only on this path, where false means "current".
        fFileAktuell = true;
        return false;
    }
    return true;
}

TDateTime TUpdateJob::GetFileDatumZeit(const QString& aFile) {
    const TDateTime age = InitAllVcl->UtilVcl->FileDateTime(aFile);
    // An unreadable date returns 0 with a log line, so any real delivery date compares as younger.
    if (age <= 0) {
        Tovi->WriteError(kFormName, 9999, 0, QStringLiteral("fmDoziZid1 / Error bei READ File-Datum"));
        return 0;
    }
    return age;
}
