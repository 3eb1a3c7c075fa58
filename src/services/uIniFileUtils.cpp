/*
 * Reads and writes single ini values through the platform profile functions. Every typed reader
 * funnels into LoadFromIni with an empty default, then converts the text and falls back to the
 * caller's default. Every typed writer formats its value and funnels into SaveToIni. Deletes check
 * that the section or key is there before removing it. The target file is looked up from the
 * global Tovi on each call, so a change of database between calls changes which data ini is used.
 */
#include "services/uIniFileUtils.h"

#include "app/uTovi_Common.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"

namespace {

// Empty when Tovi is not set; SaveToIni then refuses the empty path, so every Tovi writer returns
// false.
QString ToviIni() {
    return Tovi ? Tovi->ToviIniFilename() : QString();
}
QString DataIni() {
    return Tovi ? Tovi->DataIniFilename() : QString();
}

// Written as "1"/"0", the forms TextToSwitch reads back as true/false.
QString SwitchText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Patterns handed to platform::FormatDateTime; the date-only one is used for both inis, the
// date-and-time one only for the data ini.
const QString kDatum = QStringLiteral("dd.mm.yyyy");
const QString kDatumZeit = QStringLiteral("dd.mm.yyyy hh:nn:ss");

} // namespace

// Example: " yes " trims and upper-cases to "YES" and gives true; "2" or an empty text gives
// aDefault. The switch readers depend on the empty case, because a missing key reaches here as "".
bool TIniFileUtils::TextToSwitch(const QString& aText, bool aDefault) {
    const QString upper = platform::Trim(aText).toUpper();
    if (upper == QLatin1String("OFF") || upper == QLatin1String("NO") || upper == QLatin1String("0"))
        return false;
    if (upper == QLatin1String("ON") || upper == QLatin1String("YES") || upper == QLatin1String("1"))
        return true;
    return aDefault;
}

// ---- base operations -----------------------------------------------------------------------

QString TIniFileUtils::LoadFromIni(const QString& PathFileName, const QString& SectionTitel,
                                   const QString& IdZeile, const QString& StandardValue) const {
    // A missing key and a blank value both trim to empty and yield StandardValue, so a value of
    // only spaces cannot be told from no value, and outer blanks are never returned.
    const QString value =
        platform::Trim(platform::GetPrivateProfileString(SectionTitel, IdZeile, QString(), PathFileName));
    return value.isEmpty() ? StandardValue : value;
}

bool TIniFileUtils::SaveToIni(const QString& PathFileName, const QString& SectionTitel,
                              const QString& IdZeile, const QString& Value) const {
    // Refused before any lock is taken, so an unset ini name costs no file access.
    if (PathFileName.isEmpty())
        return false;
    // The lock lives until the function returns, so the read, the comparison and the write happen
    // under one lock. When the lock is not obtained, nothing is read or written.
    const platform::ProfileLock lock(PathFileName);
    if (!lock.Locked())
        return false;
    // Compares the raw, untrimmed stored text. Example: with "5" stored,
    // SaveToToviNummerisch(...,5) returns true without writing. A missing key reads as "", so
    // saving an empty Value to a missing key also returns true and writes nothing.
    const QString stored = platform::GetPrivateProfileString(SectionTitel, IdZeile, QString(), PathFileName);
    if (stored == Value)
        return true;
    return platform::WritePrivateProfileString(SectionTitel, IdZeile, Value, PathFileName);
}

bool TIniFileUtils::DeleteIniGruppe(const QString& PathFileName, const QString& SectionTitel) const {
    const platform::ProfileLock lock(PathFileName);
    if (!lock.Locked())
        return false;
    // Looked up case-insensitively against the trimmed title, so deleting a section that is not
    // there returns false rather than reporting a removal.
    const QStringList sections = platform::GetProfileSectionNames(PathFileName);
    if (!sections.contains(SectionTitel.trimmed(), Qt::CaseInsensitive))
        return false;
    return platform::DeleteProfileSection(SectionTitel, PathFileName);
}

// Same operation under the other name; both delete paths share one implementation.
bool TIniFileUtils::LoeschenIniGruppe(const QString& PathFileName, const QString& SectionTitel) const {
    return DeleteIniGruppe(PathFileName, SectionTitel);
}

bool TIniFileUtils::DeleteIniZeile(const QString& PathFileName, const QString& SectionTitel,
                                   const QString& IdZeile) const {
    const platform::ProfileLock lock(PathFileName);
    if (!lock.Locked())
        return false;
    // Same existence check as for sections, against the key names of that one section.
    const QStringList keys = platform::GetProfileSectionKeys(SectionTitel, PathFileName);
    if (!keys.contains(IdZeile.trimmed(), Qt::CaseInsensitive))
        return false;
    return platform::DeleteProfileKey(SectionTitel, IdZeile, PathFileName);
}

bool TIniFileUtils::LoeschenIniZeile(const QString& PathFileName, const QString& SectionTitel,
                                     const QString& IdZeile) const {
    return DeleteIniZeile(PathFileName, SectionTitel, IdZeile);
}

// ---- typed readers -------------------------------------------------------------------------

QString TIniFileUtils::LoadFromTovi(const QString& SectionTitel, const QString& IdZeile,
                                    const QString& StandardValue) const {
    return LoadFromIni(ToviIni(), SectionTitel, IdZeile, StandardValue);
}

QString TIniFileUtils::LoadFromData(const QString& SectionTitel, const QString& IdZeile,
                                    const QString& StandardValue) const {
    return LoadFromIni(DataIni(), SectionTitel, IdZeile, StandardValue);
}

