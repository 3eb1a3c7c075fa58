/*
 * Builds the global start-up state in a fixed order: number formats first, then, only when Tovi
 * found a writable data drive, the command-line switches, the ini's data-drive entry, the helper
 * objects and the settings read through them. A failing step sets a negative application status in
 * Tovi instead of throwing, and ReportStatus turns that status into one plain message or, on
 * success, stamps the start into the suite ini. The destructor records the run, frees the helpers
 * in reverse order of creation and, in developer, supervisor or test mode, stamps the end.
 */
#include "app/uInitAll.h"

#include "app/PlainMessage.h"
#include "app/uTovi_Common.h"
#include "config/uCdsUtil.h"
#include "config/uConfigWerte.h"
#include "config/uFeldfocus.h"
#include "config/uTovilook.h"
#include "messages/uAutoTest.h"
#include "platform/DateTime.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "services/uCheckString.h"
#include "services/uDatum.h"
#include "services/uIniFileUtils.h"
#include "services/uSupervisor.h"
#include "services/uToene.h"
#include "services/uUtil_qz.h"
#include "services/uZahl.h"

#include <exception>

TInitAll* InitAll = nullptr;

namespace {

const QString kAutor = QStringLiteral("Ihr Programmautor /qz");

// Deletes a helper and nulls the pointer even if its destructor throws; deleting a null pointer
// does nothing, so helpers that were never created pass through without effect.
template <typename T> void FreeGuarded(T*& object) {
    try {
        delete object;
    } catch (...) {
    }
    object = nullptr;
}

QString DriveMessage(const QString& drive) {
    return QStringLiteral("Achtung: \r\nDas gewünschte Datenlaufwerk \"") + drive +
           QStringLiteral(
               "\" ist nicht verfügbar. \r\n"
               "Schliessen Sie das Datenlaufwerk an und starten Sie Doziviru nochmals. \r\n"
               "Das Programm versucht jetzt provisorisch auf das Programm-Laufwerk umzustellen. \r\n"
               "Info für spezielles Laufwerk, resp. Anpassungen: \r\n"
               "In der Datei \"boot.ini\" im Verzeichnis \"C:\\Zidudod\" können Sie auch ein anderes "
               "gewünschtes schreibfähiges Laufwerk einstellen. \r\n"
               "Standard: \r\n"
               "Für ein \"Daten\"-Start ab Laufwerk C: löschen Sie bitte die Datei \"boot.ini\" im "
               "Verzeichnis \"C:\\Zidudod\". \r\n") +
           kAutor;
}

// Any status without its own case, such as the -2 that TInitAllVcl sets when ToviVcl cannot be
// created, gets the general start-up error text.
QString StatusMessage(int status) {
    switch (status) {
    case -20:
        return QStringLiteral(
                   "Achtung: \r\nDie Start-Kommandozeile für Doziviru konnte nicht gelesen werden. "
                   "\r\nEs wird abgebrochen. ") +
               kAutor;
    case -9:
        return DriveMessage(Tovi->DriveData());
    case -5:
        return QStringLiteral("Achtung: \r\nDie allgemeinen Bibliotheks-Objekte von Doziviru konnten nicht "
                              "aktiviert werden. \r\nEs wird abgebrochen. ") +
               kAutor;
    case -4:
        return QStringLiteral("Achtung: \r\nDas Sicherungs-Verzeichnis (History) für Doziviru konnte nicht "
                              "eingestellt werden. \r\nEs wird abgebrochen. ") +
               kAutor;
    case -3:
        return QStringLiteral(
                   "Achtung: \r\nDas verlangte Daten-Laufwerk für Doziviru konnte nicht eingestellt "
                   "werden. \r\nEs wird abgebrochen. ") +
               kAutor;
    case -1:
        return QStringLiteral("Achtung: \r\nDas System ist für Doziviru nicht kompatibel eingestellt.\r\n"
                              "Dezimalpunkt und Datumsformat (Ländereinstellung Schweiz).\r\n"
                              "Es wird abgebrochen. ") +
               kAutor;
    default:
        return QStringLiteral("Achtung: \r\nBei der Start-Initialisierung von Doziviru ist ein Fehler "
                              "aufgetreten. \r\nEs wird abgebrochen. ") +
               kAutor;
    }
}

} // namespace

