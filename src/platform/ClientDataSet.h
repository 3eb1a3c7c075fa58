#pragma once
// The client data set: an in-memory table with named, typed fields, a current record, the
// states inactive / browse / edit / insert, a change log, indexes over field-name lists,
// filter expressions (see FilterExpression.h) and ".CDS" table files.
//
// Each data set owns its own in-memory SQLite database. Records live in one table, indexes are
// SQLite indexes, filters are translated into SQL with bound parameters.
//
// Our ".CDS" files are SQLite database files (readable with the sqlite3 tool), not the binary
// format of the Windows engine. A file carries the field definitions, the index definitions,
// the records and the change log, and its schema version in user_version. A save writes a
// temporary file in the same folder (VACUUM INTO), flushes it to disk and renames it into
// place, so a crash leaves the old or the new file, never half a table. A file that is not
// SQLite, truncated, of a newer schema version, holding anything but our tables (triggers,
// views), or larger than 4 GB (a table is held in memory whole) is refused with false and
// LastError().
//
// File names are Windows paths (platform/WinPath.h).
//
// No operation throws: each returns its truth value and leaves the reason in LastError().
// Field values are read and written on the current record; a write needs the edit or insert
// state (Edit, Append, Insert) and becomes part of the table with Post. A string field keeps
// at most Size characters (longer texts are cut, as the Windows engine does).
//
// Change log: every posted append, change and delete is logged until MergeChangeLog; the log
// can be rolled back with CancelUpdates. ChangeCount is the number of logged changes.
//
// Text storage and ordering: strings, memos and the string form of values are UTF-8 in the
// database; indexes order text by code point. In filters, text comparisons (=, <>, <, <=, >,
// >=) order without regard to case first (case decides only between otherwise equal texts,
// so "=" stays exact), and the character U+00FF sorts after every other character, so that a
// range "F <= 'ABCÿÿÿ'" holds every text that begins with "ABC". LIKE is case-sensitive with
// "%" as the only wildcard; UPPER and LOWER work on all of Unicode.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/DateTime.h"

#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;

namespace platform {

enum class TFieldType {
    ftUnknown,
    ftString,   // Size = maximal length in characters
    ftSmallint, // 16-bit
    ftInteger,  // 32-bit
    ftWord,     // 16-bit unsigned
    ftLargeint, // 64-bit
    ftAutoInc,  // 32-bit, numbered by the engine on append when left empty
    ftFloat,
    ftCurrency,
    ftBoolean,
    ftDate,     // TDateTime, whole days
    ftTime,     // TDateTime, fraction only
    ftDateTime, // TDateTime
    ftMemo,     // text without size limit
    ftBlob,     // bytes
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

bool IsIntegerType(TFieldType type); // smallint, integer, word, largeint, auto-increment
bool IsDateType(TFieldType type);    // date, time, date-time
QString FieldTypeName(TFieldType type);

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0; // strings only
};

class TClientDataSet;

// One field of a data set; values are those of the data set's current record. Setters fail
// (false) unless the data set is in edit or insert state, and when the value does not fit the
// type (a text that is not a number for a numeric field, a number out of the field's range).
class TField {
public:
    const QString& FieldName() const { return fDef.Name; }
    TFieldType DataType() const { return fDef.DataType; }
    int Size() const { return fDef.Size; }
    int Index() const { return fIndex; }
    TClientDataSet* DataSet() const { return fDataSet; }

    int DisplayWidth() const { return fDisplayWidth; }
    void SetDisplayWidth(int value) { fDisplayWidth = value; }
    const QString& DisplayFormat() const { return fDisplayFormat; }
    void SetDisplayFormat(const QString& value) { fDisplayFormat = value; }

    bool IsNull() const;
    QVariant Value() const;   // null QVariant when empty
    QString AsString() const; // dates as short date (date-times with time), Booleans "True"/"False"
    int AsInteger() const;    // 0 when empty or not a number
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    bool SetValue(const QVariant& value); // a null QVariant clears
    bool SetAsString(const QString& value);
    bool SetAsInteger(qint64 value);
    bool SetAsFloat(double value);
    bool SetAsBoolean(bool value);
    bool SetAsDateTime(TDateTime value);
    bool SetAsBytes(const QByteArray& value);
    bool Clear();

private:
    friend class TClientDataSet;
    TField(TClientDataSet* dataSet, int index, TFieldDef def);

    TClientDataSet* fDataSet;
    int fIndex;
    TFieldDef fDef;
    int fDisplayWidth;
    QString fDisplayFormat;
};

class TClientDataSet {
public:
    explicit TClientDataSet(const QString& aName = QString());
    ~TClientDataSet(); // closes, so a changed table with a FileName is saved as by Close
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    // The component name (used by callers for their log lines).
    const QString& Name() const { return fName; }
    void SetName(const QString& value) { fName = value; }

    // Windows path of the table file; Open loads it, Close saves a changed table to it.
    const QString& FileName() const { return fFileName; }
    void SetFileName(const QString& value) { fFileName = value; }

    // Field definitions; changeable only while inactive. Names are unique without regard to
    // case.
    bool AddFieldDef(const QString& name, TFieldType type, int size = 0);
    const std::vector<TFieldDef>& FieldDefs() const { return fFieldDefs; }
    void ClearFieldDefs();

