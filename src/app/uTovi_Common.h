/*
 * Declares the single context class together with the global pointer Tovi, through which every
 * other part of the program reaches one shared instance. Values are cached in plain fields: each
 * inline getter returns its field, and each inline setter only assigns its field, with no check or
 * side effect. The members declared without a body carry the logic, among them the drive setters
 * that re-base folders, the checks, the error-log writers and the ini helpers. Fields without any
 * setter can change only through member functions, such as the ledger period, the lock flags, the
 * zoom sizes and the button metrics.
 */
#pragma once
// The application context: what every part of the program asks about the installation
// (drives, folders, ini files, data number, language, modes, booking year) and the start-up
// status AppStatus that decides whether the program runs at all.
#include <QString>

#include "platform/DateTime.h"

// Constructed from the client title and the executable name. Every field the constructor leaves
// alone keeps the default written beside its declaration below, so before any setup runs AppStatus
// is 0, the language is "D" and every flag is false.
class TTovi {
public:
    TTovi(const QString& aAppTitelForClients, const QString& aAppExename);
    ~TTovi() = default;

    // Status and identity.
    QString AppTitelForClients() const { return fAppTitelForClients; }
    // A plain int with no named values in this header. SetAppStatus stores any number unchecked,
    // so what each value means lies with the code that sets and tests it.
    int AppStatus() const { return fAppStatus; }
    void SetAppStatus(int value) { fAppStatus = value; }
    QString AppExename() const { return fAppExename; }
    QString ProgKurznameIntern() const { return fProgKurznameIntern; }
    int Supervisorlevel() const { return fSupervisorlevel; }
    void SetSupervisorlevel(int value) { fSupervisorlevel = value; }
    bool Testmodus() const { return fTestmodus; }
    void SetTestmodus(bool value) { fTestmodus = value; }
    int CountTestModus() const { return fCountTestModus; }
    void SetCountTestModus(int value);
    bool TestException() const { return fTestException; }
    void SetTestException(bool value) { fTestException = value; }
    bool LinkSperre() const { return fLinkSperre; }
    void SetLinkSperre(bool value) { fLinkSperre = value; }
    bool ReadCamt() const { return fReadCamt; }
    void SetReadCamt(bool value) { fReadCamt = value; }
    // Declared non-const, unlike the getters around it, so reading it may change the context;
    // SetAutoStart only assigns fAutoStart.
    bool AutoStart(); // read-once
    void SetAutoStart(bool value) { fAutoStart = value; }
    QString LastMeldung() const { return fLastMeldung; }
    QString LanguageFDIE() const { return fLanguageFDIE; }
    void SetLanguageFDIE(const QString& value) { fLanguageFDIE = value; }
    // Has no setter, unlike LanguageFDIE, so it can differ from the requested language until a
    // member function fills it.
    QString UsedLanguage() const { return fUsedLanguage; }

    // Drives, folders and files (no trailing separator). A drive setter takes the value's
    // drive (see NormalizedDrive), ignores a value that names none, and re-bases the folders
    // that hang on that drive.
    QString DriveProgram() const { return fDriveProgram; }
    // Worked example of the drive rule: "C:\Prog" and "C" both name drive "C:", while "DE" or ".."
    // names none, so such a call leaves fDriveProgram and the program folders as they were.
    void SetDriveProgram(const QString& value);
    QString DirProgram() const { return fDirProgram; }
    QString DirProgramSystem() const { return fDirProgramSystem; }
    QString DriveData() const { return fDriveData; }
    void SetDriveData(const QString& value);
    QString DirDataGround() const { return fDirDataGround; }
    QString DirMainDATA1001() const { return fDirMainDATA1001; }
    void SetDirMainDATA1001(const QString& value) { fDirMainDATA1001 = value; }
    QString DirBilder() const { return fDirBilder; }
    int DbDataNr() const { return fDbDataNr; }
    void SetDbDataNr(int value);
    void SetDbDataNrInString(const QString& text);
    QString DirDataOnly() const { return fDirDataOnly; }
    QString DirDataMitDbNr() const { return fDirDataMitDbNr; }
    QString DataIniFilename() const { return fDataIniFilename; }
    QString DirDataDownloaded() const { return fDirDataDownloaded; }
    QString DirOutputPDF() const { return fDirOutputPDF; }
    QString DirOutputPDFTemporaer() const { return fDirOutputPDFTemporaer; }
    QString DirOutputCsv() const { return fDirOutputCsv; }
    QString ToviIniFilename() const { return fToviIniFilename; }
    QString ErrorLogIniFilename() const { return fErrorLogIniFilename; }
    QString ErrorTexteIniFilename() const { return fErrorTexteIniFilename; }
    QString DriveHistory() const { return fDriveHistory; }
    void SetDriveHistory(const QString& value);
    QString DirHistory() const { return fDirHistory; }
    QString DriveTempExtern() const { return fDriveTempExtern; }
    void SetDriveTempExtern(const QString& value);
    QString DirTempExternHistory() const { return fDirTempExternHistory; }
    QString DirTemporaer() const { return fDirTemporaer; }
    QString DirTemporaerForExport() const { return fDirTemporaerForExport; }
    QString DrivePDF() const { return fDrivePDF; }
    void SetDrivePDF(const QString& value);
    // Both start false and have no setters; only member functions change them, so false can also
    // mean that no check has run yet.
    bool DriveDataOK() const { return fDriveDataOK; }
    bool DirectoryDataExists() const { return fDirectoryDataExists; }

