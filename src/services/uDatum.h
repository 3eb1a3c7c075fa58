#pragma once
// Dates for the suite: the suite's date text (day, month and year separated by points), the
// sortable text "YYYY-MM-DD_HH-NN-SS" that compares date-times to the second, completion of
// dates typed in short forms, month arithmetic and file dates. Nothing here throws: a value
// that cannot be read or formatted gives "00.00.0000", an empty text or 0.
#include <QString>

#include <array>

#include "platform/DateTime.h"

class TDatum {
public:
    TDatum();
    ~TDatum() = default;

    QChar fDatumTrennZeichen;
    std::array<QString, 12> MonthnamesShort;

    // Compared as "YYYY-MM-DD_HH-NN-SS": fractions of a second do not count.
    bool DateTimeOneIsYounger(TDateTime aDateTime1, TDateTime aDateTime2) const;
    bool DateTimeOneIsOlder(TDateTime aDateTime1, TDateTime aDateTime2) const;
    bool DateTimeOneIsTheSame(TDateTime aDateTime1, TDateTime aDateTime2) const;

    QString DateTimeInStringInternational(TDateTime aDateTime) const;
    // Reads "YYYY-MM-DD" or "YYYY-MM-DD_HH-NN-SS" by position; 0 for an impossible date or a
    // text of 9 characters or fewer. Time parts that are missing or not numbers count 0.
    TDateTime DatumZeitStrInternationalInDateTime(const QString& aDatumZeitStr) const;
    QString DateInDatum(TDateTime DateWert) const;      // "dd.mm.yyyy"
    QString DateInToviDatum(TDateTime aDateWert) const; // through the short date format
    QString ToviIntoInternationalStr(const QString& aDatumStr) const;

    // Completes a typed date ("1.2", "0524", "31.2.24", "1999") with the defaults and returns
    // it in the short date format; all defaults 0 means today's day, month and year.
    QString DatumPlausiInDatumDef(const QString& DatumTovi, int DefaultTag, int DefaultMonat,
                                  int DefaultJahr) const;
    QString DatumPlausiInDatum(const QString& DatumTovi) const;
    TDateTime DatumPlausiInDate(const QString& DatumTovi) const;
    bool IsNearDatum(const QString& DatumTovi) const;

    QString FirstDayDateFromLastMonth() const;
    QString LastDayDateFromLastMonth() const;
    TDateTime FirstDateInMonth(TDateTime aDate) const;
    TDateTime LastDateInMonth(TDateTime aDate) const;
    TDateTime LastDateInNextMonth(TDateTime aDate) const;
    int LastDayinMonth(int aYear, int aMonth) const; // 0 for a month that does not exist
    int LastDayinMonthFromDate(TDateTime aDate) const;
    int DayFromMonth(TDateTime aDate) const;
    int DateYear(TDateTime DateWert) const;
    bool IsDateJanuar(TDateTime DateWert) const;
    TDateTime GenauEineSekunde() const { return 1.0 / 86400; }
    TDateTime GenauEineStunde() const { return 1.0 / 24; }

    // The file's last modification (links followed) as "DD.MM.YYYY", "YYYY-MM-DD" or
    // "YYYY-MM-DD_HH-NN-SS"; empty when the file does not exist. Windows paths.
    QString DatumStr(const QString& aPathFileName) const;
    QString DatumStrInternational(const QString& aPathFileName) const;
    QString DatumUndZeitStrInternational(const QString& aPathFileName) const;

private:
    QString FileDateFormatted(const QString& aPathFileName, const QString& aFormat) const;
};
