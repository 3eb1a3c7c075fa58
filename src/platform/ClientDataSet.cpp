/*
 * Keeps a table of typed fields in an in-memory SQLite database and loads and saves it as a single
 * database file. Field definitions become a "data" table keyed by a hidden record-number column,
 * plus three tables: a change log, the field list and the index list. Reading goes through a
 * lazily built view, which is the list of visible record numbers in index and filter order, and a
 * buffer that holds the current record. Editing runs Append or Edit, then the TField setters
 * (which go through WriteField), then Post; Post writes a log row that CancelUpdates can later
 * undo. A table must first exist through CreateDataSet or LoadFromFile; an index or filter chosen
 * while it is closed is applied when it opens.
 */
#include "platform/ClientDataSet.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <unistd.h>

#include "platform/FilterExpression.h"
#include "platform/WinPath.h"

namespace platform {

namespace {

// "DZCD" in the SQLite header marks a table file of ours.
constexpr int kApplicationId = 0x445A4344;
// Hidden column holding each record's number, written quoted so it can sit in SQL as an
// identifier. AddFieldDef refuses user field names that begin with "dz$", so no field can collide
// with this column or the internal tables.
const QString kRec = QStringLiteral("\"dz$rec\"");
// A table is held in memory whole; a file beyond this size is refused rather than loaded.
constexpr qint64 kMaxFileBytes = qint64(4) << 30;

// A prepared statement that finalizes itself.
class Stmt {
public:
    Stmt() = default;
    // A failed prepare leaves the object empty, and callers test that with operator bool before
    // using get().
    Stmt(sqlite3* db, const QString& sql) { Prepare(db, sql); }
    ~Stmt() { sqlite3_finalize(fStmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // The previous statement is finalized and the pointer cleared first, so reusing an object
    // never leaks a statement and a failed prepare never leaves a stale one. CloseDb uses this to
    // release statements before the connection closes.
    bool Prepare(sqlite3* db, const QString& sql) {
        sqlite3_finalize(fStmt);
        fStmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        // The SQL is passed with its UTF-8 byte length, so it does not depend on a terminating
        // NUL.
        return sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &fStmt, nullptr) ==
               SQLITE_OK;
    }
    sqlite3_stmt* get() const { return fStmt; }
    explicit operator bool() const { return fStmt != nullptr; }

private:
    sqlite3_stmt* fStmt = nullptr;
};

// NULL and invalid variants bind SQL NULL; Bool binds as 0 or 1 in an integer; types not listed
// bind as the UTF-8 text of toString(). Returns false when SQLite refuses the bind.
bool Bind(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
        // QByteArray is gone when Bind returns.
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
    }
    }
}

// Maps a column back by its storage class, not by the declared field type. Every stored integer
// comes back as a qint64 variant, even for Smallint or Boolean fields, and SQL NULL becomes an
// invalid QVariant.
QVariant Column(sqlite3_stmt* stmt, int index) {
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT:
        // The byte count is taken after sqlite3_column_text, so it counts the UTF-8 form that was
        // just fetched.
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, index)),
                                          sqlite3_column_bytes(stmt, index)));
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt, index);
        return QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, index)));
    }
    default:
        return QVariant();
    }
}

// Column affinity for each field type. Boolean and every integer type are INTEGER; dates are REAL
// because they are kept as TDateTime doubles; string, memo and anything else are TEXT.
QString SqlType(TFieldType type) {
    if (IsIntegerType(type) || type == TFieldType::ftBoolean)
        return QStringLiteral("INTEGER");
    switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return QStringLiteral("REAL");
    case TFieldType::ftBlob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

// A string field's width is its defined size, so a field added with the default size of 20 starts
// 20 wide.
int DefaultDisplayWidth(const TFieldDef& def) {
    switch (def.DataType) {
    case TFieldType::ftString:
        return def.Size;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
        return 6;
    case TFieldType::ftLargeint:
        return 15;
    case TFieldType::ftBoolean:
        return 5;
    case TFieldType::ftDateTime:
        return 18;
    default:
        return 10;
    }
}

QString SqlError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

struct IndexDef {
    QString name;
    QStringList fields; // canonical field names
    bool descending = false;
};

// A directory is opened read-only with O_DIRECTORY, so fsync makes a rename in it durable; a file
// is opened read-write. Returns false when either open or fsync fails.
bool SyncFile(const QString& path, bool directory) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Cheap checks of a file before SQLite reads it: the SQLite magic and a length that holds every
// page the header announces (a truncated copy fails here, not somewhere in the middle of a read).
bool CheckFileHeader(const QString& hostPath, QString& error) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the file");
        return false;
    }
    // The SQLite file header is the first 100 bytes; a shorter file is refused before anything
    // else is read.
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        error = QStringLiteral("not a table file (no SQLite database)");
        return false;
    }
    auto byte = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(header.at(i))); };
    // The page size is stored big-endian at offsets 16–17, and the stored value 1 stands for
    // 65536.
    quint32 pageSize = (byte(16) << 8) | byte(17);
    if (pageSize == 1)
        pageSize = 65536;
    // The page count is the big-endian 32-bit value at offsets 28–31.
    const quint32 pageCount = (byte(28) << 24) | (byte(29) << 16) | (byte(30) << 8) | byte(31);
    if (file.size() > kMaxFileBytes) {
        error = QStringLiteral("the table file is larger than %1 MB").arg(kMaxFileBytes >> 20);
        return false;
    }
    // For example, page size 4096 with 10 pages needs at least 40960 bytes and a length that is a
    // multiple of 4096, so a 40000-byte copy is refused. The test pageSize & (pageSize - 1)
    // rejects any size that is not a power of two.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 ||
        static_cast<qint64>(pageSize) * pageCount > file.size() || file.size() % pageSize != 0) {
        error = QStringLiteral("the table file is truncated or damaged");
        return false;
    }
    return true;
}

} // namespace

// AutoInc counts as an integer here, Boolean does not; SqlType adds Boolean to the INTEGER columns
// on its own.
bool IsIntegerType(TFieldType type) {
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftWord ||
           type == TFieldType::ftLargeint || type == TFieldType::ftAutoInc;
}

bool IsDateType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

// These names are what dz$fields stores, and LoadFromFile maps them back by comparing against this
// function for each type from ftString to ftBlob. Changing a name makes files written with it fail
// to load as damaged field definitions.
QString FieldTypeName(TFieldType type) {
    switch (type) {
    case TFieldType::ftString:
        return QStringLiteral("string");
    case TFieldType::ftSmallint:
        return QStringLiteral("smallint");
    case TFieldType::ftInteger:
        return QStringLiteral("integer");
    case TFieldType::ftWord:
        return QStringLiteral("word");
    case TFieldType::ftLargeint:
        return QStringLiteral("largeint");
    case TFieldType::ftAutoInc:
        return QStringLiteral("autoinc");
    case TFieldType::ftFloat:
        return QStringLiteral("float");
    case TFieldType::ftCurrency:
        return QStringLiteral("currency");
    case TFieldType::ftBoolean:
        return QStringLiteral("boolean");
    case TFieldType::ftDate:
        return QStringLiteral("date");
    case TFieldType::ftTime:
        return QStringLiteral("time");
    case TFieldType::ftDateTime:
        return QStringLiteral("datetime");
    case TFieldType::ftMemo:
        return QStringLiteral("memo");
    case TFieldType::ftBlob:
        return QStringLiteral("blob");
    case TFieldType::ftUnknown:
        break;
    }
    return QStringLiteral("unknown");
}

// ---------------------------------------------------------------- TField

TField::TField(TClientDataSet* dataSet, int index, TFieldDef def)
    : fDataSet(dataSet), fIndex(index), fDef(std::move(def)), fDisplayWidth(DefaultDisplayWidth(fDef)) {}

// ---------------------------------------------------------------- data set internals

