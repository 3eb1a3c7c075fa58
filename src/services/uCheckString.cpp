/*
 * String checks and filters for form fields: character-class tests selected by a Pruefung code,
 * padding and line-break helpers, casing of names and addresses, splitting at a delimiter, and
 * IBAN check digits. Letters and digits are tested as ASCII only, and one shared table maps the
 * accented letters the suite knows to their base letters. The decimal mark is found by trying to
 * parse numbers with platform::TryStrToFloat, and the Real, Float and CheckCharIsFloat checks
 * depend on it. The methods are const; the void ones change their string argument in place, and
 * the others return a new value.
 */
#include "services/uCheckString.h"

#include "platform/DateTime.h"
#include "platform/SysUtils.h"

#include <QObject>

#include <algorithm>

namespace {

bool IsDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool IsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Only a-z are folded, by subtracting 32, so "Ä" and "ä" still differ.
bool EqualsIgnoringAsciiCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Base letter of the umlauts and accented letters the suite knows; 0 for any other code.
// withCircumflex: "Ê"/"ê" count as "E" (file names) or stay (Umlaute).
char16_t BaseLetter(char16_t u, bool withCircumflex) {
    // The cases are Latin-1 code points. The result is always upper case, whatever the case of the
    // input.
    switch (u) {
    case 246: // ö
    case 214: // Ö
        return u'O';
    case 252: // ü
    case 220: // Ü
        return u'U';
    case 192: // À
    case 196: // Ä
    case 224: // à
    case 228: // ä
        return u'A';
    case 200: // È
    case 201: // É
    case 232: // è
    case 233: // é
        return u'E';
    case 202: // Ê
    case 234: // ê
        return withCircumflex ? u'E' : 0;
    case 231: // ç
        return u'C';
    default:
        return 0;
    }
}

// Walks from the end and replaces characters in place, so the result is exactly as long as the
// input. With keepSeparators false, "Müller.txt" becomes "MUller-txt".
QString FilterFilename(const QString& value, bool keepSeparators) {
    QString result = value;
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        const QChar c = result.at(i);
        const char16_t u = c.unicode();
        if (IsDigit(c) || IsAsciiLetter(c))
            continue;
        if (keepSeparators && (u == u',' || u == u'.' || u == u'/' || u == u':' || u == u';' || u == u'\\'))
            continue;
        // A backslash becomes "_" when separators are not kept. Every other mark up to code 128,
        // the space included, becomes "-".
        if (u == u'\\') {
            result[i] = QLatin1Char('_');
        } else if (u <= 128) {
            result[i] = QLatin1Char('-');
        } else {
            // Characters above 128 that the table lacks, such as Chinese ones, become "-".
            const char16_t base = BaseLetter(u, true);
            result[i] = base ? QChar(base) : QLatin1Char('-');
        }
    }
    return result;
}

} // namespace

// The 1-based position of the last occurrence, or 0 when there is none or the searched text is
// empty; "a" in "banana" gives 6.
int TCheckString::PosRetour(const QString& SubTeilStr, const QString& MainStr) const {
    if (SubTeilStr.isEmpty())
        return 0;
    const qsizetype p = MainStr.lastIndexOf(SubTeilStr);
    return p < 0 ? 0 : static_cast<int>(p) + 1;
}

QString TCheckString::ChinesischToFilename(const QString& Value) const {
    return FilterFilename(Value, false);
}

QString TCheckString::ChinesischFilterSearchField(const QString& Value) const {
    return FilterFilename(Value, true);
}

// Tries parsing instead of reading the locale: if "1.1" parses the mark is ".", else if "1,1"
// parses it is ",", and when neither parses ";" is returned.
QChar TCheckString::DezimalZeichen() const {
    double unused = 0;
    if (platform::TryStrToFloat(QStringLiteral("1.1"), unused))
        return QLatin1Char('.');
    if (platform::TryStrToFloat(QStringLiteral("1,1"), unused))
        return QLatin1Char(',');
    return QLatin1Char(';');
}