    // Bookkeeping.
    QString BuchungsJahrStr();
    void SetBuchungsJahrStr(const QString& value);
    QString BuchungsVorjahrStr() const { return fBuchungsVorjahrStr; }
    void SetBuchungsVorjahrStr(const QString& value) { fBuchungsVorjahrStr = value; }
    // BuchungsFolgeStr and OldestBuchYear have no setters; they start empty and 0 and change only
    // through member functions.
    QString BuchungsFolgeStr() const { return fBuchungsFolgeStr; }
    int OldestBuchYear() const { return fOldestBuchYear; }
    // The ledger period starts at TDateTime 0 and its two VAT rates at 0; none of them has a
    // setter, unlike the general rates below.
    TDateTime HauptbuchDatumVon() const { return fHauptbuchDatumVon; }
    TDateTime HauptbuchDatumBis() const { return fHauptbuchDatumBis; }
    double HauptbuchMWSTBasisSatz() const { return fHauptbuchMWSTBasisSatz; }
    double HauptbuchMWSTKleinSatz() const { return fHauptbuchMWSTKleinSatz; }
    double MWSTBasisSatz() const { return fMWSTBasisSatz; }
    void SetMWSTBasisSatz(double value) { fMWSTBasisSatz = value; }
    double MWSTKleinSatz() const { return fMWSTKleinSatz; }
    void SetMWSTKleinSatz(double value) { fMWSTKleinSatz = value; }
    double MWSTBasisSatzAb2011() const { return fMWSTBasisSatzAb2011; }
    void SetMWSTBasisSatzAb2011(double value) { fMWSTBasisSatzAb2011 = value; }
    double MWSTKleinSatzAb2011() const { return fMWSTKleinSatzAb2011; }
    void SetMWSTKleinSatzAb2011(double value) { fMWSTKleinSatzAb2011 = value; }
    QString MWSTBasisSatzText() const { return fMWSTBasisSatzText; }
    QString MWSTKleinSatzText() const { return fMWSTKleinSatzText; }
    QString MWSTBasisSatzAb2011Text() const { return fMWSTBasisSatzAb2011Text; }
    QString MWSTKleinSatzAb2011Text() const { return fMWSTKleinSatzAb2011Text; }
    // The only way to set the four rate texts, and all at once. The numeric rate setters above
    // assign just their number, so after changing a rate a caller must pass matching texts here,
    // or the text getters keep the old ones.
    void SetMWSTTexts(const QString& basis, const QString& klein, const QString& basisAb2011,
                      const QString& kleinAb2011);
    bool MWSTpflicht() const { return fMWSTpflicht; }
    void SetMWSTpflicht(bool value) { fMWSTpflicht = value; }
    // Read-only from outside, unlike MWSTpflicht, which any caller may overwrite.
    bool MWSTpflichtHBJahr() const { return fMWSTpflichtHBJahr; }
    // Both lock flags start false and have no setter; only member functions can raise them.
    bool BuchSperreAktuellesJahr() const { return fBuchSperreAktuellesJahr; }
    bool BuchSperreVorjahr() const { return fBuchSperreVorjahr; }
    QString LandesWaehrung() const { return fLandesWaehrung; }
    void SetLandesWaehrung(const QString& value) { fLandesWaehrung = value; }
    bool Fremdwaehrung() const { return fFremdwaehrung; }
    void SetFremdwaehrung(bool value) { fFremdwaehrung = value; }
    bool Zweitsprache() const { return fZweitsprache; }
    void SetZweitsprache(bool value) { fZweitsprache = value; }
    bool ArtikelLager() const { return fArtikelLager; }
    void SetArtikelLager(bool value) { fArtikelLager = value; }
    bool ArtikelPackEinheit() const { return fArtikelPackEinheit; }
    void SetArtikelPackEinheit(bool value) { fArtikelPackEinheit = value; }
    bool KassenAuftrag() const { return fKassenAuftrag; }

