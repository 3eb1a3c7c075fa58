#pragma once
// TCdsUtil: the suite's toolbox for its file-based tables (client data sets, see
// platform/ClientDataSet.h): opening checks, editing with uniform error codes and error-log
// lines, index searches, filter builders for the user's search words, dated safety copies and
// the table status entries of the data ini. No operation throws; failures become false, a code
// in ErrorNr() or an error-log line.
//
// Error-log lines (run time 0, form short name "uCdsUtil" unless noted):
//   -61 "NeuerSatz" (the table's component name), -62 "LoeschenSatz", -63 "Editieren",
//   -64 "Speichern", -65 "Abbrechen", -66 "Schliessen", -67 "Klonen" (the target's name).
//
// Records carry "Id", "IdDatumZeit" and "IdLastChange"; numbered tables also "Nummer".
// All paths are Windows paths.
#include <QString>
#include <QStringList>

#include "platform/ClientDataSet.h"

class TCdsUtil {
public:
    using TClientDataSet = platform::TClientDataSet;

    TCdsUtil() = default;

    int ErrorNr() const { return fErrorNr; }

    bool CheckGeoeffnet(TClientDataSet* aCds);
    // 0 open; -51 no directory part; -52 directory missing; -53 no file part; -54 file missing;
    // -58 the file exists but the table is not open; -59 no table given.
    int CheckGeoeffnetMitFehlerCodeBack(TClientDataSet* aCds);
    bool CheckSuchend(TClientDataSet* aCds);
    bool CheckEditInsert(TClientDataSet* aCds);
    // Merges the change log, closes (a changed table is saved to its file), checks the file:
    // 0 closed and the file exists (or no file name); -91 no table or not open; -92 closed
    // but the file does not exist; -97 merging or closing failed.
    int CloseCds(TClientDataSet* aCds);

    // Stamps "IdDatumZeit" (when empty), "IdLastChange" and "Id" (when empty) before a post.
    bool BeforePost(TClientDataSet* aDataSet, int& aNextPrimaerId);
    void DisplayBreiteHalbieren(TClientDataSet* aCds);
    void FloatDisplayFormatAlle(TClientDataSet* aCds);

    // The plain data-set forms (no log line) and the table forms (with log line on false).
    bool EditierenDataSet(TClientDataSet* aDataSet);
    bool SpeichernDataSet(TClientDataSet* aDataSet);
    bool Editieren(TClientDataSet* aCds);
    bool Speichern(TClientDataSet* aCds);
    bool Abbrechen(TClientDataSet* aCds);
    bool NeuerSatz(TClientDataSet* aCds);
    bool LoeschenSatz(TClientDataSet* aCds);
    bool Schliessen(TClientDataSet* aCds);

    // Index searches. An index is a ";"-separated field-name list.
    bool SortChangeIndex(TClientDataSet* aCds, const QString& aIndex);
    bool FindIndexSaved(TClientDataSet* aCds, const QString& aSuchwort, const QString& aSuchIndex);
    bool FindIndexSavedOnlyOne(TClientDataSet* aCds, const QString& aSuchwort, const QString& aSuchIndex);
    bool FindIndexMultiSaved(TClientDataSet* aCds, const QString& aSuchwort1, const QString& aSuchwort2,
                             const QString& aSuchwort3, int aIndexAnzahl, const QString& aSuchIndex);
    bool FindIndexTovi(TClientDataSet* aCds, const QString& aSuchIndex, const QString& aSuchwert1,
                       const QString& aSuchwert2, const QString& aSuchwert3);
    bool FindNearestMultiSaved(TClientDataSet* aCds, const QString& aSuchwort1, const QString& aSuchWort2,
                               const QString& aSuchWort3, int aIndexAnzahl, const QString& aSuchIndex);

    // Filters.
    bool FilterExecute(TClientDataSet* aCds, const QString& aFilterKomplett);
    QString FilterVorbereitenProFeldMitVonBis(TClientDataSet* aCds, const QString& aSuchFieldname,
                                              const QString& aSuchwertVon, const QString& aSuchwertBis);
    QString FilterVorbereitenProSuchwert(TClientDataSet* aCds, const QString& aSuchwertUpper);

    bool KopieDatensatz(TClientDataSet* CdsSource, TClientDataSet* CdsTarget);
    bool ListFiles(const QString& StartDir, const QString& FileFilter, QStringList& xListe);
    int NextNummerFeststellen(TClientDataSet* aBasisCds);
    int NextPrimaerIdFeststellen(TClientDataSet* aBasisCds);
    bool LastIdSuchen(TClientDataSet* aCds, int aLastId);

    // Safety copies: aPath ends with a separator.
    bool Sicherheitskopie(TClientDataSet* aCds, const QString& aPath, const QString& aShortFilename);
    void SicherheitskopieOldLoeschen(const QString& aPath, const QString& aFilenamePart, int aAnzahlHalten);

    // Status entries in [STATUS] of the Data.ini beside the table.
    void SaveStatusAnzahlBeforeClose(TClientDataSet* aCds);
    void SaveStatusDatumBeforeClose(TClientDataSet* aCds, const QString& aDatumFieldName);

private:
    void Log(const QString& aFormShortName, int aNumber, const QString& aText);
    int NextFeststellen(TClientDataSet* aCds, const QString& aFieldName);
    bool IndexIsCurrent(TClientDataSet* aCds, const QString& aIndex);
    void DeleteOldCopies(const QString& aPath, const QString& aFilenamePart, int aAnzahlHalten);
    void WriteStatus(TClientDataSet* aCds, const QString& aKey, const QString& aValue);

    int fErrorNr = 0;
};
