/*
 * Fills combo boxes with drives, printers, paper bins and fonts, and reads the Windows version
 * from the machine registry, using CUPS printers and Windows paths mapped to host paths. The
 * fromsystem functions make the choices without widgets: SelectionIndex and ChoosePaperBin pick
 * entries, DriveLabel names drive kinds, and VersionRecordFromRegistry, Windows10Test and
 * WinVersionText turn registry values into a version text. TFromSystem queries its PrinterList
 * afresh on each printer call and keeps the chosen printer in fLastPrinter for
 * PapierEinzugAuswaehlen; failures go to LogError.
 */
#include "services/uFromSystem.h"

#include "app/uTovi_Common.h"
#include "platform/Printers.h"
#include "platform/Registry.h"
#include "platform/WinPath.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

namespace fromsystem {

namespace {

// Windows ME reports this build number (4.90.3000 packed as in its version record).
constexpr quint32 WindowsMeBuild = 0x045A0BB8;

// Character 2 of the trimmed text, or a null character for a text shorter than two characters.
QChar SecondServiceChar(const QString& csd) {
    const QString trimmed = csd.trimmed();
    return trimmed.size() >= 2 ? trimmed.at(1) : QChar();
}

} // namespace

// An exact match ignoring case and surrounding blanks wins; otherwise the first entry containing
// the wish, so "ocr" finds "OCR-B 10 BT". A blank wish gives -1.
int SelectionIndex(const QStringList& items, const QString& wanted) {
    const QString needle = wanted.trimmed().toUpper();
    if (needle.isEmpty())
        return -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).trimmed().toUpper() == needle)
            return int(i);
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).trimmed().toUpper().contains(needle))
            return int(i);
    }
    return -1;
}

// An exact match ignoring case and surrounding blanks is chosen and reported true, even for a
// blank wish and a blank bin name. Failing that, a single bin is chosen but reported false; with
// several, the first keyword of the list found case-sensitively in any name wins: for "Fach 1" and
// "Auto-Einzug", "Auto" gives index 1 and true.
PaperBinChoice ChoosePaperBin(const QStringList& names, const QString& wanted) {
    const QString needle = wanted.trimmed().toUpper();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).trimmed().toUpper() == needle)
            return {int(i), true};
    }
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return {0, false};
    for (const char* standard : {"Automatisch", "Auto", "Standard", "Default", "Normal"}) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names.at(i).contains(QLatin1String(standard), Qt::CaseSensitive))
                return {int(i), true};
        }
    }
    return {};
}

QString DriveLabel(platform::DriveKind kind, QChar letter) {
    using platform::DriveKind;
    switch (kind) {
    case DriveKind::NoRootDir:
        return QStringLiteral("(Speicher)");
    case DriveKind::Removable:
        return letter.toUpper() == QLatin1Char('A') || letter.toUpper() == QLatin1Char('B')
                   ? QStringLiteral("(\?\?\?)")
                   : QStringLiteral("(Stick)");
    case DriveKind::Fixed:
        return QStringLiteral("(Festplatte)");
    case DriveKind::Remote:
        return QStringLiteral("(Netzwerk)");
    case DriveKind::CdRom:
        return QStringLiteral("(CD-ROM)");
    case DriveKind::RamDisk:
        return QStringLiteral("(RAM)");
    }
    return QStringLiteral("(unbekannt)");
}

