/*
 * Holds the program-wide context Tovi: drives, folders and ini names derived from the executable
 * path, an optional boot file and the data number, plus modes and values read at start. The
 * constructor ends with InitDrives, which picks the program and data drives, proves the data drive
 * writable and builds the paths; afterwards each drive setter moves its already built paths with
 * Rebased, and SetDbDataNr rebuilds the number-dependent paths under the data ground folder.
 * Static helpers read trimmed ini values with a default and parse on/off switches. Setting the
 * booking year reloads its period, VAT values and booking locks from the data ini.
 */
#include "app/uTovi_Common.h"

#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/SysUtils.h"

#include <stdexcept>

TTovi* Tovi = nullptr;

namespace {

// Its presence alone gives supervisor level 9 and enables the unit-destroyed stamp.
const QString kToviCodeDir = QStringLiteral("C:\\ToviCode");
// The vendor's mail domain and web host are formed from the maker word and this top-level domain.
const QString kVendorTopLevelDomain = QStringLiteral("ch");

} // namespace

TTovi::TTovi(const QString& aAppTitelForClients, const QString& aAppExename) {
    fCountTestModus = 0;
    fAppStatus = 0;
    // A positive level makes IsDevelopeurOrSupervisorOrTestmodus true.
    fSupervisorlevel = platform::DirectoryExists(kToviCodeDir) ? 9 : 0;
    fTestmodus = false;
    fTestException = false;
    fDeleteOldErrorLogOk = false;
    fAppTitelForClients = aAppTitelForClients;
    fAppExename = aAppExename.toUpper();
    fDoziviruStr = QStringLiteral("doziviru");
    fDoziviruChAdminStr = QStringLiteral("admin@") + fDoziviruStr + QLatin1Char('.') + kVendorTopLevelDomain;
    fDoziviruChWwwStr = QStringLiteral("www.") + fDoziviruStr + QLatin1Char('.') + kVendorTopLevelDomain;
    // Uses the decimal separator in effect now; a later change of the format settings does not
    // update this text.
    fToviStrNullKommaNullNull =
        QStringLiteral("0") + platform::FormatSettings().DecimalSeparator + QStringLiteral("00");
    // Last, because the program drive is derived from fAppExename.
    fDriveDataOK = InitDrives();
}

// ---- ini access of the context -------------------------------------------------------------

QString TTovi::ReadIniTrimmed(const QString& file, const QString& section, const QString& key,
                              const QString& def) {
    // Whitespace-only or missing entries give def: "  D " gives "D".
    const QString value = platform::Trim(platform::GetPrivateProfileString(section, key, QString(), file));
    return value.isEmpty() ? def : value;
}

bool TTovi::WriteIniValue(const QString& file, const QString& section, const QString& key,
                          const QString& value) {
    return platform::WritePrivateProfileString(section, key, value, file);
}

// Case-insensitive: "Yes" is true, "off" false; anything else, such as "true" or empty text, gives
// def.
bool TTovi::SwitchValue(const QString& text, bool def) {
    const QString upper = text.toUpper();
    if (upper == QLatin1String("OFF") || upper == QLatin1String("NO") || upper == QLatin1String("0"))
        return false;
    if (upper == QLatin1String("ON") || upper == QLatin1String("YES") || upper == QLatin1String("1"))
        return true;
    return def;
}

bool TTovi::ReadToviSwitch(const QString& section, const QString& key, bool def) const {
    return SwitchValue(ReadIniTrimmed(fToviIniFilename, section, key, QString()), def);
}

bool TTovi::ReadDataSwitch(const QString& section, const QString& key, bool def) const {
    return SwitchValue(ReadIniTrimmed(fDataIniFilename, section, key, QString()), def);
}

double TTovi::ReadDataFloat(const QString& section, const QString& key, double def) const {
    double value = 0;
    // Empty or unparsable text gives def.
    return platform::TryStrToFloat(ReadIniTrimmed(fDataIniFilename, section, key, QString()), value) ? value
                                                                                                     : def;
}

// ---- drives --------------------------------------------------------------------------------