struct TClientDataSet::Impl {
    // Null until CreateDataSet or LoadFromFile gives the table a connection; Active() and
    // ChangeCount depend on it.
    sqlite3* db = nullptr;
    // Holds one entry per field definition, sized by BuildFields; in edit or insert state it holds
    // the values not yet posted.
    std::vector<QVariant> buffer; // values of the current record (or of the pending edit)
    // Record numbers start at 1, so 0 can safely mean that there is no current record.
    qint64 curRec = 0;            // record number of the current record, 0 = none
    qint64 curPos = -1;           // position of curRec in view, -1 = not known yet
    // Built only by EnsureView; Post and Delete patch it in place when they can, and anything else
    // invalidates it.
    std::vector<qint64> view;     // visible records in index order
    bool viewValid = false;
    // Can be known while the view is not built, because RecordCount and MoveToEnd fill it without
    // listing records.
    qint64 count = -1; // visible records, -1 = not known
    // Used only while fFiltered is set; its placeholders are bound in order after any other
    // parameters of a query.
    TFilterSql filterSql;
    std::vector<IndexDef> indexes;
    // Empty means record-number order.
    QStringList indexFields; // fields of the current index
    bool indexDescending = false;
    qint64 nextAutoInc = 1;
    qint64 nextRec = 1; // record numbers are never reused, so the change log stays unambiguous
    // Prepared by BuildSchema. Field values bind at positions 1..n in definition order, and the
    // record number binds last (at position 1 for select and delete).
    Stmt selectRec;
    Stmt insertRec;
    Stmt updateRec;
    Stmt deleteRec;
    Stmt logInsert; // kind 1, rec
    Stmt logImage;  // kind, rec: copies the stored record
    // Cached seek statements, keyed by the number of key values. Their SQL embeds the index fields
    // and the filter, so every index or filter change clears both maps.
    std::map<int, std::unique_ptr<Stmt>> findKey;
    std::map<int, std::unique_ptr<Stmt>> findNearest;

    ~Impl() { CloseDb(); }
    // Every prepared statement is finalized before sqlite3_close, because SQLite refuses to close
    // a connection that still has unfinalized statements.
    void CloseDb() {
        selectRec.Prepare(nullptr, QString());
        insertRec.Prepare(nullptr, QString());
        updateRec.Prepare(nullptr, QString());
        deleteRec.Prepare(nullptr, QString());
        logInsert.Prepare(nullptr, QString());
        logImage.Prepare(nullptr, QString());
        findKey.clear();
        findNearest.clear();
        if (db)
            sqlite3_close(db);
        db = nullptr;
    }
    bool Exec(const QString& sql) {
        return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
};

// Impl is created at once, so d is never null; only its db waits for CreateDataSet or
// LoadFromFile.
TClientDataSet::TClientDataSet(const QString& aName) : fName(aName), d(std::make_unique<Impl>()) {}

TClientDataSet::~TClientDataSet() {
    // As with Close: a changed table with a file name is saved before it goes.
    if (Active())
        Close();
}

// Always returns false, so callers can write "return Fail(...)". Only the latest message is kept.
bool TClientDataSet::Fail(const QString& text) {
    fLastError = text;
    return false;
}

bool TClientDataSet::CheckActive() {
    if (!Active())
        return Fail(QStringLiteral("%1: the table is not open").arg(fName));
    return true;
}

// Refused cases: the table is open, the name is blank, the name starts with "dz$" in any case
// (that prefix is reserved), the type is ftUnknown, or the name repeats an existing one ignoring
// case.
bool TClientDataSet::AddFieldDef(const QString& name, TFieldType type, int size) {
    if (Active())
        return Fail(QStringLiteral("%1: fields cannot change while the table is open").arg(fName));
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1String("dz$"), Qt::CaseInsensitive) ||
        type == TFieldType::ftUnknown)
        return Fail(QStringLiteral("%1: invalid field definition '%2'").arg(fName, name));
    for (const TFieldDef& def : fFieldDefs)
        if (def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return Fail(QStringLiteral("%1: field '%2' defined twice").arg(fName, name));
    // Only strings keep a size, and a size of zero or less becomes 20. For example, ("Code",
    // ftString, 0) gets size 20, while ("Count", ftInteger, 50) gets size 0.
    TFieldDef def{name, type, type == TFieldType::ftString ? (size > 0 ? size : 20) : 0};
    fFieldDefs.push_back(def);
    return true;
}

// Has no effect while the table is open, because the open table's columns depend on the
// definitions.
void TClientDataSet::ClearFieldDefs() {
    if (!Active())
        fFieldDefs.clear();
}

// Each TField stores its position, which addresses the buffer. Rebuilding destroys the previous
// TField objects, so pointers obtained from Fields or FindField before a create or load no longer
// hold.
void TClientDataSet::BuildFields() {
    fFields.clear();
    for (size_t i = 0; i < fFieldDefs.size(); ++i)
        fFields.push_back(std::unique_ptr<TField>(new TField(this, static_cast<int>(i), fFieldDefs[i])));
    d->buffer.assign(fFieldDefs.size(), QVariant());
}

// Prepares the statements over the table of the open database.
bool TClientDataSet::BuildSchema() {
    QStringList cols;
    QStringList marks;
    QStringList sets;
    for (const TFieldDef& def : fFieldDefs) {
        cols << QuoteIdentifier(def.Name);
        marks << QStringLiteral("?");
        sets << QuoteIdentifier(def.Name) + QStringLiteral(" = ?");
    }
    const QString colList = cols.join(QStringLiteral(", "));
    // The chain stops at the first failure. Preparing fails when a defined field has no column in
    // "data" or "dz$log", and LoadFromFile relies on that to reject files whose tables and field
    // list disagree. logImage binds the log kind at 1 and the record number at 2, and copies the
    // stored row as it is at that moment.
    const bool ok =
        d->selectRec.Prepare(d->db, QStringLiteral("SELECT %1 FROM data WHERE %2 = ?").arg(colList, kRec)) &&
        d->insertRec.Prepare(d->db, QStringLiteral("INSERT INTO data (%1, %2) VALUES (%3, ?)")
                                        .arg(colList, kRec, marks.join(QStringLiteral(", ")))) &&
        d->updateRec.Prepare(
            d->db,
            QStringLiteral("UPDATE data SET %1 WHERE %2 = ?").arg(sets.join(QStringLiteral(", ")), kRec)) &&
        d->deleteRec.Prepare(d->db, QStringLiteral("DELETE FROM data WHERE %1 = ?").arg(kRec)) &&
        d->logInsert.Prepare(d->db, QStringLiteral("INSERT INTO \"dz$log\" (kind, rec) VALUES (1, ?)")) &&
        d->logImage.Prepare(d->db,
                            QStringLiteral("INSERT INTO \"dz$log\" (kind, rec, %1) SELECT ?, %2, %1 FROM "
                                           "data WHERE %2 = ?")
                                .arg(colList, kRec));
    if (!ok)
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    return true;
}

// Closes (and so saves) an open table first, then builds a new empty table in memory. Nothing
// reaches disk until SaveToFile or Close with a file name.
bool TClientDataSet::CreateDataSet() {
    if (Active() && !Close())
        return false;
    if (fFieldDefs.empty())
        return Fail(QStringLiteral("%1: no fields defined").arg(fName));
    sqlite3* db = nullptr;
    // The handle is closed even when the open fails, because SQLite can hand back a connection
    // object on failure.
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Fail(QStringLiteral("%1: cannot create the table").arg(fName));
    }
    d->db = db;
    QStringList cols;
    QStringList logCols;
    for (const TFieldDef& def : fFieldDefs) {
        // The change log gets the same columns and affinities, so one log row can hold a full
        // image of a record.
        cols << QuoteIdentifier(def.Name) + QLatin1Char(' ') + SqlType(def.DataType);
        logCols << cols.back();
    }
    bool ok =
        RegisterFilterFunctions(db) &&
        d->Exec(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2;")
                    .arg(kApplicationId)
                    .arg(kSchemaVersion)) &&
        d->Exec(QStringLiteral("CREATE TABLE data (%1 INTEGER PRIMARY KEY, %2)")
                    .arg(kRec, cols.join(QStringLiteral(", ")))) &&
        d->Exec(QStringLiteral("CREATE TABLE \"dz$log\" (seq INTEGER PRIMARY KEY, kind INTEGER NOT NULL, rec "
                               "INTEGER NOT NULL, %1)")
                    .arg(logCols.join(QStringLiteral(", ")))) &&
        d->Exec(QStringLiteral("CREATE TABLE \"dz$fields\" (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                               "type TEXT NOT NULL, size INTEGER NOT NULL)")) &&
        d->Exec(QStringLiteral("CREATE TABLE \"dz$indexes\" (name TEXT PRIMARY KEY, fields TEXT NOT NULL, "
                               "descending INTEGER NOT NULL)"));
    if (ok) {
        // pos keeps the definition order, which LoadFromFile restores by reading ORDER BY pos.
        Stmt add(db, QStringLiteral("INSERT INTO \"dz$fields\" VALUES (?, ?, ?, ?)"));
        for (size_t i = 0; ok && i < fFieldDefs.size(); ++i) {
            ok = add && Bind(add.get(), 1, qint64(i)) && Bind(add.get(), 2, fFieldDefs[i].Name) &&
                 Bind(add.get(), 3, FieldTypeName(fFieldDefs[i].DataType)) &&
                 Bind(add.get(), 4, qint64(fFieldDefs[i].Size)) && sqlite3_step(add.get()) == SQLITE_DONE;
            // The reset is needed before the next row's values can be bound and the statement
            // stepped again.
            sqlite3_reset(add.get());
        }
    }
    if (!ok) {
        // The message is read before CloseDb, because closing the connection loses it.
        const QString error = SqlError(db);
        d->CloseDb();
        return Fail(QStringLiteral("%1: cannot create the table: %2").arg(fName, error));
    }
    if (!BuildSchema()) {
        d->CloseDb();
        return false;
    }
    BuildFields();
    d->indexes.clear();
    d->indexFields.clear();
    d->nextAutoInc = 1;
    d->nextRec = 1;
    fState = TDataSetState::dsBrowse;
    InvalidateView();
    d->curRec = 0;
    // Runs before First, so the first record already follows the kept index and filter.
    ApplyKeptSettings();
    First();
    return true;
}

