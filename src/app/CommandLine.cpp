#include "app/CommandLine.h"

#include "platform/SysUtils.h"
#include "services/uUtil_qz.h"

namespace {

// Only the first 259 characters of the upper-cased command line are read.
constexpr int MaxLineLength = 259;
// A keyword's value is at most this long.
constexpr int MaxValueLength = 255;

const QLatin1Char Blank(' ');
const QLatin1Char Quote('"');

using platform::Trim;
using platform::TrimLeft;
using platform::TrimRight;

QString PathnameChecked(const QString& aDir) {
    return TUtil::PathnameChecked(aDir);
}

// The text after the first colon of the word; the whole word when it has none.
QString ValueOf(const QString& word) {
    return word.mid(word.indexOf(QLatin1Char(':')) + 1, MaxValueLength);
}

bool StartsWith(const QString& word, const char* keyword) {
    return word.startsWith(QLatin1String(keyword));
}

bool Contains(const QString& word, const char* keyword) {
    return word.contains(QLatin1String(keyword));
}

bool EqualsOneOf(const QString& word, std::initializer_list<const char*> keywords) {
    for (const char* keyword : keywords) {
        if (word == QLatin1String(keyword))
            return true;
    }
    return false;
}

// Where the program path at the start of the line ends. A path in double quotes, as Windows
// writes one that holds blanks, runs to its closing quote (to the end without one); any other
// path ends at the first blank.
qsizetype ProgramPathEnd(const QString& line) {
    if (!line.startsWith(Quote))
        return line.indexOf(Blank);
    const qsizetype close = line.indexOf(Quote, 1);
    return close < 0 ? line.size() - 1 : close + 1;
}

// Splits the line into at most ten words after the program path. A double quote inside a word
// keeps the blanks up to the next double quote, and both quotes vanish.
void SplitWords(const QString& aCommandLine, TJobParameter& p) {
    if (aCommandLine.isEmpty())
        return;
    const QString line = aCommandLine.toUpper() + Blank;
    const qsizetype pathEnd = ProgramPathEnd(line);
    QString rest = pathEnd < MaxLineLength ? line.mid(pathEnd, MaxLineLength - pathEnd) : QString();
    rest = Trim(rest) + Blank;

    p.ParameterZaehler = 0;
    do {
        const qsizetype blank = rest.indexOf(Blank);
        const QString word = rest.left(blank + 1);
        const qsizetype open = word.indexOf(Quote);
        const qsizetype close = open >= 0 ? rest.indexOf(Quote, open + 1) : -1;
        QString stored;
        if (close >= 0) {
            stored = TrimLeft(rest.left(open)) + TrimRight(rest.mid(open + 1, close - open - 1));
            rest = rest.mid(close + 1);
        } else {
            stored = Trim(word);
            rest = rest.mid(blank + 1);
        }
        p.Param[p.ParameterZaehler] = stored;
        rest = Trim(rest) + Blank;
        ++p.ParameterZaehler;
    } while (rest.size() > 1 && p.ParameterZaehler < TJobParameter::MaxParameter);
}

void SetUpdateGruppe(TJobParameter& p, const QString& word, const QString& gruppe) {
    p.ToviUpdateGruppenCode = gruppe;
    p.wwwAktion = true;
    p.wwwTesthinweis = word;
    p.TempLoeschSperre = true;
}

// The keyword table: the first row that matches decides, the word is then done.
void ApplyKeyword(const QString& word, TJobParameter& p, CommandLineContext* aContext) {
    static const QLatin1String toviDataDirSave("TOVIDATADIRSAVE");
    static const QLatin1String drittDataDirSave("DRITTDATADIRSAVE");

    if (word.startsWith(toviDataDirSave)) {
        p.QuellPfad = PathnameChecked(word.mid(toviDataDirSave.size(), MaxValueLength));
        p.ToviDataDirSave = true;
        p.wwwAktion = false;
    } else if (StartsWith(word, "-QUELLPFAD:")) {
        p.QuellPfad = PathnameChecked(ValueOf(word));
    } else if (StartsWith(word, "-ZIELPFAD:")) {
        p.ZielPfad = PathnameChecked(ValueOf(word));
        p.ErrorParamkontrolle += word + Blank;
        if (p.ZipPfad.isEmpty())
            p.ZipPfad = p.ZielPfad;
    } else if (StartsWith(word, "-TARGETPATHPLUS:")) {
        p.TargetPathPlus = PathnameChecked(ValueOf(word));
        p.ErrorParamkontrolle += word + Blank;
    } else if (StartsWith(word, "-ZIPPFAD:")) {
        p.ZipPfad = PathnameChecked(ValueOf(word).toUpper());
    } else if (StartsWith(word, "-ZIPNAME:")) {
        const QString value = ValueOf(word);
        p.ZipName = platform::ExtractFileName(value).toLower();
        p.ErrorParamkontrolle += word + Blank;
        if (p.ZipPfad.isEmpty())
            p.ZipPfad = platform::ExtractFilePath(value).toLower();
    } else if (StartsWith(word, "-DATENSICHERUNG")) {
        p.Datensicherung = true;
        p.wwwAktion = false;
    } else if (StartsWith(word, "-DATENRUECKHOLUNG")) {
        p.ErrorParamkontrolle += word + Blank;
        p.DatenRueckholung = true;
        p.wwwAktion = false;
    } else if (word.indexOf(toviDataDirSave) > 0) {
        // The keyword after a path: the path before it is taken as it stands.
        p.QuellPfad = word.left(word.indexOf(toviDataDirSave));
        p.ToviDataDirSave = true;
        p.wwwAktion = false;
    } else if (Contains(word, "DOKUMENTE")) {
        p.Dokumente = true;
    } else if (Contains(word, "EIGENE")) {
        p.Eigene = true;
        p.EigeneWort = word;
    } else if (word.contains(drittDataDirSave)) {
        // "Dokumente und Einstellungen\...\Eigene Dateien" passed without quotes arrives in
        // pieces; the last piece carries the keyword and the earlier ones set the two flags.
        const QString t = Trim(word.left(word.indexOf(drittDataDirSave)));
        if (p.Eigene && p.Dokumente && t == QLatin1String("DATEIEN"))
            p.QuellPfad = QStringLiteral("DOKUMENTE UND ") + p.EigeneWort + Blank + t;
        p.DrittDataDirSave = true;
        p.wwwAktion = false;
    } else if (StartsWith(word, "DATA")) {
        if (aContext)
            aContext->SetDbDataNrInString(word);
    } else if (EqualsOneOf(word, {"TOVIUPDATEALL", "TOVIUPDATE"})) {
        p.ToviUpdateAll = true;
        SetUpdateGruppe(p, word, QStringLiteral("A"));
    } else if (word == QLatin1String("-OHNESAVE")) {
        p.SaveIsNotwendig = false;
    } else if (EqualsOneOf(word,
                           {"TOVIUPDATEA", "TOVIUPDATEB", "TOVIUPDATED", "TOVIUPDATES", "TOVIUPDATEX"})) {
        SetUpdateGruppe(p, word, word.right(1));
    } else if (StartsWith(word, "WOHIN:") || StartsWith(word, "WOHIN/:")) {
        p.Wohin = Trim(ValueOf(word));
    } else if (EqualsOneOf(word, {"IMPORTDELAVAL", "-IMPORTDELAVAL"})) {
        p.ImportDeLaval = true;
        p.wwwAktion = false;
    } else if (Contains(word, "ZIELDIR:") || Contains(word, "ZIELDIR/:")) {
        // "-ZIELDIR:" and "-ZIELDIR/:" contain the forms without the minus.
        p.ZielPfad = PathnameChecked(ValueOf(word));
    } else if (EqualsOneOf(word, {"PARAM/-NEWLINK", "-NEWLINK", "PARAM/NEWLINK", "NEWLINK"})) {
        p.NeuerLink = true;
        p.wwwAktion = false;
    } else if (word == QLatin1String("TEST")) {
        if (aContext)
            aContext->SetTestmodus();
    } else if (word == QLatin1String("STOPP")) {
        // Accepted; no job uses it.
    } else if (word == QLatin1String("SUPERVISOR")) {
        if (aContext)
            aContext->SupervisorEinschalten();
    } else if (word == QLatin1String("AUTOSTARTINSTALL")) {
        p.wwwAktion = false;
    }
}

} // namespace

TJobParameter ReadParameter(const QString& aCommandLine, CommandLineContext* aContext) {
    TJobParameter p;
    try {
        SplitWords(aCommandLine, p);
        for (int i = 0; i < p.ParameterZaehler; ++i)
            ApplyKeyword(p.Param[i], p, aContext);
    } catch (...) {
        // Whatever was read so far stays; the status keeps the program from running a job.
        p.AppStatus = -10;
    }
    return p;
}