QString TTovi::NormalizedDrive(const QString& value) {
    // An ASCII letter alone or followed by a colon: "d" and "d:\x" give "D:", while "1:", "dx", a
    // non-ASCII letter or empty text give empty.
    if (value.isEmpty() || value.at(0).unicode() > 127 || !value.at(0).isLetter())
        return {};
    if (value.size() > 1 && value.at(1) != QLatin1Char(':'))
        return {};
    return value.left(1).toUpper() + QLatin1Char(':');
}

QString TTovi::Rebased(const QString& path, const QString& drive) {
    // Paths that were never built stay empty rather than becoming a bare drive.
    return path.isEmpty() ? path : drive + path.mid(2, 253);
}

QString TTovi::DriveMissingText(const QString& drive) {
    return QStringLiteral("Achtung: Das DATEN-Laufwerk \"") + drive + QStringLiteral("\" + fehlt");
}

QString TTovi::StartFailureText() const {
    return QStringLiteral("Doziviru startet nicht korrekt. \r\nBitte prüfen Sie die eingestellen Laufwerke: "
                          "\r\nProgramm-Laufwerk: \"") +
           fDriveProgram + QStringLiteral("\"\r\nDaten-Laufwerk: \"") + fDriveData + QStringLiteral("\".");
}

// Proves the drive writable by creating a test folder, writing one value into a fresh ini and
// removing both again; on failure fLastMeldung names the drive.
bool TTovi::CheckDriveData(const QString& aDriveData) {
    const QString drive = aDriveData.left(2);
    // A text that names no drive would make "<text>\" a path relative to the working folder.
    if (NormalizedDrive(drive).isEmpty() || !platform::DirectoryExists(drive + QLatin1Char('\\'))) {
        fLastMeldung = DriveMissingText(drive);
        return false;
    }
    const QString testDir = drive + QStringLiteral("\\TOVI$TEST$\\");
    const QString testFile = testDir + QStringLiteral("Test$Drive$Tovi.ini");
    bool ok = false;
    platform::ForceDirectories(testDir);
    // A leftover test file is deleted first; if it cannot be deleted, no write is tried and the
    // check fails.
    if (platform::FileExists(testFile))
        platform::DeleteFile(testFile);
    if (!platform::FileExists(testFile))
        ok = WriteIniValue(testFile, QStringLiteral("TEST"), QStringLiteral("WRITEDRIVE"), drive);
    if (!ok)
        fLastMeldung = DriveMissingText(drive);
    if (platform::FileExists(testFile))
        platform::DeleteFile(testFile);
    if (platform::DirectoryExists(testDir))
        platform::RemoveDir(testDir);
    return ok;
}