// fStartZeit is taken before anything else, so the duration RecordRun reports covers the whole
// initialisation.
TInitAll::TInitAll() : fStartZeit(platform::Now()) {
    // Runs before any parsing, so the VAT rates and dates read below use the decimal point and the
    // day.month.year format.
    InitFormatSettings();
    // Without a writable data drive no switch, helper or setting is read, and status -9 is
    // reported.
    if (Tovi->DriveDataOK()) {
        // Switches come before the helpers, so a DATA switch has already changed the data number
        // and drive when AutoTest is pointed at DirDataMitDbNr.
        ReadCommandLineSwitches();
        SyncDriveDataEntry();
        CreateHelpers();
        // A helper whose constructor threw leaves itself and every later one null; the calls below
        // dereference only these five.
        if (IniFileUtils && Util && Supervisor && Toene && Tovilook) {
            InitHelpers();
            // General settings come first because they may set the data number from MandantNr, and
            // that number chooses the data ini read next.
            ReadGeneralSettings();
            ReadDataSettings();
            // A failed standard-rate read only warns, and only for VAT-liable data; the
            // application status is not changed.
            if (!ReadVatRates() && Tovi->MWSTpflicht())
                ShowPlainMessage(
                    QStringLiteral("Achtung: \r\nDie MWST-Sätze konnten nicht korrekt geladen werden. "
                                   "\r\nBitte überprüfen. ") +
                    kAutor);
            InitDriveHistory();
        }
    } else {
        Tovi->SetAppStatus(-9);
    }
    ReportStatus();
}

TInitAll::~TInitAll() {
    // Recorded first, while AutoTest still exists; it does nothing if the run was already
    // recorded.
    RecordRun();
    // Reverse order of CreateHelpers, so each helper outlives those created after it and AutoTest
    // goes last.
    FreeGuarded(DbGridUtil);
    FreeGuarded(TovilookDbGrid);
    FreeGuarded(CdsUtil);
    FreeGuarded(ToviDiverses);
    FreeGuarded(FeldFocus);
    FreeGuarded(Tovilook);
    FreeGuarded(Datum);
    FreeGuarded(IniFileUtils);
    FreeGuarded(CheckString);
    FreeGuarded(Supervisor);
    FreeGuarded(Toene);
    FreeGuarded(Zahl);
    FreeGuarded(ConfigWerte);
    FreeGuarded(Util);
    FreeGuarded(AutoTest); // saves the run records
    if (Tovi && Tovi->IsDevelopeurOrSupervisorOrTestmodus()) {
        // When no ini name was built, the fixed ini on C: receives the end stamp.
        const QString ini = Tovi->ToviIniFilename().isEmpty() ? QStringLiteral("C:\\Zidudod\\Tovi.ini")
                                                              : Tovi->ToviIniFilename();
        TTovi::WriteIniValue(ini, QStringLiteral("Application"), QStringLiteral("LastEndedProgramName"),
                             Tovi->AppExename());
        TTovi::WriteIniValue(ini, QStringLiteral("Application"), QStringLiteral("LastEndedProgramDate"),
                             platform::DateTimeToStr(platform::Now()));
    }
}

void TInitAll::InitFormatSettings() {
    TFormatSettings& settings = platform::FormatSettings();
    settings.DecimalSeparator = QLatin1Char('.');
    settings.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
}

// Walks the arguments from last to first, so among several valid DATA words the leftmost one sets
// the final number and drive; words are compared in upper case.
void TInitAll::ReadCommandLineSwitches() {
    const QStringList words = platform::Arguments();
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        const QString word = words.at(i).toUpper();
        if (word == QLatin1String("TESTEXCEPTION")) {
            Tovi->SetTestException(true);
        } else if (word == QLatin1String("LINKSPERRE")) {
            Tovi->SetLinkSperre(true);
        } else if (word == QLatin1String("READCAMT")) {
            Tovi->SetReadCamt(true);
        } else {
            // Runs before the helpers exist; the string check has no state, so a local one serves.
            const int pos = TCheckString().PosRetour(QStringLiteral("DATA"), word);
            // A pos of 0 or less skips the word; with pos 3, the 1-based place of DATA in
            // D:DATA2345, mid(6, 4) yields "2345".
            if (pos <= 0)
                continue;
            const int number = platform::StrToIntDef(word.mid(pos + 3, 4), 0);
            // Only 1001 to 9999 is taken; text that is no number gives 0 and is ignored.
            if (number > 1000 && number < 10000) {
                Tovi->SetDbDataNr(number);
                // The drive is taken only when the second character is a colon, e.g. D:DATA2345
                // gives D:; SetDriveData rejects a first character that is no letter.
                if (word.size() > 1 && word.at(1) == QLatin1Char(':'))
                    Tovi->SetDriveData(word.left(2));
            }
        }
    }
}

