#pragma once
// The one place through which the jobs read and write single values of the suite's ini files:
// the suite ini (Tovi->ToviIniFilename()), the data ini of the current database
// (Tovi->DataIniFilename(), both taken at the moment of each call) or a file named by the caller.
// No state and no cache: every call opens the file, does its one read, write or delete and
// closes it, so values written by another program in between are seen. A write or delete holds
// the file's write lock from its first look at the file to its end, so that concurrent runs of
// this program never interleave their changes.
//
// Readers never fail: a missing file, section or key, a blank value or a text that does not
// convert gives the caller's default. Writers return false instead of raising.
#include <QString>

#include "platform/DateTime.h"

class TIniFileUtils {
public:
    TIniFileUtils() = default;
    ~TIniFileUtils() = default;

    // "ON", "YES", "1" true; "OFF", "NO", "0" false (trimmed, any case); else aDefault.
    static bool TextToSwitch(const QString& aText, bool aDefault);

    // Base operations on a file named by the caller.
    QString LoadFromIni(const QString& PathFileName, const QString& SectionTitel, const QString& IdZeile,
                        const QString& StandardValue) const;
    // Writes only when the stored text differs; false for an empty path or a failed write.
    bool SaveToIni(const QString& PathFileName, const QString& SectionTitel, const QString& IdZeile,
                   const QString& Value) const;
    // True when the section (key) existed and is removed; false when it was missing or the
    // file could not be written.
    bool DeleteIniGruppe(const QString& PathFileName, const QString& SectionTitel) const;
    bool LoeschenIniGruppe(const QString& PathFileName, const QString& SectionTitel) const;
    bool DeleteIniZeile(const QString& PathFileName, const QString& SectionTitel,
                        const QString& IdZeile) const;
    bool LoeschenIniZeile(const QString& PathFileName, const QString& SectionTitel,
                          const QString& IdZeile) const;

    // Typed readers.
    QString LoadFromTovi(const QString& SectionTitel, const QString& IdZeile,
                         const QString& StandardValue) const;
    QString LoadFromData(const QString& SectionTitel, const QString& IdZeile,
                         const QString& StandardValue) const;
    QString LoadFromDataOrTovi(const QString& SectionTitel, const QString& IdZeile,
                               const QString& StandardValue) const;
    int LoadFromToviNummerisch(const QString& SectionTitel, const QString& IdZeile, int StandardValue) const;
    int LoadFromDataNummerisch(const QString& SectionTitel, const QString& IdZeile, int StandardValue) const;
    double LoadFromToviFloat(const QString& SectionTitel, const QString& IdZeile, double StandardValue) const;
    double LoadFromDataFloat(const QString& SectionTitel, const QString& IdZeile, double StandardValue) const;
    bool LoadFromToviSwitch(const QString& SectionTitel, const QString& IdZeile, bool Default) const;
    bool LoadFromDataSwitch(const QString& SectionTitel, const QString& IdZeile, bool Default) const;
    TDateTime LoadFromDataDateTime(const QString& SectionTitel, const QString& IdZeile,
                                   TDateTime StandardValue) const;

    // Typed writers.
    bool SaveToTovi(const QString& SectionTitel, const QString& IdZeile, const QString& Value) const;
    bool SaveToData(const QString& SectionTitel, const QString& IdZeile, const QString& Value) const;
    bool SaveToToviNummerisch(const QString& SectionTitel, const QString& IdZeile, int Value) const;
    bool SaveToDataNummerisch(const QString& SectionTitel, const QString& IdZeile, int Value) const;
    bool SaveToToviFloat(const QString& SectionTitel, const QString& IdZeile, double Value) const;
    bool SaveToDataFloat(const QString& SectionTitel, const QString& IdZeile, double Value) const;
    bool SaveToToviSwitch(const QString& SectionTitel, const QString& IdZeile, bool Value) const;
    bool SaveToDataSwitch(const QString& SectionTitel, const QString& IdZeile, bool Value) const;
    bool SaveToToviDatum(const QString& SectionTitel, const QString& IdZeile, TDateTime Value) const;
    bool SaveToDataDatum(const QString& SectionTitel, const QString& IdZeile, TDateTime Value) const;
    bool SaveToDataDatumZeit(const QString& SectionTitel, const QString& IdZeile, TDateTime Value) const;
};