// Index and filter chosen before the table opened (or kept from before it closed) apply to the
// opened table; a setting that its fields do not allow is dropped.
void TClientDataSet::ApplyKeptSettings() {
    // Copies are taken and the members cleared, because SetIndexName and SetIndexFieldNames write
    // these members themselves while the table is open. If the kept index fails, both stay empty
    // and the table falls back to record order.
    const QString indexName = fIndexName;
    const QString indexFields = fClosedIndexFieldNames;
    fIndexName.clear();
    fClosedIndexFieldNames.clear();
    if (!indexName.isEmpty())
        SetIndexName(indexName);
    else if (!indexFields.isEmpty())
        SetIndexFieldNames(indexFields);
    TFilterSql sql;
    TFilterError error;
    // The filter is translated again against the fields of the table just opened. An empty or
    // unusable text turns filtering off.
    if (!fFilterText.isEmpty() && TranslateFilter(fFilterText, fFieldDefs, sql, error)) {
        d->filterSql = sql;
    } else {
        fFilterText.clear();
        fFiltered = false;
        d->filterSql = {};
    }
}

// Opens from the stored file name; without one, LoadFromFile fails with "does not exist".
bool TClientDataSet::Open() {
    if (Active())
        return true;
    return LoadFromFile(fFileName);
}

bool TClientDataSet::Close() {
    if (!Active())
        return true;
    // If the save fails, the table stays open with its changes and Close returns false.
    if (fModified && !fFileName.isEmpty() && !SaveToFile(fFileName))
        return false;
    d->CloseDb();
    fFields.clear();
    d->buffer.clear();
    d->view.clear();
    d->viewValid = false;
    d->count = -1;
    d->curRec = 0;
    d->curPos = -1;
    // Read before indexFields is cleared, so the field list can be applied again on the next open.
    // It is empty when a named index is current; fIndexName is kept for that case. The filter text
    // and fFiltered also stay.
    fClosedIndexFieldNames = IndexFieldNames();
    d->indexes.clear();
    d->indexFields.clear();
    fState = TDataSetState::dsInactive;
    fEof = fBof = true;
    fModified = false;
    return true;
}

// An index out of range gives nullptr, not an error text.
TField* TClientDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        return nullptr;
    return fFields[static_cast<size_t>(index)].get();
}

// The comparison ignores case and scans the fields in definition order.
TField* TClientDataSet::FindField(const QString& name) const {
    for (const auto& field : fFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

// ---------------------------------------------------------------- view and navigation

void TClientDataSet::InvalidateView() {
    d->viewValid = false;
    d->count = -1;
    d->curPos = -1;
}

// The record number is always the last sort key, which makes the order total among records with
// equal key values. For fields {Name} descending the result orders by Name DESC, then the record
// column DESC; an empty list sorts by record number alone.
static QString OrderBy(const QStringList& fields, bool descending) {
    QStringList parts;
    for (const QString& f : fields)
        parts << QuoteIdentifier(f) + (descending ? QStringLiteral(" DESC") : QString());
    parts << kRec + (descending ? QStringLiteral(" DESC") : QString());
    return parts.join(QStringLiteral(", "));
}

// Adds no condition unless filtering is on and the translated filter has SQL.
static QString WhereFilter(const TFilterSql& filter, bool filtered) {
    return filtered && !filter.Sql.isEmpty() ? QStringLiteral(" WHERE (") + filter.Sql + QLatin1Char(')')
                                             : QString();
}

// Lists every visible record number in display order, with filter parameters bound from position
// 1. The cost grows with the table, which is why MoveToEnd, RecordCount and the seeks avoid it.
bool TClientDataSet::EnsureView() {
    if (d->viewValid)
        return true;
    Stmt stmt(d->db, QStringLiteral("SELECT %1 FROM data%2 ORDER BY %3")
                         .arg(kRec, WhereFilter(d->filterSql, fFiltered),
                              OrderBy(d->indexFields, d->indexDescending)));
    if (!stmt)
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    if (fFiltered)
        for (int i = 0; i < d->filterSql.Params.size(); ++i)
            Bind(stmt.get(), i + 1, d->filterSql.Params.at(i));
    d->view.clear();
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        d->view.push_back(sqlite3_column_int64(stmt.get(), 0));
    if (rc != SQLITE_DONE) {
        d->view.clear();
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    }
    d->viewValid = true;
    d->count = static_cast<qint64>(d->view.size());
    // Positions have changed, so the current record's place is looked up again through
    // FindPosition when needed.
    d->curPos = -1;
    return true;
}

// Fills the buffer from the stored row and makes it current, leaving curPos to the caller. The
// statement is reset on both paths so it can be reused at once.
bool TClientDataSet::LoadRecord(qint64 rowId) {
    sqlite3_stmt* s = d->selectRec.get();
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, rowId);
    if (sqlite3_step(s) != SQLITE_ROW) {
        sqlite3_reset(s);
        return Fail(QStringLiteral("%1: record %2 not found").arg(fName).arg(rowId));
    }
    for (int i = 0; i < FieldCount(); ++i)
        d->buffer[static_cast<size_t>(i)] = Column(s, i);
    sqlite3_reset(s);
    d->curRec = rowId;
    return true;
}

// Makes the record at a view position current (none when the view is empty).
bool TClientDataSet::PlaceCursor(qint64 position) {
    if (d->view.empty()) {
        d->curRec = 0;
        d->curPos = -1;
        std::fill(d->buffer.begin(), d->buffer.end(), QVariant());
        fEof = fBof = true;
        return true;
    }
    // For example, with 5 visible records, position 7 becomes 4 and -1 becomes 0. Bof and Eof are
    // left to the callers.
    position = std::clamp<qint64>(position, 0, static_cast<qint64>(d->view.size()) - 1);
    if (!LoadRecord(d->view[static_cast<size_t>(position)]))
        return false;
    d->curPos = position;
    return true;
}

// Position of the current record in the view; -1 when it is not visible.
static qint64 FindPosition(const std::vector<qint64>& view, qint64 rec) {
    // A linear search, so its cost grows with the number of visible records.
    const auto it = std::find(view.begin(), view.end(), rec);
    return it == view.end() ? -1 : static_cast<qint64>(it - view.begin());
}

// First and last record. Without a built view, one query with LIMIT 1 finds the record, so a
// filter or index change does not have to list every visible record.
bool TClientDataSet::MoveToEnd(bool last) {
    if (!CheckActive())
        return false;
    // A pending edit or insert is posted first; if it cannot be posted, the cursor does not move.
    if (fState != TDataSetState::dsBrowse && !Post())
        return false;
    bool ok = true;
    bool empty = false;
    if (d->viewValid) {
        empty = d->view.empty();
        ok = PlaceCursor(last ? static_cast<qint64>(d->view.size()) - 1 : 0);
    } else {
        // The SQL order is flipped when last differs from the index direction. Last on an
        // ascending index asks for descending order with LIMIT 1; Last on a descending index asks
        // for ascending order, whose first row is the last one shown.
        const bool reverse = last != d->indexDescending;
        Stmt stmt(d->db,
                  QStringLiteral("SELECT %1 FROM data%2 ORDER BY %3 LIMIT 1")
                      .arg(kRec, WhereFilter(d->filterSql, fFiltered), OrderBy(d->indexFields, reverse)));
        if (!stmt)
            return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
        if (fFiltered)
            for (int i = 0; i < d->filterSql.Params.size(); ++i)
                Bind(stmt.get(), i + 1, d->filterSql.Params.at(i));
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
            ok = LoadRecord(sqlite3_column_int64(stmt.get(), 0));
        } else if (rc == SQLITE_DONE) {
            empty = true;
            // An empty result also settles the visible count at 0 without a separate count query.
            d->count = 0;
            d->curRec = 0;
            std::fill(d->buffer.begin(), d->buffer.end(), QVariant());
        } else {
            return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
        }
        // Without a view the position is not known; RecNo or MoveBy find it later.
        d->curPos = -1;
    }
    // First always sets Bof and sets Eof only on an empty result; Last does the reverse.
    fBof = last ? empty : true;
    fEof = last ? true : empty;
    return ok;
}

