#pragma once
// Text tests and clean-ups for data entry, file names, addresses, account numbers and IBANs.
// Texts are 16-bit strings compared by character code: a digit is 48..57, an ASCII letter
// 65..90 or 97..122. Positions count from 1. Parameters passed by non-const reference are
// changed in place. No operation throws; a failed conversion counts as false, 0 or "-".
#include <QString>
#include <QStringList>

class QObject;

class TCheckString {
public:
    TCheckString() = default;
    ~TCheckString() = default;

    // Position of the last occurrence of SubTeilStr in MainStr, 0 when none or when
    // SubTeilStr is empty.
    int PosRetour(const QString& SubTeilStr, const QString& MainStr) const;
    // Same length, every character replaced so that the text can serve as a file name:
    // digits and ASCII letters stay, "\" becomes "_", umlauts and accented letters their base
    // letter in upper case, everything else "-" (also "." - keep an extension apart).
    QString ChinesischToFilename(const QString& Value) const;
    // The same cleaning, but "," "." "/" ":" ";" and "\" stay for search fields.
    QString ChinesischFilterSearchField(const QString& Value) const;

    // Data-string tests; all are false for an empty text.
    bool CheckDataStringNull(const QString& sData) const;
    bool CheckDataStringSteuer(const QString& sData) const;
    bool CheckDataStringCRLF(const QString& sData) const;
    bool CheckDataStringEscape(const QString& sData) const;
    bool CheckDataStringSonder(const QString& sData) const;
    bool CheckDataStringSpezial(const QString& sData) const;
    bool CheckDataStringReal(const QString& sData) const;
    bool CheckDataStringOrdinal(const QString& sData) const;
    bool CheckDataStringNearOrdinal(const QString& sData) const;
    bool CheckDataStringAlpha(const QString& sData) const;
    bool CheckDataStringNearChar(const QString& sData) const;
    bool CheckDataStringFloat(const QString& sData) const;
    bool CheckDataStringNearDate(const QString& sData) const;
    bool CheckDataStringZahl(const QString& sData) const;
    // True when every character is a digit, also for an empty text.
    bool CheckDataStringNurZiffern(const QString& StrZiffern) const;

    QString FillerNullenInFront(const QString& aValue, int aLaenge) const;
    QString FillerNullenAtTheEnd(const QString& aValue, int aLaenge) const;
    QString RemoveAllCRLF(const QString& Value) const;
    QString ReplaceDoppelkreuzForCRLF(const QString& Value) const;
    QString CRLF(const QString& Feld) const;
    int CRLFCount(const QString& Feld) const;
    int FloatPositivNegativFaktor(double aZahl) const;
    void KommaToPunkt(QString& aValue) const;
    // Index, in the list of all objects below aForm, of the first line edit whose object
    // name equals aFieldname ignoring ASCII case; -1 when none.
    int SearchEditFieldNr(const QObject* aForm, const QString& aFieldname) const;
    QString Sperrschrift(const QString& Value) const;
    // Splits at the delimiter (a blank for character 0) into trimmed parts, written to
    // asTeilVariableResult from index 0 on (the list grows as needed; later entries stay).
    // Returns the number of parts, 0 for an empty text.
    int StringMitGrenzZeichenResultArray(const QString& sFilterFeld, QChar cGrenzZeichen,
                                         QStringList& asTeilVariableResult) const;
    QString AdressFelderAufKleinGross(const QString& sFilterFeld) const;
    void ZahlamEnde(QString& sFilterVariable) const;
    bool CheckCharIsFloat(QChar cHilfe) const;
    void NurZiffernUndPunkt(QString& sFilterVariable) const;
    void UngleichZiffern(QString& sFilterVariable) const;
    QString WertKurzVariante(const QString& ValueOriginal) const;
    void SuchNr(QString& sFilterVariable) const;
    void AnfangNull(QString& sFilterVariable, int iCheckLang) const;
    QString Umlaute(const QString& sFilterFeld) const;
    void Buchstaben(QString& sFilterVariable) const;
    QString ErsatzFuerStrichPunkt(const QString& sFilterFeld) const;
    int ZaehleZeichenImString(const QString& sFilterFeld, QChar cZeichen) const;
    // Swiss postal account number: "01-12345-6" or "1-2-3" style.
    bool PlausiTest_TeilnehmerNr(const QString& aTeilnehmerNr) const;
    bool isElektronischeIBANOK(const QString& iban) const;
    // True for a valid IBAN (TeilMitPruefziffern = its first four characters); otherwise
    // false and TeilMitPruefziffern = its first two characters + 98 minus the check value as
    // two digits (for a text with check digits "00" these are the right ones).
    bool CheckIBAN(const QString& Iban, QString& TeilMitPruefziffern) const;

private:
    enum class Pruefung {
        Null = 0,
        Steuer = 1,
        CRLF = 2,
        Escape = 3,
        Sonder = 4,
        Spezial = 5,
        Real = 6,
        Ordinal = 7,
        NearOrdinal = 8,
        Alpha = 9,
        NearChar = 10,
        Float = 11,
        NearDate = 12,
        Zahl = 13,
    };
    bool CheckDataString(const QString& sData, Pruefung aCode) const;
    QChar DezimalZeichen() const;
    // ISO 13616 remainder (1 for a valid IBAN); 0 when the text cannot be read.
    int IbanPruefwert(const QString& aIban) const;
};