    // Screen and fonts.
    int ButtonFontSizeBase() const { return fButtonFontSizeBase; }
    int ButtonFontSizeNarrow() const { return fButtonFontSizeNarrow; }
    int ButtonSmallHeightBase() const { return fButtonSmallHeightBase; }
    int ButtonNormalHeightBase() const { return fButtonNormalHeightBase; }
    // Defaults to "Arial Narrow", with client font sizes 8 (small) and 10 (large); each setter
    // stores its value unchecked.
    QString SchriftnameSmall() const { return fSchriftnameSmall; }
    void SetSchriftnameSmall(const QString& value) { fSchriftnameSmall = value; }
    int KleinFontSizeClient() const { return fKleinFontSizeClient; }
    void SetKleinFontSizeClient(int value) { fKleinFontSizeClient = value; }
    int GrossFontSizeClient() const { return fGrossFontSizeClient; }
    void SetGrossFontSizeClient(int value) { fGrossFontSizeClient = value; }
    // All four zoom values start at 0 and have no setters, so they stay 0 until a member function
    // fills them.
    int ZoomBreitePixel() const { return fZoomBreitePixel; }
    int ZoomHoehePixel() const { return fZoomHoehePixel; }
    int BildschirmZoomBreite() const { return fBildschirmZoomBreite; }
    int BildschirmZoomHoehe() const { return fBildschirmZoomHoehe; }

    // Vendor strings.
    QString DoziviruStr() const { return fDoziviruStr; }
    QString DoziviruChAdminStr() const { return fDoziviruChAdminStr; }
    QString DoziviruChWwwStr() const { return fDoziviruChWwwStr; }
    QString ToviStrNullKommaNullNull() const { return fToviStrNullKommaNullNull; }

    // Operations.
    bool IsDevelopeur();
    bool IsDevelopeurOrSupervisorOrTestmodus();
    bool FormActivateFinishEveryForm();
    bool CheckDriveData(const QString& aDriveData);
    bool CheckFirstFormViaKundenTitel(const QString& aAppTitelForClients) const;
    void BeepFix();
    int TestExceptionStart();
    void CheckBuchSperreNeu();
    void LastCreatedUnitName(const QString& Unitname);
    void LastDestroyedUnitName(const QString& Unitname);
    QString MeldungZusatzNoDatenbankAndReorganisation() const;
    QString MeldungAchtungBeiDerAktuellenDatenbank() const;
    QString MeldungAchtungBeiDenAktuellenDaten(const QString& aCdsFilename) const;
    QString StartFailureText() const;
    static QString DriveMissingText(const QString& drive);
    // The drive that a stored or given value names: a letter alone or followed by a colon
    // (further characters after the colon do not count) gives "X:"; anything else, such as
    // ".." or "DE", names no drive and gives an empty text.
    static QString NormalizedDrive(const QString& value);

    QString IdMachine();
    QString StandardDruckernameDoziviru() const;
    void SetStandardDruckernameDoziviru(const QString& value);
    bool TouchScreen() const;

    // Error log (written through the context; see uErrorLog).
    void WriteError(const QString& aFormShortName, int aNumber, double aDuration, const QString& aText);
    void CreateInitWriteError(const QString& aFormShortName, int aNumber, double aDuration,
                              const QString& aText);
    QString FehlerText(int aNumber);
    bool DeleteOldErrorLogOk() const { return fDeleteOldErrorLogOk; }
    void SetDeleteOldErrorLogOk(bool value) { fDeleteOldErrorLogOk = value; }

