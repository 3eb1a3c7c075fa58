#pragma once
// TConfigWerte: the suite's cache of print and layout settings (documents, labels, envelopes,
// printers, trays). All values are loaded at creation from the data ini of the current data
// set and from the suite ini (file names taken from Tovi at that moment); each has a reader
// and a setter named after its key, and a setter writes a changed value straight back to the
// file, section and key it was read from.
//
// One table (CONFIGWERTE_TABLE below) holds every setting: name (= key), file, section, type
// and default. The accessors, the loading and the write-back all come from it.
//
// Reading: Booleans are stored "1"/"0" and read as integers (non-zero is true); integers and
// floats ("." as decimal separator) that are not numbers give the default, as a missing key
// does; strings are taken as stored (the default only when the key is missing).
// Writing: only when the value changed and the file's text for the key differs; Booleans as
// "1"/"0", numbers in their shortest decimal form. Write errors are swallowed. With no file
// name nothing is written; in developer, supervisor or test mode a beep marks that.
#include <QString>
#include <QVariant>

#include <vector>

// X(name, file, section, type, default)
#define CONFIGWERTE_TABLE(X)                                                                                 \
    /* data ini, Booleans off */                                                                             \
    X(CouvertFensterLinks, Data, "AUSGABE", bool, false)                                                     \
    X(DruckLIPreise, Data, "AUSGABE", bool, false)                                                           \
    X(CheckSeitenStopp, Data, "AUSGABE", bool, false)                                                        \
    X(DruckAbsenderFett, Data, "AUSGABE", bool, false)                                                       \
    X(DruckZusatzUnterstrichen, Data, "AUSGABE", bool, false)                                                \
    X(DruckArtikelNormalFett, Data, "AUSGABE", bool, false)                                                  \
    X(TextblockAlleGanzUnten, Data, "AUSGABE", bool, false)                                                  \
    X(DruckAbsenderGrossschrift, Data, "AUSGABE", bool, false)                                               \
    X(EinzahlungsscheinAlsPDF, Data, "AUSGABE", bool, false)                                                 \
    X(ZweiterSchachtSwitch, Data, "AUSGABE", bool, false)                                                    \
    /* data ini, Booleans on */                                                                              \
    X(DruckBEPreise, Data, "AUSGABE", bool, true)                                                            \
    X(DruckINPreise, Data, "AUSGABE", bool, true)                                                            \
    X(DruckAUArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckBEArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckFAArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckGUArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckINArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckKAArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckLIArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckMAArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckOFArtiNr, Data, "AUSGABE", bool, true)                                                            \
    X(DruckLieferDatumFett, Data, "AUSGABE", bool, true)                                                     \
    X(DruckLieferDatumUnterstrichen, Data, "AUSGABE", bool, true)                                            \
    X(DruckTitelFett, Data, "AUSGABE", bool, true)                                                           \
    X(DruckTitelUnterstrichen, Data, "AUSGABE", bool, true)                                                  \
    X(DruckTitelGroesser, Data, "AUSGABE", bool, true)                                                       \
    X(DruckZusatzFett, Data, "AUSGABE", bool, true)                                                          \
    /* data ini, Booleans of other sections */                                                               \
    X(Fremdwaehrung, Data, "STANDARD", bool, true)                                                           \
    X(SecurityEditCheck, Data, "STANDARD", bool, true)                                                       \
    X(Zweitsprache, Data, "GENERAL", bool, true)                                                             \
    X(ArtikelLager, Data, "ARTIKEL", bool, true)                                                             \
    X(ArtikelPackEinheit, Data, "ARTIKEL", bool, true)                                                       \
    X(KasseTransitPositionen, Data, "ANSICHT", bool, true)                                                   \
    X(Lagerabgang, Data, "ANSICHT", bool, true)                                                              \
    X(MiniAbsender, Data, "AUFTRAG", bool, false)                                                            \
    /* data ini, integers */                                                                                 \
    X(A4ZeilenAnzahl, Data, "AUSGABE", int, 60)                                                              \
    X(LeerzeichenAnzahlFuerMemoEinruecken, Data, "AUSGABE", int, 2)                                          \
    /* data ini, centimetres */                                                                              \
    X(A4LinksCM, Data, "AUSGABE", double, 0.0)                                                               \
    X(BildObenCM, Data, "AUSGABE", double, 0.0)                                                              \
    X(Bild2ObenCM, Data, "AUSGABE", double, 0.0)                                                             \
    X(PosLieferdatumKorrCM, Data, "AUSGABE", double, 0.15)                                                   \
    X(RandUntenCM, Data, "AUSGABE", double, 1.5)                                                             \
    X(BildLinksCM, Data, "AUSGABE", double, 1.5)                                                             \
    X(LinksAbsenderCM, Data, "AUSGABE", double, 1.5)                                                         \
    X(ObenAbsenderCM, Data, "AUSGABE", double, 1.5)                                                          \
    X(PosMWSTNummerCM, Data, "AUSGABE", double, 1.5)                                                         \
    X(PosBeschreibungCM, Data, "AUSGABE", double, 1.5)                                                       \
    X(RandObenCM, Data, "AUSGABE", double, 2.0)                                                              \
    X(ObenAdresseCM, Data, "AUSGABE", double, 5.0)                                                           \
    X(ObenMWSTNummerCM, Data, "AUSGABE", double, 6.0)                                                        \
    X(ObenDatumCM, Data, "AUSGABE", double, 9.5)                                                             \
    X(StartZeilenCM, Data, "AUSGABE", double, 9.5)                                                           \
    X(PosNummerCM, Data, "AUSGABE", double, 11.0)                                                            \
    X(Bild2LinksCM, Data, "AUSGABE", double, 12.0)                                                           \
    X(PosAdresseCM, Data, "AUSGABE", double, 12.0)                                                           \
    X(PosDatumCM, Data, "AUSGABE", double, 12.0)                                                             \
    X(PosMengeCM, Data, "AUSGABE", double, 13.8)                                                             \
    X(PosPreisCM, Data, "AUSGABE", double, 16.9)                                                             \
    X(PosLinienCM, Data, "AUSGABE", double, 18.2)                                                            \
    X(PosTotalCM, Data, "AUSGABE", double, 18.6)                                                             \
    /* data ini, texts */                                                                                    \
    X(AuftragsPrinter, Data, "AUSGABE", QString, "")                                                         \
    X(OrtDatum, Data, "AUSGABE", QString, "")                                                                \
    X(ErsterSchacht, Data, "AUSGABE", QString, "")                                                           \
    X(ZweiterSchacht, Data, "AUSGABE", QString, "")                                                          \
    X(AuftragsRabattStandard, Data, "STANDARD", QString, "")                                                 \
    X(LieferStandard, Data, "STANDARD", QString, "")                                                         \
    X(ReferenzStandard, Data, "STANDARD", QString, "")                                                       \
    X(ProzentStandard, Data, "STANDARD", QString, "")                                                        \
    X(KopienAnzahlIN, Data, "AUSGABE", QString, "1")                                                         \
    X(KopienAnzahlAU, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlBE, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlBR, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlFA, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlGU, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlKA, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlLI, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlMA, Data, "AUSGABE", QString, "2")                                                         \
    X(KopienAnzahlOF, Data, "AUSGABE", QString, "2")                                                         \
    /* suite ini, Booleans off */                                                                            \
    X(NameVorname, Tovi, "AUSGABE", bool, false)                                                             \
    X(ExtraSchrift, Tovi, "AUSGABE", bool, false)                                                            \
    X(GruppenTotalHinten, Tovi, "AUSGABE", bool, false)                                                      \
    X(TelefonAuftragsbestaetigungen, Tovi, "AUSGABE", bool, false)                                           \
    X(ArtikelKleberAbsender, Tovi, "AUSGABE", bool, false)                                                   \
    X(EtikettenQuerDruck, Tovi, "AUSGABE", bool, false)                                                      \
    X(Bild1SchwarzWeiss, Tovi, "AUSGABE", bool, false)                                                       \
    X(NettoImGruppenTotalDrucken, Tovi, "AUSGABE", bool, false)                                              \
    /* suite ini, Booleans on */                                                                             \
    X(LandCodePrint, Tovi, "AUSGABE", bool, true)                                                            \
    X(TelefonOfferten, Tovi, "AUSGABE", bool, true)                                                          \
    X(TelefonLieferschein, Tovi, "AUSGABE", bool, true)                                                      \
    X(AdressKleberSchalter, Tovi, "AUSGABE", bool, true)                                                     \
    X(ArtikelKleberSchalter, Tovi, "AUSGABE", bool, true)                                                    \
    X(GruppenTotalDrucken, Tovi, "AUSGABE", bool, true)                                                      \
    /* suite ini, integers */                                                                                \
    X(AdressKleberTypPosition, Tovi, "AUSGABE", int, 0)                                                      \
    X(ArtikelKleberTypPosition, Tovi, "AUSGABE", int, 0)                                                     \
    X(AdresslisteFontSize, Tovi, "AUSGABE", int, 8)                                                          \
    X(AdressKleberFontSize, Tovi, "AUSGABE", int, 10)                                                        \
    X(ZeilenHoeheCouvert, Tovi, "AUSGABE", int, 200)                                                         \
    X(ObenStartC5, Tovi, "AUSGABE", int, 900)                                                                \
    X(ObenStartC4, Tovi, "AUSGABE", int, 1200)                                                               \
    /* suite ini, centimetres */                                                                             \
    X(ZeilenHoeheKleber, Tovi, "AUSGABE", double, 0.4)                                                       \
    X(ZeilenHoehe, Tovi, "AUSGABE", double, 0.45)                                                            \
    X(ObenKleberStart, Tovi, "AUSGABE", double, 0.5)                                                         \
    X(KleberRandLinks, Tovi, "AUSGABE", double, 0.5)                                                         \
    /* suite ini, texts */                                                                                   \
    X(AdressKleberPrinter, Tovi, "AUSGABE", QString, "")                                                     \
    X(ArtikelKleberPrinter, Tovi, "AUSGABE", QString, "")                                                    \
    X(LastPrinter, Tovi, "AUSGABE", QString, "")                                                             \
    X(AdressKleberFontName, Tovi, "AUSGABE", QString, "Arial")