// The program drive comes from the executable, or C: for INSTALL.EXE; the boot file may override
// program and data drives, else the data drive is C:. If the data drive fails the write test the
// program drive is tried; if that fails too, only the number is set and false returned, leaving
// the paths unbuilt.
bool TTovi::InitDrives() {
    fDirectoryDataExists = false;
    fDriveProgram = platform::ExtractFileDrive(fAppExename).toUpper();
    // E:\SETUP\INSTALL.EXE gives C:\ZIDUDOD; D:\APPS\X.EXE gives D:\ZIDUDOD.
    if (platform::ExtractFileName(fAppExename) == QLatin1String("INSTALL.EXE")) {
        fDirProgram = QStringLiteral("C:\\ZIDUDOD");
        fDriveProgram = fDirProgram.left(2);
    } else {
        fDirProgram = fDriveProgram + QStringLiteral("\\ZIDUDOD");
    }
    fDirProgramSystem = fDirProgram + QStringLiteral("\\SYSTEM");
    if (!platform::DirectoryExists(fDirProgramSystem))
        platform::ForceDirectories(fDirProgramSystem);

    const QString bootFile = fDirProgram + QStringLiteral("\\Boot.ini");
    if (platform::FileExists(bootFile)) {
        const QString section = QStringLiteral("DIRECTORY");
        // A single letter in the boot file is completed with ":" and written back. A value that
        // names no drive counts as absent.
        auto readDrive = [&](const QString& key, const QString& def) {
            const QString raw = ReadIniTrimmed(bootFile, section, key, QString());
            const QString drive = NormalizedDrive(raw);
            if (drive.isEmpty())
                return def;
            // "d" is used as "D:" and written back; "D:\" is used as "D:" and left in the file as
            // it is.
            if (raw.size() == 1)
                WriteIniValue(bootFile, section, key, drive);
            return drive;
        };
        // Through the setter, so that the program folder moves to the new drive as well.
        SetDriveProgram(readDrive(QStringLiteral("DriveProgram"), fDriveProgram));
        // Defaults to the program drive just set from the boot file, not the executable's.
        fDriveData = readDrive(QStringLiteral("DriveData"), fDriveProgram);
    }
    if (fDriveData.isEmpty())
        fDriveData = QStringLiteral("C:");

    bool ok = CheckDriveData(fDriveData);
    if (!ok) {
        fDriveData = fDriveProgram;
        ok = CheckDriveData(fDriveData);
    }
    if (!ok) {
        // Paths stay empty here, and Rebased keeps them empty if a drive setter runs later.
        fDbDataNr = 1001;
        return false;
    }
    fDirMainDATA1001 = fDriveData + QStringLiteral("\\ZIDUDOD\\DATA1001");
    fDirDataGround = fDriveData + QStringLiteral("\\ZIDUDOD");
    fDirBilder = fDriveData + QStringLiteral("\\ZIDUDOD\\BILDER");
    // SetDataNrPaths builds on fDirDataGround, so that field is set first.
    SetDbDataNr(1001);
    fToviIniFilename = fDriveData + QStringLiteral("\\ZIDUDOD\\tovi.ini");
    fErrorLogIniFilename = fDriveData + QStringLiteral("\\ZIDUDOD\\ERRORLOG.INI");
    fErrorTexteIniFilename = fDriveProgram + QStringLiteral("\\ZIDUDOD\\SYSTEM\\ERRORTEXTE.INI");
    fDirectoryDataExists = platform::FileExists(fDataIniFilename);
    fDriveHistory = fDriveData;
    fDirHistory = fDriveData + QStringLiteral("\\ZIDUDOD_HISTORY");
    fDriveTempExtern = fDriveData;
    fDirTempExternHistory = fDriveData + QStringLiteral("\\ZIDUDOD_HISTORY");
    fDirTemporaer = fDriveData + QStringLiteral("\\ZIDUDOD\\TEMP_DIRECTORY_TOVI");
    fDirTemporaerForExport = fDriveData + QStringLiteral("\\ZIDUDOD\\TEMP_FOR_EXPORT");
    return true;
}

// Moves the data drive and each listed path to it; program folders, the history and external
// history folders keep their drives. Invalid text or the current drive changes nothing.
void TTovi::SetDriveData(const QString& value) {
    const QString drive = NormalizedDrive(value);
    if (drive.isEmpty() || drive == fDriveData)
        return;
    fDriveData = drive;
    for (QString* path :
         {&fDirDataGround, &fDirBilder, &fToviIniFilename, &fDataIniFilename, &fErrorLogIniFilename,
          &fDirDataMitDbNr, &fDirDataDownloaded, &fDirOutputPDF, &fDirOutputPDFTemporaer, &fDirOutputCsv,
          &fDirMainDATA1001, &fDirTemporaer, &fDirTemporaerForExport})
        *path = Rebased(*path, drive);
}

void TTovi::SetDriveHistory(const QString& value) {
    const QString drive = NormalizedDrive(value);
    if (drive.isEmpty() || drive == fDriveHistory)
        return;
    fDriveHistory = drive;
    fDirHistory = Rebased(fDirHistory, drive);
}

// Moves only the PDF and CSV output folders, which SetDriveData also moves.
void TTovi::SetDrivePDF(const QString& value) {
    const QString drive = NormalizedDrive(value);
    if (drive.isEmpty() || drive == fDrivePDF)
        return;
    fDrivePDF = drive;
    fDirOutputPDF = Rebased(fDirOutputPDF, drive);
    fDirOutputCsv = Rebased(fDirOutputCsv, drive);
}