bool TCheckString::CheckDataString(const QString& sData, Pruefung aCode) const {
    // An empty string fails every check. This also covers Alpha and NearChar, and NearChar reads
    // the last character below.
    if (sData.isEmpty())
        return false;
    const auto any = [&](auto predicate) { return std::any_of(sData.begin(), sData.end(), predicate); };
    // Every character passes `allowed`, with a "-" allowed in first place.
    const auto allWithSign = [&](auto allowed) {
        for (qsizetype i = 0; i < sData.size(); ++i) {
            if (!(allowed(sData.at(i)) || (i == 0 && sData.at(0) == QLatin1Char('-'))))
                return false;
        }
        return true;
    };
    switch (aCode) {
    case Pruefung::Null:
        // Null through Spezial are "contains" tests: true when any one character is of the class.
        // For Sonder that means code 8364 (the euro sign) or higher.
        return any([](QChar c) { return c.unicode() == 0; });
    case Pruefung::Steuer:
        return any([](QChar c) { return c.unicode() <= 31; });
    case Pruefung::CRLF:
        return any([](QChar c) { return c.unicode() == 13 || c.unicode() == 10; });
    case Pruefung::Escape:
        return any([](QChar c) { return c.unicode() == 27; });
    case Pruefung::Sonder:
        return any([](QChar c) { return c.unicode() >= 8364; });
    case Pruefung::Spezial:
        return any([](QChar c) { return QStringLiteral("',-./").contains(c); });
    case Pruefung::Real: {
        // Real and Ordinal are "consists of" tests: every character must pass, and only the first
        // may be a minus. "-12" is Ordinal and "1-2" is not; a lone "-" passes both.
        const QChar dec = DezimalZeichen();
        return allWithSign([dec](QChar c) { return IsDigit(c) || c == dec; });
    }
    case Pruefung::Ordinal:
        return allWithSign(IsDigit);
    case Pruefung::NearOrdinal: {
        // At least one digit, and more than half the length minus a half, which is half the
        // characters rounded up. "12ab" is NearOrdinal, "1abc" is not.
        const auto digits = std::count_if(sData.begin(), sData.end(), IsDigit);
        return digits > 0 && static_cast<double>(digits) > sData.size() / 2.0 - 0.5;
    }
    case Pruefung::Alpha:
        // No control character and not Ordinal: "12a" counts, while "123" and "-12" do not.
        return !CheckDataString(sData, Pruefung::Steuer) && !CheckDataString(sData, Pruefung::Ordinal);
    case Pruefung::NearChar:
        // False only when the text is NearOrdinal and its last character is at most "@" (code 64).
        // "12a" is NearChar, "ab12" is not.
        return !CheckDataString(sData, Pruefung::NearOrdinal) || sData.back().unicode() > 64;
    case Pruefung::Float: {
        double unused = 0;
        // The text must parse as a number and also hold the probed decimal mark, so "12" is Zahl
        // but not Float.
        return platform::TryStrToFloat(sData, unused) && sData.contains(DezimalZeichen());
    }
    case Pruefung::NearDate: {
        // At least two dots anywhere in the text, with no digits required; "1.2." qualifies.
        const qsizetype first = sData.indexOf(QLatin1Char('.'));
        return first >= 0 && sData.lastIndexOf(QLatin1Char('.')) != first;
    }
    case Pruefung::Zahl: {
        double unused = 0;
        return platform::TryStrToFloat(sData, unused);
    }
    }
    // Reached only for a Pruefung value that none of the cases lists.
    return false;
}