bool TClientDataSet::First() {
    return MoveToEnd(false);
}

bool TClientDataSet::Last() {
    return MoveToEnd(true);
}

// When the target lies outside the view, the matching Bof or Eof flag is set, the cursor stops on
// the nearest end and the call returns false. For example, with 3 records at position 2, MoveBy(1)
// gives target 3, sets Eof, stays on position 2 and returns false.
bool TClientDataSet::MoveBy(int distance) {
    if (!CheckActive())
        return false;
    if (fState != TDataSetState::dsBrowse && !Post())
        return false;
    if (!EnsureView())
        return false;
    if (d->view.empty()) {
        fEof = fBof = true;
        return false;
    }
    // A current record that is not visible, such as one hidden by a new filter, counts as position
    // 0.
    qint64 pos = d->curPos >= 0 ? d->curPos : FindPosition(d->view, d->curRec);
    if (pos < 0)
        pos = 0;
    const qint64 target = pos + distance;
    const qint64 last = static_cast<qint64>(d->view.size()) - 1;
    fBof = target < 0;
    fEof = target > last;
    if (!PlaceCursor(std::clamp<qint64>(target, 0, last)))
        return false;
    return target >= 0 && target <= last;
}

bool TClientDataSet::Next() {
    // A successful step forward clears Bof; Prior likewise clears Eof.
    const bool moved = MoveBy(1);
    if (moved)
        fBof = false;
    return moved;
}

bool TClientDataSet::Prior() {
    const bool moved = MoveBy(-1);
    if (moved)
        fEof = false;
    return moved;
}

bool TClientDataSet::IsEmpty() {
    return RecordCount() == 0;
}

// Counts with a single count(*) query instead of building the view, and caches the result until
// InvalidateView. On a query error it records the message and reports 0.
int TClientDataSet::RecordCount() {
    if (!Active())
        return 0;
    if (d->count < 0) {
        Stmt stmt(d->db,
                  QStringLiteral("SELECT count(*) FROM data%1").arg(WhereFilter(d->filterSql, fFiltered)));
        if (stmt && fFiltered)
            for (int i = 0; i < d->filterSql.Params.size(); ++i)
                Bind(stmt.get(), i + 1, d->filterSql.Params.at(i));
        if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW) {
            Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
            return 0;
        }
        d->count = sqlite3_column_int64(stmt.get(), 0);
    }
    return static_cast<int>(d->count);
}

// Gives a 1-based position. It returns 0 with no current record, and FindPosition's -1 plus one
// also gives 0 when the current record is not visible.
int TClientDataSet::RecNo() {
    if (!Active() || d->curRec == 0 || !EnsureView())
        return 0;
    if (d->curPos < 0)
        d->curPos = FindPosition(d->view, d->curRec);
    return static_cast<int>(d->curPos + 1);
}

// ---------------------------------------------------------------- editing

bool TClientDataSet::Append() {
    if (!CheckActive())
        return false;
    if (fState != TDataSetState::dsBrowse && !Post())
        return false;
    // curRec stays as it was, so Cancel can return to the record that was current before the
    // insert.
    std::fill(d->buffer.begin(), d->buffer.end(), QVariant());
    fState = TDataSetState::dsInsert;
    return true;
}

bool TClientDataSet::Edit() {
    if (!CheckActive())
        return false;
    // Calling it again during an edit or insert keeps that state and its pending values.
    if (fState == TDataSetState::dsEdit || fState == TDataSetState::dsInsert)
        return true;
    if (d->curRec == 0)
        return Fail(QStringLiteral("%1: no current record to edit").arg(fName));
    fState = TDataSetState::dsEdit;
    return true;
}

bool TClientDataSet::Post() {
    if (!CheckActive())
        return false;
    if (fState == TDataSetState::dsBrowse)
        return true;
    const bool inserting = fState == TDataSetState::dsInsert;
    for (size_t i = 0; i < fFieldDefs.size(); ++i) {
        // An insert with an empty AutoInc field takes the counter's value, and any value that gets
        // stored moves the counter past it. For example, with the counter at 5, a record posted
        // with 9 keeps 9 and the counter becomes 10, so the next empty one gets 10.
        if (inserting && fFieldDefs[i].DataType == TFieldType::ftAutoInc && d->buffer[i].isNull())
            d->buffer[i] = d->nextAutoInc;
        if (fFieldDefs[i].DataType == TFieldType::ftAutoInc && !d->buffer[i].isNull())
            d->nextAutoInc = std::max(d->nextAutoInc, d->buffer[i].toLongLong() + 1);
    }
    sqlite3_stmt* s = inserting ? d->insertRec.get() : d->updateRec.get();
    sqlite3_reset(s);
    for (int i = 0; i < FieldCount(); ++i)
        Bind(s, i + 1, d->buffer[static_cast<size_t>(i)]);
    if (inserting) {
        // The new record takes nextRec, which only advances after the row is stored.
        sqlite3_bind_int64(s, FieldCount() + 1, d->nextRec);
    } else {
        // The stored record goes into the change log before it changes.
        sqlite3_stmt* log = d->logImage.get();
        sqlite3_reset(log);
        // Kind 2 marks an edit, 3 a delete and 1 an insert; CancelUpdates treats the log rows by
        // these kinds.
        sqlite3_bind_int(log, 1, 2);
        sqlite3_bind_int64(log, 2, d->curRec);
        if (sqlite3_step(log) != SQLITE_DONE) {
            sqlite3_reset(log);
            return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
        }
        sqlite3_reset(log);
        sqlite3_bind_int64(s, FieldCount() + 1, d->curRec);
    }
    if (sqlite3_step(s) != SQLITE_DONE) {
        const QString error = SqlError(d->db);
        sqlite3_reset(s);
        return Fail(QStringLiteral("%1: %2").arg(fName, error));
    }
    sqlite3_reset(s);
    if (inserting) {
        // The record number is used up only after the insert succeeded, so a failed insert leaves
        // no gap.
        const qint64 rec = d->nextRec++;
        sqlite3_stmt* log = d->logInsert.get();
        sqlite3_reset(log);
        sqlite3_bind_int64(log, 1, rec);
        const bool logged = sqlite3_step(log) == SQLITE_DONE;
        sqlite3_reset(log);
        if (!logged)
            return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
        // Appending in record order without a filter keeps the view as it is.
        const bool keepsView =
            d->viewValid && d->indexFields.isEmpty() && !(fFiltered && !d->filterSql.Sql.isEmpty());
        if (keepsView) {
            d->view.push_back(rec);
            d->count = static_cast<qint64>(d->view.size());
            d->curPos = d->count - 1;
        } else {
            InvalidateView();
        }
        d->curRec = rec;
    } else {
        // An edit can change index keys or whether the record passes the filter, so the view is
        // rebuilt on next use.
        InvalidateView();
    }
    fState = TDataSetState::dsBrowse;
    fEof = fBof = false;
    // fModified drives the save in Close and the destructor.
    fModified = true;
    return true;
}