// Cases follow the platform id, then major and minor; bootFolderExists matters only for 5.1 and
// windows10 only for 6.2.
QString WinVersionText(const TOsVersionInfo& info, bool bootFolderExists, bool windows10) {
    switch (info.PlatformId) {
    case 0:
        return QStringLiteral("Windows 3.1x");
    case 1:
        switch (info.Minor) {
        case 0:
            return SecondServiceChar(info.CSDVersion) == QLatin1Char('B') ? QStringLiteral("Windows-95-OSR2")
                                                                          : QStringLiteral("Windows-95");
        case 10:
            return SecondServiceChar(info.CSDVersion) == QLatin1Char('A') ? QStringLiteral("Windows-98SE")
                                                                          : QStringLiteral("Windows-98");
        case 90:
            return info.Build == WindowsMeBuild ? QStringLiteral("Windows-ME") : QString();
        default:
            return QStringLiteral("Windows-32-Bit (unbekannt)");
        }
    case 2:
        switch (info.Major) {
        case 3:
            return QStringLiteral("Windows-NT3");
        case 4:
            return QStringLiteral("Windows-NT4");
        case 5:
            switch (info.Minor) {
            case 0:
                return QStringLiteral("Windows-2000");
            case 1:
                return bootFolderExists ? QStringLiteral("Windows 7, 32-Bit") : QStringLiteral("Windows-XP");
            case 2:
                return QStringLiteral("Windows-Server-2003");
            default:
                return QStringLiteral("Windows-NT-32-Bit (unbekannt)");
            }
        case 6:
            switch (info.Minor) {
            case 0:
                return QStringLiteral("Windows Vista");
            case 1:
                return QStringLiteral("Windows 7");
            case 2:
                // VersionRecordFromRegistry caps newer systems at 6.2, so they all land here and
                // windows10 alone tells them apart.
                return windows10 ? QStringLiteral("Windows 10") : QStringLiteral("Windows 8");
            default:
                return QStringLiteral("Windows (64-Bit/unbekannt)");
            }
        case 7:
        case 8:
        case 10:
        case 11:
        case 12:
            return QStringLiteral("Windows %1").arg(info.Major);
        default:
            return QStringLiteral("Windows-NT-32-Bit (unbekannt)");
        }
    case 3:
        return QStringLiteral("Windows-NT-Basis (unbekannt)");
    default:
        return QStringLiteral("Windows (unbekannt)");
    }
}

// For CurrentVersion "6.3" the build number is tested instead: build "19045" gives true, "9600"
// false. Any other version text must itself read as an integer above 10239, so "6.1" gives false.
bool Windows10Test(const QHash<QString, QString>& currentVersionKey) {
    const auto version = currentVersionKey.constFind(QStringLiteral("currentversion"));
    if (version == currentVersionKey.cend())
        return false;
    QString value = version.value();
    const auto build = currentVersionKey.constFind(QStringLiteral("currentbuildnumber"));
    if (value == QLatin1String("6.3") && build != currentVersionKey.cend())
        value = build.value();
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok && number > 10239;
}

// CurrentVersion must be exactly two non-negative integers; otherwise the default record is
// returned. "6.3" becomes 6.2 build 9200, "5.1" with build "2600" stays 5.1.2600, and an
// unreadable build gives 0.
TOsVersionInfo VersionRecordFromRegistry(const QHash<QString, QString>& currentVersionKey) {
    TOsVersionInfo info;
    const QStringList parts =
        currentVersionKey.value(QStringLiteral("currentversion")).trimmed().split(QLatin1Char('.'));
    bool majorOk = false;
    bool minorOk = false;
    const int major = parts.value(0).toInt(&majorOk);
    const int minor = parts.value(1).toInt(&minorOk);
    if (parts.size() != 2 || !majorOk || !minorOk || major < 0 || minor < 0)
        return info;
    info.PlatformId = 2;
    if (major > 6 || (major == 6 && minor > 2)) {
        // Newer Windows tell a program without a compatibility manifest that they are 6.2.9200.
        info.Major = 6;
        info.Minor = 2;
        info.Build = 9200;
    } else {
        info.Major = major;
        info.Minor = minor;
        info.Build = currentVersionKey.value(QStringLiteral("currentbuildnumber")).trimmed().toUInt();
    }
    info.CSDVersion = currentVersionKey.value(QStringLiteral("csdversion"));
    return info;
}

} // namespace fromsystem