void TTovi::SetDriveProgram(const QString& value) {
    const QString drive = NormalizedDrive(value);
    if (drive.isEmpty() || drive == fDriveProgram)
        return;
    fDriveProgram = drive;
    fDirProgram = Rebased(fDirProgram, drive);
    fDirProgramSystem = Rebased(fDirProgramSystem, drive);
}

void TTovi::SetDriveTempExtern(const QString& value) {
    const QString drive = NormalizedDrive(value);
    if (drive.isEmpty() || drive == fDriveTempExtern)
        return;
    fDriveTempExtern = drive;
    fDirTempExternHistory = Rebased(fDirTempExternHistory, drive);
}

// ---- data number ---------------------------------------------------------------------------

void TTovi::SetDbDataNr(int value) {
    // Accepts only 1001 to 9999; any other value beeps and keeps the current number and paths.
    if (value == fDbDataNr)
        return;
    if (value <= 1000 || value >= 10000) {
        BeepFix();
        return;
    }
    fDbDataNr = value;
    SetDataNrPaths();
}

void TTovi::SetDataNrPaths() {
    // Ground D:\ZIDUDOD with 2345 gives D:\ZIDUDOD\DATA2345\data.ini, D:\ZIDUDOD\_PDF2345 and
    // D:\ZIDUDOD\_CSV2345.
    const QString nnnn = QString::number(fDbDataNr);
    fDirDataOnly = QStringLiteral("DATA") + nnnn;
    fDirDataMitDbNr = fDirDataGround + QStringLiteral("\\DATA") + nnnn;
    fDirDataDownloaded = fDirDataGround + QStringLiteral("\\DataDownloaded");
    fDataIniFilename = fDirDataMitDbNr + QStringLiteral("\\data.ini");
    fDirOutputPDF = fDirDataGround + QStringLiteral("\\_PDF") + nnnn;
    fDirOutputPDFTemporaer = fDirOutputPDF + QStringLiteral("\\Temporaer");
    fDirOutputCsv = fDirDataGround + QStringLiteral("\\_CSV") + nnnn;
}

void TTovi::SetDbDataNrInString(const QString& text) {
    // Case-sensitive search for the first DATA: in D:\ZIDUDOD\DATA2345 it is at 11 and mid(15, 4)
    // gives "2345"; text without DATA leaves the number as it is.
    const qsizetype pos = text.indexOf(QLatin1String("DATA"));
    if (pos < 0)
        return;
    SetDbDataNr(platform::StrToIntDef(text.mid(pos + 4, 4), 0));
}

// ---- modes and small operations ------------------------------------------------------------

void TTovi::SetCountTestModus(int value) {
    fCountTestModus = value;
    // Seven or more counts turn test mode on; lowering the count never turns it off.
    if (value > 6)
        fTestmodus = true;
}

bool TTovi::AutoStart() {
    // One-shot: the first call returns the flag and clears it, later calls return false.
    const bool result = fAutoStart;
    fAutoStart = false;
    return result;
}

bool TTovi::IsDevelopeur() {
    // Recomputed while an executable name is known; with an empty name the last result stays.
    if (!fAppExename.isEmpty())
        fIsDevelopeur = fAppExename.contains(QLatin1String("\\TOVICODE\\"));
    return fIsDevelopeur;
}

bool TTovi::IsDevelopeurOrSupervisorOrTestmodus() {
    return IsDevelopeur() || fSupervisorlevel > 0 || fTestmodus;
}

bool TTovi::FormActivateFinishEveryForm() {
    // A positive status counts as success and is reset to 0; a negative one returns false and
    // beeps only in developer mode.
    if (fAppStatus > 0)
        fAppStatus = 0;
    if (fAppStatus == 0)
        return true;
    if (IsDevelopeur())
        BeepFix();
    return false;
}

bool TTovi::CheckFirstFormViaKundenTitel(const QString& aAppTitelForClients) const {
    return aAppTitelForClients.isEmpty() ||
           aAppTitelForClients.compare(fAppTitelForClients, Qt::CaseInsensitive) == 0;
}

void TTovi::BeepFix() {
    platform::Beep();
}

