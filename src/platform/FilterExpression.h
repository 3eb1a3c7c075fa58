#pragma once
// The filter language of the client data set, translated into SQL.
//
//   condition  := and-term { OR and-term }
//   and-term   := not-term { AND not-term }
//   not-term   := NOT not-term | comparison
//   comparison := operand [ ( = | <> | < | <= | > | >= | LIKE ) operand ]
//               | operand IS [NOT] NULL
//   operand    := field | [field name] | 'text' | number | UPPER(operand) | LOWER(operand)
//               | ( condition )
//
// Keywords and field names are matched without regard to case; a quote inside a text is
// doubled ('O''Brien'). A bare operand as a condition must be a Boolean field. A text compared
// with a field is read as that field's type: numbers with "." as decimal separator, dates as
// "dd.mm.yyyy" (optionally with a time), Booleans as "-1"/"0" or "True"/"False". In LIKE, "%"
// matches any run of characters; every other character, "_" included, matches itself.
//
// The translation only ever places checked field names (as quoted identifiers), operators and
// "?" into the SQL text: every literal is a bound parameter. Nesting is limited to
// kMaxFilterDepth levels, so hostile input ends in an error, never in a stack overflow.
#include <QString>
#include <QVariant>

#include <vector>

#include "platform/ClientDataSet.h"

namespace platform {

constexpr int kMaxFilterDepth = 200;

struct TFilterSql {
    QString Sql;         // a condition for a WHERE clause; empty for an empty expression
    QVariantList Params; // in the order of the "?" in Sql
};

struct TFilterError {
    int Position = 0; // 1-based character position in the expression
    QString Message;  // "position 7: unknown field 'Nme'"
};

// SQL names of the helper functions and the collation that the translated SQL uses; a data
// set registers them on its database (RegisterFilterFunctions).
bool RegisterFilterFunctions(sqlite3* db);

// Translates an expression over the given fields. False and error when it is not valid.
bool TranslateFilter(const QString& expression, const std::vector<TFieldDef>& fields, TFilterSql& result,
                     TFilterError& error);

// A field name as an SQL identifier ("Na""me").
QString QuoteIdentifier(const QString& name);

// The stored form of a value for a field type: integers as qint64, floats as double, dates as
// TDateTime (double), Booleans as 0/1, text as QString, blobs as QByteArray. Texts are read as
// described above. False when the value cannot be converted.
bool ConvertForField(const QVariant& value, TFieldType type, QVariant& stored);

} // namespace platform