// Leaves the state alone in browse or inactive state. Otherwise it reloads the current record,
// which is the one from before Append for an insert, or clears the buffer when there was none.
bool TClientDataSet::Cancel() {
    if (fState != TDataSetState::dsEdit && fState != TDataSetState::dsInsert)
        return true;
    fState = TDataSetState::dsBrowse;
    if (d->curRec != 0)
        return LoadRecord(d->curRec);
    std::fill(d->buffer.begin(), d->buffer.end(), QVariant());
    return true;
}

bool TClientDataSet::Delete() {
    if (!CheckActive())
        return false;
    // During an insert only the pending record is dropped; nothing stored is deleted.
    if (fState == TDataSetState::dsInsert) {
        Cancel();
        return true;
    }
    // A pending edit is discarded rather than posted before the record goes.
    if (fState == TDataSetState::dsEdit)
        Cancel();
    if (d->curRec == 0 || !EnsureView())
        return Fail(QStringLiteral("%1: no current record to delete").arg(fName));
    qint64 pos = d->curPos >= 0 ? d->curPos : FindPosition(d->view, d->curRec);
    sqlite3_stmt* log = d->logImage.get();
    sqlite3_reset(log);
    // The stored record goes into the log as kind 3 before deletion, so CancelUpdates can restore
    // it.
    sqlite3_bind_int(log, 1, 3);
    sqlite3_bind_int64(log, 2, d->curRec);
    const bool logged = sqlite3_step(log) == SQLITE_DONE;
    sqlite3_reset(log);
    if (!logged)
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    sqlite3_stmt* s = d->deleteRec.get();
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, d->curRec);
    const bool deleted = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    if (!deleted)
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    fModified = true;
    // When the deleted record was not in the view, the view is left unchanged and the cursor goes
    // to the first record.
    if (pos >= 0) {
        d->view.erase(d->view.begin() + pos);
        d->count = static_cast<qint64>(d->view.size());
    } else {
        pos = 0;
    }
    // The next record becomes current, the one before when the last one went.
    const bool ok = PlaceCursor(std::min<qint64>(pos, static_cast<qint64>(d->view.size()) - 1));
    fEof = d->view.empty() || pos >= static_cast<qint64>(d->view.size());
    fBof = d->view.empty();
    return ok;
}

// The index is not range-checked here; TField passes its own index. Every setter passes through
// this method, so the state check, the conversion and the limits below apply to all writes.
bool TClientDataSet::WriteField(int index, const QVariant& value) {
    if (fState != TDataSetState::dsEdit && fState != TDataSetState::dsInsert)
        return Fail(QStringLiteral("%1: the table is not in edit or insert state").arg(fName));
    const TFieldDef& def = fFieldDefs[static_cast<size_t>(index)];
    QVariant stored;
    if (!ConvertForField(value, def.DataType, stored))
        return Fail(QStringLiteral("%1: '%2' is not a valid value for field %3")
                        .arg(fName, value.toString(), def.Name));
    // An integer field refuses a value that ConvertForField leaves as a double.
    if (stored.typeId() == QMetaType::Double && IsIntegerType(def.DataType))
        return Fail(QStringLiteral("%1: '%2' is not a whole number for field %3")
                        .arg(fName, value.toString(), def.Name));
    if (!stored.isNull()) {
        const qint64 v = stored.toLongLong();
        // Limits: Smallint -32768..32767, Word 0..65535, Integer and AutoInc the 32-bit int range.
        // Largeint is not limited.
        const bool outOfRange =
            (def.DataType == TFieldType::ftSmallint && (v < -32768 || v > 32767)) ||
            (def.DataType == TFieldType::ftWord && (v < 0 || v > 65535)) ||
            ((def.DataType == TFieldType::ftInteger || def.DataType == TFieldType::ftAutoInc) &&
             (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()));
        if (outOfRange)
            return Fail(
                QStringLiteral("%1: %2 is out of the range of field %3").arg(fName).arg(v).arg(def.Name));
        if (def.DataType == TFieldType::ftString) {
            const QString text = stored.toString();
            // Text longer than the field is cut, not refused; a 25-character value in a size-20
            // field keeps its first 20 characters.
            if (text.size() > def.Size)
                stored = text.left(def.Size);
        }
    }
    d->buffer[static_cast<size_t>(index)] = stored;
    return true;
}

// ---------------------------------------------------------------- change log

int TClientDataSet::ChangeCount() const {
    if (!d->db)
        return 0;
    Stmt stmt(d->db, QStringLiteral("SELECT count(*) FROM \"dz$log\""));
    if (!stmt || sqlite3_step(stmt.get()) != SQLITE_ROW)
        return 0;
    return sqlite3_column_int(stmt.get(), 0);
}

// Emptying the log makes the current contents the state that CancelUpdates returns to. The table
// counts as modified because the log is saved with the file.
bool TClientDataSet::MergeChangeLog() {
    if (!CheckActive())
        return false;
    if (ChangeCount() == 0)
        return true;
    if (!d->Exec(QStringLiteral("DELETE FROM \"dz$log\"")))
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    fModified = true;
    return true;
}

bool TClientDataSet::CancelUpdates() {
    if (!CheckActive())
        return false;
    Cancel();
    QStringList cols;
    for (const TFieldDef& def : fFieldDefs)
        cols << QuoteIdentifier(def.Name);
    const QString colList = cols.join(QStringLiteral(", "));
    // Undo from the newest change back: appended records go, changed and deleted ones come
    // back as they were logged.
    const bool ok =
        d->Exec(QStringLiteral("BEGIN")) &&
        d->Exec(QStringLiteral("DELETE FROM data WHERE %1 IN (SELECT rec FROM \"dz$log\")").arg(kRec)) &&
        d->Exec(
            QStringLiteral("INSERT INTO data (%1, %2) SELECT rec, %2 FROM \"dz$log\" l WHERE kind <> 1 AND "
                           "seq = (SELECT min(seq) FROM \"dz$log\" m WHERE m.rec = l.rec) AND NOT EXISTS "
                           "(SELECT 1 FROM \"dz$log\" f WHERE f.rec = l.rec AND f.kind = 1)")
                .arg(kRec, colList)) &&
        d->Exec(QStringLiteral("DELETE FROM \"dz$log\"")) && d->Exec(QStringLiteral("COMMIT"));
    if (!ok) {
        const QString error = SqlError(d->db);
        d->Exec(QStringLiteral("ROLLBACK"));
        return Fail(QStringLiteral("%1: %2").arg(fName, error));
    }
    fModified = true;
    // Restored records can land anywhere in the order, so the view is rebuilt and the cursor goes
    // to the first record.
    InvalidateView();
    First();
    return true;
}

// ---------------------------------------------------------------- indexes

static bool ResolveFields(const std::vector<TFieldDef>& defs, const QString& list, QStringList& names,
                          QString& error) {
    // The list is split on ";" with blanks skipped, and each part is matched to a defined name
    // ignoring case, so names come back in their defined spelling. For example, "name; Age" with
    // fields Name and AGE gives {"Name", "AGE"}. An empty list yields no names and succeeds. Blob
    // and memo fields are refused.
    names.clear();
    for (const QString& part : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString wanted = part.trimmed();
        if (wanted.isEmpty())
            continue;
        auto it = std::find_if(defs.begin(), defs.end(), [&](const TFieldDef& def) {
            return def.Name.compare(wanted, Qt::CaseInsensitive) == 0;
        });
        if (it == defs.end()) {
            error = QStringLiteral("unknown field '%1' in index").arg(wanted);
            return false;
        }
        if (it->DataType == TFieldType::ftBlob || it->DataType == TFieldType::ftMemo) {
            error = QStringLiteral("field '%1' cannot be indexed").arg(wanted);
            return false;
        }
        names << it->Name;
    }
    return true;
}

// Returns empty while a named index is current. While the table is closed it returns the list kept
// for the next open.
QString TClientDataSet::IndexFieldNames() const {
    if (!fIndexName.isEmpty())
        return QString();
    if (!Active())
        return fClosedIndexFieldNames;
    return d->indexFields.join(QLatin1Char(';'));
}