QString TIniFileUtils::LoadFromDataOrTovi(const QString& SectionTitel, const QString& IdZeile,
                                          const QString& StandardValue) const {
    // The data ini is asked with an empty default first, so a missing or blank value there falls
    // through to the suite ini, and only then to StandardValue. Example: data "", suite "A4" gives
    // "A4".
    const QString data = LoadFromIni(DataIni(), SectionTitel, IdZeile, QString());
    return data.isEmpty() ? LoadFromIni(ToviIni(), SectionTitel, IdZeile, StandardValue) : data;
}

int TIniFileUtils::LoadFromToviNummerisch(const QString& SectionTitel, const QString& IdZeile,
                                          int StandardValue) const {
    // The empty default makes a missing key reach StrToIntDef as "", which gives StandardValue. A
    // text that does not convert gives StandardValue too.
    return platform::StrToIntDef(LoadFromIni(ToviIni(), SectionTitel, IdZeile, QString()), StandardValue);
}

int TIniFileUtils::LoadFromDataNummerisch(const QString& SectionTitel, const QString& IdZeile,
                                          int StandardValue) const {
    return platform::StrToIntDef(LoadFromIni(DataIni(), SectionTitel, IdZeile, QString()), StandardValue);
}

double TIniFileUtils::LoadFromToviFloat(const QString& SectionTitel, const QString& IdZeile,
                                        double StandardValue) const {
    return platform::StrToFloatDef(LoadFromIni(ToviIni(), SectionTitel, IdZeile, QString()), StandardValue);
}

double TIniFileUtils::LoadFromDataFloat(const QString& SectionTitel, const QString& IdZeile,
                                        double StandardValue) const {
    return platform::StrToFloatDef(LoadFromIni(DataIni(), SectionTitel, IdZeile, QString()), StandardValue);
}

bool TIniFileUtils::LoadFromToviSwitch(const QString& SectionTitel, const QString& IdZeile,
                                       bool Default) const {
    return TextToSwitch(LoadFromIni(ToviIni(), SectionTitel, IdZeile, QString()), Default);
}

bool TIniFileUtils::LoadFromDataSwitch(const QString& SectionTitel, const QString& IdZeile,
                                       bool Default) const {
    return TextToSwitch(LoadFromIni(DataIni(), SectionTitel, IdZeile, QString()), Default);
}

TDateTime TIniFileUtils::LoadFromDataDateTime(const QString& SectionTitel, const QString& IdZeile,
                                              TDateTime StandardValue) const {
    // The zero start value is only a placeholder; it is returned only if TryStrToDateTime
    // succeeds, which overwrites it.
    TDateTime value = 0;
    return platform::TryStrToDateTime(LoadFromIni(DataIni(), SectionTitel, IdZeile, QString()), value)
               ? value
               : StandardValue;
}

// ---- typed writers -------------------------------------------------------------------------

bool TIniFileUtils::SaveToTovi(const QString& SectionTitel, const QString& IdZeile,
                               const QString& Value) const {
    return SaveToIni(ToviIni(), SectionTitel, IdZeile, Value);
}

bool TIniFileUtils::SaveToData(const QString& SectionTitel, const QString& IdZeile,
                               const QString& Value) const {
    return SaveToIni(DataIni(), SectionTitel, IdZeile, Value);
}

bool TIniFileUtils::SaveToToviNummerisch(const QString& SectionTitel, const QString& IdZeile,
                                         int Value) const {
    // QString::number writes plain decimal digits, which StrToIntDef reads back.
    return SaveToIni(ToviIni(), SectionTitel, IdZeile, QString::number(Value));
}

bool TIniFileUtils::SaveToDataNummerisch(const QString& SectionTitel, const QString& IdZeile,
                                         int Value) const {
    return SaveToIni(DataIni(), SectionTitel, IdZeile, QString::number(Value));
}

bool TIniFileUtils::SaveToToviFloat(const QString& SectionTitel, const QString& IdZeile, double Value) const {
    // The text form comes from platform::FormatDateTime's sibling FloatToStr and is read back by
    // StrToFloatDef in the Float readers.
    return SaveToIni(ToviIni(), SectionTitel, IdZeile, platform::FloatToStr(Value));
}

bool TIniFileUtils::SaveToDataFloat(const QString& SectionTitel, const QString& IdZeile, double Value) const {
    return SaveToIni(DataIni(), SectionTitel, IdZeile, platform::FloatToStr(Value));
}

bool TIniFileUtils::SaveToToviSwitch(const QString& SectionTitel, const QString& IdZeile, bool Value) const {
    return SaveToIni(ToviIni(), SectionTitel, IdZeile, SwitchText(Value));
}

bool TIniFileUtils::SaveToDataSwitch(const QString& SectionTitel, const QString& IdZeile, bool Value) const {
    return SaveToIni(DataIni(), SectionTitel, IdZeile, SwitchText(Value));
}

bool TIniFileUtils::SaveToToviDatum(const QString& SectionTitel, const QString& IdZeile,
                                    TDateTime Value) const {
    // Stores only the date part. LoadFromDataDateTime is the only date reader, and it reads the
    // data ini.
    return SaveToIni(ToviIni(), SectionTitel, IdZeile, platform::FormatDateTime(kDatum, Value));
}

bool TIniFileUtils::SaveToDataDatum(const QString& SectionTitel, const QString& IdZeile,
                                    TDateTime Value) const {
    return SaveToIni(DataIni(), SectionTitel, IdZeile, platform::FormatDateTime(kDatum, Value));
}

bool TIniFileUtils::SaveToDataDatumZeit(const QString& SectionTitel, const QString& IdZeile,
                                        TDateTime Value) const {
    return SaveToIni(DataIni(), SectionTitel, IdZeile, platform::FormatDateTime(kDatumZeit, Value));
}
