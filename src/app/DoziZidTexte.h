#pragma once
// The user texts of the job window in German, French and Italian, and the job titles.
#include <QString>

struct TSprachTexte {
    QString BitteGeduld;
    QString FrageAbbruchOK;
    QString Error;
    QString KopieNegativ;
    QString AktionSucessstring;
    QString FileAktuellText;
    QString Ausgang; // caption of the abort button
};

// German for every code but "F" and "I"; Italian falls back to French where it has no text of
// its own.
TSprachTexte SprachTexte(const QString& aLanguageFDIE);

// What the title of the job window says.
struct TTitelWahl {
    bool DatenRueckholung = false;
    QString ToviUpdateGruppenCode;
    bool ImportDeLaval = false;
    bool DataDirSave = false; // any of the three save keywords
};

// Titles come in German for "D", Italian for "I" and French for every other code. The restore
// is named before the update group; the price list and the save have one title in all languages.
QString TitelText(const QString& aLanguageFDIE, const TTitelWahl& aWahl);

// The window caption after "DoziViru".
QString FormCaption(bool aTestmodus, int aSupervisorlevel);