// Creates an SQLite index and records its definition in dz$indexes, so it is saved and loaded with
// the file. It does not make the index current. Names are unique ignoring case, and descending
// applies to every field of the index.
bool TClientDataSet::AddIndex(const QString& name, const QString& fieldNames, bool descending) {
    if (!CheckActive())
        return false;
    QStringList fields;
    QString error;
    if (name.trimmed().isEmpty() || !ResolveFields(fFieldDefs, fieldNames, fields, error) || fields.isEmpty())
        return Fail(
            QStringLiteral("%1: %2").arg(fName, error.isEmpty() ? QStringLiteral("invalid index") : error));
    for (const IndexDef& def : d->indexes)
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return Fail(QStringLiteral("%1: index '%2' exists").arg(fName, name));
    QStringList cols;
    for (const QString& f : fields)
        cols << QuoteIdentifier(f) + (descending ? QStringLiteral(" DESC") : QString());
    Stmt save(d->db, QStringLiteral("INSERT INTO \"dz$indexes\" VALUES (?, ?, ?)"));
    // The name is lowercased so that names differing only in case map to one SQL index name.
    const QString sqlName = QuoteIdentifier(QStringLiteral("dz$ix$") + name.toLower());
    const bool ok =
        d->Exec(
            QStringLiteral("CREATE INDEX %1 ON data (%2)").arg(sqlName, cols.join(QStringLiteral(", ")))) &&
        save && Bind(save.get(), 1, name) && Bind(save.get(), 2, fields.join(QLatin1Char(';'))) &&
        Bind(save.get(), 3, qint64(descending ? 1 : 0)) && sqlite3_step(save.get()) == SQLITE_DONE;
    if (!ok)
        return Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
    d->indexes.push_back({name, fields, descending});
    return true;
}

bool TClientDataSet::SetIndexFieldNames(const QString& fieldNames) {
    // While the table is closed the list is only kept, unchecked, and it replaces any kept index
    // name.
    if (!Active()) {
        fClosedIndexFieldNames = fieldNames;
        fIndexName.clear();
        return true;
    }
    QStringList fields;
    QString error;
    if (!ResolveFields(fFieldDefs, fieldNames, fields, error))
        return Fail(QStringLiteral("%1: %2").arg(fName, error));
    if (!fields.isEmpty()) {
        // The needed index is created on first use under a derived name and reused afterwards;
        // "Name;City" becomes index "fields:name;city". Like any index it is stored in dz$indexes
        // and saved with the file. An empty list means record order and creates nothing.
        const QString name = QStringLiteral("fields:") + fields.join(QLatin1Char(';')).toLower();
        const bool exists = std::any_of(d->indexes.begin(), d->indexes.end(),
                                        [&](const IndexDef& def) { return def.name == name; });
        if (!exists && !AddIndex(name, fields.join(QLatin1Char(';')), false))
            return false;
    }
    // The index can be created before the pending record is posted; the new order takes effect
    // only after the post succeeds.
    if (fState != TDataSetState::dsBrowse && !Post())
        return false;
    d->indexFields = fields;
    d->indexDescending = false;
    d->findKey.clear();
    d->findNearest.clear();
    fIndexName.clear();
    InvalidateView();
    return true;
}

bool TClientDataSet::SetIndexName(const QString& name) {
    if (!Active()) {
        fIndexName = name;
        fClosedIndexFieldNames.clear();
        return true;
    }
    // An empty name switches to record order through SetIndexFieldNames.
    if (name.isEmpty())
        return SetIndexFieldNames(QString());
    const auto it = std::find_if(d->indexes.begin(), d->indexes.end(), [&](const IndexDef& def) {
        return def.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == d->indexes.end())
        return Fail(QStringLiteral("%1: unknown index '%2'").arg(fName, name));
    if (fState != TDataSetState::dsBrowse && !Post())
        return false;
    d->indexFields = it->fields;
    d->indexDescending = it->descending;
    d->findKey.clear();
    d->findNearest.clear();
    // The stored spelling of the name is kept, whatever case the caller used.
    fIndexName = it->name;
    InvalidateView();
    return true;
}

// FindKey and FindNearest run the same cached query shape; only the condition on the key and
// the handling of a value that the field cannot hold differ.
TClientDataSet::KeySeek TClientDataSet::SeekKey(const QVariantList& keyValues, bool nearest, qint64& rec) {
    if (!CheckActive())
        return KeySeek::Failed;
    if (fState != TDataSetState::dsBrowse && !Post())
        return KeySeek::Failed;
    // The key values match the first n index fields in order. With no current index, every seek
    // fails on this count check.
    const int n = static_cast<int>(keyValues.size());
    if (n == 0 || n > d->indexFields.size()) {
        Fail(QStringLiteral("%1: %2 key values for an index of %3 fields")
                 .arg(fName)
                 .arg(n)
                 .arg(d->indexFields.size()));
        return KeySeek::Failed;
    }
    // operator[] creates an empty slot for a new count, and that slot is filled just below.
    std::unique_ptr<Stmt>& stmt = (nearest ? d->findNearest : d->findKey)[n];
    if (!stmt) {
        QString where;
        // FindNearest compares row values in index direction. On ascending Name;Age, the key {"M"}
        // finds the first record in index order whose Name is at least "M".
        if (nearest) {
            QStringList cols;
            QStringList marks;
            for (int i = 0; i < n; ++i) {
                cols << QuoteIdentifier(d->indexFields.at(i));
                marks << QStringLiteral("?");
            }
            where = QStringLiteral("(%1) %2 (%3)")
                        .arg(cols.join(QStringLiteral(", ")),
                             d->indexDescending ? QStringLiteral("<=") : QStringLiteral(">="),
                             marks.join(QStringLiteral(", ")));
        } else {
            QStringList conditions;
            for (int i = 0; i < n; ++i)
                conditions << QuoteIdentifier(d->indexFields.at(i)) + QStringLiteral(" = ?");
            where = conditions.join(QStringLiteral(" AND "));
        }
        // With a filter on, only visible records can be found; the filter's parameters bind after
        // the n key parameters.
        if (fFiltered && !d->filterSql.Sql.isEmpty())
            where += QStringLiteral(" AND (") + d->filterSql.Sql + QLatin1Char(')');
        stmt =
            std::make_unique<Stmt>(d->db, QStringLiteral("SELECT %1 FROM data WHERE %2 ORDER BY %3 LIMIT 1")
                                              .arg(kRec, where, OrderBy(d->indexFields, d->indexDescending)));
        if (!*stmt) {
            const QString error = SqlError(d->db);
            // The failed statement is removed from the cache, so the next seek prepares it again.
            stmt.reset();
            Fail(QStringLiteral("%1: %2").arg(fName, error));
            return KeySeek::Failed;
        }
    }
    sqlite3_stmt* s = stmt->get();
    sqlite3_reset(s);
    for (int i = 0; i < n; ++i) {
        // FindField cannot return null here, because the index fields were resolved against the
        // same definitions.
        const TField* field = FindField(d->indexFields.at(i));
        QVariant stored;
        if (!ConvertForField(keyValues.at(i), field->DataType(), stored)) {
            if (!nearest)
                return KeySeek::NotFound; // a key that the field cannot hold matches no record
            stored = keyValues.at(i);     // compared as given
        }
        Bind(s, i + 1, stored);
    }
    if (fFiltered)
        for (int i = 0; i < d->filterSql.Params.size(); ++i)
            Bind(s, n + i + 1, d->filterSql.Params.at(i));
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        rec = sqlite3_column_int64(s, 0);
    sqlite3_reset(s);
    if (rc == SQLITE_ROW)
        return KeySeek::Found;
    if (rc != SQLITE_DONE) {
        Fail(QStringLiteral("%1: %2").arg(fName, SqlError(d->db)));
        return KeySeek::Failed;
    }
    return KeySeek::NotFound;
}

// The position stays unknown until RecNo or MoveBy look it up in the view.
bool TClientDataSet::MoveToFound(qint64 rec) {
    if (!LoadRecord(rec))
        return false;
    d->curPos = -1;
    fEof = fBof = false;
    return true;
}

bool TClientDataSet::FindKey(const QVariantList& keyValues) {
    qint64 rec = 0;
    // A key that is not found leaves the cursor and buffer as they were and returns false.
    return SeekKey(keyValues, false, rec) == KeySeek::Found && MoveToFound(rec);
}

bool TClientDataSet::FindNearest(const QVariantList& keyValues) {
    qint64 rec = 0;
    switch (SeekKey(keyValues, true, rec)) {
    case KeySeek::Found:
        return MoveToFound(rec);
    case KeySeek::NotFound:
        // When no record reaches the key, the cursor goes to the last record.
        return Last();
    case KeySeek::Failed:
        break;
    }
    return false;
}

// ---------------------------------------------------------------- filter

// A filter as quoted in an error text: long ones cut, so a hostile filter cannot flood a log.
static QString Shortened(const QString& expression) {
    // A 250-character filter is quoted as its first 100 characters followed by "...".
    return expression.size() <= 100 ? expression : expression.left(100) + QStringLiteral("...");
}

bool TClientDataSet::SetFilter(const QString& expression) {
    TFilterSql sql;
    TFilterError error;
    // The text is translated against the current field definitions even while the table is closed;
    // ApplyKeptSettings translates it again on open.
    if (!TranslateFilter(expression, fFieldDefs, sql, error))
        return Fail(QStringLiteral("%1: filter '%2': %3").arg(fName, Shortened(expression), error.Message));
    if (Active() && !sql.Sql.isEmpty()) {
        // SQLite's own limits (expression depth, number of parameters) are checked here too.
        Stmt check(d->db, QStringLiteral("SELECT 1 FROM data WHERE (%1) LIMIT 0").arg(sql.Sql));
        if (!check)
            return Fail(
                QStringLiteral("%1: filter '%2': %3").arg(fName, Shortened(expression), SqlError(d->db)));
    }
    fFilterText = expression;
    d->filterSql = sql;
    d->findKey.clear();
    d->findNearest.clear();
    // The cursor moves only when filtering is on; setting the text while unfiltered leaves the
    // view alone.
    if (fFiltered && Active()) {
        InvalidateView();
        First();
    }
    return true;
}

bool TClientDataSet::SetFiltered(bool value) {
    if (value == fFiltered)
        return true;
    // May be set while the table is closed. ApplyKeptSettings turns it off at open when there is
    // no usable filter text.
    fFiltered = value;
    d->findKey.clear();
    d->findNearest.clear();
    if (Active()) {
        InvalidateView();
        return First();
    }
    return true;
}

// ---------------------------------------------------------------- files

bool TClientDataSet::SaveToFile(const QString& winFileName) {
    if (!CheckActive())
        return false;
    // An empty argument saves to the table's own file name.
    const QString winName = winFileName.isEmpty() ? fFileName : winFileName;
    const QString host = ToHostPath(winName);
    if (winName.isEmpty() || host.isEmpty())
        return Fail(QStringLiteral("%1: no valid file name '%2'").arg(fName, winName));
    const QFileInfo info(host);
    if (!info.dir().exists())
        return Fail(QStringLiteral("%1: the folder of '%2' does not exist").arg(fName, winName));
    static std::atomic<int> counter{0};
    // A hidden temporary file in the target folder, named with the process id and a per-process
    // counter such as ".t.db.4711-0.tmp". Staying in the same folder keeps the rename on one file
    // system.
    const QString temp = info.dir().filePath(
        QStringLiteral(".%1.%2-%3.tmp").arg(info.fileName()).arg(::getpid()).arg(counter.fetch_add(1)));
    // VACUUM INTO refuses a target that already exists and is not empty, so a leftover temporary
    // file is removed first.
    QFile::remove(temp);
    // The path goes in as a bound parameter, so it needs no quoting in the SQL.
    Stmt vacuum(d->db, QStringLiteral("VACUUM INTO ?"));
    bool ok = vacuum && Bind(vacuum.get(), 1, temp) && sqlite3_step(vacuum.get()) == SQLITE_DONE;
    QString error = ok ? QString() : SqlError(d->db);
    if (ok && !SyncFile(temp, false)) {
        ok = false;
        error = QStringLiteral("cannot flush the file to disk");
    }
    // rename replaces the target in one step, so readers see either the old complete file or the
    // new one.
    if (ok && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(host).constData()) != 0) {
        ok = false;
        error = QStringLiteral("cannot replace the file");
    }
    if (!ok) {
        QFile::remove(temp);
        return Fail(QStringLiteral("%1: cannot save '%2': %3").arg(fName, winName, error));
    }
    // The folder is synced so that the rename itself reaches the disk; its result does not change
    // the outcome.
    SyncFile(info.absolutePath(), true);
    // Saving to another name is a copy and leaves the table marked as modified.
    if (winFileName.isEmpty() || winFileName == fFileName)
        fModified = false;
    return true;
}

