/*
 * Builds the user-facing strings of a run from a one-letter language code. SprachTexte fills the
 * fixed texts, TitelText picks the heading for the chosen job, and FormCaption builds the window
 * caption. Unknown codes fall back differently: SprachTexte keeps German, while the group titles
 * fall back to French.
 */
#include "app/DoziZidTexte.h"

// Starts from German and overwrites in layers: "F" and "I" both take the French set, then "I"
// overwrites again with Italian. FileAktuellText is not overwritten for "I", so Italian keeps
// "déjà à jour".
TSprachTexte SprachTexte(const QString& aLanguageFDIE) {
    TSprachTexte t;
    t.BitteGeduld = QStringLiteral("Bitte Geduld ...");
    t.FrageAbbruchOK = QStringLiteral("Möchten Sie wirklich abbrechen?");
    t.Error = QStringLiteral("Fehler");
    // KopieNegativ is built from Error as it stands at this point, so each language block must set
    // Error before it.
    t.KopieNegativ = t.Error + QStringLiteral(": Kopieren nicht möglich!");
    t.AktionSucessstring = QStringLiteral("Aktion erfolgreich");
    t.FileAktuellText = QStringLiteral("bereits aktuell");
    t.Ausgang = QStringLiteral("Abbruch");
    if (aLanguageFDIE == QLatin1String("F") || aLanguageFDIE == QLatin1String("I")) {
        t.BitteGeduld = QStringLiteral("Patience ...");
        t.FrageAbbruchOK = QStringLiteral("Voulez-vous vraiment déconnecter?");
        t.Error = QStringLiteral("Erreur");
        t.KopieNegativ = t.Error + QStringLiteral(": impossible de copier les données!");
        t.AktionSucessstring = QStringLiteral("Action réalisée avec succès");
        t.FileAktuellText = QStringLiteral("déjà à jour");
        t.Ausgang = QStringLiteral("Abandon");
    }
    if (aLanguageFDIE == QLatin1String("I")) {
        t.BitteGeduld = QStringLiteral("Abbia pazienza ...");
        t.FrageAbbruchOK = QStringLiteral("Volete veramente interrompere?");
        t.Error = QStringLiteral("Errore");
        t.KopieNegativ = t.Error + QStringLiteral(": Azione impossibile / Fine!");
        t.AktionSucessstring = QStringLiteral("Azione con successo");
        t.Ausgang = QStringLiteral("Fine");
    }
    return t;
}

namespace {

struct TGruppenTitel {
    QLatin1Char gruppe;
    const char* deutsch;
    const char* franzoesisch;
    const char* italienisch;
};

// One row per update group; TitelText compares ToviUpdateGruppenCode against each row's letter.
const TGruppenTitel GruppenTitel[] = {
    {QLatin1Char('A'), "Programm-Aktualisierung Rizezuv A-Z (Teil-A)", "Nouveautés Rizezuv A-Z (part-A)",
     "Nuovo Rizezuv A-Z (Part-A)"},
    {QLatin1Char('B'), "Programm-Aktualisierung Buchhaltung (Teil-B)", "Nouveautés comptabilités (part-B)",
     "Nuovo comptabilo (Part-B)"},
    {QLatin1Char('D'), "Programm-Aktualisierung Diverses (Teil-D)", "Nouveautés diverse (part-D)",
     "Nuovo diverso (Part-D)"},
    {QLatin1Char('S'), "Programm-Aktualisierung System (Teil-S)", "Nouveautés system (part-S)",
     "Nuovo system (Part-S)"},
    {QLatin1Char('X'), "Programm-Aktualisierung eXtras (letzter Teil-X)", "Nouveautés eXtras (part-X)",
     "Nuovo eXtras (Part-X)"},
};

// Only "D" and "I" are matched; every other code, empty included, yields the French text.
QString InSprache(const QString& aLanguageFDIE, const char* deutsch, const char* franzoesisch,
                  const char* italienisch) {
    if (aLanguageFDIE == QLatin1String("D"))
        return QString::fromUtf8(deutsch);
    if (aLanguageFDIE == QLatin1String("I"))
        return QString::fromUtf8(italienisch);
    return QString::fromUtf8(franzoesisch);
}

} // namespace

// Data retrieval takes precedence over any group code. Example: group "B" with code "D" gives
// "Programm-Aktualisierung Buchhaltung (Teil-B)". The letters are distinct, so at most one row
// matches.
QString TitelText(const QString& aLanguageFDIE, const TTitelWahl& aWahl) {
    QString titel;
    if (aWahl.DatenRueckholung) {
        titel =
            InSprache(aLanguageFDIE, "Datenrückholung", "transfert en cours ...", "Ritornamento dei dati");
    } else {
        for (const TGruppenTitel& g : GruppenTitel) {
            if (aWahl.ToviUpdateGruppenCode == QString(g.gruppe))
                titel = InSprache(aLanguageFDIE, g.deutsch, g.franzoesisch, g.italienisch);
        }
    }
    // These German-only titles apply only when no group title was found; otherwise the result
    // stays empty.
    if (titel.isEmpty()) {
        if (aWahl.ImportDeLaval)
            titel = QStringLiteral("Dekomprimierung DeLaval-Daten");
        else if (aWahl.DataDirSave)
            titel = QStringLiteral("Autom. Datensicherung komprimiert");
    }
    return titel;
}

QString FormCaption(bool aTestmodus, int aSupervisorlevel) {
    QString caption = QStringLiteral("DoziViru");
    caption +=
        aTestmodus ? QStringLiteral(" / TEST - \"ZidUdod\"") : QStringLiteral(" / DoziZid - \"ZidUdod\"");
    // Example: test mode with level 2 appends " / Supervisor-Level: 2"; levels of zero or below
    // add nothing.
    if (aSupervisorlevel > 0)
        caption += QStringLiteral(" / Supervisor-Level: ") + QString::number(aSupervisorlevel);
    return caption;
}