bool TCheckString::CheckDataStringNull(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Null);
}
bool TCheckString::CheckDataStringSteuer(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Steuer);
}
bool TCheckString::CheckDataStringCRLF(const QString& sData) const {
    return CheckDataString(sData, Pruefung::CRLF);
}
bool TCheckString::CheckDataStringEscape(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Escape);
}
bool TCheckString::CheckDataStringSonder(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Sonder);
}
bool TCheckString::CheckDataStringSpezial(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Spezial);
}
bool TCheckString::CheckDataStringReal(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Real);
}
bool TCheckString::CheckDataStringOrdinal(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Ordinal);
}
bool TCheckString::CheckDataStringNearOrdinal(const QString& sData) const {
    return CheckDataString(sData, Pruefung::NearOrdinal);
}
bool TCheckString::CheckDataStringAlpha(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Alpha);
}
bool TCheckString::CheckDataStringNearChar(const QString& sData) const {
    return CheckDataString(sData, Pruefung::NearChar);
}
bool TCheckString::CheckDataStringFloat(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Float);
}
bool TCheckString::CheckDataStringNearDate(const QString& sData) const {
    return CheckDataString(sData, Pruefung::NearDate);
}
bool TCheckString::CheckDataStringZahl(const QString& sData) const {
    return CheckDataString(sData, Pruefung::Zahl);
}

bool TCheckString::CheckDataStringNurZiffern(const QString& StrZiffern) const {
    // Unlike Ordinal, an empty string passes here and a minus is never allowed.
    return std::all_of(StrZiffern.begin(), StrZiffern.end(), IsDigit);
}

QString TCheckString::FillerNullenInFront(const QString& aValue, int aLaenge) const {
    // The value is trimmed first, so only the trimmed text counts toward the length. Longer values
    // come back whole, not cut; "7" with length 3 gives "007".
    QString result = platform::Trim(aValue);
    if (result.size() < aLaenge)
        result.prepend(QString(aLaenge - result.size(), QLatin1Char('0')));
    return result;
}

QString TCheckString::FillerNullenAtTheEnd(const QString& aValue, int aLaenge) const {
    // Same as FillerNullenInFront but pads on the right: " 5 " with length 3 gives "500".
    QString result = platform::Trim(aValue);
    if (result.size() < aLaenge)
        result.append(QString(aLaenge - result.size(), QLatin1Char('0')));
    return result;
}

QString TCheckString::RemoveAllCRLF(const QString& Value) const {
    QString result = Value;
    // A carriage return becomes a space and a line feed is dropped, so "a\r\nb" becomes "a b".
    result.replace(QChar(13), QLatin1Char(' '));
    result.remove(QChar(10));
    return result;
}

QString TCheckString::ReplaceDoppelkreuzForCRLF(const QString& Value) const {
    QString result = Value;
    return result.replace(QLatin1Char('#'), QStringLiteral("\r\n"));
}

QString TCheckString::CRLF(const QString& Feld) const {
    QString result = Feld;
    // Unlike RemoveAllCRLF, both characters are removed without a space, so "a\r\nb" becomes "ab".
    result.remove(QChar(13));
    result.remove(QChar(10));
    return result;
}

int TCheckString::CRLFCount(const QString& Feld) const {
    // Counts CR LF pairs only; a lone CR or LF is not counted.
    return static_cast<int>(Feld.count(QStringLiteral("\r\n")));
}

int TCheckString::FloatPositivNegativFaktor(double aZahl) const {
    // Zero counts as positive.
    return aZahl < 0 ? -1 : 1;
}

void TCheckString::KommaToPunkt(QString& aValue) const {
    // Only the first comma is replaced, so "1,234,5" becomes "1.234,5".
    const qsizetype p = aValue.indexOf(QLatin1Char(','));
    if (p >= 0)
        aValue[p] = QLatin1Char('.');
}

// The result is a position in the list of all descendant QObjects, not among line edits alone. It
// is -1 for a null form or when no line edit has the name.
int TCheckString::SearchEditFieldNr(const QObject* aForm, const QString& aFieldname) const {
    if (!aForm)
        return -1;
    const QList<QObject*> components = aForm->findChildren<QObject*>();
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QObject* component = components.at(i);
        if (component->inherits("QLineEdit") && EqualsIgnoringAsciiCase(component->objectName(), aFieldname))
            return static_cast<int>(i);
    }
    return -1;
}

