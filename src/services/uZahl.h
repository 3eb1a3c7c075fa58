#pragma once
// Money rounding to units of hundredths and reading numbers typed with "," or ".".
// The rounding units come from the data set's data.ini, section "Standard".
#include <QString>

class TZahl {
public:
    // Reads RundungKlein (default 1), RundungMittel (5) and RundungGross (5) from the data
    // ini of the application context; a text that is no integer gives the default, a value
    // of 0 or less is kept as 1. Without an application context the defaults apply.
    TZahl();
    ~TZahl() = default;

    int RundungKlein() const { return fRundungKlein; }
    int RundungMittel() const { return fRundungMittel; }
    int RundungGross() const { return fRundungGross; }

    // Rounds to a multiple of Rappen hundredths, half away from zero (5: 12.375 -> 12.40).
    // Beyond +-99,999,999 the integer part is returned.
    double Runden(double QuellZahl, int Rappen) const;
    // Cuts toward zero to a multiple of Rappen hundredths (5: 12.39 -> 12.35).
    double Abrunden(double QuellZahl, int Rappen) const;
    // Reads a number typed with "," or "." ("1,5", "1.234,50" reads 1.234); an empty text is
    // 0. Rounds to Dezimalstellen decimals (ties to even) unless that is 0. Fehler is set
    // when the text is no number (the value is then 0).
    double StrToFloatDezimal(const QString& QuellFeld, int Dezimalstellen, bool& Fehler) const;
    double StrToFloatTovi(const QString& QuellFeld) const;
    // Rounded to the nearest integer (ties to even); 0 when outside the integer range.
    int StrToIntTovi(const QString& QuellFeld) const;
    QString FormatStandard(double aValue) const; // "#0.00"

private:
    int fRundungKlein = 1;
    int fRundungMittel = 5;
    int fRundungGross = 5;
};
