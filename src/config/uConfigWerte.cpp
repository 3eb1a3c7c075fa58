/*
 * Loads every row of the settings table into fValues and writes changed values back. InitNew reads
 * the data-ini rows first, clamps the total column, fills an empty order printer from the suite
 * ini, and then reads the suite-ini rows. Value and the generated readers read from the cache.
 * SetValue stores the value in the row's type and saves it through TIniFileUtils to the file
 * chosen by FileOf. The two cleanup methods rewrite obsolete keys while holding a profile lock on
 * the file.
 */
#include "config/uConfigWerte.h"

#include <QLocale>

#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/System.h"
#include "platform/SysUtils.h"
#include "services/uIniFileUtils.h"

namespace {

// Has no general definition, so a table row whose type is not bool, int, double or QString leaves
// the program unable to build.
template <typename T> constexpr TConfigWerte::TKind KindOf();
template <> constexpr TConfigWerte::TKind KindOf<bool>() {
    return TConfigWerte::TKind::Bool;
}
template <> constexpr TConfigWerte::TKind KindOf<int>() {
    return TConfigWerte::TKind::Int;
}
template <> constexpr TConfigWerte::TKind KindOf<double>() {
    return TConfigWerte::TKind::Float;
}
template <> constexpr TConfigWerte::TKind KindOf<QString>() {
    return TConfigWerte::TKind::String;
}

const QString kAusgabe = QStringLiteral("AUSGABE");
const QString kPrinter = QStringLiteral("PRINTER");

// False while Tovi is null.
bool IsDeveloperRun() {
    return Tovi && Tovi->IsDevelopeurOrSupervisorOrTestmodus();
}

// The text a value is stored as.
QString StoredText(TConfigWerte::TKind aKind, const QVariant& aValue) {
    switch (aKind) {
    case TConfigWerte::TKind::Bool:
        return aValue.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case TConfigWerte::TKind::Int:
        return QString::number(aValue.toInt());
    case TConfigWerte::TKind::Float:
        return QString::number(aValue.toDouble(), 'g', QLocale::FloatingPointShortest);
    case TConfigWerte::TKind::String:
        break;
    }
    return aValue.toString();
}

// Compares in the row's own kind, so for an Int row the text "1" and the integer 1 count as the
// same and nothing is written.
bool SameValue(TConfigWerte::TKind aKind, const QVariant& a, const QVariant& b) {
    switch (aKind) {
    case TConfigWerte::TKind::Bool:
        return a.toBool() == b.toBool();
    case TConfigWerte::TKind::Int:
        return a.toInt() == b.toInt();
    case TConfigWerte::TKind::Float:
        return a.toDouble() == b.toDouble();
    case TConfigWerte::TKind::String:
        break;
    }
    return a.toString() == b.toString();
}

} // namespace