namespace {

const QString kCurrentVersionKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

// QFontDatabase needs a QGuiApplication or a class derived from it; in a core-only application the
// font calls are skipped.
bool HasFontDatabase() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// The default constructor uses the CUPS printer list; the other takes any PrinterList and owns it.
TFromSystem::TFromSystem() : TFromSystem(platform::NewCupsPrinterList()) {}

TFromSystem::TFromSystem(std::unique_ptr<platform::PrinterList> printers) : fPrinters(std::move(printers)) {}

TFromSystem::~TFromSystem() = default;

// Nothing is logged while Tovi is null.
void TFromSystem::LogError(const QString& operation, const QString& cause) const {
    if (Tovi)
        Tovi->WriteError(QStringLiteral("FromSystem"), 9999, 0,
                         QStringLiteral("Error bei \"%1\": %2").arg(operation, cause));
}

// A bare letter gets its colon and only the first two characters are used, upper-cased: "c:\temp"
// gives "C:  (Festplatte)" for a fixed drive.
QString TFromSystem::GetDriveName(const QString& aDrive) {
    QString text = aDrive;
    if (text.size() == 1)
        text += QLatin1Char(':');
    const QString drive = text.left(2).toUpper();
    if (drive.isEmpty())
        return {};
    return drive + QStringLiteral("  ") + fromsystem::DriveLabel(platform::GetDriveType(drive), drive.at(0));
}

void TFromSystem::LoadDriveNames(QComboBox* aDoChange) {
    aDoChange->clear();
    for (const QString& drive : platform::LogicalDrives())
        aDoChange->addItem(GetDriveName(drive) + QLatin1Char(':'));
}

void TFromSystem::LoadDriveNamesOnlyForWrite(QComboBox* aDoChange) {
    // The current text is saved before the box is refilled.
    fSaveLaufwerkAktuell = aDoChange->currentText();
    LoadDriveNames(aDoChange);
    // Removal runs from the end so lower indices stay valid; every "(CD-ROM)" label holds "ROM"
    // and goes.
    for (int i = aDoChange->count() - 1; i >= 0; --i) {
        const QString upper = aDoChange->itemText(i).toUpper();
        if (upper.contains(QStringLiteral("ROM")) || upper.contains(QStringLiteral("RECOVERY")) ||
            upper.contains(QStringLiteral("GESCHÜTZT")))
            aDoChange->removeItem(i);
    }
}

bool TFromSystem::LoadPrinterAll(QComboBox* aComboBoxForPrinter, const QString& aFirstPrinterName) {
    aComboBoxForPrinter->clear();
    aComboBoxForPrinter->setPlaceholderText(QStringLiteral("No Printer"));
    QStringList names;
    QString defaultName;
    QString error;
    // On a listing failure the box stays empty. With neither the wished nor the default printer
    // found the index is -1, so the placeholder shows, yet true is returned.
    if (!fPrinters->Printers(names, defaultName, error)) {
        LogError(QStringLiteral("DruckerInComboBoxEinlesen"), error);
        return false;
    }
    aComboBoxForPrinter->addItems(names);
    if (names.isEmpty())
        return false;
    int index = fromsystem::SelectionIndex(names, aFirstPrinterName);
    if (index < 0)
        index = fromsystem::SelectionIndex(names, defaultName);
    aComboBoxForPrinter->setCurrentIndex(index);
    if (index >= 0)
        PrinterNameChanged(names.at(index));
    return true;
}

QString TFromSystem::StandardDruckernameFromWindows() {
    QStringList names;
    QString defaultName;
    QString error;
    if (!fPrinters->Printers(names, defaultName, error)) {
        LogError(QStringLiteral("StandardDruckerWindows"), error);
        return {};
    }
    return defaultName;
}

// A failure leaves fLastPrinter unchanged. Order: exact name ignoring case and surrounding blanks,
// then the first name containing the wish in upper case, then the system default; only the exact
// case returns true, and a blank wish picks the default.
bool TFromSystem::PrinterNameChanged(const QString& aPrintername) {
    QStringList names;
    QString defaultName;
    QString error;
    if (!fPrinters->Printers(names, defaultName, error)) {
        LogError(QStringLiteral("PrinterNameChanged"), error);
        return false;
    }
    const QString wanted = aPrintername.trimmed();
    QString chosen = defaultName;
    bool exact = false;
    for (const QString& name : names) {
        if (name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            chosen = name;
            exact = true;
            break;
        }
    }
    if (!exact && !wanted.isEmpty()) {
        const QString upper = wanted.toUpper();
        for (const QString& name : names) {
            if (name.toUpper().contains(upper)) {
                chosen = name;
                break;
            }
        }
    }
    fLastPrinter = chosen.trimmed();
    return exact;
}

bool TFromSystem::PapierEinzugAuswaehlen(const QString& aPrintername, const QString& aWunschPapierEinzug,
                                         QComboBox* aKlappfensterPaperBin) {
    // fLastPrinter is trimmed, so a name with surrounding blanks never equals it and is looked up
    // each time. With no printer chosen no bins are queried and the box stays empty.
    if (aPrintername != fLastPrinter)
        PrinterNameChanged(aPrintername);
    aKlappfensterPaperBin->clear();
    QList<platform::PaperBin> bins;
    QString error;
    if (!fLastPrinter.isEmpty() && !fPrinters->PaperBins(fLastPrinter, bins, error)) {
        LogError(QStringLiteral("PapierEinzugAuswaehlen"), error);
        return false;
    }
    QStringList names;
    for (const platform::PaperBin& bin : bins) {
        // Names are cut to 24 characters and matched in that form, so a longer wish cannot match
        // exactly; the bin number goes along as item data.
        names << bin.Name.left(24);
        aKlappfensterPaperBin->addItem(names.constLast(), bin.Number);
    }
    const fromsystem::PaperBinChoice choice = fromsystem::ChoosePaperBin(names, aWunschPapierEinzug);
    aKlappfensterPaperBin->setCurrentIndex(choice.Index);
    return choice.Result;
}

bool TFromSystem::SchriftenEinlesen(const QString& aWunschSchrift, QComboBox* aKlappfenster) {
    if (!HasFontDatabase()) {
        LogError(QStringLiteral("SchriftenEinlesen"), QStringLiteral("keine Schriften-Datenbank"));
        return false;
    }
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    aKlappfenster->clear();
    aKlappfenster->addItems(families);
    // A blank wish counts as success when any family exists.
    if (aWunschSchrift.trimmed().isEmpty())
        return !families.isEmpty();
    const int index = fromsystem::SelectionIndex(families, aWunschSchrift);
    aKlappfenster->setCurrentIndex(index);
    return index >= 0;
}

bool TFromSystem::SchriftOCRBEinlesen(QComboBox* aKlappfenster) {
    const bool found = SchriftenEinlesen(QStringLiteral("OCR-B"), aKlappfenster);
    // The result comes from the search over all families; then every entry without "OCR-B" in its
    // upper-cased name is removed.
    for (int i = aKlappfenster->count() - 1; i >= 0; --i) {
        if (!aKlappfenster->itemText(i).trimmed().toUpper().contains(QStringLiteral("OCR-B")))
            aKlappfenster->removeItem(i);
    }
    return found;
}

bool TFromSystem::SchriftExist(const QString& aSchrift) {
    if (!HasFontDatabase()) {
        LogError(QStringLiteral("SchriftExist"), QStringLiteral("keine Schriften-Datenbank"));
        return false;
    }
    return QFontDatabase::families().contains(aSchrift, Qt::CaseInsensitive);
}

QString TFromSystem::ReadStringFromRegistryMachine(const QString& aPath, const QString& aKey) {
    const platform::RegistryKeyValues values =
        platform::ReadRegistryKey(platform::RegistryMachineFile(), aPath);
    // Only a refused read is logged; the value is still looked up by the case-folded name, empty
    // when missing.
    if (values.Status == platform::RegistryRead::Refused)
        LogError(QStringLiteral("ReadStringFromRegistryMachine"), values.Error);
    return values.Strings.value(aKey.toCaseFolded());
}

QString TFromSystem::WinVersion() {
    const platform::RegistryKeyValues key =
        platform::ReadRegistryKey(platform::RegistryMachineFile(), kCurrentVersionKey);
    if (key.Status == platform::RegistryRead::Refused) {
        LogError(QStringLiteral("WinVersion"), key.Error);
        return {};
    }
    const fromsystem::TOsVersionInfo info = fromsystem::VersionRecordFromRegistry(key.Strings);
    // The boot folder is checked only for 5.1 records, through its host path.
    const bool bootFolder =
        info.PlatformId == 2 && info.Major == 5 && info.Minor == 1 &&
        QFileInfo(platform::ToHostPath(QStringLiteral("C:\\WINDOWS\\SYSTEM32\\BOOT"))).isDir();
    return fromsystem::WinVersionText(info, bootFolder, fromsystem::Windows10Test(key.Strings));
}

// The first result, even an empty one, is cached in upper case; the reference lives as long as
// this object.
const QString& TFromSystem::UpperWinVersion() {
    if (!fWinVersionRead) {
        fWinVersion = WinVersion().toUpper();
        fWinVersionRead = true;
    }
    return fWinVersion;
}

QString TFromSystem::WinDir() {
    // Only a found folder is cached; while it is missing each call checks again and gives an empty
    // text.
    if (fWinDir.isEmpty() && QFileInfo(platform::ToHostPath(QStringLiteral("C:\\windows"))).isDir())
        fWinDir = QStringLiteral("C:\\windows");
    return fWinDir;
}