void TInitAll::SyncDriveDataEntry() {
    const QString ini = Tovi->ToviIniFilename();
    if (!platform::FileExists(ini))
        return;
    const QString stored = TTovi::NormalizedDrive(TTovi::ReadIniTrimmed(
        ini, QStringLiteral("Directory"), QStringLiteral("DriveData"), Tovi->DriveData()));
    // A stored value that names no drive normalizes to empty, so it too differs and is rewritten;
    // a failed write sets status -3.
    if (stored != Tovi->DriveData() && !TTovi::WriteIniValue(ini, QStringLiteral("Directory"),
                                                             QStringLiteral("DriveData"), Tovi->DriveData()))
        Tovi->SetAppStatus(-3);
}

// A std::exception from any constructor stops the chain here and sets status -5.
void TInitAll::CreateHelpers() {
    try {
        AutoTest = new TAutoTest();
        AutoTest->init(QString(), Tovi->DirDataMitDbNr());
        Util = new TUtil();
        ConfigWerte = new TConfigWerte();
        Zahl = new TZahl();
        Toene = new TToene();
        Supervisor = new TSupervisor();
        CheckString = new TCheckString();
        IniFileUtils = new TIniFileUtils();
        Datum = new TDatum();
        Tovilook = new TTovilook();
        FeldFocus = new TFeldfocus();
        ToviDiverses = new TToviDiverses();
        CdsUtil = new TCdsUtil();
        TovilookDbGrid = new TTovilookDBGrid();
        DbGridUtil = new TDbGridUtil();
    } catch (const std::exception&) {
        Tovi->SetAppStatus(-5);
    }
}

// The program's run as one run record: its duration, the start-up status as error count and
// the command line. A failed start, or any run in developer, supervisor or test mode, also
// leaves its line in Errorlog.ini of the data folder.
void TInitAll::RecordRun() {
    // One-shot flag: whichever of the main form or this destructor calls first records the run,
    // the other call returns.
    if (fRunRecorded || !AutoTest || !Tovi)
        return;
    fRunRecorded = true;
    AutoTest->AddEnde(1, platform::Now() - fStartZeit, QStringLiteral("Programmlauf"),
                      platform::Arguments().join(QLatin1Char(' ')));
}

void TInitAll::InitHelpers() {
    Tovilook->Init(Tovi->ToviIniFilename());
    Supervisor->Init(Tovi->ToviIniFilename());
    Toene->Init(Tovi->ToviIniFilename());
}

