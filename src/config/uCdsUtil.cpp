/*
 * Helper methods of TCdsUtil over platform::TClientDataSet: state checks, editing wrappers that
 * log failures under their own numbers, and index searches. It also builds filter texts, copies
 * records, finds the next number, makes timestamped safety copies and writes status entries into a
 * Data.ini beside the dataset file. Several methods store their error code in the member fErrorNr,
 * which keeps the result of the last such call. Searches need the dataset in browse state and
 * switch the index through SortChangeIndex, confirmed by IndexIsCurrent. The filter builders quote
 * every literal with Quoted and write numbers through FilterNumber; FilterExecute then applies a
 * finished text.
 */
#include "config/uCdsUtil.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/FilterExpression.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"

using platform::TClientDataSet;
using platform::TDataSetState;
using platform::TField;
using platform::TFieldType;

namespace {

const QString kUnitName = QStringLiteral("uCdsUtil");

// The caller must check aCds for null first.
bool IsEditing(TClientDataSet* aCds) {
    return aCds->State() == TDataSetState::dsEdit || aCds->State() == TDataSetState::dsInsert;
}

// A text literal of the filter language: in single quotes, inner quotes doubled.
QString Quoted(const QString& text) {
    // Example: O'Brien becomes 'O''Brien', so the text cannot end the literal early.
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// A number for a filter: "." as decimal separator, never an exponent.
QString FilterNumber(double value) {
    // Rounds to four decimals, then trims zeros. Examples: 12.5 gives "12.5000", then "12.5"; 3
    // gives "3". -0.00001 gives "-0.0000", then "-0", which is returned as "0".
    QString text = QString::number(value, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

bool ParseNumber(const QString& text, double& value) {
    // Only an optional sign, digits and at most one point are accepted; "5." and ".5" pass, while
    // "1e5", "1,5" and text with blanks are refused. Unlike ParseInteger, the text is not trimmed.
    static const QRegularExpression re(QStringLiteral(R"(^[-+]?(\d+\.?\d*|\.\d+)$)"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool ParseInteger(const QString& text, qint64& value) {
    bool ok = false;
    // Surrounding blanks are trimmed; any other character makes the parse fail.
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

// Booleans as the runtime reads them: "TRUE"/"FALSE" or a number (0 = false).
bool ParseBoolean(const QString& text, bool& value) {
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("TRUE")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("FALSE")) {
        value = false;
        return true;
    }
    double number = 0;
    // Examples: "0.0" gives false, "-1" gives true, and "JA" fails the parse.
    if (!ParseNumber(t, number))
        return false;
    value = number != 0;
    return true;
}

QString BooleanText(bool value) {
    // True is written as "-1".
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace

void TCdsUtil::Log(const QString& aFormShortName, int aNumber, const QString& aText) {
    if (Tovi)
        Tovi->WriteError(aFormShortName, aNumber, 0, aText);
}

// ---------------------------------------------------------------- checks

bool TCdsUtil::CheckGeoeffnet(TClientDataSet* aCds) {
    return aCds && aCds->Active();
}

// The codes come in order: -59 null, 0 open, -51 file name without folder, -52 folder missing, -53
// no file name, -54 file missing, and -58 when the file exists but the dataset is closed.
int TCdsUtil::CheckGeoeffnetMitFehlerCodeBack(TClientDataSet* aCds) {
    if (!aCds) {
        fErrorNr = -59;
    } else if (aCds->Active()) {
        fErrorNr = 0;
    } else {
        const QString name = aCds->FileName();
        if (platform::ExtractFileDir(name).isEmpty())
            fErrorNr = -51;
        else if (!platform::DirectoryExists(platform::ExtractFileDir(name)))
            fErrorNr = -52;
        else if (platform::ExtractFileName(name).isEmpty())
            fErrorNr = -53;
        else if (!platform::FileExists(name))
            fErrorNr = -54;
        else
            fErrorNr = -58;
    }
    return fErrorNr;
}

bool TCdsUtil::CheckSuchend(TClientDataSet* aCds) {
    return aCds && aCds->State() == TDataSetState::dsBrowse;
}

bool TCdsUtil::CheckEditInsert(TClientDataSet* aCds) {
    return aCds && IsEditing(aCds);
}

// The change log is merged before closing. The codes are -91 when the dataset is not open, -97
// when merge or close fails, and -92 when a named file is not there afterwards.
int TCdsUtil::CloseCds(TClientDataSet* aCds) {
    if (!aCds || !aCds->Active()) {
        fErrorNr = -91;
        return fErrorNr;
    }
    if (!aCds->MergeChangeLog() || !aCds->Close()) {
        fErrorNr = -97;
        return fErrorNr;
    }
    fErrorNr = aCds->FileName().isEmpty() || platform::FileExists(aCds->FileName()) ? 0 : -92;
    return fErrorNr;
}

// ---------------------------------------------------------------- record stamps and look

bool TCdsUtil::BeforePost(TClientDataSet* aDataSet, int& aNextPrimaerId) {
    // Stamps the creation and change times and gives a new record its Id. Missing stamp fields
    // make the result false, but the Id is still handled; a missing Id field returns false at
    // once.
    if (!aDataSet)
        return false;
    bool stampsOk = true;
    const TDateTime now = platform::Now();
    TField* created = aDataSet->FindField(QStringLiteral("IdDatumZeit"));
    TField* changed = aDataSet->FindField(QStringLiteral("IdLastChange"));
    if (!created || !changed)
        stampsOk = false;
    // The creation stamp is set only while it is null or 0, so an existing one survives every
    // edit.
    if (created && (created->IsNull() || created->AsFloat() == 0) && !created->SetAsDateTime(now))
        stampsOk = false;
    if (changed && !changed->SetAsDateTime(now))
        stampsOk = false;

    TField* id = aDataSet->FindField(QStringLiteral("Id"));
    if (!id)
        return false;
    // For an auto-increment field nothing is set, yet aNextPrimaerId still advances whenever Id is
    // null or 0.
    if (id->IsNull() || id->AsLargeInt() == 0) {
        if (id->DataType() != TFieldType::ftAutoInc && !id->SetAsInteger(aNextPrimaerId))
            return false;
        ++aNextPrimaerId;
    }
    return stampsOk;
}

void TCdsUtil::DisplayBreiteHalbieren(TClientDataSet* aCds) {
    if (!aCds)
        return;
    for (int i = 0; i < aCds->FieldCount(); ++i) {
        TField* field = aCds->Fields(i);
        // Example: a width of 30 becomes 15 and 11 becomes 5. Widths of 10 or less stay, so
        // repeated calls halve until a width is 10 or below.
        if (field->DisplayWidth() > 10)
            field->SetDisplayWidth(field->DisplayWidth() / 2);
    }
}

void TCdsUtil::FloatDisplayFormatAlle(TClientDataSet* aCds) {
    if (!aCds)
        return;
    for (int i = 0; i < aCds->FieldCount(); ++i) {
        TField* field = aCds->Fields(i);
        if (field->DataType() == TFieldType::ftFloat || field->DataType() == TFieldType::ftCurrency)
            field->SetDisplayFormat(QStringLiteral("#0.00"));
    }
}

// ---------------------------------------------------------------- editing

bool TCdsUtil::EditierenDataSet(TClientDataSet* aDataSet) {
    // Edit is called only in browse state; a dataset already in another state counts as success.
    if (!aDataSet || !aDataSet->Active())
        return false;
    if (aDataSet->State() == TDataSetState::dsBrowse)
        return aDataSet->Edit();
    return true;
}

// Outside edit or insert there is nothing to post, so the result is true. A failed Post is
// followed by Cancel, which drops the pending changes.
bool TCdsUtil::SpeichernDataSet(TClientDataSet* aDataSet) {
    if (!aDataSet || !aDataSet->Active())
        return false;
    if (!IsEditing(aDataSet))
        return true;
    if (aDataSet->Post())
        return true;
    aDataSet->Cancel();
    return false;
}

bool TCdsUtil::Editieren(TClientDataSet* aCds) {
    if (EditierenDataSet(aCds))
        return true;
    Log(kUnitName, -63, QStringLiteral("Editieren"));
    return false;
}

bool TCdsUtil::Speichern(TClientDataSet* aCds) {
    if (SpeichernDataSet(aCds))
        return true;
    Log(kUnitName, -64, QStringLiteral("Speichern"));
    return false;
}

bool TCdsUtil::Abbrechen(TClientDataSet* aCds) {
    // A null dataset, or one not in editing state, counts as success; only a failed Cancel is
    // logged as -65.
    if (!aCds || !IsEditing(aCds) || aCds->Cancel())
        return true;
    Log(kUnitName, -65, QStringLiteral("Abbrechen"));
    return false;
}

// Append runs only from browse state; after a failed Append the dataset is cancelled back. The log
// line carries the dataset's name when there is one.
bool TCdsUtil::NeuerSatz(TClientDataSet* aCds) {
    if (aCds && aCds->State() == TDataSetState::dsBrowse) {
        if (aCds->Append())
            return true;
        aCds->Cancel();
    }
    Log(aCds ? aCds->Name() : kUnitName, -61, QStringLiteral("NeuerSatz"));
    return false;
}

bool TCdsUtil::LoeschenSatz(TClientDataSet* aCds) {
    // An empty or closed dataset also counts as a failure and is logged as -62.
    if (aCds && aCds->Active() && !aCds->IsEmpty() && aCds->Delete())
        return true;
    if (aCds)
        aCds->Cancel();
    Log(kUnitName, -62, QStringLiteral("LoeschenSatz"));
    return false;
}

// A pending edit is posted first; when Post fails it is cancelled and the changes are lost, but
// Close is still tried.
bool TCdsUtil::Schliessen(TClientDataSet* aCds) {
    if (!aCds || !aCds->Active())
        return true;
    if (IsEditing(aCds)) {
        if (!aCds->Post())
            aCds->Cancel();
    }
    if (aCds->Close())
        return true;
    Log(kUnitName, -66, QStringLiteral("Schliessen"));
    return false;
}

// ---------------------------------------------------------------- index searches

// True when aIndex names the fields of the current index (without regard to case and blanks).
bool TCdsUtil::IndexIsCurrent(TClientDataSet* aCds, const QString& aIndex) {
    // Field lists are split at ";", trimmed and upper-cased, so "name; Ort" equals "NAME;ORT",
    // while field order still matters. A set IndexName never counts as current.
    auto normal = [](const QString& list) {
        QStringList parts;
        for (const QString& part : list.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!part.trimmed().isEmpty())
                parts << part.trimmed().toUpper();
        return parts;
    };
    return aCds->IndexName().isEmpty() && normal(aCds->IndexFieldNames()) == normal(aIndex);
}

bool TCdsUtil::SortChangeIndex(TClientDataSet* aCds, const QString& aIndex) {
    // Returns false both when the dataset is not browsing and when the index was current already.
    // Callers therefore test IndexIsCurrent again after it.
    if (!CheckSuchend(aCds) || IndexIsCurrent(aCds, aIndex))
        return false;
    aCds->SetIndexFieldNames(aIndex);
    return IndexIsCurrent(aCds, aIndex);
}

bool TCdsUtil::FindIndexSaved(TClientDataSet* aCds, const QString& aSuchwort, const QString& aSuchIndex) {
    // fErrorNr stays -1 when no search could run, and becomes 0 once FindKey ran, found or not.
    fErrorNr = -1;
    if (!CheckSuchend(aCds))
        return false;
    SortChangeIndex(aCds, aSuchIndex);
    if (!IndexIsCurrent(aCds, aSuchIndex))
        return false;
    // One key value only, so aSuchIndex is expected to name a single field.
    const bool found = aCds->FindKey({aSuchwort});
    fErrorNr = 0;
    return found;
}

bool TCdsUtil::FindIndexSavedOnlyOne(TClientDataSet* aCds, const QString& aSuchwort,
                                     const QString& aSuchIndex) {
    if (!FindIndexSaved(aCds, aSuchwort, aSuchIndex))
        return false;
    // Removes duplicates of the word. It filters to the records whose index field equals the word
    // and deletes the last one until one remains, then restores the old filter and searches again
    // to put the cursor on the survivor.
    const QString oldFilter = aCds->Filter();
    const bool oldFiltered = aCds->Filtered();
    // The search word is a quoted literal of the filter, so no word can change the filter's
    // meaning.
    if (aCds->SetFiltered(false) && aCds->SetFilter(aSuchIndex + QStringLiteral(" = ") + Quoted(aSuchwort)) &&
        aCds->SetFiltered(true)) {
        // The loop stops when Last or Delete fails, so a record that cannot be deleted cannot make
        // it spin.
        while (aCds->RecordCount() > 1) {
            if (!aCds->Last() || !aCds->Delete())
                break;
        }
    }
    aCds->SetFiltered(false);
    aCds->SetFilter(oldFilter);
    aCds->SetFiltered(oldFiltered);
    return FindIndexSaved(aCds, aSuchwort, aSuchIndex);
}

// The unnamed int is ignored; the number of key values comes from aSuchIndex in FindIndexTovi.
bool TCdsUtil::FindIndexMultiSaved(TClientDataSet* aCds, const QString& aSuchwort1, const QString& aSuchwort2,
                                   const QString& aSuchwort3, int, const QString& aSuchIndex) {
    // Searches also when the index was current already (a search must not depend on the
    // index that happened to be set before).
    if (!CheckSuchend(aCds))
        return false;
    if (!SortChangeIndex(aCds, aSuchIndex) && !IndexIsCurrent(aCds, aSuchIndex))
        return false;
    return FindIndexTovi(aCds, aSuchIndex, aSuchwort1, aSuchwort2, aSuchwort3);
}

bool TCdsUtil::FindIndexTovi(TClientDataSet* aCds, const QString& aSuchIndex, const QString& aSuchwert1,
                             const QString& aSuchwert2, const QString& aSuchwert3) {
    if (!CheckSuchend(aCds) || aSuchIndex.isEmpty())
        return false;
    // The key count is the number of ";" after one is appended. Example: "A;B" becomes "A;B;",
    // giving two values. "A;;B" also counts as three, and more than three fields gives false.
    QString index = aSuchIndex;
    if (!index.endsWith(QLatin1Char(';')))
        index += QLatin1Char(';');
    switch (index.count(QLatin1Char(';'))) {
    case 1:
        return aCds->FindKey({aSuchwert1});
    case 2:
        return aCds->FindKey({aSuchwert1, aSuchwert2});
    case 3:
        return aCds->FindKey({aSuchwert1, aSuchwert2, aSuchwert3});
    default:
        return false;
    }
}

// Two or three values are passed when aIndexAnzahl says so; any other count passes one value.
bool TCdsUtil::FindNearestMultiSaved(TClientDataSet* aCds, const QString& aSuchwort1,
                                     const QString& aSuchWort2, const QString& aSuchWort3, int aIndexAnzahl,
                                     const QString& aSuchIndex) {
    if (!CheckSuchend(aCds))
        return false;
    SortChangeIndex(aCds, aSuchIndex);
    if (!IndexIsCurrent(aCds, aSuchIndex))
        return false;
    if (aIndexAnzahl == 2)
        return aCds->FindNearest({aSuchwort1, aSuchWort2});
    if (aIndexAnzahl == 3)
        return aCds->FindNearest({aSuchwort1, aSuchWort2, aSuchWort3});
    return aCds->FindNearest({aSuchwort1});
}

// ---------------------------------------------------------------- filters

bool TCdsUtil::FilterExecute(TClientDataSet* aCds, const QString& aFilterKomplett) {
    // Filtering is switched off first, so a SetFilter failure leaves no filter active. An empty
    // filter stays off and returns false.
    if (!aCds)
        return false;
    aCds->SetFiltered(false);
    if (!aCds->SetFilter(aFilterKomplett))
        return false;
    if (!aFilterKomplett.isEmpty())
        aCds->SetFiltered(true);
    return aCds->Filtered();
}

QString TCdsUtil::FilterVorbereitenProFeldMitVonBis(TClientDataSet* aCds, const QString& aSuchFieldname,
                                                    const QString& aSuchwertVon,
                                                    const QString& aSuchwertBis) {
    // Both bounds are trimmed and upper-cased. An empty bis takes von, so a single value gives a
    // range from that value to itself.
    QString von = platform::Trim(aSuchwertVon).toUpper();
    QString bis = platform::Trim(aSuchwertBis).toUpper();
    if (von.isEmpty() && bis.isEmpty())
        return QString();
    if (bis.isEmpty())
        bis = von;
    // The field is found regardless of case; an unknown field, or a type that is not handled
    // below, yields an empty string, meaning no filter.
    const TField* field = nullptr;
    if (aCds)
        for (int i = 0; i < aCds->FieldCount() && !field; ++i)
            if (aCds->Fields(i)->FieldName().compare(aSuchFieldname, Qt::CaseInsensitive) == 0)
                field = aCds->Fields(i);
    if (!field)
        return QString();
    QString lo;
    QString hi;
    switch (field->DataType()) {
    case TFieldType::ftString:
        lo = von;
        // 101 copies of U+00FF follow bis, so a longer value that begins with bis compares below
        // hi as long as its further characters rank below U+00FF. Example: bis "MEIER" then covers
        // "MEIERHOF".
        hi = bis + QString(101, QChar(0xFF));
        break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        qint64 v = 0;
        // A bound that is not an integer falls back to 0 or 2147483647.
        lo = QString::number(ParseInteger(von, v) ? v : 0);
        hi = QString::number(ParseInteger(bis, v) ? v : 2147483647);
        break;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        double v = 0;
        lo = FilterNumber(ParseNumber(von, v) ? v : 0);
        // A bound that is not a number falls back to 0 or 9999999999.99; FilterNumber writes the
        // latter as "9999999999.99".
        hi = FilterNumber(ParseNumber(bis, v) ? v : 9999999999.99);
        break;
    }
    case TFieldType::ftDate: {
        TDateTime v = 0;
        // The lower bound is parsed as a date, the upper one as a date and time; both are written
        // as dd.mm.yyyy text.
        lo = platform::FormatDateTime(QStringLiteral("dd.mm.yyyy"), platform::TryStrToDate(von, v) ? v : 0);
        TDateTime w = 0;
        hi = platform::FormatDateTime(QStringLiteral("dd.mm.yyyy"),
                                      platform::TryStrToDateTime(bis, w) ? w : 999999.999999);
        break;
    }
    case TFieldType::ftBoolean: {
        bool v = false;
        // Unparsed bounds fall back to false and true, so both values are covered.
        lo = BooleanText(ParseBoolean(von, v) ? v : false);
        hi = BooleanText(ParseBoolean(bis, v) ? v : true);
        break;
    }
    default:
        return QString();
    }
    const QString f = field->FieldName();
    // Every bound is quoted, including numbers. Example: (Betrag >= '0' AND Betrag <= '100').
    return QLatin1Char('(') + f + QStringLiteral(" >= ") + Quoted(lo) + QStringLiteral(" AND ") + f +
           QStringLiteral(" <= ") + Quoted(hi) + QLatin1Char(')');
}

// Splits the text into words at blanks. For each word it ORs one condition per field that can hold
// it, and joins the words' groups with AND.
QString TCdsUtil::FilterVorbereitenProSuchwert(TClientDataSet* aCds, const QString& aSuchwertUpper) {
    if (!aCds)
        return QString();
    QStringList words;
    QString rest = platform::Trim(aSuchwertUpper);
    while (!rest.isEmpty()) {
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        if (blank < 0) {
            words << rest;
            break;
        }
        words << rest.left(blank);
        // TrimLeft drops repeated blanks, so no word is empty. Each step keeps at most 255
        // characters of what follows the blank.
        rest = platform::TrimLeft(rest.mid(blank + 1, 255));
    }
    QString result;
    for (const QString& word : words) {
        QStringList conditions;
        for (int i = 0; i < aCds->FieldCount(); ++i) {
            const TField* field = aCds->Fields(i);
            const QString f = field->FieldName();
            switch (field->DataType()) {
            case TFieldType::ftString:
                // Case-insensitive substring match: the word is wrapped in "%" on both sides.
                conditions << QStringLiteral("UPPER(") + f + QStringLiteral(") LIKE UPPER(") +
                                  Quoted(QLatin1Char('%') + word.toUpper() + QLatin1Char('%')) +
                                  QLatin1Char(')');
                break;
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency: {
                QString text = word;
                // A comma counts as decimal point. The tolerance widens with fewer digits: "12,5"
                // gives (f > 12.4901 AND f < 12.5999), and "12" gives (f > 11.9901 AND f <
                // 12.9999).
                text.replace(QLatin1Char(','), QLatin1Char('.'));
                double v = 0;
                if (!ParseNumber(text, v))
                    v = 0;
                const qsizetype point = text.indexOf(QLatin1Char('.'));
                const qsizetype digits = point < 0 ? 0 : text.size() - point - 1;
                const double tolerance = digits == 1   ? 0.0999
                                         : digits == 2 ? 0.0099
                                         : digits >= 3 ? 0.0009
                                                       : 0.9999;
                // For zero or a word that is not a number, only a word starting with "0" adds a
                // condition; any other word adds none for this field.
                if (v != 0)
                    conditions << QLatin1Char('(') + f + QStringLiteral(" > ") + FilterNumber(v - 0.0099) +
                                      QStringLiteral(" AND ") + f + QStringLiteral(" < ") +
                                      FilterNumber(v + tolerance) + QLatin1Char(')');
                else if (word.startsWith(QLatin1Char('0')))
                    conditions << QLatin1Char('(') + f + QStringLiteral(" = '0.0')");
                break;
            }
            case TFieldType::ftSmallint:
            case TFieldType::ftInteger:
            case TFieldType::ftLargeint: {
                qint64 v = 0;
                // The word is compared as written; "007" gives = '007'.
                if (ParseInteger(word, v) && v != 0)
                    conditions << QLatin1Char('(') + f + QStringLiteral(" = ") + Quoted(word) +
                                      QLatin1Char(')');
                else if (word.startsWith(QLatin1Char('0')))
                    conditions << QLatin1Char('(') + f + QStringLiteral(" = '0')");
                break;
            }
            case TFieldType::ftDate:
            case TFieldType::ftDateTime: {
                TDateTime v = 0;
                // Only a word that parses as a date after day 0 adds a condition.
                if (platform::TryStrToDate(word, v) && v > 0)
                    conditions << QLatin1Char('(') + f + QStringLiteral(" = ") +
                                      Quoted(platform::FormatDateTime(QStringLiteral("dd.mm.yyyy"), v)) +
                                      QLatin1Char(')');
                break;
            }
            case TFieldType::ftBoolean: {
                // word is never empty here. A first character of 1, T or W means true and any
                // other means false, so a boolean field adds a condition for every word.
                const QChar first = word.at(0).toUpper();
                const bool value =
                    first == QLatin1Char('1') || first == QLatin1Char('T') || first == QLatin1Char('W');
                conditions << QLatin1Char('(') + f + QStringLiteral(" = ") + Quoted(BooleanText(value)) +
                                  QLatin1Char(')');
                break;
            }
            default:
                break;
            }
        }
        if (conditions.isEmpty())
            continue; // a word that no field can hold adds no group (an empty one would not parse)
        const QString group = QLatin1Char('(') + conditions.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        result += result.isEmpty() ? group : QStringLiteral(" AND ") + group;
    }
    return result;
}

// ---------------------------------------------------------------- copy, numbers, search

bool TCdsUtil::KopieDatensatz(TClientDataSet* CdsSource, TClientDataSet* CdsTarget) {
    // Fields are matched by the target's names. A source lacking one stops the copy with log -67.
    // Blob and memo fields are always set, as bytes or as text, while for other types a null
    // source leaves the target field unchanged.
    bool ok = CdsSource && CdsTarget && CdsTarget->FieldCount() > 0;
    for (int i = 0; ok && i < CdsTarget->FieldCount(); ++i) {
        TField* target = CdsTarget->Fields(i);
        const TField* source = CdsSource->FindField(target->FieldName());
        if (!source) {
            ok = false;
            break;
        }
        switch (target->DataType()) {
        case TFieldType::ftBlob:
        case TFieldType::ftMemo:
            ok = target->SetValue(target->DataType() == TFieldType::ftBlob ? QVariant(source->AsBytes())
                                                                           : QVariant(source->AsString()));
            break;
        case TFieldType::ftString:
        case TFieldType::ftAutoInc:
            if (!source->IsNull())
                ok = target->SetAsString(source->Value().toString());
            break;
        default:
            if (!source->IsNull())
                ok = target->SetValue(source->Value());
            break;
        }
    }
    if (ok)
        return true;
    Log(CdsTarget ? CdsTarget->Name() : kUnitName, -67, QStringLiteral("Klonen"));
    return false;
}

// True also when only a folder name matches the mask, even though no path is added. Matching files
// are appended as full paths and xListe is not cleared first.
bool TCdsUtil::ListFiles(const QString& StartDir, const QString& FileFilter, QStringList& xListe) {
    if (StartDir.isEmpty() || FileFilter.isEmpty() || !platform::DirectoryExists(StartDir))
        return false;
    const QString dir = platform::IncludeTrailingPathDelimiter(StartDir);
    bool found = false;
    for (const QString& name : platform::ListDirectories(dir))
        found = found || platform::MatchesMask(name, FileFilter);
    for (const QString& name : platform::ListFiles(dir)) {
        if (platform::MatchesMask(name, FileFilter)) {
            found = true;
            xListe << dir + name;
        }
    }
    return found;
}

// Switches the index to the field and reads the last, highest value plus one. An empty dataset
// gives 1, and a failed Last or index switch gives 0.
int TCdsUtil::NextFeststellen(TClientDataSet* aCds, const QString& aFieldName) {
    if (!aCds || !aCds->Active() || !aCds->FindField(aFieldName))
        return 0;
    const QString oldIndexName = aCds->IndexName();
    const QString oldFields = aCds->IndexFieldNames();
    if (!IndexIsCurrent(aCds, aFieldName) && !aCds->SetIndexFieldNames(aFieldName))
        return 0;
    int result = 0;
    if (aCds->Last())
        result = aCds->IsEmpty() ? 1 : static_cast<int>(aCds->FindField(aFieldName)->AsLargeInt() + 1);
    // A named index is restored by name, otherwise the old field list is restored when it differs.
    if (!oldIndexName.isEmpty())
        aCds->SetIndexName(oldIndexName);
    else if (!IndexIsCurrent(aCds, oldFields))
        aCds->SetIndexFieldNames(oldFields);
    return result;
}

int TCdsUtil::NextNummerFeststellen(TClientDataSet* aBasisCds) {
    return NextFeststellen(aBasisCds, QStringLiteral("Nummer"));
}

int TCdsUtil::NextPrimaerIdFeststellen(TClientDataSet* aBasisCds) {
    return NextFeststellen(aBasisCds, QStringLiteral("Id"));
}

// Linear scan from the first record; on a match the cursor stays on it.
bool TCdsUtil::LastIdSuchen(TClientDataSet* aCds, int aLastId) {
    if (!aCds || !aCds->Active())
        return false;
    const TField* id = aCds->FindField(QStringLiteral("Id"));
    if (!id || !aCds->First())
        return false;
    while (!aCds->Eof()) {
        if (!id->IsNull() && id->AsLargeInt() == aLastId)
            return true;
        if (!aCds->Next())
            break;
    }
    return false;
}

// ---------------------------------------------------------------- safety copies

bool TCdsUtil::Sicherheitskopie(TClientDataSet* aCds, const QString& aPath, const QString& aShortFilename) {
    // The name is aPath + aShortFilename + "_SAVE" + the time as yyyy-mm-dd_hhnn + ".CDS". aPath
    // is joined without a separator, so it must end with one, and two copies in the same minute
    // share a name.
    if (!aCds || !aCds->Active() || aCds->RecordCount() == 0)
        return false;
    if (!platform::DirectoryExists(aPath) && !platform::ForceDirectories(aPath))
        return false;
    return aCds->SaveToFile(aPath + aShortFilename + QStringLiteral("_SAVE") +
                            platform::FormatDateTime(QStringLiteral("yyyy-mm-dd_hhnn"), platform::Now()) +
                            QStringLiteral(".CDS"));
}

void TCdsUtil::DeleteOldCopies(const QString& aPath, const QString& aFilenamePart, int aAnzahlHalten) {
    // At least one copy is always kept.
    const int keep = std::max(1, aAnzahlHalten);
    const QString mask = aFilenamePart + QStringLiteral("*.CDS");
    QStringList names;
    for (const QString& name : platform::ListFiles(aPath))
        if (platform::MatchesMask(name, mask))
            names << name;
    // Names are ordered without regard to case; with the timestamp format, copies of the same
    // prefix sort oldest first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const qsizetype n = names.size();
    // The third, second and first oldest go, in this order, as far as more than keep remain.
    if (n > keep + 2)
        platform::DeleteFile(aPath + names.at(2));
    if (n > keep + 1)
        platform::DeleteFile(aPath + names.at(1));
    if (n > keep)
        platform::DeleteFile(aPath + names.at(0));
}

// For the BuchKonten 2019 and 2018 prefixes, copies of the years 2018 down to 2001 are pruned as
// well, each with the same keep count.
void TCdsUtil::SicherheitskopieOldLoeschen(const QString& aPath, const QString& aFilenamePart,
                                           int aAnzahlHalten) {
    DeleteOldCopies(aPath, aFilenamePart, aAnzahlHalten);
    const QString upper = aFilenamePart.toUpper();
    if (upper.startsWith(QLatin1String("BUCHKONTEN_2019")) ||
        upper.startsWith(QLatin1String("BUCHKONTEN_2018"))) {
        for (int year = 2018; year >= 2001; --year)
            DeleteOldCopies(
                aPath,
                QStringLiteral("BuchKonten_2019").replace(QLatin1String("2019"), QString::number(year)),
                aAnzahlHalten);
    }
}

// ---------------------------------------------------------------- status entries

void TCdsUtil::WriteStatus(TClientDataSet* aCds, const QString& aKey, const QString& aValue) {
    // Data.ini is looked for in the dataset's folder. A missing file means nothing is written, and
    // the entry is written only when its value differs.
    const QString ini = platform::ExtractFilePath(aCds->FileName()).toUpper() + QStringLiteral("Data.ini");
    if (!platform::FileExists(ini))
        return;
    const QString section = QStringLiteral("STATUS");
    if (platform::GetPrivateProfileString(section, aKey, QString(), ini) != aValue)
        platform::WritePrivateProfileString(section, aKey, aValue, ini);
}

// Example: a dataset file konten.cds gives KONTEN.
static QString StatusName(const TClientDataSet* aCds) {
    QString name = platform::ExtractFileName(aCds->FileName()).toUpper();
    if (name.endsWith(QLatin1String(".CDS")))
        name.chop(4);
    return name;
}

void TCdsUtil::SaveStatusAnzahlBeforeClose(TClientDataSet* aCds) {
    if (!aCds || !aCds->Active() || aCds->FileName().isEmpty())
        return;
    // The filter is switched off so that the count covers every record; it stays off afterwards.
    aCds->SetFiltered(false);
    WriteStatus(aCds, QStringLiteral("ANZAHL-") + StatusName(aCds), QString::number(aCds->RecordCount()));
}

void TCdsUtil::SaveStatusDatumBeforeClose(TClientDataSet* aCds, const QString& aDatumFieldName) {
    if (!aCds || !aCds->Active() || aCds->FileName().isEmpty())
        return;
    aCds->SetFiltered(false);
    QString value;
    // The date is read also when the date index was current already.
    const TField* field = aCds->FindField(aDatumFieldName);
    // Reads the date of the last record in date order. When anything fails, an empty value is
    // written, clearing the entry.
    if (field && (SortChangeIndex(aCds, aDatumFieldName) || IndexIsCurrent(aCds, aDatumFieldName)) &&
        aCds->Last() && !aCds->IsEmpty() && !field->IsNull())
        value = platform::FormatDateTime(QStringLiteral("dd.mm.yyyy"), field->AsDateTime());
    WriteStatus(aCds, QStringLiteral("LAST-FIELD-DATUM-") + StatusName(aCds), value);
}