    // Creates an empty table from the field definitions and opens it (browse state).
    bool CreateDataSet();
    // Loads FileName (field definitions, indexes, records and change log from the file).
    bool Open();
    // Drops the records, keeps the field definitions; the data set becomes inactive. Pending
    // edits are discarded. As with the Windows engine, a table with a FileName that changed
    // since it was loaded or saved is first saved there; when that save fails the table stays
    // open and Close returns false, so nothing is lost.
    bool Close();
    bool Active() const { return fState != TDataSetState::dsInactive; }
    TDataSetState State() const { return fState; }

    // Fields of the open data set, in definition order.
    int FieldCount() const { return static_cast<int>(fFields.size()); }
    TField* Fields(int index) const;
    TField* FindField(const QString& name) const; // without regard to case; nullptr when missing
    TField* FieldByName(const QString& name) const { return FindField(name); }

    // Navigation over the visible records (filter and current index applied).
    bool First();
    bool Last();
    bool Next(); // false at the end (Eof becomes true)
    bool Prior();
    bool Eof() const { return fEof; }
    bool Bof() const { return fBof; }
    bool IsEmpty();
    int RecordCount(); // visible records
    int RecNo();       // 1-based position of the current record, 0 when none
    bool MoveBy(int distance);

    // Navigation, index and filter changes post a pending edit first (and fail when it fails).
    // Editing. Append and Insert start a new, empty record (insert state; the record is placed
    // by the current index once posted); Edit puts the current record into edit state; Post
    // writes the record, Cancel drops the pending edit; Delete removes the current record.
    bool Append();
    bool Insert() { return Append(); }
    bool Edit();
    bool Post();
    bool Cancel(); // false only when the stored record could not be read back
    bool Delete();

    // Change log.
    int ChangeCount() const;
    bool MergeChangeLog();
    bool CancelUpdates();

    // Indexes. IndexFieldNames is a ";"-separated field-name list ("Nummer;Datum"); setting it
    // makes an ascending index over these fields current (created when missing). AddIndex
    // defines a named index that SetIndexName makes current; descending orders every field
    // descending. An empty list or name means record order (order of appending). Index and
    // filter may be chosen while the table is closed and stay chosen over Close and Open; they
    // apply when it opens, and are dropped when the opened table's fields do not allow them.
    QString IndexFieldNames() const;
    bool SetIndexFieldNames(const QString& fieldNames);
    bool AddIndex(const QString& name, const QString& fieldNames, bool descending = false);
    QString IndexName() const { return fIndexName; }
    bool SetIndexName(const QString& name);
    // Finds the visible record whose key fields equal the given values (in index order, as
    // many values as given, at most as many as the index has fields); values are converted to
    // the field types. The found record becomes current; nothing moves when none is found.
    bool FindKey(const QVariantList& keyValues);
    // Moves to the first visible record whose key is equal to or after the given values in
    // index order (to the last record when all are before). False only on an error.
    bool FindNearest(const QVariantList& keyValues);

    // Filter. SetFilter checks the expression against the fields (false and LastError() with
    // the position when it is not valid; the old filter stays); Filtered switches it on.
    const QString& Filter() const { return fFilterText; }
    bool SetFilter(const QString& expression);
    bool Filtered() const { return fFiltered; }
    bool SetFiltered(bool value);

    // ".CDS" files. SaveToFile without a name saves to FileName. LoadFromFile replaces field
    // definitions, indexes and records and opens the data set; on failure the data set is left
    // as it was.
    bool SaveToFile(const QString& winFileName = QString());
    bool LoadFromFile(const QString& winFileName = QString());

    const QString& LastError() const { return fLastError; }

    // Schema version written into user_version of our files; newer files are refused.
    static constexpr int kSchemaVersion = 1;

private:
    friend class TField;
    struct Impl;

    bool Fail(const QString& text);
    bool CheckActive();
    bool LoadRecord(qint64 rowId);
    bool EnsureView();
    void InvalidateView();
    bool BuildSchema();
    void BuildFields();
    bool PlaceCursor(qint64 position);
    bool MoveToEnd(bool last);
    void ApplyKeptSettings();
    bool WriteField(int index, const QVariant& value);
    // The first visible record in index order whose key equals keyValues (nearest: is equal to
    // or after them). Failed has set LastError(); a key value that a field cannot hold is
    // NotFound for an exact search and compared as given for a nearest one.
    enum class KeySeek { Found, NotFound, Failed };
    KeySeek SeekKey(const QVariantList& keyValues, bool nearest, qint64& rec);
    // Makes the record found by SeekKey current.
    bool MoveToFound(qint64 rec);

    QString fName;
    QString fFileName;
    std::vector<TFieldDef> fFieldDefs;
    std::vector<std::unique_ptr<TField>> fFields;
    TDataSetState fState = TDataSetState::dsInactive;
    QString fIndexName;
    QString fClosedIndexFieldNames; // the index chosen while the table is closed
    QString fFilterText;
    bool fFiltered = false;
    bool fModified = false; // changed since loaded or saved
    bool fEof = true;
    bool fBof = true;
    QString fLastError;
    std::unique_ptr<Impl> d;
};

} // namespace platform