int TTovi::TestExceptionStart() {
    if (!IsDevelopeurOrSupervisorOrTestmodus())
        return 0;
    // Deliberately fails like the runtime's integer conversion, to exercise the error path.
    bool ok = false;
    const int value = QStringLiteral("94:99").toInt(&ok);
    if (!ok)
        throw std::invalid_argument("'94:99' is not a valid integer value");
    return value;
}

void TTovi::LastCreatedUnitName(const QString& Unitname) {
    // Only in developer, supervisor or test mode, and only into an ini that exists.
    if (IsDevelopeurOrSupervisorOrTestmodus() && !Unitname.isEmpty() &&
        platform::FileExists(fToviIniFilename))
        WriteIniValue(fToviIniFilename, QStringLiteral("Application"), QStringLiteral("LastCreatedUnitName"),
                      Unitname);
}

void TTovi::LastDestroyedUnitName(const QString& Unitname) {
    // Uses the fixed ini on C: and the ToviCode folder test, independent of the drives found at
    // start.
    const QString fixedIni = QStringLiteral("C:\\Zidudod\\Tovi.ini");
    if (platform::DirectoryExists(kToviCodeDir) && !Unitname.isEmpty() && platform::FileExists(fixedIni))
        WriteIniValue(fixedIni, QStringLiteral("Application"), QStringLiteral("LastDestroyedUnitName"),
                      Unitname);
}

QString TTovi::MeldungZusatzNoDatenbankAndReorganisation() const {
    return QStringLiteral(
        "\r\nAuf diese Daten kann nicht zugegriffen werden.\r\nEin Durchlauf der \"Datenbank\" / "
        "\"Reorganisation\" kann helfen.");
}

QString TTovi::MeldungAchtungBeiDerAktuellenDatenbank() const {
    return QStringLiteral("Achtung, bei der Datenbank: \r\n\"") + fDirDataMitDbNr + QStringLiteral("\":");
}

QString TTovi::MeldungAchtungBeiDenAktuellenDaten(const QString& aCdsFilename) const {
    return QStringLiteral("Achtung, bei den DATEN: \r\n\"") + fDirDataMitDbNr + QLatin1Char('\\') +
           aCdsFilename + QLatin1Char('"');
}

QString TTovi::IdMachine() {
    // "Empty" means not yet found: each call rereads the ini until it holds another value, which
    // is then kept.
    if (fIdMachine.isEmpty() || fIdMachine == QLatin1String("Empty")) {
        fIdMachine = QStringLiteral("Empty");
        if (!fToviIniFilename.isEmpty() && platform::FileExists(fToviIniFilename))
            fIdMachine = ReadIniTrimmed(fToviIniFilename, QStringLiteral("GENERAL"),
                                        QStringLiteral("IDMachine"), QStringLiteral("Empty"));
    }
    return fIdMachine;
}

QString TTovi::StandardDruckernameDoziviru() const {
    if (!platform::FileExists(fDataIniFilename))
        return {};
    return ReadIniTrimmed(fDataIniFilename, QStringLiteral("AUSGABE"), QStringLiteral("AuftragsPrinter"),
                          QString());
}

void TTovi::SetStandardDruckernameDoziviru(const QString& value) {
    // Writes only a changed value, and only into an existing data ini.
    if (StandardDruckernameDoziviru() != value && platform::FileExists(fDataIniFilename))
        WriteIniValue(fDataIniFilename, QStringLiteral("AUSGABE"), QStringLiteral("AuftragsPrinter"), value);
}

bool TTovi::TouchScreen() const {
    return ReadToviSwitch(QStringLiteral("Bildschirm"), QStringLiteral("TouchScreen"), false);
}

void TTovi::SetMWSTTexts(const QString& basis, const QString& klein, const QString& basisAb2011,
                         const QString& kleinAb2011) {
    fMWSTBasisSatzText = basis;
    fMWSTKleinSatzText = klein;
    fMWSTBasisSatzAb2011Text = basisAb2011;
    fMWSTKleinSatzAb2011Text = kleinAb2011;
}

// ---- booking year --------------------------------------------------------------------------