// Built once on first call, in table order, which is the TIndex order, so fValues[k##name] always
// belongs to Entries()[k##name].
const std::vector<TConfigWerte::TEntry>& TConfigWerte::Entries() {
    static const std::vector<TEntry> entries = {
#define CONFIGWERTE_ENTRY(name, file, section, type, def)                                                    \
    {#name, TFile::file, section, KindOf<type>(), QVariant::fromValue<type>(def)},
        CONFIGWERTE_TABLE(CONFIGWERTE_ENTRY)
#undef CONFIGWERTE_ENTRY
    };
    return entries;
}

TConfigWerte::TConfigWerte() {
    InitNew();
}

QString TConfigWerte::FileOf(const TEntry& aEntry) const {
    return aEntry.File == TFile::Data ? fDataIniFilename : fToviIniFilename;
}

// Numbers are read with an empty default, so a failed parse falls back to the row's default: for a
// Bool row "2" gives true and "abc" gives the default.
QVariant TConfigWerte::Load(const TEntry& aEntry, const QString& aFile) const {
    const QString section = QString::fromLatin1(aEntry.Section);
    const QString key = QString::fromLatin1(aEntry.Key);
    if (aEntry.Kind == TKind::String)
        return platform::GetPrivateProfileString(section, key, aEntry.Default.toString(), aFile);
    // Numbers: a missing key, a blank value or a text that is no number gives the default.
    const QString text = platform::GetPrivateProfileString(section, key, QString(), aFile);
    switch (aEntry.Kind) {
    case TKind::Bool: {
        int number = 0;
        if (!platform::TryStrToInt(text, number))
            return aEntry.Default;
        return number != 0;
    }
    case TKind::Int: {
        int number = 0;
        return platform::TryStrToInt(text, number) ? QVariant(number) : aEntry.Default;
    }
    case TKind::Float: {
        double number = 0;
        return platform::TryStrToFloat(text, number) ? QVariant(number) : aEntry.Default;
    }
    case TKind::String:
        break;
    }
    return aEntry.Default;
}

void TConfigWerte::InitNew() {
    fInited = false;
    fDataIniFilename = Tovi ? Tovi->DataIniFilename() : QString();
    fToviIniFilename = Tovi ? Tovi->ToviIniFilename() : QString();
    const std::vector<TEntry>& entries = Entries();
    fValues.assign(entries.size(), QVariant());

    // Data-ini rows come first so the order-printer fallback below can see whether the data ini
    // left it empty.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].File == TFile::Data)
            fValues[i] = Load(entries[i], fDataIniFilename);
    fInited = true;

    // A stored 20.5, for example, is cached as 19.0.
    if (fValues[kPosTotalCM].toDouble() > kPosTotalCMMax)
        fValues[kPosTotalCM] = kPosTotalCMMax;

    // The order printer of the data set falls back to the one of the suite ini.
    if (fValues[kAuftragsPrinter].toString().isEmpty())
        fValues[kAuftragsPrinter] = Load(entries[kAuftragsPrinter], fToviIniFilename);
    // Suite-ini rows are read last; a suite-ini row is never read from the data ini.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].File == TFile::Tovi)
            fValues[i] = Load(entries[i], fToviIniFilename);
}

// Clamps again because SetValue can cache a larger value: SetPosTotalCM(25) stores and writes 25,
// but reading it gives 19.
QVariant TConfigWerte::Value(TIndex aIndex) {
    if (aIndex == kPosTotalCM && fValues[kPosTotalCM].toDouble() > kPosTotalCMMax)
        fValues[kPosTotalCM] = kPosTotalCMMax;
    return fValues[aIndex];
}

void TConfigWerte::SetValue(TIndex aIndex, const QVariant& aValue) {
    const TEntry& entry = Entries()[aIndex];
    // Compared with the old cached value before that value is overwritten.
    const bool changed = !SameValue(entry.Kind, fValues[aIndex], aValue);
    // Kept in the entry's own type, whatever type the caller handed in.
    fValues[aIndex] = aValue;
    // Converts to the default's type, so a QString "3" handed to an Int row is cached as the
    // integer 3.
    fValues[aIndex].convert(entry.Default.metaType());
    if (!changed)
        return;
    const QString file = FileOf(entry);
    // Empty when Tovi was null at the last InitNew.
    if (file.isEmpty()) {
        if (IsDeveloperRun())
            platform::Beep();
        return;
    }
    // SaveToIni writes only when the file's text for the key differs; errors are swallowed.
    TIniFileUtils().SaveToIni(file, QString::fromLatin1(entry.Section), QString::fromLatin1(entry.Key),
                              StoredText(entry.Kind, fValues[aIndex]));
}

// Each non-empty [PRINTER] value is copied only where [AUSGABE] has no text for that key. Every
// [PRINTER] key is then deleted, whether or not it was copied.
void TConfigWerte::PrinterSectionToAusgabe(const QString& aFile) {
    const QStringList keys = platform::GetProfileSectionKeys(kPrinter, aFile);
    for (qsizetype i = keys.size() - 1; i >= 0; --i) {
        const QString& key = keys.at(i);
        const QString value = platform::GetPrivateProfileString(kPrinter, key, QString(), aFile);
        if (!value.isEmpty() && platform::GetPrivateProfileString(kAusgabe, key, QString(), aFile).isEmpty())
            platform::WritePrivateProfileString(kAusgabe, key, value, aFile);
        platform::DeleteProfileKey(kPrinter, key, aFile);
    }
}

void TConfigWerte::ConfigDataIniBereinigen() {
    const QString file = fDataIniFilename;
    if (file.isEmpty() || !platform::FileExists(file))
        return;
    // The lock lasts until the method returns; without it the file stays untouched.
    const platform::ProfileLock lock(file);
    if (!lock.Locked())
        return;
    // These keys are removed before the move so they never reach [AUSGABE].
    for (const QString& key : platform::GetProfileSectionKeys(kPrinter, file))
        if (key.contains(QLatin1String("DeziMM")))
            platform::DeleteProfileKey(kPrinter, key, file);
    PrinterSectionToAusgabe(file);
}

void TConfigWerte::ConfigToviIniBereinigen() {
    const QString file = fToviIniFilename;
    if (file.isEmpty() || !platform::FileExists(file))
        return;
    const platform::ProfileLock lock(file);
    if (!lock.Locked())
        return;
    PrinterSectionToAusgabe(file);
    QStringList stale = {QStringLiteral("LastFormCreated"), QStringLiteral("LastFormActivated")};
    if (IsDeveloperRun())
        stale << QStringLiteral("LastDestroyedFormDate") << QStringLiteral("LastCreatedUnitDate")
              << QStringLiteral("LastDestroyedUnitDate") << QStringLiteral("LastStartedProgramTitle");
    bool ok = true;
    for (const QString& key : stale)
        ok = platform::DeleteProfileKey(QStringLiteral("Application"), key, file) && ok;
    // Only the developer mode beeps here, not the supervisor or test mode.
    if (!ok && Tovi && Tovi->IsDevelopeur())
        platform::Beep();
}
