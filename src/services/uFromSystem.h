#pragma once
// Machine facts for the suite's settings windows: drives, printers and paper bins, the default
// printer, fonts, the Windows version and directory of the prefix, and string values of the
// prefix's machine-wide registry.
//
// On this system the facts come from: the prefix's drive map and the file systems behind it
// (drives), CUPS (printers and bins), the font database of the window system (fonts), and the
// prefix's registry file system.reg (version, registry values). A fault is written to the error
// log where it is found ("Error bei \"<operation>\"" and the cause) and the operation returns
// false or an empty text; no error leaves the class as an exception.
//
// List boxes are combo boxes whose item lists are replaced. GUI thread only.
#include "platform/DriveInfo.h"
#include "services/uFolderFromSystem.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;

namespace platform {
class PrinterList;
}

namespace fromsystem {

// The selection rule of printer and font lists: the item whose trimmed, upper-cased text equals
// the trimmed, upper-cased wanted name, else the first whose such text contains it. -1 when
// none matches or no name is wanted.
int SelectionIndex(const QStringList& items, const QString& wanted);

// The paper bin to select among the listed names: the one equal to the wanted bin (trimmed,
// upper-cased); else with one bin that one (result false); else the first whose name contains
// "Automatisch", else "Auto", "Standard", "Default", "Normal" (case-sensitive). Index -1 when
// none is chosen; Result true when the wanted or a standard bin was found.
struct PaperBinChoice {
    int Index = -1;
    bool Result = false;
};
PaperBinChoice ChoosePaperBin(const QStringList& names, const QString& wanted);

// The label of a drive kind ("(Festplatte)"); removable drives A: and B: are "(???)".
QString DriveLabel(platform::DriveKind kind, QChar letter);

// The operating system's version record.
struct TOsVersionInfo {
    int PlatformId = -1; // -1: no Windows platform known
    int Major = 0;
    int Minor = 0;
    quint32 Build = 0;
    QString CSDVersion; // the service text ("Service Pack 3", " B ")
};

// The version text of a record. bootFolderExists: C:\WINDOWS\SYSTEM32\BOOT exists (a 5.1 record
// then names Windows 7, 32-bit); windows10: the registry's Windows-10 test.
QString WinVersionText(const TOsVersionInfo& info, bool bootFolderExists, bool windows10);

// The Windows-10 test over the string values of SOFTWARE\Microsoft\Windows NT\CurrentVersion
// (lower-cased names): CurrentVersion, or CurrentBuildNumber when CurrentVersion is "6.3",
// read as an integer (0 when no number), greater than 10239.
bool Windows10Test(const QHash<QString, QString>& currentVersionKey);

// The record a program without a compatibility manifest gets on the Windows that the registry
// key describes: platform 2 with CurrentVersion's major and minor (reported as 6.2 from 6.3
// on, as Windows does for such programs), CurrentBuildNumber, CSDVersion. PlatformId stays -1
// when the key holds no usable CurrentVersion.
TOsVersionInfo VersionRecordFromRegistry(const QHash<QString, QString>& currentVersionKey);

} // namespace fromsystem

class TFromSystem {
public:
    // Printers come from CUPS.
    TFromSystem();
    // Printers come from the given list (tests, other print systems).
    explicit TFromSystem(std::unique_ptr<platform::PrinterList> printers);
    ~TFromSystem();
    TFromSystem(const TFromSystem&) = delete;
    TFromSystem& operator=(const TFromSystem&) = delete;

    TFolderFromSystem Folder;

    // One item per mapped drive of the prefix: GetDriveName of the drive followed by ":".
    void LoadDriveNames(QComboBox* aDoChange);
    // LoadDriveNames without the drives whose item names "ROM", "RECOVERY" or "GESCHÜTZT"; the
    // box's text before is kept in fSaveLaufwerkAktuell.
    void LoadDriveNamesOnlyForWrite(QComboBox* aDoChange);
    // "C:  (Festplatte)": the drive (a letter, with or without ":"), two blanks and the label of
    // the storage behind it; empty for empty input.
    QString GetDriveName(const QString& aDrive);

    // Fills the box with the installed printers in the print system's order (placeholder text
    // "No Printer"); false when there is none or the print system cannot be asked. Selects
    // aFirstPrinterName by the selection rule, else the default printer, and makes the
    // selected printer the current one.
    bool LoadPrinterAll(QComboBox* aComboBoxForPrinter, const QString& aFirstPrinterName);
    // The default printer's name; empty when none is set or the print system cannot be asked.
    QString StandardDruckernameFromWindows();
    QString StandardDruckerWindows() { return StandardDruckernameFromWindows(); }
    // Makes a printer the current one: the one whose trimmed name equals the trimmed name given
    // (without regard to case), else the first whose upper-cased name contains it, else the
    // default printer; its name goes to LastPrinter. True only for an equal name.
    bool PrinterNameChanged(const QString& aPrintername);
    // Lists the current printer's paper bins (names cut to 24 characters, the bin number as the
    // item's Qt::UserRole data), switching printer first when aPrintername is not LastPrinter,
    // and selects a bin by ChoosePaperBin; returns its result.
    bool PapierEinzugAuswaehlen(const QString& aPrintername, const QString& aWunschPapierEinzug,
                                QComboBox* aKlappfensterPaperBin);

    // Fills the box with the installed font families, sorted, and selects the wanted one by the
    // selection rule (true when one was selected); with no wanted font, true when any exists.
    bool SchriftenEinlesen(const QString& aWunschSchrift, QComboBox* aKlappfenster);
    // SchriftenEinlesen with "OCR-B", keeping only the fonts whose name holds "OCR-B".
    bool SchriftOCRBEinlesen(QComboBox* aKlappfenster);
    bool SchriftExist(const QString& aSchrift);

    // A string value of the prefix's machine-wide registry (system.reg); empty when the file,
    // key or value is missing or the file cannot be read within its bounds.
    QString ReadStringFromRegistryMachine(const QString& aPath, const QString& aKey);

    // The Windows version of the prefix, from its registry: "Windows (unbekannt)" when the
    // prefix has no registry or it names no version, empty when the registry cannot be read.
    QString WinVersion();
    bool IsVista() { return UpperWinVersion().contains(QStringLiteral("VISTA")); }
    bool IsWin7() { return UpperWinVersion().contains(QStringLiteral(" 7")); }
    bool IsWin8() { return UpperWinVersion().contains(QStringLiteral(" 8")); }
    bool IsWin10() { return UpperWinVersion().contains(QStringLiteral(" 10")); }
    // "C:\windows" when the prefix's drive C: holds that folder, else empty; cached once found.
    QString WinDir();

    QString LastPrinter() const { return fLastPrinter; }

private:
    const QString& UpperWinVersion();
    void LogError(const QString& operation, const QString& cause) const;

    QString fLastPrinter;
    QString fWinDir;
    QString fWinVersion;
    bool fWinVersionRead = false;
    QString fSaveLaufwerkAktuell;
    std::unique_ptr<platform::PrinterList> fPrinters;
};