void TInitAll::ReadGeneralSettings() {
    // MandantNr is only consulted while no DATA switch chose a number above 1001; a value outside
    // 1001 to 9999 is ignored.
    if (Tovi->DbDataNr() <= 1001) {
        const int n = IniFileUtils->LoadFromToviNummerisch(QStringLiteral("Mandant"),
                                                           QStringLiteral("MandantNr"), 1001);
        if (n > 1000 && n < 10000)
            Tovi->SetDbDataNr(n);
    }
    Tovi->SetDirMainDATA1001(Util->DirectoryNameChecked(
        IniFileUtils->LoadFromTovi(QStringLiteral("Directory"), QStringLiteral("MainDataDir"),
                                   QStringLiteral("C:\\ZIDUDOD\\DATA1001"))));
    if (IniFileUtils->LoadFromTovi(QStringLiteral("GENERAL"), QStringLiteral("TESTMODUS"),
                                   QStringLiteral("0")) == QLatin1String("1"))
        Tovi->SetTestmodus(true);
    Supervisor->SetTestmoduslevel(
        IniFileUtils->LoadFromToviNummerisch(QStringLiteral("GENERAL"), QStringLiteral("TESTMODUSLEVEL"), 0));
    Tovi->SetLanguageFDIE(
        IniFileUtils->LoadFromTovi(QStringLiteral("GENERAL"), QStringLiteral("LANGUAGE"), QStringLiteral("D"))
            .left(1)
            .toUpper());

    // Small size clamped to 6..10, large raised to small + 2 when not larger, then capped at 12:
    // 10 with 9 gives 12, 8 with 20 gives 12, 6 with 7 keeps 7.
    const int klein = qBound(6,
                             IniFileUtils->LoadFromToviNummerisch(QStringLiteral("SCHRIFTGROESSE"),
                                                                  QStringLiteral("KLEINBASIS"), 8),
                             10);
    int gross = IniFileUtils->LoadFromToviNummerisch(QStringLiteral("SCHRIFTGROESSE"),
                                                     QStringLiteral("GROSSBASIS"), 10);
    if (klein >= gross)
        gross = klein + 2;
    Tovi->SetKleinFontSizeClient(klein);
    Tovi->SetGrossFontSizeClient(qMin(gross, 12));
}

void TInitAll::ReadDataSettings() {
    // Setting the booking year also loads its period days, VAT values and booking locks from the
    // data ini, so the data number must already be chosen.
    Tovi->SetBuchungsJahrStr(
        IniFileUtils->LoadFromData(QStringLiteral("BUCHHALTUNG"), QStringLiteral("Buchungsjahr"),
                                   platform::FormatDateTime(QStringLiteral("yyyy"), platform::Now())));
    Tovi->SetBuchungsVorjahrStr(QString::number(platform::StrToIntDef(Tovi->BuchungsJahrStr(), 0) - 1));
    Tovi->SetFremdwaehrung(
        IniFileUtils->LoadFromDataSwitch(QStringLiteral("STANDARD"), QStringLiteral("Fremdwaehrung"), true));
    Tovi->SetZweitsprache(
        IniFileUtils->LoadFromDataSwitch(QStringLiteral("GENERAL"), QStringLiteral("Zweitsprache"), true));
    Tovi->SetArtikelLager(
        IniFileUtils->LoadFromDataSwitch(QStringLiteral("ARTIKEL"), QStringLiteral("ArtikelLager"), true));
    Tovi->SetArtikelPackEinheit(IniFileUtils->LoadFromDataSwitch(QStringLiteral("ARTIKEL"),
                                                                 QStringLiteral("ArtikelPackEinheit"), true));
    // Overrides the VAT duty that the booking-year setter read from the MWST section with a false
    // default; here a missing entry means liable.
    Tovi->SetMWSTpflicht(
        IniFileUtils->LoadFromDataSwitch(QStringLiteral("MWST"), QStringLiteral("MWSTpflicht"), true));
    Tovi->SetLandesWaehrung(IniFileUtils->LoadFromData(QStringLiteral("STANDARD"), QStringLiteral("WAEHRUNG"),
                                                       QStringLiteral("Fr.")));
}