bool TClientDataSet::LoadFromFile(const QString& winFileName) {
    const QString winName = winFileName.isEmpty() ? fFileName : winFileName;
    const QString host = ToHostPath(winName);
    if (winName.isEmpty() || host.isEmpty() || !QFileInfo(host).isFile())
        return Fail(QStringLiteral("%1: the file '%2' does not exist").arg(fName, winName));
    QString error;
    if (!CheckFileHeader(host, error))
        return Fail(QStringLiteral("%1: '%2': %3").arg(fName, winName, error));

    sqlite3* file = nullptr;
    const QByteArray hostUtf8 = host.toUtf8();
    if (sqlite3_open_v2(hostUtf8.constData(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(file);
        return Fail(QStringLiteral("%1: cannot open '%2'").arg(fName, winName));
    }
    auto pragma = [&](const char* name, qint64& value) {
        Stmt s(file, QStringLiteral("PRAGMA %1").arg(QLatin1String(name)));
        if (!s || sqlite3_step(s.get()) != SQLITE_ROW)
            return false;
        value = sqlite3_column_int64(s.get(), 0);
        return true;
    };
    qint64 appId = 0;
    qint64 version = 0;
    std::vector<TFieldDef> defs;
    std::vector<IndexDef> indexes;
    // The application id marks our files, and the version must lie between 1 and kSchemaVersion.
    bool ok = pragma("application_id", appId) && pragma("user_version", version);
    if (!ok)
        error = QStringLiteral("not a table file (%1)").arg(SqlError(file));
    else if (appId != kApplicationId)
        ok = false, error = QStringLiteral("not a table file of this program");
    else if (version > kSchemaVersion || version < 1)
        ok = false, error = QStringLiteral("schema version %1 is not supported (this program reads up to %2)")
                                .arg(version)
                                .arg(kSchemaVersion);
    if (ok) {
        // Only our tables and their indexes: a file with triggers or views is refused.
        Stmt objects(file,
                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type NOT IN ('table', 'index') "
                                    "OR (type = 'table' AND name NOT IN ('data', 'dz$log', 'dz$fields', "
                                    "'dz$indexes'))"));
        ok =
            objects && sqlite3_step(objects.get()) == SQLITE_ROW && sqlite3_column_int(objects.get(), 0) == 0;
        if (!ok)
            error = QStringLiteral("the file holds objects that are not part of a table file");
    }
    if (ok) {
        Stmt fields(file, QStringLiteral("SELECT name, type, size FROM \"dz$fields\" ORDER BY pos"));
        ok = static_cast<bool>(fields);
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(fields.get())) == SQLITE_ROW) {
            TFieldDef def;
            def.Name = Column(fields.get(), 0).toString();
            const QString type = Column(fields.get(), 1).toString();
            def.DataType = TFieldType::ftUnknown;
            for (int t = static_cast<int>(TFieldType::ftString); t <= static_cast<int>(TFieldType::ftBlob);
                 ++t)
                if (FieldTypeName(static_cast<TFieldType>(t)) == type)
                    def.DataType = static_cast<TFieldType>(t);
            def.Size = static_cast<int>(sqlite3_column_int64(fields.get(), 2));
            // A string field must have a positive size, matching what AddFieldDef always stores.
            if (def.DataType == TFieldType::ftUnknown || def.Name.isEmpty() ||
                (def.DataType == TFieldType::ftString && def.Size <= 0))
                ok = false;
            defs.push_back(def);
        }
        if (!ok || rc != SQLITE_DONE || defs.empty()) {
            ok = false;
            error = QStringLiteral("the field definitions are damaged");
        }
    }
    if (ok) {
        Stmt idx(file, QStringLiteral("SELECT name, fields, descending FROM \"dz$indexes\""));
        ok = static_cast<bool>(idx);
        while (ok && sqlite3_step(idx.get()) == SQLITE_ROW) {
            IndexDef def;
            def.name = Column(idx.get(), 0).toString();
            QString fieldError;
            // Index fields resolve against the file's own field definitions, not the table
            // currently open.
            ok = ResolveFields(defs, Column(idx.get(), 1).toString(), def.fields, fieldError) &&
                 !def.fields.isEmpty();
            def.descending = sqlite3_column_int(idx.get(), 2) != 0;
            indexes.push_back(def);
        }
        if (!ok)
            error = QStringLiteral("the index definitions are damaged");
    }
    sqlite3* memory = nullptr;
    if (ok) {
        ok = sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
             SQLITE_OK;
        sqlite3_backup* backup = ok ? sqlite3_backup_init(memory, "main", file, "main") : nullptr;
        ok = backup != nullptr;
        if (ok) {
            // A count of -1 copies every page in one step.
            ok = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
            sqlite3_backup_finish(backup);
        }
        if (!ok)
            error = QStringLiteral("cannot read the table (%1)").arg(memory ? SqlError(memory) : QString());
    }
    // The file is closed on every path from here on; the table lives only in memory afterwards.
    sqlite3_close(file);
    // The new connection needs the filter functions as well, like the one CreateDataSet makes.
    if (ok)
        ok = RegisterFilterFunctions(memory);
    if (!ok) {
        sqlite3_close(memory);
        return Fail(QStringLiteral("%1: '%2': %3").arg(fName, winName, error));
    }

    // The new state is built aside; the data set keeps its old one until all checks passed.
    auto fresh = std::make_unique<Impl>();
    fresh->db = memory;
    fresh->indexes = indexes;
    // After the swap, d holds the loaded table and fresh holds the old one. Each failure below
    // swaps back and restores the old definitions, leaving the old table open and unchanged.
    std::swap(d, fresh);
    std::vector<TFieldDef> oldDefs = fFieldDefs;
    fFieldDefs = defs;
    // A successful load leaves fLastError as it was before the call.
    const QString oldError = fLastError;
    if (!BuildSchema()) {
        const QString schemaError = fLastError;
        std::swap(d, fresh);
        fFieldDefs = oldDefs;
        return Fail(QStringLiteral("%1: '%2': the table does not match its field definitions (%3)")
                        .arg(fName, winName, schemaError));
    }
    // The change log must fit the fields too.
    {
        QStringList cols;
        for (const TFieldDef& def : fFieldDefs)
            cols << QuoteIdentifier(def.Name);
        // Preparing a LIMIT 0 query checks that the log has every field column without reading any
        // row.
        Stmt check(d->db, QStringLiteral("SELECT seq, kind, rec, %1 FROM \"dz$log\" LIMIT 0")
                              .arg(cols.join(QStringLiteral(", "))));
        if (!check) {
            std::swap(d, fresh);
            fFieldDefs = oldDefs;
            return Fail(QStringLiteral("%1: '%2': the change log is damaged").arg(fName, winName));
        }
    }
    fresh.reset(); // the old table
    fLastError = oldError;
    fFileName = winName;
    // The TField objects are rebuilt for the loaded definitions; pointers to the old fields no
    // longer hold.
    BuildFields();
    for (const TFieldDef& def : fFieldDefs) {
        if (def.DataType != TFieldType::ftAutoInc)
            continue;
        Stmt maxValue(d->db,
                      QStringLiteral("SELECT coalesce(max(%1), 0) FROM data").arg(QuoteIdentifier(def.Name)));
        if (maxValue && sqlite3_step(maxValue.get()) == SQLITE_ROW)
            d->nextAutoInc = std::max(d->nextAutoInc, sqlite3_column_int64(maxValue.get(), 0) + 1);
    }
    {
        Stmt maxRec(d->db,
                    QStringLiteral("SELECT max(coalesce((SELECT max(%1) FROM data), 0), coalesce((SELECT "
                                   "max(rec) FROM \"dz$log\"), 0))")
                        .arg(kRec));
        if (maxRec && sqlite3_step(maxRec.get()) == SQLITE_ROW)
            d->nextRec = sqlite3_column_int64(maxRec.get(), 0) + 1;
    }
    fModified = false;
    fState = TDataSetState::dsBrowse;
    InvalidateView();
    // A kept index or filter from before applies to the loaded table if its fields allow it.
    ApplyKeptSettings();
    First();
    return true;
}

