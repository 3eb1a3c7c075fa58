/*
 * Turns a filter expression over named fields into a parameterized SQLite condition and supplies
 * the SQL functions and collation that condition calls. The Parser reads one token at a time with
 * Advance and descends through the OR, AND, NOT, comparison and operand levels. Each level returns
 * an Operand carrying its SQL text, its bound parameters in placeholder order, and its kind.
 * Literals never enter the SQL text; they become "?" parameters, converted by ConvertForField
 * where they meet a field. The first error recorded is reported with its 1-based position.
 * RegisterFilterFunctions must run on a connection before it executes the produced SQL, which
 * names dz_upper, dz_lower, dz_like and dz_text.
 */
#include "platform/FilterExpression.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace platform {

namespace {

// ---------------------------------------------------------------- SQL helper functions

// UPPER and LOWER over all of Unicode (SQLite's own only know ASCII).
template <bool Upper> void CaseFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL argument gives NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    // All-ASCII text is converted byte by byte into a buffer that SQLite frees, so "abc" becomes
    // "ABC" without a QString round trip; a single byte of 0x80 or above sends the whole text
    // through QString.
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        char* out = static_cast<char*>(sqlite3_malloc(size + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (int i = 0; i < size; ++i) {
            const char c = text[i];
            if (Upper)
                out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            else
                out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        out[size] = 0;
        sqlite3_result_text(ctx, out, size, sqlite3_free);
        return;
    }
    const QString value = QString::fromUtf8(text, size);
    const QByteArray result = (Upper ? value.toUpper() : value.toLower()).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because result is destroyed when the function
    // returns.
    sqlite3_result_text(ctx, result.constData(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
}

// LIKE with "%" as the only wildcard, case-sensitive, on the UTF-8 bytes (a "%" never occurs
// inside a multi-byte character, so byte matching is character matching).
bool LikeMatch(const unsigned char* pattern, int patternSize, const unsigned char* text, int textSize) {
    // Greedy matching with one backtrack point. starP is the last "%" seen and starT is where its
    // cover ends; on a mismatch the "%" takes one more character and matching resumes after it.
    // For pattern "a%c" on "abbc", "%" first covers nothing, then "b", then "bb", and the final
    // "c" matches.
    int p = 0;
    int t = 0;
    int starP = -1;
    int starT = 0;
    while (t < textSize) {
        if (p < patternSize && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (p < patternSize && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing "%" match the empty rest, so "ab%" accepts "ab".
    while (p < patternSize && pattern[p] == '%')
        ++p;
    return p == patternSize;
}

void LikeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const int textSize = sqlite3_value_bytes(argv[0]);
    const unsigned char* pattern = sqlite3_value_text(argv[1]);
    const int patternSize = sqlite3_value_bytes(argv[1]);
    if (!text || !pattern) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // The result is 1 or 0, which the generated SQL tests with "= 1".
    sqlite3_result_int(ctx, LikeMatch(pattern, patternSize, text, textSize) ? 1 : 0);
}

// Next code point of UTF-8 text (invalid bytes are taken as they are).
char32_t NextCodePoint(const unsigned char* s, int size, int& i) {
    const unsigned char c = s[i++];
    if (c < 0x80)
        return c;
    // The lead byte gives the count of continuation bytes and its payload bits: 0xC3 gives one
    // extra byte and 0x03, so C3 A9 decodes to 0xE9. A stray continuation byte yields its low six
    // bits and no extras.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = c & (0x3F >> extra);
    // Stops at the end of the text or at a byte that is not a continuation, so a truncated
    // sequence never reads past size.
    while (extra-- > 0 && i < size && (s[i] & 0xC0) == 0x80)
        cp = (cp << 6) | (s[i++] & 0x3F);
    return cp;
}

// Primary key of a character: case-folded, with U+00FF (and its capital) after everything.
char32_t PrimaryWeight(char32_t cp) {
    // 0x110000 lies above every Unicode code point, so these two weigh more than any other
    // character.
    if (cp == 0xFF || cp == 0x178)
        return 0x110000;
    // ASCII capitals are lowered by hand and everything else uses Qt's case folding, so 'A' and
    // 'a' get the same weight.
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return QChar::toCaseFolded(cp);
}

// Compares primary weights code point by code point. When all weights tie, the raw bytes and then
// the lengths decide, so distinct texts never compare equal. "abc" and "ABC" tie on weights, and
// memcmp then puts "ABC" first.
int TextCollation(void*, int size1, const void* p1, int size2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    int i = 0;
    int j = 0;
    while (i < size1 && j < size2) {
        const char32_t wa = PrimaryWeight(NextCodePoint(a, size1, i));
        const char32_t wb = PrimaryWeight(NextCodePoint(b, size2, j));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // The text with code points left over after the other ran out sorts after it.
    if (i < size1)
        return 1;
    if (j < size2)
        return -1;
    const int common = std::min(size1, size2);
    const int c = std::memcmp(a, b, static_cast<size_t>(common));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return size1 == size2 ? 0 : (size1 < size2 ? -1 : 1);
}

// ---------------------------------------------------------------- tokens

enum class Tok { End, Name, Text, Number, LParen, RParen, Op, Comma };

struct Token {
    Tok kind = Tok::End;
    QString text; // name, text literal (unquoted), number text or operator
    int pos = 0;  // 1-based
};

bool IsNameStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool IsNamePart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// ---------------------------------------------------------------- parser

enum class ValueKind { Condition, Field, Text, Number, Expression };

// One parsed piece. sql and params travel together, with params in the order of the "?" in sql.
// For Text and Number kinds, sql is empty and literal holds the value.
struct Operand {
    ValueKind kind = ValueKind::Expression;
    QString sql;
    QVariantList params;
    TFieldType fieldType = TFieldType::ftUnknown; // Field: its type; Expression: ftString for text
    QVariant literal;                             // Text / Number
    int pos = 0;
    bool compound = false; // a condition joined by AND/OR that needs parentheses to nest
};

// Keeps references to the text and the field list, so both must outlive the parser;
// TranslateFilter holds them for the single Run.
class Parser {
public:
    Parser(const QString& text, const std::vector<TFieldDef>& fields) : fText(text), fFields(fields) {}

    bool Run(TFilterSql& result, TFilterError& error) {
        // The first token is read before parsing, and an empty or all-blank filter gives an empty
        // result, meaning no condition.
        if (!Advance())
            return Report(error);
        if (fTok.kind == Tok::End) {
            result = {};
            return true;
        }
        std::optional<Operand> condition = ParseOr();
        if (!condition)
            return Report(error);
        // Tokens left over after a full condition are an error, for example the ")" in "a = 1)".
        if (fTok.kind != Tok::End) {
            Error(fTok.pos, QStringLiteral("unexpected '%1'").arg(TokenText(fTok)));
            return Report(error);
        }
        result.Sql = condition->sql;
        result.Params = condition->params;
        return true;
    }

private:
    bool Report(TFilterError& error) {
        error.Position = fErrorPos;
        error.Message = QStringLiteral("position %1: %2").arg(fErrorPos).arg(fErrorText);
        return false;
    }
    // Only the first error is kept, so later calls made while unwinding cannot overwrite its
    // position and text. Returning nullopt lets callers write return Error(...).
    std::nullopt_t Error(int pos, const QString& text) {
        if (fErrorText.isEmpty()) {
            fErrorPos = pos;
            fErrorText = text;
        }
        return std::nullopt;
    }
    static QString TokenText(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return QStringLiteral("end of filter");
        case Tok::Text:
            return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        default:
            return t.text;
        }
    }

    // Reads the next token into fTok and moves fAt past it. fTok.pos is fAt + 1 after blanks, so
    // the first character of the filter is position 1.
    bool Advance() {
        const int n = static_cast<int>(fText.size());
        while (fAt < n && fText.at(fAt).isSpace())
            ++fAt;
        fTok = Token{};
        fTok.pos = fAt + 1;
        if (fAt >= n)
            return true;
        const QChar c = fText.at(fAt);
        // In quoted text a doubled quote stands for one, so 'it''s' reads as it's.
        if (c == QLatin1Char('\'')) {
            QString value;
            int i = fAt + 1;
            for (;;) {
                if (i >= n) {
                    Error(fTok.pos, QStringLiteral("text not closed by a quote"));
                    return false;
                }
                if (fText.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && fText.at(i + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += fText.at(i++);
            }
            fTok.kind = Tok::Text;
            fTok.text = value;
            fAt = i;
            return true;
        }
        // A bracketed name may hold any character except "]". fBracketed marks it, so [AND] is a
        // field name and never a keyword.
        if (c == QLatin1Char('[')) {
            const int close = static_cast<int>(fText.indexOf(QLatin1Char(']'), fAt + 1));
            if (close < 0) {
                Error(fTok.pos, QStringLiteral("field name not closed by ']'"));
                return false;
            }
            fTok.kind = Tok::Name;
            fTok.text = fText.mid(fAt + 1, close - fAt - 1);
            fBracketed = true;
            fAt = close + 1;
            return true;
        }
        fBracketed = false;
        // A number is digits with an optional fraction, or a "." followed by a digit: ".5" and
        // "12." are numbers. No sign or exponent is read here.
        if (c.isDigit() || (c == QLatin1Char('.') && fAt + 1 < n && fText.at(fAt + 1).isDigit())) {
            int i = fAt;
            while (i < n && fText.at(i).isDigit())
                ++i;
            if (i < n && fText.at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && fText.at(i).isDigit())
                    ++i;
            }
            fTok.kind = Tok::Number;
            fTok.text = fText.mid(fAt, i - fAt);
            fAt = i;
            return true;
        }
        if (IsNameStart(c)) {
            int i = fAt + 1;
            while (i < n && IsNamePart(fText.at(i)))
                ++i;
            fTok.kind = Tok::Name;
            fTok.text = fText.mid(fAt, i - fAt);
            fAt = i;
            return true;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',')) {
            fTok.kind = c == QLatin1Char('(')   ? Tok::LParen
                        : c == QLatin1Char(')') ? Tok::RParen
                                                : Tok::Comma;
            fTok.text = c;
            ++fAt;
            return true;
        }
        // Two-character operators come before their one-character prefixes, so "<=" is not read as
        // "<" and then "=".
        static const char* const ops[] = {"<>", "<=", ">=", "!=", "=", "<", ">", "-"};
        for (const char* op : ops) {
            const QLatin1String o(op);
            if (fText.mid(fAt, o.size()) == o) {
                fTok.kind = Tok::Op;
                fTok.text = o;
                fAt += static_cast<int>(o.size());
                return true;
            }
        }
        Error(fTok.pos, QStringLiteral("unexpected character '%1'").arg(c));
        return false;
    }

    // Keywords are bare names in any case; a bracketed name never matches one.
    bool IsKeyword(const char* word) const {
        return fTok.kind == Tok::Name && !fBracketed &&
               fTok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Raises fDepth for the guard's lifetime and lowers it again on every exit path, including
    // early returns.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    };

    // Recursion through parentheses, NOT and functions is bounded, so a hostile filter cannot
    // exhaust the stack.
    std::nullopt_t TooDeep() {
        return Error(fTok.pos,
                     QStringLiteral("filter nested too deeply (more than %1 levels)").arg(kMaxFilterDepth));
    }

    // Every parenthesized group re-enters here. The check comes after the increment, so at most
    // kMaxFilterDepth levels pass, counted together with NOT and function calls.
    std::optional<Operand> ParseOr() {
        DepthGuard guard(fDepth);
        if (fDepth > kMaxFilterDepth)
            return TooDeep();
        return ParseJoined("OR", &Parser::ParseAnd);
    }

    std::optional<Operand> ParseAnd() { return ParseJoined("AND", &Parser::ParseNot); }

    // operand (keyword operand)*, joined from the left; operands come from the next tighter level.
    std::optional<Operand> ParseJoined(const char* keyword,
                                       std::optional<Operand> (Parser::*parseOperand)()) {
        // Builds, for example, " AND " to join the SQL of the operands.
        const QString op = QLatin1Char(' ') + QLatin1String(keyword) + QLatin1Char(' ');
        std::optional<Operand> left = (this->*parseOperand)();
        // Joins from the left: "a=1 OR b=2 OR c=3" combines the first two, then that result with
        // the third. Because OR takes its operands from ParseAnd, AND binds tighter.
        while (left && IsKeyword(keyword)) {
            if (!Advance())
                return std::nullopt;
            std::optional<Operand> right = (this->*parseOperand)();
            if (!right)
                return std::nullopt;
            left = Combine(*left, *right, op);
        }
        return left;
    }

    // The result is marked compound so that an enclosing group adds parentheses. Parameters are
    // appended left then right, matching the order of the "?" placeholders.
    static Operand Combine(const Operand& a, const Operand& b, const QString& op) {
        Operand r;
        r.kind = ValueKind::Condition;
        r.sql = a.sql + op + b.sql;
        r.params = a.params + b.params;
        r.pos = a.pos;
        r.compound = true;
        return r;
    }

    std::optional<Operand> ParseNot() {
        if (IsKeyword("NOT")) {
            // Each NOT recurses, so "NOT NOT x" uses two levels of depth.
            DepthGuard guard(fDepth);
            if (fDepth > kMaxFilterDepth)
                return TooDeep();
            const int pos = fTok.pos;
            if (!Advance())
                return std::nullopt;
            std::optional<Operand> inner = ParseNot();
            if (!inner)
                return std::nullopt;
            Operand r;
            r.kind = ValueKind::Condition;
            r.sql = inner->compound ? QStringLiteral("NOT (") + inner->sql + QLatin1Char(')')
                                    : QStringLiteral("NOT ") + inner->sql;
            r.params = inner->params;
            r.pos = pos;
            return r;
        }
        return ParseComparison();
    }

    std::optional<Operand> ParseComparison() {
        std::optional<Operand> left = ParseOperand();
        if (!left)
            return std::nullopt;
        if (IsKeyword("IS")) {
            if (!Advance())
                return std::nullopt;
            bool negated = false;
            if (IsKeyword("NOT")) {
                negated = true;
                if (!Advance())
                    return std::nullopt;
            }
            if (!IsKeyword("NULL"))
                return Error(fTok.pos, QStringLiteral("NULL expected instead of '%1'").arg(TokenText(fTok)));
            if (!Advance())
                return std::nullopt;
            // The whole IS clause is read first, so the error for a condition such as "(a = 1) IS
            // NULL" points at the start of the condition.
            if (left->kind == ValueKind::Condition)
                return Error(left->pos, QStringLiteral("a value is expected before IS"));
            Operand r;
            r.kind = ValueKind::Condition;
            r.sql = QLatin1Char('(') + ValueSql(*left, r.params) +
                    (negated ? QStringLiteral(" IS NOT NULL)") : QStringLiteral(" IS NULL)"));
            r.pos = left->pos;
            return r;
        }
        QString op;
        // A "-" is never a comparison operator, and "!=" is written as SQL "<>".
        if (fTok.kind == Tok::Op && fTok.text != QLatin1String("-"))
            op = fTok.text == QLatin1String("!=") ? QStringLiteral("<>") : fTok.text;
        else if (IsKeyword("LIKE"))
            op = QStringLiteral("LIKE");
        // Without an operator, a condition stands alone and a boolean field means "<> 0", so
        // "Active AND x = 1" yields ("Active" <> 0) AND .... Any other bare value is an error.
        if (op.isEmpty()) {
            if (left->kind == ValueKind::Condition)
                return left;
            if (left->kind == ValueKind::Field && left->fieldType == TFieldType::ftBoolean) {
                Operand r;
                r.kind = ValueKind::Condition;
                r.sql = QLatin1Char('(') + left->sql + QStringLiteral(" <> 0)");
                r.pos = left->pos;
                return r;
            }
            return Error(fTok.pos,
                         QStringLiteral("comparison expected instead of '%1'").arg(TokenText(fTok)));
        }
        const int opPos = fTok.pos;
        if (!Advance())
            return std::nullopt;
        std::optional<Operand> right = ParseOperand();
        if (!right)
            return std::nullopt;
        // Only a parenthesized group is a condition here, so "(a = 1) = b" is refused.
        if (left->kind == ValueKind::Condition || right->kind == ValueKind::Condition)
            return Error(opPos, QStringLiteral("'%1' compares values, not conditions").arg(op));
        return Compare(*left, op, *right, opPos);
    }

    // Literal numbers and conditions are never text. A field or an UPPER/LOWER result is text only
    // with a string or memo type.
    static bool IsText(const Operand& o) {
        if (o.kind == ValueKind::Text)
            return true;
        if (o.kind == ValueKind::Field || o.kind == ValueKind::Expression)
            return o.fieldType == TFieldType::ftString || o.fieldType == TFieldType::ftMemo;
        return false;
    }

    // SQL of a value; literals become parameters.
    static QString ValueSql(const Operand& o, QVariantList& params) {
        // A literal's value goes into params in the same step that writes its "?", which keeps
        // parameters aligned with placeholders.
        if (o.kind == ValueKind::Text || o.kind == ValueKind::Number) {
            params << o.literal;
            return QStringLiteral("?");
        }
        params << o.params;
        return o.sql;
    }

    // A literal read as the type of the field on the other side.
    std::optional<QString> LiteralFor(const Operand& literal, const Operand& other, bool likePattern,
                                      QVariantList& params) {
        // Against a field, the literal is converted to the field's type, so '01.02.2020' against a
        // date field binds a day number. Elsewhere, or as a LIKE pattern, it binds as given,
        // except that a number becomes text beside text or in LIKE: LIKE 12 binds "12".
        if (other.kind != ValueKind::Field || likePattern) {
            QVariant value = literal.literal;
            if (likePattern || IsText(other))
                value = literal.kind == ValueKind::Number ? QVariant(literal.literal.toString()) : value;
            params << value;
            return QStringLiteral("?");
        }
        QVariant stored;
        if (!ConvertForField(literal.literal, other.fieldType, stored)) {
            Error(literal.pos,
                  QStringLiteral("'%1' is not a valid %2 value for field %3")
                      .arg(literal.literal.toString(), FieldTypeName(other.fieldType), other.sql));
            return std::nullopt;
        }
        params << stored;
        return QStringLiteral("?");
    }

    std::optional<Operand> Compare(const Operand& left, const QString& op, const Operand& right, int opPos) {
        const bool like = op == QLatin1String("LIKE");
        const bool leftLiteral = left.kind == ValueKind::Text || left.kind == ValueKind::Number;
        const bool rightLiteral = right.kind == ValueKind::Text || right.kind == ValueKind::Number;
        Operand r;
        r.kind = ValueKind::Condition;
        r.pos = left.pos;
        QString l;
        QString rs;
        // When exactly one side is a literal, it takes the other side's type; two literals or two
        // non-literals bind as they stand. The left side is always emitted first, so params follow
        // the SQL order.
        if (leftLiteral && !rightLiteral) {
            std::optional<QString> s = LiteralFor(left, right, like, r.params);
            if (!s)
                return std::nullopt;
            l = *s;
            rs = ValueSql(right, r.params);
        } else {
            l = ValueSql(left, r.params);
            if (rightLiteral && !leftLiteral) {
                std::optional<QString> s = LiteralFor(right, left, like, r.params);
                if (!s)
                    return std::nullopt;
                rs = *s;
            } else {
                rs = ValueSql(right, r.params);
            }
        }
        if (like) {
            // LIKE is refused on a typed non-text field on the left; an ftUnknown field is let
            // through.
            if (left.kind == ValueKind::Field && !IsText(left) && left.fieldType != TFieldType::ftUnknown)
                return Error(opPos, QStringLiteral("LIKE needs a text on the left"));
            // dz_like gives NULL when either side is NULL, and NULL = 1 is not true, so NULLs
            // never match.
            r.sql = QStringLiteral("(dz_like(") + l + QStringLiteral(", ") + rs + QStringLiteral(") = 1)");
            return r;
        }
        // Text ordering applies when a text field or expression takes part, or two texts meet.
        const bool text = (IsText(left) && !leftLiteral) || (IsText(right) && !rightLiteral) ||
                          (left.kind == ValueKind::Text && right.kind == ValueKind::Text);
        r.sql = QLatin1Char('(') + l + (text ? QStringLiteral(" COLLATE dz_text ") : QStringLiteral(" ")) +
                op + QLatin1Char(' ') + rs + QLatin1Char(')');
        return r;
    }

    std::optional<Operand> ParseOperand() {
        Operand r;
        r.pos = fTok.pos;
        switch (fTok.kind) {
        case Tok::Text:
            r.kind = ValueKind::Text;
            r.literal = fTok.text;
            if (!Advance())
                return std::nullopt;
            return r;
        case Tok::Number:
            r.kind = ValueKind::Number;
            r.literal = NumberValue(fTok.text, false);
            if (!Advance())
                return std::nullopt;
            return r;
        case Tok::Op:
            // Unary minus applies only directly to a number literal, so "-Price" is an error.
            if (fTok.text == QLatin1String("-")) {
                if (!Advance())
                    return std::nullopt;
                if (fTok.kind != Tok::Number)
                    return Error(fTok.pos, QStringLiteral("number expected after '-'"));
                r.kind = ValueKind::Number;
                r.literal = NumberValue(fTok.text, true);
                if (!Advance())
                    return std::nullopt;
                return r;
            }
            break;
        case Tok::LParen: {
            if (!Advance())
                return std::nullopt;
            std::optional<Operand> inner = ParseOr();
            if (!inner)
                return std::nullopt;
            if (!CloseParen())
                return std::nullopt;
            // Only joined conditions need the parentheses; a comparison carries its own, so
            // redundant nesting adds nothing to the SQL.
            if (inner->compound)
                inner->sql = QLatin1Char('(') + inner->sql + QLatin1Char(')');
            // The group is self-contained now, so compound is cleared and pos moves to the "(",
            // making errors point at the group.
            inner->compound = false;
            inner->pos = r.pos;
            return inner;
        }
        case Tok::Name:
            // UPPER and LOWER are functions only when "(" follows; otherwise they are looked up as
            // field names.
            if ((IsKeyword("UPPER") || IsKeyword("LOWER")) && PeekIsParen())
                return ParseCaseFunction();
            // Bare reserved words cannot name fields, but the bracketed form, such as [NOT],
            // reaches a field of that name.
            if (!fBracketed) {
                static const char* const reserved[] = {"AND", "OR", "NOT", "LIKE", "IS", "NULL"};
                for (const char* word : reserved)
                    if (IsKeyword(word))
                        return Error(fTok.pos,
                                     QStringLiteral("value expected instead of '%1'").arg(fTok.text));
            }
            // Names match in any case and the first match wins; the SQL uses the defined name,
            // quoted, not the spelling in the filter.
            for (const TFieldDef& field : fFields) {
                if (field.Name.compare(fTok.text, Qt::CaseInsensitive) == 0) {
                    r.kind = ValueKind::Field;
                    r.sql = QuoteIdentifier(field.Name);
                    r.fieldType = field.DataType;
                    if (!Advance())
                        return std::nullopt;
                    return r;
                }
            }
            return Error(fTok.pos, QStringLiteral("unknown field '%1'").arg(fTok.text));
        default:
            break;
        }
        return Error(fTok.pos, QStringLiteral("value expected instead of '%1'").arg(TokenText(fTok)));
    }

    // Takes the ")" that closes a group or a function's argument.
    bool CloseParen() {
        if (fTok.kind != Tok::RParen) {
            Error(fTok.pos, QStringLiteral("')' expected instead of '%1'").arg(TokenText(fTok)));
            return false;
        }
        return Advance();
    }

    // Looks past blanks after the current name without consuming anything, since fAt already
    // points past the name.
    bool PeekIsParen() const {
        int i = fAt;
        while (i < fText.size() && fText.at(i).isSpace())
            ++i;
        return i < fText.size() && fText.at(i) == QLatin1Char('(');
    }

    std::optional<Operand> ParseCaseFunction() {
        DepthGuard guard(fDepth);
        if (fDepth > kMaxFilterDepth)
            return TooDeep();
        const bool upper = IsKeyword("UPPER");
        const int pos = fTok.pos;
        // Consumes the name and the "(" already known to follow.
        if (!Advance() || !Advance()) // name, "("
            return std::nullopt;
        std::optional<Operand> inner = ParseOperand();
        if (!inner)
            return std::nullopt;
        if (!CloseParen())
            return std::nullopt;
        if (inner->kind == ValueKind::Condition)
            return Error(inner->pos, QStringLiteral("%1 needs a value").arg(upper ? "UPPER" : "LOWER"));
        Operand r;
        r.pos = pos;
        // A literal stays a parameter: UPPER('abc') binds "ABC" and UPPER(5) binds "5".
        if (inner->kind == ValueKind::Text || inner->kind == ValueKind::Number) {
            // A literal is folded here, so it stays a literal (and a parameter).
            const QString text = inner->literal.toString();
            r.kind = ValueKind::Text;
            r.literal = upper ? text.toUpper() : text.toLower();
            return r;
        }
        // On a field, the result is a text expression, so comparisons with it use dz_text.
        r.kind = ValueKind::Expression;
        r.fieldType = TFieldType::ftString;
        r.sql = (upper ? QStringLiteral("dz_upper(") : QStringLiteral("dz_lower(")) + inner->sql +
                QLatin1Char(')');
        r.params = inner->params;
        return r;
    }

    // A whole number that fits qint64 stays an integer: "3" gives 3. A fraction, or an overflow
    // such as "99999999999999999999", goes through double.
    static QVariant NumberValue(const QString& text, bool negative) {
        if (!text.contains(QLatin1Char('.'))) {
            bool ok = false;
            const qint64 v = text.toLongLong(&ok);
            if (ok)
                return negative ? -v : v;
        }
        const double v = text.toDouble();
        return negative ? -v : v;
    }

    const QString& fText;
    const std::vector<TFieldDef>& fFields;
    // Index of the first character of fText not yet read; fTok is the token just before it.
    int fAt = 0;
    Token fTok;
    // Whether fTok came from brackets. A quoted-text token leaves it unchanged, but IsKeyword
    // checks for a name first.
    bool fBracketed = false;
    int fDepth = 0;
    int fErrorPos = 0;
    QString fErrorText;
};

// Fixed filter format, independent of FormatSettings: day.month.four-digit year with an optional
// hh:nn[:ss]. "1.2.2020 13:30" gives the day of 1 February 2020 plus 48600 / 86400 = 0.5625.
bool ParseFilterDate(const QString& text, TDateTime& result) {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    TDateTime day = 0;
    if (!TryEncodeDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), day))
        return false;
    if (m.captured(4).isEmpty()) {
        result = day;
        return true;
    }
    const int h = m.captured(4).toInt();
    const int n = m.captured(5).toInt();
    const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The pattern allows two-digit parts up to 99, so out-of-range hours, minutes or seconds fail
    // here rather than rolling over.
    if (h > 23 || n > 59 || s > 59)
        return false;
    result = day + (h * 3600 + n * 60 + s) / 86400.0;
    return true;
}

bool ParseFilterNumber(const QString& text, double& result) {
    // Only plain decimal notation with an optional sign and exponent passes: "1.5e3" and ".5" do,
    // "1,5" does not. An exponent too large for a double is refused by ok or isfinite.
    static const QRegularExpression re(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?\s*$)"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    result = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(result);
}

} // namespace

// Registers on one connection. The && chain stops at the first failure and leaves earlier
// registrations in place.
bool RegisterFilterFunctions(sqlite3* db) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function(db, "dz_upper", 1, flags, nullptr, CaseFunction<true>, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_function(db, "dz_lower", 1, flags, nullptr, CaseFunction<false>, nullptr,
                                   nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "dz_like", 2, flags, nullptr, LikeFunction, nullptr, nullptr) ==
               SQLITE_OK &&
           sqlite3_create_collation(db, "dz_text", SQLITE_UTF8, nullptr, TextCollation) == SQLITE_OK;
}

bool TranslateFilter(const QString& expression, const std::vector<TFieldDef>& fields, TFilterSql& result,
                     TFilterError& error) {
    Parser parser(expression, fields);
    return parser.Run(result, error);
}

// Doubling inner quotes keeps any name a single identifier: a"b becomes "a""b".
QString QuoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Gives the value bound for a field of the given type, or false when the value cannot be read as
// that type. A null or invalid value becomes a null QVariant and succeeds.
bool ConvertForField(const QVariant& value, TFieldType type, QVariant& stored) {
    if (!value.isValid() || value.isNull()) {
        stored = QVariant();
        return true;
    }
    const bool isText = value.typeId() == QMetaType::QString;
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        // A double is written with FloatToStr, so the DecimalSeparator and at most 15 significant
        // digits apply.
        if (value.typeId() == QMetaType::Double)
            stored = FloatToStr(value.toDouble());
        else
            stored = value.toString();
        return true;
    case TFieldType::ftBlob:
        stored = value.toByteArray();
        return true;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc: {
        qint64 v = 0;
        if (isText) {
            bool ok = false;
            v = value.toString().trimmed().toLongLong(&ok);
            if (!ok)
                return false;
        } else if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            // A fractional double, or one beyond qint64 range, stays a double, so 2.5 against an
            // integer field compares as 2.5 rather than 2. Only NaN and infinity fail.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.2e18) {
                stored = d; // compared as a number
                return std::isfinite(d);
            }
            v = static_cast<qint64>(d);
        } else if (value.typeId() == QMetaType::Bool) {
            v = value.toBool() ? 1 : 0;
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                return false;
        }
        stored = v;
        return true;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        double v = 0;
        if (isText) {
            // Text must be plain decimal notation with "." as the separator, whatever
            // FormatSettings holds.
            if (!ParseFilterNumber(value.toString(), v))
                return false;
        } else {
            bool ok = false;
            v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return false;
        }
        stored = v;
        return true;
    }
    case TFieldType::ftBoolean: {
        if (isText) {
            const QString t = value.toString().trimmed().toUpper();
            // Text accepts -1, 1, TRUE, 0 and FALSE in any case. A number is true when non-zero,
            // so 2 gives 1.
            if (t == QLatin1String("-1") || t == QLatin1String("1") || t == QLatin1String("TRUE"))
                stored = qint64(1);
            else if (t == QLatin1String("0") || t == QLatin1String("FALSE"))
                stored = qint64(0);
            else
                return false;
            return true;
        }
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return false;
        stored = qint64(d != 0 ? 1 : 0);
        return true;
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        TDateTime v = 0;
        if (isText) {
            const QString t = value.toString();
            // Text is tried in the fixed filter format first. Only a time field falls back to
            // TryStrToDateTime, which also reads a time alone such as "13:30".
            if (!ParseFilterDate(t, v)) {
                if (type != TFieldType::ftTime || !TryStrToDateTime(t, v))
                    return false;
            }
        } else if (value.typeId() == QMetaType::QDateTime) {
            v = FromQDateTime(value.toDateTime());
        } else if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
            v = EncodeDate(d.year(), d.month(), d.day());
        } else {
            bool ok = false;
            v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return false;
        }
        // A date field keeps the whole day and a time field the fraction: 43861.75 becomes 43861
        // for a date and 0.75 for a time.
        if (type == TFieldType::ftDate)
            v = std::floor(v);
        else if (type == TFieldType::ftTime)
            v -= std::floor(v);
        stored = v;
        return true;
    }
    // ftUnknown has no conversion and fails.
    case TFieldType::ftUnknown:
        break;
    }
    return false;
}

} // namespace platform