    // Ini access of the context: opens the file for each access.
    static QString ReadIniTrimmed(const QString& file, const QString& section, const QString& key,
                                  const QString& def);
    static bool WriteIniValue(const QString& file, const QString& section, const QString& key,
                              const QString& value);
    static bool SwitchValue(const QString& text, bool def);
    // Instance readers for switches and numbers; being const, a read never changes the context's
    // fields.
    bool ReadToviSwitch(const QString& section, const QString& key, bool def) const;
    bool ReadDataSwitch(const QString& section, const QString& key, bool def) const;
    double ReadDataFloat(const QString& section, const QString& key, double def) const;

private:
    bool InitDrives();
    void SetDataNrPaths();
    static QString Rebased(const QString& path, const QString& drive);

    QString fAppTitelForClients;
    int fAppStatus = 0;
    QString fAppExename;
    QString fProgKurznameIntern;
    int fSupervisorlevel = 0;
    bool fTestmodus = false;
    int fCountTestModus = 0;
    bool fTestException = false;
    bool fLinkSperre = false;
    bool fReadCamt = false;
    bool fAutoStart = false;
    QString fLastMeldung;
    // Starts as "D"; SetLanguageFDIE stores any text without checking it against a list of
    // languages.
    QString fLanguageFDIE = QStringLiteral("D");
    QString fUsedLanguage;

    // The drive fields pair with the folder fields beside them. Among all folder fields only
    // fDirMainDATA1001 has a public setter; the others are set by members.
    QString fDriveProgram, fDirProgram, fDirProgramSystem;
    QString fDriveData, fDirDataGround, fDirMainDATA1001, fDirBilder;
    int fDbDataNr = 0;
    QString fDirDataOnly, fDirDataMitDbNr, fDataIniFilename, fDirDataDownloaded;
    QString fDirOutputPDF, fDirOutputPDFTemporaer, fDirOutputCsv;
    QString fToviIniFilename, fErrorLogIniFilename, fErrorTexteIniFilename;
    QString fDriveHistory, fDirHistory, fDriveTempExtern, fDirTempExternHistory;
    QString fDirTemporaer, fDirTemporaerForExport, fDrivePDF;
    bool fDriveDataOK = false;
    bool fDirectoryDataExists = false;

    QString fBuchungsJahrStr, fBuchungsVorjahrStr, fBuchungsFolgeStr;
    int fOldestBuchYear = 0;
    TDateTime fHauptbuchDatumVon = 0, fHauptbuchDatumBis = 0;
    double fHauptbuchMWSTBasisSatz = 0, fHauptbuchMWSTKleinSatz = 0;
    double fMWSTBasisSatz = 0, fMWSTKleinSatz = 0, fMWSTBasisSatzAb2011 = 0, fMWSTKleinSatzAb2011 = 0;
    QString fMWSTBasisSatzText, fMWSTKleinSatzText, fMWSTBasisSatzAb2011Text, fMWSTKleinSatzAb2011Text;
    bool fMWSTpflicht = false, fMWSTpflichtHBJahr = false;
    bool fBuchSperreAktuellesJahr = false, fBuchSperreVorjahr = false;
    QString fLandesWaehrung;
    bool fFremdwaehrung = false, fZweitsprache = false, fArtikelLager = false, fArtikelPackEinheit = false;
    bool fKassenAuftrag = false;

    int fButtonFontSizeBase = 12, fButtonFontSizeNarrow = 10;
    int fButtonSmallHeightBase = 24, fButtonNormalHeightBase = 44;
    QString fSchriftnameSmall = QStringLiteral("Arial Narrow");
    int fKleinFontSizeClient = 8, fGrossFontSizeClient = 10;
    int fZoomBreitePixel = 0, fZoomHoehePixel = 0, fBildschirmZoomBreite = 0, fBildschirmZoomHoehe = 0;

    QString fDoziviruStr, fDoziviruChAdminStr, fDoziviruChWwwStr, fToviStrNullKommaNullNull;

    // Starts false and has no setter or plain getter; only member functions change it.
    bool fIsDevelopeur = false;
    bool fDeleteOldErrorLogOk = false;
    // Starts empty; IdMachine is non-const, so it can fill this field when read.
    QString fIdMachine;
};

// The program-wide access point. It must point to a constructed TTovi before any member is called
// through it, as calling through a null pointer is undefined behaviour.
extern TTovi* Tovi;
