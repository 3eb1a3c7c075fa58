#pragma once
// The keywords on the program's command line, read into the job fields of the main form.
//
// The suite's main menu starts this program with up to ten keywords. ReadParameter splits the
// command-line text into words and applies the keyword table; it needs no window and no global
// object. The three keywords that change the application context (the database number, the
// test mode and the supervisor level) are handed to a CommandLineContext, in the order in which
// they stand on the line.
#include <QString>

#include <array>

// Receives the keywords that act on the application context rather than on the job fields.
class CommandLineContext {
public:
    virtual ~CommandLineContext() = default;
    // A word that begins with "DATA" (the database directory DATAnnnn).
    virtual void SetDbDataNrInString(const QString& aWord) = 0;
    // "TEST".
    virtual void SetTestmodus() = 0;
    // "SUPERVISOR": switches the supervisor level to 1 when it is still 0.
    virtual void SupervisorEinschalten() = 0;
};

// The job fields that the command line sets. Defaults are the values the main form gives its
// fields before the command line is read.
struct TJobParameter {
    static constexpr int MaxParameter = 10;

    QString ErrorParamkontrolle;             // every path keyword word, each followed by one blank
    QString wwwTesthinweis;                  // the update keyword word that chose the update
    QString ZipName;                         // archive file name, lower case
    QString ZipPfad;                         // archive directory with one trailing backslash
    QString QuellPfad;                       // source directory of a zip job
    QString ZielPfad;                        // target directory
    QString TargetPathPlus;                  // second directory that receives a copy of a new archive
    QString ToviUpdateGruppenCode;           // "A", "B", "D", "S", "X" or empty
    QString Wohin;                           // value of "WOHIN:"; accepted, used by no job
    QString EigeneWort;                      // the word that held "EIGENE"
    int ParameterZaehler = 0;                // number of words in Param (0..10)
    std::array<QString, MaxParameter> Param; // the command-line words, upper case

    bool SaveIsNotwendig = true; // false with "-OHNESAVE"
    bool Datensicherung = false;
    bool DatenRueckholung = false;
    bool TempLoeschSperre = false;
    bool NeuerLink = false;
    bool ToviUpdateAll = false;
    bool ImportDeLaval = false;
    bool ToviDataDirSave = false;
    bool DrittDataDirSave = false;
    bool Eigene = false;
    bool Dokumente = false;
    bool wwwAktion = false;

    // 0, or -10 when reading the line failed; the fields keep what was set until then.
    int AppStatus = 0;
};

// Splits aCommandLine (program path followed by the keywords) and applies the keyword table.
// aContext may be null, then the context keywords are only recognised.
TJobParameter ReadParameter(const QString& aCommandLine, CommandLineContext* aContext);