class TConfigWerte {
public:
    enum class TFile { Data, Tovi };
    enum class TKind { Bool, Int, Float, String };

    // One row of the table.
    struct TEntry {
        const char* Key;
        TFile File;
        const char* Section;
        TKind Kind;
        QVariant Default;
    };

    // Index of each setting in Entries().
    enum TIndex {
#define CONFIGWERTE_INDEX(name, file, section, type, def) k##name,
        CONFIGWERTE_TABLE(CONFIGWERTE_INDEX)
#undef CONFIGWERTE_INDEX
            kCount
    };

    // Largest position of the total column; a larger stored value reads as this.
    static constexpr double kPosTotalCMMax = 19.0;

    static const std::vector<TEntry>& Entries();

    TConfigWerte();

    // (Re)loads every setting from the data ini and the suite ini.
    void InitNew();
    bool Inited() const {
        return fInited;
    }

    // Moves the keys of the obsolete [PRINTER] section to [AUSGABE] where [AUSGABE] has none
    // (suite ini: also removes stale form stamps of [Application]; data ini: drops the
    // "DeziMM" keys first). Nothing happens when the file does not exist.
    void ConfigToviIniBereinigen();
    void ConfigDataIniBereinigen();

    // Generic access by index, for code that walks the table.
    QVariant Value(TIndex aIndex);
    void SetValue(TIndex aIndex, const QVariant& aValue);

#define CONFIGWERTE_ACCESSORS(name, file, section, type, def)                                                \
    type name() {                                                                                            \
        return Value(k##name).value<type>();                                                                 \
    }                                                                                                        \
    void Set##name(const type& aValue) {                                                                     \
        SetValue(k##name, QVariant::fromValue<type>(aValue));                                                \
    }
    CONFIGWERTE_TABLE(CONFIGWERTE_ACCESSORS)
#undef CONFIGWERTE_ACCESSORS

private:
    QString FileOf(const TEntry& aEntry) const;
    QVariant Load(const TEntry& aEntry, const QString& aFile) const;
    void PrinterSectionToAusgabe(const QString& aFile);

    bool fInited = false;
    QString fDataIniFilename;
    QString fToviIniFilename;
    std::vector<QVariant> fValues;
};
