#pragma once
// The job window as the jobs see it: what a step shows (status line, hint lines, title, the
// result of a group, progress, the busy indicator), what it asks through the message dialog,
// its pauses, and whether the user asked for an abort. The main form implements it; a test
// implements it with a recorder and runs a job without any widget.
//
// The job fields (TJobFelder) travel with the view: the form fills them from the command line,
// the jobs read and change them, and the form reports the outcome from them when it closes.
//
// Threading: every call on the GUI thread. A job that runs work on another thread waits in
// Pause() or a local event loop and talks to the view only from the GUI thread.
#include <QColor>
#include <QString>

#include <array>

class TfmFTP_QZ;

// The fields that the command line sets and the jobs work with.
struct TJobFelder {
    QString fErrorParamkontrolle;
    QString fwwwTesthinweis;
    QString fZipName;
    QString fZipPfad;
    QString fQuellPfad;
    QString fZielPfad;
    QString fTargetPathPlus;
    QString fToviUpdateGruppenCode;
    QString fTresorPassword; // the vendor's FTP account name, not a password
    QString fTypDir;
    QString fGreenDir;
    QString fTempDir;
    QString fDataToviTempDir;
    int fParameterZaehler = 0;
    bool fSaveIsNotwendig = true;
    bool fDatensicherung = false;
    bool fDatenRueckholung = false;
    bool fSaveToErrorListe = false;
    bool fZidUdodSaveGesperrt = false;
    bool fZidUdodSaveTryed = false;
    bool fZidUdodSavedAsked = false; // the backup question was asked (at most once per run)
    bool fReorgVerlangt = false;
    bool fLineIsADSL = false;
    bool fAbbruch = false; // the job is to end: the user's confirmed abort or a step's own stop
    bool fOKSperre = false;
    bool fNeuerLink = false;
    bool fTempLoeschSperre = false;
    bool fToviUpdateAll = false;
    bool fImportDeLaval = false;
    bool fToviDataDirSave = false;
    bool fDrittDataDirSave = false;
    bool fEigene = false;
    bool fDokumente = false;
    bool fwwwAktion = false;
    std::array<QString, 10> fParam;

    // Outcome of the job; shown at closing.
    bool fProgrammAktionOK = false;
    bool fSaveVorInstallationCrashed = false;

    // Texts in the user's language.
    QString fBitteGeduld;
    QString fFrageAbbruchOK;
    QString fError;
    QString fKopieNegativ;
    QString fAktionSucessstring;
    QString fFileAktuellText;

    // The flags that one job of a run sets for itself.
    void ResetJobFlags() {
        fOKSperre = false;
        fTempLoeschSperre = false;
        fDatenRueckholung = false;
        fImportDeLaval = false;
        fToviDataDirSave = false;
        fDrittDataDirSave = false;
        fAbbruch = false;
    }
};

// The groups of the window that show a result: the backup before the update and the update
// groups A, B, D and X. Each has a check box and a label.
enum class TJobGruppe { Datensicherung, A, B, D, X };

// The group of an update group code ("A", "B", "D", anything else is X).
TJobGruppe JobGruppeVonCode(const QString& aGruppe);

// Status-line colours: yellow while a step runs, light green for success, red for failure.
namespace jobfarbe {
inline const QColor Gelb{0xFF, 0xFF, 0xBF};
inline const QColor Hellgruen{0xEC, 0xFF, 0x80};
inline const QColor Rot{0xFF, 0x00, 0x00};
} // namespace jobfarbe

// How far a zip or unzip has come. Totals of 0 are not known yet.
struct TJobFortschritt {
    qint64 FilesDone = 0;
    qint64 FilesTotal = 0;
    qint64 BytesDone = 0;
    qint64 BytesTotal = 0;
    QString CurrentFile;
    qint64 ElapsedMs = 0;

    bool operator==(const TJobFortschritt&) const = default;
};

// The status-line text of a running zip or unzip: files and bytes done of the total, the
// current file and the elapsed time, e.g. "12 von 40 Dateien, 3.5 von 10.0 MB, 0:07 - kunden.dbf".
QString FortschrittText(const TJobFortschritt& aFortschritt);

class JobView {
public:
    // What the message dialog answered. Nein also covers a message that closed by itself.
    enum class Antwort { Ok, Nein, Andere };

    virtual ~JobView() = default;

    virtual TJobFelder& Felder() = 0;
    // The FTP window of the run; null when the start failed before it was made.
    virtual TfmFTP_QZ* FtpForm() const = 0;

    // The status line: shown with its text and background colour, or hidden.
    virtual void ShowStatus(const QString& aText, const QColor& aFarbe) = 0;
    virtual void HideStatus() = 0;
    // The two hint lines under the title.
    virtual void SetHint1(const QString& aText) = 0;
    virtual void SetHint2(const QString& aText) = 0;
    // "#" splits aText over the two hint lines; aExtra follows the second line.
    virtual void ShowHintText(const QString& aText, const QString& aExtra) = 0;
    // The hint the window shows while the mouse is over its title, hint lines and hint panel.
    virtual void SetMausHinweis(const QString& aText) = 0;
    // The title line: a text of the step, or the job's own title from the job fields (this also
    // puts "please wait" into the second hint line).
    virtual void SetTitelText(const QString& aText) = 0;
    virtual void SetTitel() = 0;
    // Start of a job step: busy cursor, the abort flag cleared, "please wait" shown.
    virtual void ShowJobStart() = 0;
    // The busy indicator ("please wait" panel).
    virtual void ShowBitteGeduld(bool aVisible) = 0;

    // A group's result: its box ticked or not, its label's text (red for a failure) shown.
    virtual void SetGruppeErledigt(TJobGruppe aGruppe, bool aErledigt) = 0;
    virtual bool GruppeErledigt(TJobGruppe aGruppe) const = 0;
    virtual void SetGruppeText(TJobGruppe aGruppe, const QString& aText, bool aRot = false) = 0;
    // The group's label shown with the text it has.
    virtual void ShowGruppeText(TJobGruppe aGruppe) = 0;
    // The group being worked on is shown in bold.
    virtual void SetGruppeAktiv(TJobGruppe aGruppe, bool aAktiv) = 0;

    // Progress of a running zip or unzip (status line and, where the window has room, a bar);
    // hidden again by HideProgress.
    virtual void ShowProgress(const TJobFortschritt& aFortschritt) = 0;
    virtual void HideProgress() = 0;

    // Message dialog: a message that closes by itself after aMilliseconds, and a question with
    // No and OK that does the same (answering Nein).
    virtual Antwort MeldungMiliSec(int aMilliseconds, const QString& aText) = 0;
    virtual Antwort FrageMiliSecNoOK(int aMilliseconds, const QString& aText) = 0;

    // A pause that keeps the window alive (events are dispatched, the abort button works).
    virtual void Pause(unsigned aMilliseconds) = 0;
    // Paints what changed now and dispatches pending events.
    virtual void Repaint() = 0;
    // The window to the front at the end of a job.
    virtual void BringToFront() = 0;

    // True once the user has confirmed an abort of the run.
    virtual bool AbbruchVerlangt() const = 0;
};
