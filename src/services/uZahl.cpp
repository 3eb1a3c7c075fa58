/*
 * Rounds money amounts to multiples of a unit of hundredths and reads numbers typed with "," or
 * ".". The constructor takes the three rounding units from the data ini through ReadRundung and
 * keeps the member defaults when there is no application context. Runden and Abrunden share the
 * ±99,999,999 limit and NormalisedUnit, and scale by 100 divided by the unit. StrToFloatTovi and
 * StrToIntTovi both go through StrToFloatDezimal and ignore its error flag.
 */
#include "services/uZahl.h"

#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Amounts beyond this in either direction are not scaled at all; both rounding functions return
// their integer part.
constexpr double kLimit = 99999999.0;

int ReadRundung(const QString& iniFile, const char* key, int def) {
    // The default goes in as text, so a missing key yields def and text that is no integer also
    // yields def.
    const QString text = platform::Trim(platform::GetPrivateProfileString(
        QStringLiteral("Standard"), QString::fromLatin1(key), QString::number(def), iniFile));
    const int value = platform::StrToIntDef(text, def);
    // A value of 0 or less, including a default of 0, becomes 1, so a unit is never zero or
    // negative.
    return value <= 0 ? 1 : value;
}

// A unit of hundredths: negative made positive, 0 becomes 1, at most 1,000,000.
int NormalisedUnit(int rappen) {
    // The smallest int has no positive counterpart and std::abs would overflow, so it maps
    // straight to the cap.
    if (rappen == std::numeric_limits<int>::min())
        return 1000000;
    rappen = std::abs(rappen);
    if (rappen == 0)
        return 1;
    return rappen > 1000000 ? 1000000 : rappen;
}

// The value at 15 significant digits: 1.005 * 100 is 100.49999999999999 in binary, but the
// amount meant is 100.5 and must round up like it.
double Significant15(double value) {
    char buf[64];
    // "%.14e" prints one digit before the point and 14 after, which is 15 significant digits.
    // 100.49999999999999 prints as 1.00500000000000e+02, and strtod reads that back as 100.5.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    return std::strtod(buf, nullptr);
}

} // namespace

TZahl::TZahl() {
    if (!Tovi || Tovi->DataIniFilename().isEmpty())
        return;
    const QString iniFile = Tovi->DataIniFilename();
    fRundungKlein = ReadRundung(iniFile, "RundungKlein", 1);
    fRundungMittel = ReadRundung(iniFile, "RundungMittel", 5);
    fRundungGross = ReadRundung(iniFile, "RundungGross", 5);
}

double TZahl::Runden(double QuellZahl, int Rappen) const {
    if (QuellZahl > kLimit || QuellZahl < -kLimit)
        return std::trunc(QuellZahl);
    // Rappen 5 gives factor 20 and Rappen 1 gives 100. Example: 12.375 * 20 = 247.5, plus 0.5 is
    // 248, truncated 248, divided by 20 gives 12.40.
    const double factor = 100.0 / NormalisedUnit(Rappen);
    const double scaled = Significant15(QuellZahl * factor);
    // Adding 0.5 with the amount's sign and then truncating rounds half away from zero. For
    // -12.375 at Rappen 5: -247.5 - 0.5 = -248, which gives -12.40.
    return std::trunc(scaled + (QuellZahl < 0 ? -0.5 : 0.5)) / factor;
}

double TZahl::Abrunden(double QuellZahl, int Rappen) const {
    if (QuellZahl > kLimit || QuellZahl < -kLimit)
        return std::trunc(QuellZahl);
    const double factor = 100.0 / NormalisedUnit(Rappen);
    // The small addend absorbs binary representation errors (12.35 * 20 may be 246.99999...);
    // it points away from zero so that a negative amount already on the unit stays put.
    const double addend = QuellZahl < 0 ? -0.00001 : 0.00001;
    // Example at Rappen 5: 12.39 * 20 = 247.8, plus 0.00001, truncated to 247, divided by 20 gives
    // 12.35.
    return std::trunc(QuellZahl * factor + addend) / factor;
}

double TZahl::StrToFloatDezimal(const QString& QuellFeld, int Dezimalstellen, bool& Fehler) const {
    Fehler = false;
    QString text = platform::Trim(QuellFeld);
    // Only the first two commas become points, so "1.234,50" turns into "1.234.50".
    for (int i = 0; i < 2; ++i) {
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma >= 0)
            text[comma] = QLatin1Char('.');
    }
    const qsizetype firstPoint = text.indexOf(QLatin1Char('.'));
    if (firstPoint >= 0) {
        const qsizetype secondPoint = text.indexOf(QLatin1Char('.'), firstPoint + 1);
        // Everything from the second point on is dropped, so "1.234.50" is read as 1.234.
        if (secondPoint >= 0)
            text.truncate(secondPoint);
    }
    if (text.isEmpty())
        text = QStringLiteral("0");
    double value = 0;
    if (!platform::TryStrToFloat(text, value)) {
        Fehler = true;
        return 0;
    }
    if (Dezimalstellen != 0) {
        const double scale = std::pow(10.0, Dezimalstellen);
        // nearbyint rounds ties to even in the default rounding mode.
        const double rounded = std::nearbyint(value * scale) / scale;
        // A scale or scaled product that overflows, or a scale that underflows to 0, sets Fehler
        // and returns the unrounded value.
        if (!std::isfinite(rounded) || !std::isfinite(scale) || scale == 0) {
            Fehler = true;
            return value;
        }
        value = rounded;
    }
    return value;
}

double TZahl::StrToFloatTovi(const QString& QuellFeld) const {
    bool fehler = false;
    return StrToFloatDezimal(QuellFeld, 2, fehler);
}

int TZahl::StrToIntTovi(const QString& QuellFeld) const {
    bool fehler = false;
    // Dezimalstellen 0 skips the rounding inside StrToFloatDezimal, so the integer rounding
    // happens here with ties to even: "2,5" gives 2. Text that is no number already reads as 0.
    const double value = std::nearbyint(StrToFloatDezimal(QuellFeld, 0, fehler));
    // The negated range test also sends NaN to 0.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(value);
}

QString TZahl::FormatStandard(double aValue) const {
    return platform::FormatFloat(QStringLiteral("#0.00"), aValue);
}