QString TTovi::BuchungsJahrStr() {
    // Compared as text, so an empty or unset year is replaced by the current year on read.
    if (fBuchungsJahrStr < QLatin1String("1980"))
        SetBuchungsJahrStr(platform::FormatDateTime(QStringLiteral("yyyy"), platform::Now()));
    return fBuchungsJahrStr;
}

void TTovi::SetBuchungsJahrStr(const QString& value) {
    // Locks are cleared before any check, so a rejected year leaves both false.
    fBuchSperreAktuellesJahr = false;
    fBuchSperreVorjahr = false;
    if (value < QLatin1String("1980"))
        return;
    fBuchungsJahrStr = value;
    fHauptbuchDatumVon = 0;
    fHauptbuchDatumBis = 0;
    int year = 0;
    // From here the year must parse as an integer; otherwise neighbour years and period data are
    // not reloaded.
    if (!platform::TryStrToInt(value, year))
        return;
    fBuchungsVorjahrStr = QString::number(year - 1);
    fBuchungsFolgeStr = QString::number(year + 1);

    // The per-year section, "BUCHUNGSPERIODE" followed by the year text, holds the period days and
    // the year's VAT duty and rates.
    const QString period = QStringLiteral("BUCHUNGSPERIODE") + value;
    auto readDay = [&](const QString& key) {
        TDateTime day = 0;
        if (!platform::TryStrToDate(ReadIniTrimmed(fDataIniFilename, period, key, QString()), day))
            return TDateTime(0);
        // The cast drops the time of day, keeping whole days.
        return TDateTime(static_cast<qint64>(day));
    };
    fHauptbuchDatumVon = readDay(QStringLiteral("HauptbuchDatumVon"));
    fHauptbuchDatumBis = readDay(QStringLiteral("HauptbuchDatumBis"));
    fMWSTpflicht = ReadDataSwitch(QStringLiteral("MWST"), QStringLiteral("MWSTPflicht"), false);
    // The year's own VAT duty defaults to the general MWST setting; its rates default to 8.0 and
    // 2.5 when liable, else 0.
    fMWSTpflichtHBJahr = ReadDataSwitch(period, QStringLiteral("MWSTPflicht"), fMWSTpflicht);
    fHauptbuchMWSTBasisSatz =
        ReadDataFloat(period, QStringLiteral("HauptbuchMwstBasisSatz"), fMWSTpflichtHBJahr ? 8.0 : 0);
    fHauptbuchMWSTKleinSatz =
        ReadDataFloat(period, QStringLiteral("HauptbuchMwstKleinSatz"), fMWSTpflichtHBJahr ? 2.5 : 0);
    // A missing day, or an end at least 0.125 day before the start, resets the period to 1 January
    // to 31 December of the year and writes both back; equal days are kept.
    if (fHauptbuchDatumVon < 1 || fHauptbuchDatumBis < 1 ||
        fHauptbuchDatumBis + 0.125 <= fHauptbuchDatumVon) {
        fHauptbuchDatumVon = platform::EncodeDate(year, 1, 1);
        fHauptbuchDatumBis = platform::EncodeDate(year, 12, 31);
        WriteIniValue(fDataIniFilename, period, QStringLiteral("HauptbuchDatumVon"),
                      platform::DateToStr(fHauptbuchDatumVon));
        WriteIniValue(fDataIniFilename, period, QStringLiteral("HauptbuchDatumBis"),
                      platform::DateToStr(fHauptbuchDatumBis));
    }
    CheckBuchSperreNeu();
}

void TTovi::CheckBuchSperreNeu() {
    // Each lock is a switch in BUCHHALTUNG named Buchungssperre plus the year text, off when
    // missing.
    fBuchSperreAktuellesJahr = ReadDataSwitch(QStringLiteral("BUCHHALTUNG"),
                                              QStringLiteral("Buchungssperre") + fBuchungsJahrStr, false);
    fBuchSperreVorjahr = ReadDataSwitch(QStringLiteral("BUCHHALTUNG"),
                                        QStringLiteral("Buchungssperre") + fBuchungsVorjahrStr, false);
}