QString TCheckString::Sperrschrift(const QString& Value) const {
    QString result;
    // Letter spacing: "abc" becomes "a b c", with no space at the ends.
    for (qsizetype i = 0; i < Value.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(' ');
        result += Value.at(i);
    }
    return result;
}

int TCheckString::StringMitGrenzZeichenResultArray(const QString& sFilterFeld, QChar cGrenzZeichen,
                                                   QStringList& asTeilVariableResult) const {
    // Returns the number of trimmed parts, or 0 for empty input; a null delimiter means a space.
    // Parts are written from index 0, overwriting existing entries and appending past the end.
    // Entries beyond the returned count keep their old values.
    if (sFilterFeld.isEmpty())
        return 0;
    const QChar delimiter = cGrenzZeichen.isNull() ? QLatin1Char(' ') : cGrenzZeichen;
    QString rest = sFilterFeld;
    int count = 0;
    const auto store = [&](const QString& part) {
        if (count < asTeilVariableResult.size())
            asTeilVariableResult[count] = part;
        else
            asTeilVariableResult.append(part);
        ++count;
    };
    for (;;) {
        const qsizetype p = rest.indexOf(delimiter);
        if (p < 0) {
            store(platform::Trim(rest));
            return count;
        }
        store(platform::Trim(rest.left(p)));
        // After each cut the rest is limited to 255 characters, and text beyond that is dropped.
        // "a;b;" with ";" gives "a", "b" and an empty third part.
        rest = rest.mid(p + 1).left(255);
    }
}

QString TCheckString::AdressFelderAufKleinGross(const QString& sFilterFeld) const {
    QString s = sFilterFeld.toLower();
    const qsizetype len = s.size();
    // A text starting "von " or "z.h." gets its first letter lowered again at i == 1, after the
    // capital set just below.
    const bool lowerStart = s.startsWith(QLatin1String("von ")) || s.startsWith(QLatin1String("z.h."));
    // Only an ASCII first letter is raised, so "ärzte" stays lower case at its start.
    if (len > 0 && IsAsciiLetter(s.at(0)))
        s[0] = s.at(0).toUpper();
    for (qsizetype i = 1; i < len; ++i) {
        const QChar before = s.at(i - 1);
        if (before == QLatin1Char(' ')) {
            // When exactly two characters follow a space, both are raised and the scan stops:
            // "bern be" becomes "Bern BE".
            if (i + 2 == len) {
                // A two-letter canton or country code at the end.
                s[i] = s.at(i).toUpper();
                s[i + 1] = s.at(i + 1).toUpper();
                break;
            }
            // The space and the next three characters decide. "eth" is raised entirely, "und",
            // "von" and "für" stay lower, and any other word gets a capital.
            const QString word = s.mid(i - 1, 4).toUpper();
            if (word == QLatin1String(" ETH")) {
                for (qsizetype k = i; k < std::min(i + 3, len); ++k)
                    s[k] = s.at(k).toUpper();
            } else if (word != QLatin1String(" UND") && word != QLatin1String(" VON") &&
                       word != QStringLiteral(" FüR") && word != QStringLiteral(" FÜR")) {
                s[i] = s.at(i).toUpper();
            }
        } else if (QStringLiteral("-+(/.").contains(before)) {
            // A letter after "-", "+", "(", "/" or "." is raised too, so "müller-meier" becomes
            // "Müller-Meier".
            s[i] = s.at(i).toUpper();
        }
        if (i == 1 && lowerStart)
            s[0] = s.at(0).toLower();
    }
    // A two-character value becomes all capitals. Otherwise the first "Delaval" becomes "DeLaval".
    if (len == 2) {
        s = s.toUpper();
    } else {
        const qsizetype p = s.indexOf(QLatin1String("Delaval"));
        if (p >= 0)
            s[p + 2] = QLatin1Char('L');
    }
    return s;
}

