/*
 * Rules of the update run that need no window: they turn control-ini text and FTP replies into
 * numbers, dates and failure kinds. Number parsing feeds the delivery date, which is a day number
 * rounded to nine decimals, and date text has its slashes turned into points before it is parsed.
 * A server reply is cut down to its three-digit code, which picks a failure kind; that kind in
 * turn picks the error code whose text the user sees. The two control-ini checks refuse values or
 * line endings that only a damaged or forged file would show.
 */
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
        // Only the first '.', or the first ',' when there is no point, is swapped, so "2,75" read
        // on a system whose separator is '.' becomes "2.75".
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
    // Decimals above 9 are capped, so the factor is at most 1e9; for example aStellen 2 turns
    // 3.14159 into round(314.159) = 314, then 3.14.
    const double factor = std::pow(10.0, std::min(aStellen, 9));
    const double scaled = std::round(value * factor);
    // A value so large that value * factor overflows leaves scaled infinite; the unrounded value
    // is returned with aError set.
    if (!std::isfinite(scaled)) {
        aError = true;
        return value;
    }
    return scaled / factor;
}

QString DatumSlashToPoint(const QString& aDatum) {
    QString result = aDatum;
    // Only the first two slashes change: "1/2/3" becomes "1.2.3", while "1/2/3/4" becomes
    // "1.2.3/4".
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
        // Nine decimals keep the day fraction to about a tenth of a millisecond; a parse error
        // counts as 0, so Datum and Zeit below take over.
        delivery = StrToFloatRounded(aFileDatumZeit, 9, error);
        if (error)
            delivery = 0;
    }
    // A day number that is not positive, including an empty text (which parses as 0), falls
    // through to Datum and Zeit.
    if (delivery <= 0) {
        TDateTime parsed = 0;
        // The slash-to-point form is tried first, then the text as given; when neither parses, the
        // result is 0.
        if (platform::TryStrToDateTime(DatumSlashToPoint(aDatum) + QLatin1Char(' ') + aZeit, parsed) ||
            platform::TryStrToDateTime(aDatum + QLatin1Char(' ') + aZeit, parsed))
            delivery = parsed;
        else
            delivery = 0;
    }
    return delivery;
}

bool ReorgDue(TDateTime aNow, TDateTime aLastDownload, bool aDeveloperOrTestmodus) {
    // 0.8 days is 19 hours 12 minutes: a last download at day 100.0 makes the reorganisation due
    // only once aNow is strictly later than 100.8.
    return aNow - 0.8 > aLastDownload && !aDeveloperOrTestmodus;
}

int ReplyCode(const QString& aReply) {
    const QString text = aReply.trimmed();
    // A text shorter than three characters, or one with a non-digit among its first three, gives
    // 0.
    if (text.size() < 3)
        return 0;
    for (int i = 0; i < 3; ++i)
        if (!text[i].isDigit())
            return 0;
    // A fourth character must be a space or '-', so "5301" or "530x" gives 0.
    if (text.size() > 3 && text[3] != QLatin1Char(' ') && text[3] != QLatin1Char('-'))
        return 0;
    return text.left(3).toInt();
}

UpdateFehlerArt FtpFehlerArt(bool aNotFound, bool aSessionOpened, const QString& aLastServerReply) {
    if (aNotFound)
        return UpdateFehlerArt::NichtGefunden;
    const int code = ReplyCode(aLastServerReply);
    // 530 refuses the login; 331/332 left unanswered mean the server wants more than it got.
    if (code == 530 || code == 331 || code == 332)
        return UpdateFehlerArt::LoginAbgelehnt;
    // The login codes are checked before this point, so a refused login wins even when no session
    // was opened.
    if (!aSessionOpened)
        return UpdateFehlerArt::KeineVerbindung;
    return UpdateFehlerArt::Transfer;
}

int FehlerCodeFuerText(UpdateFehlerArt aFehler) {
    switch (aFehler) {
    case UpdateFehlerArt::NichtGefunden:
        return 0;
    case UpdateFehlerArt::LoginAbgelehnt:
        return -706;
    case UpdateFehlerArt::KeineVerbindung:
        return -704;
    case UpdateFehlerArt::Transfer:
        return -1;
    }
    // Reached only for a value outside the enumerators, since the switch has no default.
    return -1;
}

QString KontrollIniFehler(const QString& aKontrollFile, const QString& aFileDatumZeit, const QString& aDatum,
                          const QString& aZeit) {
    // A Windows path has at most 259 characters; a day number, a date or a time needs a few dozen.
    constexpr qsizetype kMaxPfad = 259;
    constexpr qsizetype kMaxDatum = 40;
    // Each entry holds a reference to a parameter, so the table copies no string and lives only
    // for this call.
    const struct {
        const char* key;
        const QString& value;
        qsizetype max;
    } values[] = {
        {"KontrollFile", aKontrollFile, kMaxPfad},
        {"FileDatumZeit", aFileDatumZeit, kMaxDatum},
        {"Datum", aDatum, kMaxDatum},
        {"Zeit", aZeit, kMaxDatum},
    };
    for (const auto& v : values) {
        // Length is checked before characters, and the first failing key in table order is the one
        // reported.
        if (v.value.size() > v.max)
            return QString::fromLatin1(v.key) + QStringLiteral(" zu lang (") +
                   QString::number(v.value.size()) + QStringLiteral(" Zeichen)");
        for (const QChar c : v.value)
            if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F)
                return QString::fromLatin1(v.key) + QStringLiteral(" enthält Steuerzeichen");
    }
    return QString();
}

QString KontrollIniZeilenFehler(const QByteArray& aText) {
    qsizetype crlf = 0;
    qsizetype lf = 0;
    // Counts CR LF pairs and lone LFs; the reported line number is the count of line ends seen so
    // far plus one.
    for (qsizetype i = 0; i < aText.size(); ++i) {
        if (aText[i] == '\r') {
            if (i + 1 >= aText.size() || aText[i + 1] != '\n')
                return QStringLiteral("CR ohne LF in Zeile ") + QString::number(crlf + lf + 1);
            ++crlf;
            // Steps over the LF of the pair so that it is not counted again as a lone LF.
            ++i;
        } else if (aText[i] == '\n') {
            ++lf;
        }
    }
    // Text with only CR LF, only LF, or no line end at all passes.
    if (crlf > 0 && lf > 0)
        return QStringLiteral("Zeilenenden CR LF und LF gemischt");
    return QString();
}