bool TInitAll::ReadVatRates() {
    // Each rate is read on its own: a stored text that is not a number (with the decimal point
    // set at start) is an error that leaves the rate as it was, uncorrected; a missing or blank
    // entry gives the default. The standard rate decides the result.
    const QString mwst = QStringLiteral("MWST");
    auto read = [&](const char* key, double def, double& rate, auto correct) {
        const QString text = IniFileUtils->LoadFromData(mwst, QString::fromLatin1(key), QString());
        double value = def;
        if (!text.isEmpty() && !platform::TryStrToFloat(text, value))
            return false;
        rate = correct(value);
        return true;
    };
    double basis = Tovi->MWSTBasisSatz();
    double klein = Tovi->MWSTKleinSatz();
    double basisZusatz = Tovi->MWSTBasisSatzAb2011();
    double kleinZusatz = Tovi->MWSTKleinSatzAb2011();
    // Only this read sets the result: stored 8.0 becomes 7.7, a missing entry gives 7.7, 8.2
    // stays.
    const bool result =
        read("MWSTBasisProzent", 7.7, basis, [](double v) { return v >= 7.9 && v <= 8.1 ? 7.7 : v; });
    // The small-rate corrections: 0 or 0.1 becomes 2.5 here; below, 7.6 becomes 8.0 and an
    // additional small rate of 0.05 becomes 2.5 while 0.1 stays.
    read("MWSTKleinProzent", 2.5, klein, [](double v) { return v <= 0.1 ? 2.5 : v; });
    read("MWSTBasisZusatzProzent", 8.0, basisZusatz,
         [](double v) { return v >= 7.51 && v <= 7.69 ? 8.0 : v; });
    read("MWSTKleinZusatzProzent", 2.5, kleinZusatz, [](double v) { return v < 0.1 ? 2.5 : v; });
    // A zero standard or small rate takes its additional rate when that is positive.
    if (basis == 0 && basisZusatz > 0)
        basis = basisZusatz;
    if (klein == 0 && kleinZusatz > 0)
        klein = kleinZusatz;
    Tovi->SetMWSTBasisSatz(basis);
    Tovi->SetMWSTKleinSatz(klein);
    Tovi->SetMWSTBasisSatzAb2011(basisZusatz);
    Tovi->SetMWSTKleinSatzAb2011(kleinZusatz);
    // One decimal with at least one integer digit: 7.7 gives "7.7", 0.5 gives "0.5"; an additional
    // rate at 0 or below gets an empty text.
    auto text = [](double rate) { return platform::FormatFloat(QStringLiteral("#0.0"), rate); };
    Tovi->SetMWSTTexts(text(basis), text(klein), basisZusatz > 0 ? text(basisZusatz) : QString(),
                       kleinZusatz > 0 ? text(kleinZusatz) : QString());
    return result;
}

void TInitAll::InitDriveHistory() {
    const QString ini = Tovi->ToviIniFilename();
    if (!platform::FileExists(ini))
        return;
    // A value that names no drive counts as absent: the history stays on its drive.
    const QString drive = TTovi::NormalizedDrive(TTovi::ReadIniTrimmed(
        ini, QStringLiteral("DIRECTORY"), QStringLiteral("DriveHistory"), Tovi->DriveHistory()));
    if (!drive.isEmpty() && drive != Tovi->DriveHistory())
        Tovi->SetDriveHistory(drive);
}

// Writes Laufwerk as given, not normalized, into up to three copies of the suite ini at the same
// path: program drive, data drive, new drive. Only a failed write on the program drive returns
// false. With program C:, data D: and Laufwerk E whose E:\ZIDUDOD\tovi.ini exists, all three are
// written.
bool TInitAll::WriteNewDriveData(const QString& Laufwerk) {
    const QString section = QStringLiteral("Directory");
    const QString key = QStringLiteral("DriveData");
    const QString withoutDrive = Tovi->ToviIniFilename().mid(2);
    if (!TTovi::WriteIniValue(Tovi->DriveProgram() + withoutDrive, section, key, Laufwerk))
        return false;
    if (Tovi->DriveProgram() != Tovi->DriveData())
        TTovi::WriteIniValue(Tovi->ToviIniFilename(), section, key, Laufwerk);
    const QString drive = TTovi::NormalizedDrive(Laufwerk);
    // The new drive's copy is only updated, never created, and skipped when it is a drive already
    // written.
    if (!drive.isEmpty() && drive != Tovi->DriveProgram() && drive != Tovi->DriveData() &&
        platform::FileExists(drive + withoutDrive))
        TTovi::WriteIniValue(drive + withoutDrive, section, key, Laufwerk);
    return true;
}

void TInitAll::ReportStatus() {
    // A negative status only shows its message; the start stamp is written only after a start
    // without error.
    const int status = Tovi->AppStatus();
    if (status < 0) {
        ShowPlainMessage(StatusMessage(status));
        return;
    }
    TTovi::WriteIniValue(Tovi->ToviIniFilename(), QStringLiteral("Application"),
                         QStringLiteral("LastStartedProgramName"), Tovi->AppExename());
    TTovi::WriteIniValue(Tovi->ToviIniFilename(), QStringLiteral("Application"),
                         QStringLiteral("LastStartedProgramDate"), platform::DateTimeToStr(platform::Now()));
}