void TCheckString::ZahlamEnde(QString& sFilterVariable) const {
    // Drops a trailing number together with the spaces around it: "Bahnhofstrasse 12 " becomes
    // "Bahnhofstrasse".
    qsizetype end = sFilterVariable.size();
    while (end > 0 && sFilterVariable.at(end - 1) == QLatin1Char(' '))
        --end;
    while (end > 0 && IsDigit(sFilterVariable.at(end - 1)))
        --end;
    while (end > 0 && sFilterVariable.at(end - 1) == QLatin1Char(' '))
        --end;
    sFilterVariable.truncate(end);
}

bool TCheckString::CheckCharIsFloat(QChar cHilfe) const {
    return IsDigit(cHilfe) || cHilfe == DezimalZeichen();
}

void TCheckString::NurZiffernUndPunkt(QString& sFilterVariable) const {
    // Keeps digits and dots, then turns leading zeros into spaces over the whole length: "a0.50"
    // becomes " .50".
    sFilterVariable.removeIf([](QChar c) { return !IsDigit(c) && c != QLatin1Char('.'); });
    AnfangNull(sFilterVariable, static_cast<int>(sFilterVariable.size()));
}

void TCheckString::UngleichZiffern(QString& sFilterVariable) const {
    sFilterVariable.removeIf([](QChar c) { return !IsDigit(c); });
}

QString TCheckString::WertKurzVariante(const QString& ValueOriginal) const {
    // A short form: the part before the first space, else the part before the first "-", "/", "."
    // or "@", else the camel-case split below, else the whole trimmed value. "Meier AG" gives
    // "Meier" and "info@x" gives "info".
    const QString value = platform::Trim(ValueOriginal);
    // The part before the first occurrence of a mark; empty when the mark is missing or first.
    const auto before = [&value](QChar mark) {
        const qsizetype p = value.indexOf(mark);
        return p > 0 ? value.left(p) : QString();
    };
    QString result = before(QLatin1Char(' '));
    for (const QChar mark : QStringLiteral("-/.@")) {
        if (!result.isEmpty())
            break;
        result = before(mark);
    }
    // A word joined in camel case ("deLaval"): the part before the first capital among the
    // second to fourth characters.
    for (qsizetype i = 1; result.isEmpty() && i <= 3 && i < value.size(); ++i) {
        // Any character without its own lower-case form after a lower-case letter splits the word,
        // digits included: "deLaval" gives "de" and "ab1x" gives "ab".
        const QChar c = value.at(i), previous = value.at(i - 1);
        if (c.toUpper() == c && previous.toUpper() != previous)
            result = value.left(i);
    }
    return result.isEmpty() ? value : result;
}

void TCheckString::SuchNr(QString& sFilterVariable) const {
    // Keeps ASCII letters and digits only, so umlauts and spaces are dropped.
    sFilterVariable.removeIf([](QChar c) { return !IsDigit(c) && !IsAsciiLetter(c); });
}

void TCheckString::AnfangNull(QString& sFilterVariable, int iCheckLang) const {
    const qsizetype len = sFilterVariable.size();
    // Within the first iCheckLang characters (the whole text when it is 0, negative or too large),
    // leading zeros and spaces become spaces and the length stays. "0012" with 3 gives "  12".
    const qsizetype limit = (iCheckLang <= 0 || iCheckLang > len) ? len : iCheckLang;
    for (qsizetype i = 0; i < limit; ++i) {
        const QChar c = sFilterVariable.at(i);
        if (c != QLatin1Char('0') && c != QLatin1Char(' '))
            break;
        sFilterVariable[i] = QLatin1Char(' ');
    }
}

QString TCheckString::Umlaute(const QString& sFilterFeld) const {
    QString result = sFilterFeld;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t u = result.at(i).unicode();
        // Only characters above 128 are looked up. "ê" and letters the table lacks stay as they
        // are; "Zürich" becomes "ZUrich".
        if (u <= 128)
            continue;
        if (const char16_t base = BaseLetter(u, false))
            result[i] = QChar(base);
    }
    return result;
}

