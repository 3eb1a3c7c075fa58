#include "jobs/UpdateRules.h"

#include <cmath>

double StrToFloatRounded(const QString& aText, int aStellen, bool& aError) {
    aError = false;
    QString text = aText.trimmed();
    if (text.isEmpty())
        text = QStringLiteral("0");
    double value = 0;
    if (!platform::TryStrToFloat(text, value)) {
        QString swapped = text;
        const qsizetype point = swapped.indexOf(QLatin1Char('.'));
        if (point >= 0)
            swapped[point] = QLatin1Char(',');
        else if (const qsizetype comma = swapped.indexOf(QLatin1Char(',')); comma >= 0)
            swapped[comma] = QLatin1Char('.');
        if (!platform::TryStrToFloat(swapped, value)) {
            aError = true;
            return 0;
        }
    }
    if (aStellen <= 0)
        return value;
    const double factor = std::pow(10.0, std::min(aStellen, 9));
    const double scaled = std::round(value * factor);
    if (!std::isfinite(scaled)) {
        aError = true;
        return value;
    }
    return scaled / factor;
}

QString DatumSlashToPoint(const QString& aDatum) {
    QString result = aDatum;
    for (int n = 0; n < 2; ++n) {
        const qsizetype slash = result.indexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        result[slash] = QLatin1Char('.');
    }
    return result;
}

TDateTime DeliveryDateTime(bool aKontrollFileExists, const QString& aFileDatumZeit, const QString& aDatum,
                           const QString& aZeit) {
    TDateTime delivery = 0;
    if (aKontrollFileExists) {
        bool error = false;
        delivery = StrToFloatRounded(aFileDatumZeit, 9, error);
        if (error)
            delivery = 0;
    }
    if (delivery <= 0) {
        TDateTime parsed = 0;
        if (platform::TryStrToDateTime(DatumSlashToPoint(aDatum) + QLatin1Char(' ') + aZeit, parsed) ||
            platform::TryStrToDateTime(aDatum + QLatin1Char(' ') + aZeit, parsed))
            delivery = parsed;
        else
            delivery = 0;
    }
    return delivery;
}

bool ReorgDue(TDateTime aNow, TDateTime aLastDownload, bool aDeveloperOrTestmodus) {
    return aNow - 0.8 > aLastDownload && !aDeveloperOrTestmodus;
}