// ---------------------------------------------------------------- field values

bool TField::IsNull() const {
    // A closed table reports every field as null.
    if (!fDataSet->Active())
        return true;
    return fDataSet->d->buffer[static_cast<size_t>(fIndex)].isNull();
}

// In edit or insert state this returns the pending value, not the stored one.
QVariant TField::Value() const {
    if (!fDataSet->Active())
        return QVariant();
    return fDataSet->d->buffer[static_cast<size_t>(fIndex)];
}

// Booleans read "True" or "False", dates go through DateToStr, TimeToStr or DateTimeToStr, and
// blob bytes are decoded as UTF-8. A null field gives an empty string.
QString TField::AsString() const {
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (fDef.DataType) {
    case TFieldType::ftBoolean:
        return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftDate:
        return DateToStr(v.toDouble());
    case TFieldType::ftTime:
        return TimeToStr(v.toDouble());
    case TFieldType::ftDateTime:
        return DateTimeToStr(v.toDouble());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return FloatToStr(v.toDouble());
    case TFieldType::ftBlob:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// The 64-bit value is narrowed to int by a plain cast.
int TField::AsInteger() const {
    return static_cast<int>(AsLargeInt());
}

qint64 TField::AsLargeInt() const {
    const QVariant v = Value();
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(std::llround(v.toDouble()));
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    return v.toLongLong();
}

// Text goes through TryStrToFloat and gives 0 when it does not parse; a null field also gives 0.
double TField::AsFloat() const {
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString) {
        double result = 0;
        return TryStrToFloat(v.toString(), result) ? result : 0;
    }
    return v.toDouble();
}

// Text counts as true only for TRUE (any case), -1 or 1; any other value counts as true when it is
// non-zero, so null is false.
bool TField::AsBoolean() const {
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toUpper();
        return t == QLatin1String("TRUE") || t == QLatin1String("-1") || t == QLatin1String("1");
    }
    return v.toDouble() != 0;
}

// A date stored as a double is returned as it is; text that does not parse, and null, give 0.
TDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    if (v.typeId() == QMetaType::QString) {
        TDateTime result = 0;
        return TryStrToDateTime(v.toString(), result) ? result : 0;
    }
    return v.toDouble();
}

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    return v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
}

// Every setter ends here, so all writes face WriteField's state check, conversion and limits.
bool TField::SetValue(const QVariant& value) {
    return fDataSet->WriteField(fIndex, value);
}

bool TField::SetAsString(const QString& value) {
    // Empty text clears a non-text field to null instead of failing conversion; string and memo
    // fields store the empty text.
    if (value.isEmpty() && fDef.DataType != TFieldType::ftString && fDef.DataType != TFieldType::ftMemo)
        return Clear();
    if (fDef.DataType == TFieldType::ftBlob)
        return SetValue(value.toUtf8());
    if (IsDateType(fDef.DataType)) {
        TDateTime v = 0;
        if (!TryStrToDateTime(value, v)) {
            // A parse failure is recorded on the data set, so LastError explains the false result.
            fDataSet->Fail(QStringLiteral("%1: '%2' is not a date for field %3")
                               .arg(fDataSet->Name(), value, fDef.Name));
            return false;
        }
        return SetValue(v);
    }
    if (fDef.DataType == TFieldType::ftFloat || fDef.DataType == TFieldType::ftCurrency) {
        double v = 0;
        if (!TryStrToFloat(value, v)) {
            fDataSet->Fail(QStringLiteral("%1: '%2' is not a number for field %3")
                               .arg(fDataSet->Name(), value, fDef.Name));
            return false;
        }
        return SetValue(v);
    }
    return SetValue(value);
}

bool TField::SetAsInteger(qint64 value) {
    return SetValue(value);
}
bool TField::SetAsFloat(double value) {
    return SetValue(value);
}
bool TField::SetAsBoolean(bool value) {
    // A boolean field gets 1 or 0, matching its INTEGER column; any other field receives the bool
    // for WriteField to convert.
    return fDef.DataType == TFieldType::ftBoolean ? SetValue(qint64(value ? 1 : 0)) : SetValue(value);
}
bool TField::SetAsDateTime(TDateTime value) {
    return SetValue(value);
}
bool TField::SetAsBytes(const QByteArray& value) {
    return SetValue(value);
}
bool TField::Clear() {
    return SetValue(QVariant());
}

} // namespace platform