void TCheckString::Buchstaben(QString& sFilterVariable) const {
    // Umlauts are mapped to ASCII letters first, so they are removed along with the others:
    // "Zürich 8001" becomes " 8001".
    sFilterVariable = Umlaute(sFilterVariable);
    sFilterVariable.removeIf(IsAsciiLetter);
}

QString TCheckString::ErsatzFuerStrichPunkt(const QString& sFilterFeld) const {
    QString result = sFilterFeld;
    return result.replace(QLatin1Char(';'), QLatin1Char(','));
}

int TCheckString::ZaehleZeichenImString(const QString& sFilterFeld, QChar cZeichen) const {
    return static_cast<int>(sFilterFeld.count(cZeichen));
}

bool TCheckString::PlausiTest_TeilnehmerNr(const QString& aTeilnehmerNr) const {
    // Needs a first dash at 1-based position 2 or 3 and a second dash at least one character after
    // it, with only digits and dashes overall. A three-character prefix must start with "0" and
    // the whole must have at least 6 characters, otherwise 5. "01-2-3" passes and "1--23" fails.
    const qsizetype p1 = aTeilnehmerNr.indexOf(QLatin1Char('-')) + 1;
    if (p1 != 2 && p1 != 3)
        return false;
    const qsizetype p2 = aTeilnehmerNr.mid(p1).indexOf(QLatin1Char('-')) + 1;
    if (p2 < 2)
        return false;
    if (!std::all_of(aTeilnehmerNr.begin(), aTeilnehmerNr.end(),
                     [](QChar c) { return IsDigit(c) || c == QLatin1Char('-'); }))
        return false;
    if (p1 == 3)
        return aTeilnehmerNr.at(0) == QLatin1Char('0') && aTeilnehmerNr.size() >= 6;
    return aTeilnehmerNr.size() >= 5;
}

int TCheckString::IbanPruefwert(const QString& aIban) const {
    // Mod-97 check of the IBAN standard: one "IBAN" prefix is dropped, the first four characters
    // move to the end, and letters become 10 to 35. The result is the remainder mod 97, where 1
    // means valid; any other character or an empty text gives 0.
    QString text = aIban.toUpper();
    const qsizetype p = text.indexOf(QLatin1String("IBAN"));
    if (p >= 0)
        text.remove(p, 4);
    text = text.mid(4) + text.left(4);
    QString digits;
    for (const QChar c : text) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            digits += QString::number(c.unicode() - u'A' + 10);
        else if (IsDigit(c))
            digits += c;
        else
            return 0;
    }
    if (digits.isEmpty())
        return 0;
    // Nine digits at a time keep every piece within a 32-bit integer.
    QString piece = digits.left(9);
    qsizetype next = piece.size();
    for (;;) {
        // Each step puts the previous remainder in front of the next digits, as in long division.
        // "1234567890" gives 123456789 % 97 = 39, then "390" % 97 = 2.
        const int remainder = static_cast<int>(piece.toLongLong() % 97);
        if (next >= digits.size())
            return remainder;
        piece = QString::number(remainder);
        const qsizetype take = 9 - piece.size();
        piece += digits.mid(next, take);
        next += take;
    }
}

bool TCheckString::isElektronischeIBANOK(const QString& iban) const {
    QString text = iban;
    // Spaces are removed before the check; only remainder 1 counts as valid.
    return IbanPruefwert(text.remove(QLatin1Char(' '))) == 1;
}

bool TCheckString::CheckIBAN(const QString& Iban, QString& TeilMitPruefziffern) const {
    QString text = Iban;
    text.remove(QLatin1Char(' '));
    const int value = IbanPruefwert(text);
    if (value == 1) {
        // On success the country code and the check digits as they stand.
        TeilMitPruefziffern = text.left(4);
        return true;
    }
    // Otherwise the country code followed by 98 minus the remainder, padded to two digits:
    // remainder 95 gives "03", and remainder 0 gives "98".
    TeilMitPruefziffern = text.left(2) + QStringLiteral("%1").arg(98 - value, 2, 10, QLatin1Char('0'));
    return false;
}
