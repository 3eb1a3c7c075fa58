/*
 * Tests the platform INI profile calls against raw files in a temporary prefix that maps Windows
 * paths such as C:\ZIDUDOD onto host folders. ProfileTest puts exact bytes in place with Put and
 * takes them back with Get, so every write and delete is checked byte for byte. Reads go through
 * GetPrivateProfileString with a default that shows when a key is missing. The cases cover the
 * parsing rules in several encodings and line ends, and damaged or unreachable files. They also
 * cover where writes and deletes add or remove lines, and when a write keeps or changes the file's
 * encoding. The last cases cover failed and half-done writes, and concurrent processes with and
 * without ProfileLock.
 */
#include "platform/Profile.h"
#include "support/ConcurrentProcesses.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <vector>

using namespace platform;

namespace {

// Every fixture test uses this Windows path; the tests that open the host file directly reach it
// as DriveC() + "/ZIDUDOD/test.ini".
const QString kIni = QStringLiteral("C:\\ZIDUDOD\\test.ini");

// Appends each UTF-16 code unit of the QString low byte first, giving UTF-16LE without a byte
// order mark, which callers prepend themselves; for example "A" (0x0041) becomes the bytes 41 00.
QByteArray Utf16(const QString& text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// Each test gets its own TempPrefix; Put and Get go around the profile layer, so the raw bytes
// before and after an operation are fully under the test's control.
class ProfileTest : public ::testing::Test {
protected:
    void Put(const QByteArray& content) { fPrefix.WriteFile(kIni, content); }
    QByteArray Get() const { return fPrefix.ReadFile(kIni); }
    // The "DEF" default tells a missing key apart from a key whose value is empty.
    QString Read(const QString& section, const QString& key, const QString& def = QStringLiteral("DEF")) {
        return GetPrivateProfileString(section, key, def, kIni);
    }

    TempPrefix fPrefix;
};

// One file with most of the rules; read in every encoding and with every kind of line end.
const char kRulesFile[] = "key0=before any section\r\n"
                          "[General]\r\n"
                          "Name=plain\r\n"
                          "  Spaced  =   padded value   \r\n"
                          "\tTabbed\t=\tvalue\t\r\n"
                          "Quoted=\"  in quotes  \"\r\n"
                          "Single='single'\r\n"
                          "Mixed=\"mismatch'\r\n"
                          "Inner=a \"b\" c\r\n"
                          "OneQuote=\"\r\n"
                          "Empty=\r\n"
                          "Blank=    \r\n"
                          "Lonely\r\n"
                          ";Comment=not a key\r\n"
                          "  ; Indented=comment\r\n"
                          "Dup=first\r\n"
                          "dup=second\r\n"
                          "Eq=a=b\r\n"
                          "Umlaut=Z\xC3\xBCrich\r\n"
                          "\r\n"
                          "[ Spaced Section ]  trailing text\r\n"
                          "x=1\r\n"
                          "[general]\r\n"
                          "Late=from the second section\r\n"
                          "[]\r\n"
                          "k=empty section name\r\n"
                          "[Gr\xC3\xB6\xC3\x9F"
                          "e]\r\n"
                          "k=umlaut section\r\n";

// Section and key are UTF-8 bytes turned into QString only at the read, so non-ASCII names go
// through the same table as plain ones.
struct ReadCase {
    const char* name;
    const char* section;
    const char* key;
    QString expected;
};

// The rows expect these rules. Names match without regard to case and after trimming. Only the
// first section of a name and the first of duplicate keys are read. Quotes are stripped only as a
// matching pair around the whole value. An empty value reads as empty, not as the default. Lines
// without "=" or starting with ";" are no keys.
const ReadCase kReadCases[] = {
    {"plain", "General", "Name", QStringLiteral("plain")},
    {"names ignore case", "GENERAL", "nAmE", QStringLiteral("plain")},
    {"names and value trimmed", "General", "Spaced", QStringLiteral("padded value")},
    {"tabs trimmed", "General", "Tabbed", QStringLiteral("value")},
    {"requested names trimmed", " General ", " Name ", QStringLiteral("plain")},
    {"double quotes removed, inside kept", "General", "Quoted", QStringLiteral("  in quotes  ")},
    {"single quotes removed", "General", "Single", QStringLiteral("single")},
    {"unmatched quotes kept", "General", "Mixed", QStringLiteral("\"mismatch'")},
    {"inner quotes kept", "General", "Inner", QStringLiteral("a \"b\" c")},
    {"lone quote kept", "General", "OneQuote", QStringLiteral("\"")},
    {"empty value is no default", "General", "Empty", QString()},
    {"blank value reads empty", "General", "Blank", QString()},
    {"line without = is no key", "General", "Lonely", QStringLiteral("DEF")},
    {"comment is no key", "General", ";Comment", QStringLiteral("DEF")},
    {"indented comment is no key", "General", "; Indented", QStringLiteral("DEF")},
    {"first of duplicate keys", "General", "DUP", QStringLiteral("first")},
    {"value holds =", "General", "Eq", QStringLiteral("a=b")},
    {"UTF-8 value", "General", "Umlaut", QStringLiteral("Z\u00FCrich")},
    {"spaced section name", "spaced section", "X", QStringLiteral("1")},
    {"second section of a name is not read", "General", "Late", QStringLiteral("DEF")},
    {"empty section name", "", "k", QStringLiteral("empty section name")},
    {"key before any section is in none", "", "key0", QStringLiteral("DEF")},
    {"non-ASCII section name",
     "GR\xC3\x96\xC3\x9F"
     "E",
     "K", QStringLiteral("umlaut section")},
    {"missing section", "Nowhere", "Name", QStringLiteral("DEF")},
    {"missing key", "General", "Nothing", QStringLiteral("DEF")},
};

TEST_F(ProfileTest, ReadRulesInEveryEncodingAndLineEnd) {
    for (const char* eol : {"\r\n", "\n", "\r"}) {
        // Every CRLF of the rule file is replaced, so all three kinds of line end run through the
        // same cases; the Windows-1252 file is the toLatin1 form of that same text.
        const QString text = QString::fromUtf8(kRulesFile).replace("\r\n", QString::fromLatin1(eol));
        const struct {
            const char* name;
            QByteArray bytes;
        } files[] = {
            {"UTF-8 without BOM", text.toUtf8()},
            {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
            {"UTF-16LE with BOM", "\xFF\xFE" + Utf16(text)},
            {"Windows-1252", text.toLatin1()},
        };
        for (const auto& file : files) {
            Put(file.bytes);
            for (const ReadCase& c : kReadCases) {
                // The line end is traced as hex because raw CR and LF would be invisible in the
                // output; "\r\n" shows as 0d0a.
                SCOPED_TRACE(std::string(file.name) + " / " + QByteArray(eol).toHex().toStdString() + " / " +
                             c.name);
                EXPECT_EQ(Read(QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected);
            }
        }
    }
}

TEST_F(ProfileTest, DefaultLosesTrailingBlanksOnly) {
    // Trailing spaces and the tab of the default are cut, while its leading spaces stay.
    EXPECT_EQ(Read("a", "b", "  one two  \t"), "  one two");
}

TEST_F(ProfileTest, BadFilesGiveTheDefault) {
    QByteArray garbage(4096, '\0');
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    QRandomGenerator rng(42);
    for (char& b : garbage)
        b = static_cast<char>(rng.bounded(256));
    // The rows expect a NUL byte to stay inside a value and a last line without a line end to
    // still count. An unclosed header must not hide the key before it. The odd last byte of a
    // UTF-16 file must not join the value. Each invalid byte after a UTF-8 BOM reads as U+DC00
    // plus the byte, for example 0xFF as U+DCFF.
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"empty file", QByteArray(), "DEF"},
        {"binary garbage", garbage, "DEF"},
        {"garbage with a section inside", garbage + "\n[a]\nb=found\n" + garbage, "found"},
        {"NUL bytes in lines", QByteArray("[a]\0x\r\nb=v\0w\r\n", 15), QString::fromUtf8("v\0w", 3)},
        {"truncated in the middle of a line", "[a]\r\nb=trunc", "trunc"},
        {"truncated in a header", "[a]\r\nb=1\r\n[c", "1"},
        {"UTF-16 BOM only", "\xFF\xFE", "DEF"},
        {"UTF-8 BOM only", "\xEF\xBB\xBF", "DEF"},
        {"UTF-16 with an odd last byte", QByteArray("\xFF\xFE") + Utf16("[a]\r\nb=odd") + 'x', "odd"},
        {"UTF-8 BOM with invalid bytes", "\xEF\xBB\xBF[a]\r\nb=\xFF\xC3ok\r\n",
         QString(QChar(0xDCFF)) + QChar(0xDCC3) + "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.bytes);
        EXPECT_EQ(Read("a", "b"), c.expected);
    }
}

TEST_F(ProfileTest, UnreadablePlacesGiveTheDefault) {
    // A folder named like an INI file must not be read as one.
    QDir().mkpath(fPrefix.DriveC() + "/ZIDUDOD/folder.ini");
    for (const QString& file :
         {QStringLiteral("C:\\ZIDUDOD\\missing.ini"), QStringLiteral("C:\\ZIDUDOD\\folder.ini"),
          QStringLiteral("Q:\\unmapped.ini"), QString()}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(GetPrivateProfileString("a", "b", "DEF", file), "DEF");
        // Each unreadable place must also give an empty list of section names rather than anything
        // partial.
        EXPECT_TRUE(GetProfileSectionNames(file).isEmpty());
    }
}

TEST_F(ProfileTest, HundredThousandCharacterLines) {
    const QByteArray longValue(100000, 'v');
    const QByteArray longComment = "; " + QByteArray(100000, 'c');
    const QByteArray before = "[a]\r\n" + longComment + "\r\nlong=" + longValue + "\r\n";
    // The final line has neither "=" nor a line end, so [b] holds no key x.
    Put(before + "[b]\r\n" + QByteArray(100000, 'x'));
    // The 100000-character comment before it is skipped and the value of the same length comes
    // back whole.
    EXPECT_EQ(Read("a", "long"), QString::fromLatin1(longValue));
    EXPECT_EQ(Read("b", "x"), "DEF");
    ASSERT_TRUE(WritePrivateProfileString("a", "new", "1", kIni));
    // new=1 goes right after the last key of [a], before [b], and the 100000-byte tail is copied
    // unchanged.
    EXPECT_EQ(Get(), before + "new=1\r\n[b]\r\n" + QByteArray(100000, 'x'));
}

struct EditCase {
    const char* name;
    QByteArray before;
    QByteArray after;
};

// A write of [a] n=v in different surroundings: what it replaces and where it adds lines.
TEST_F(ProfileTest, WritePlacesTheValue) {
    // The rows expect a replaced key to keep its spelling and indentation while the spaces around
    // "=" and the old value go. A new key goes after the section's last line, before blank lines
    // or a comment leading into the next section, using the file's own line end. A missing final
    // line end is added before a new section, not after a new key that ends the file.
    const EditCase cases[] = {
        {"replaced in place, key spelling kept", "[a]\r\nN=old\r\nz=1\r\n", "[a]\r\nN=v\r\nz=1\r\n"},
        {"replaced, indentation kept", "[a]\r\n  n  =  old  \r\n", "[a]\r\n  n=v\r\n"},
        {"first duplicate key replaced", "[a]\r\nn=1\r\nn=2\r\n", "[a]\r\nn=v\r\nn=2\r\n"},
        {"first duplicate section used", "[a]\r\nx=1\r\n[A]\r\nn=old\r\n",
         "[a]\r\nx=1\r\nn=v\r\n[A]\r\nn=old\r\n"},
        {"new key after the last line, before blank lines", "[a]\r\nx=1\r\n\r\n\r\n[b]\r\ny=2\r\n",
         "[a]\r\nx=1\r\nn=v\r\n\r\n\r\n[b]\r\ny=2\r\n"},
        {"new key before the comment that introduces the next section", "[a]\r\nx=1\r\n; about b\r\n[b]\r\n",
         "[a]\r\nx=1\r\nn=v\r\n; about b\r\n[b]\r\n"},
        {"new key in an empty section", "[a]\r\n[b]\r\n", "[a]\r\nn=v\r\n[b]\r\n"},
        {"new key, file without final line end", "[a]\r\nx=1", "[a]\r\nx=1\r\nn=v"},
        {"new section at the end", "[b]\r\ny=2\r\n\r\n", "[b]\r\ny=2\r\n\r\n[a]\r\nn=v\r\n"},
        {"new section, file without final line end", "[b]\r\ny=2", "[b]\r\ny=2\r\n[a]\r\nn=v\r\n"},
        {"key before any section is not the key", "n=top\r\n[a]\r\n", "n=top\r\n[a]\r\nn=v\r\n"},
        {"line ends LF kept", "[b]\ny=2\n", "[b]\ny=2\n[a]\nn=v\n"},
        {"line ends CR kept", "[a]\rx=1\r[b]\r", "[a]\rx=1\rn=v\r[b]\r"},
        {"new file", QByteArray(), "[a]\r\nn=v\r\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the host file first lets the "new file" row start with no file at all.
        QFile::remove(fPrefix.DriveC() + "/ZIDUDOD/test.ini");
        // Only the "new file" row has a null QByteArray; for it just the folder is made, so the
        // write itself must create the file.
        if (!c.before.isNull())
            Put(c.before);
        else
            QDir().mkpath(fPrefix.DriveC() + "/ZIDUDOD");
        ASSERT_TRUE(WritePrivateProfileString("a", "n", "v", kIni));
        EXPECT_EQ(Get(), c.after);
        // Reading back in other letter case checks that the written key is found the same way as
        // an existing one.
        EXPECT_EQ(Read("A", "N"), "v");
    }
}

TEST_F(ProfileTest, DeleteRemovesWholeLinesOnly) {
    // The rows expect only the first matching key line or section to go, matched without regard to
    // case. A section goes with its header and every line through the blank lines after it. A
    // missing key or section leaves the bytes unchanged.
    const struct {
        const char* name;
        bool section; // delete [a] instead of [a] n
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"key line removed", false, "[a]\r\nx=1\r\n N = 2\r\n[b]\r\nn=3\r\n", "[a]\r\nx=1\r\n[b]\r\nn=3\r\n"},
        {"only the first key line", false, "[a]\r\nn=1\r\nn=2\r\n", "[a]\r\nn=2\r\n"},
        {"last line without line end", false, "[a]\r\nx=1\r\nn=2", "[a]\r\nx=1\r\n"},
        {"missing key leaves the file", false, "[a]\r\nx=1\r\n[b]\r\nn=1\r\n",
         "[a]\r\nx=1\r\n[b]\r\nn=1\r\n"},
        {"section with its lines", true, "; top\r\n[A]\r\n; c\r\nx=1\r\n\r\n[b]\r\ny=2\r\n",
         "; top\r\n[b]\r\ny=2\r\n"},
        {"last section", true, "[b]\r\ny=2\r\n[a]\r\nx=1", "[b]\r\ny=2\r\n"},
        {"first of duplicate sections", true, "[a]\r\nx=1\r\n[a]\r\nx=2\r\n", "[a]\r\nx=2\r\n"},
        {"missing section leaves the file", true, "[b]\r\ny=2\r\n", "[b]\r\ny=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        // The call must return true even for the missing rows, so deleting something absent counts
        // as success.
        EXPECT_TRUE(c.section ? DeleteProfileSection("a", kIni) : DeleteProfileKey("a", "n", kIni));
        EXPECT_EQ(Get(), c.after);
    }
}

TEST_F(ProfileTest, SectionNamesAndKeys) {
    // The file holds a key before any section, a line without "=", a comment, a spaced key with an
    // empty value, a spaced section name and a second section that differs from the first only in
    // case.
    Put("x=0\r\n[One]\r\nk1=1\r\nnokey\r\n;c=2\r\n K2 =\r\n[ two ]\r\n[one]\r\nk3=3\r\n");
    // Names come back in file order and trimmed, with both spellings of one, so duplicates are not
    // merged.
    EXPECT_EQ(GetProfileSectionNames(kIni), QStringList({"One", "two", "one"}));
    // Keys come only from the first matching section, trimmed; the empty-valued K2 counts, while
    // nokey and the comment do not.
    EXPECT_EQ(GetProfileSectionKeys("ONE", kIni), QStringList({"k1", "K2"}));
    EXPECT_TRUE(GetProfileSectionKeys("two", kIni).isEmpty());
}

// A write must not change how other lines read. The rows are the cases where the layer used to
// differ from Windows or to reread a file in another encoding after a write: the file before,
// one operation, the file after, and what keys read then.
TEST_F(ProfileTest, EditsKeepTheMeaningOfEveryLine) {
    // Op picks the call each row makes; a row is then checked by its bytes after and by the reads
    // it lists.
    enum class Op { Write, DeleteKey, DeleteSection };
    struct Value {
        const char* section;
        const char* key;
        QString expected;
    };
    const QString mojibake = QStringLiteral("\u00C3\u00A9"); // "Ã©", bytes C3 A9 in Windows-1252
    const QString eAcute = QStringLiteral("\u00E9");
    // A Windows-1252 file expects new text in Windows-1252 while it still holds a byte invalid in
    // UTF-8. Once a write or delete removes the last such byte, the whole file turns into UTF-16LE
    // with BOM. The same holds when new text would add Windows-1252 bytes forming valid UTF-8.
    // Otherwise the file would read as UTF-8 and lines like moji would change value.
    const struct {
        const char* name;
        QByteArray before;
        Op op;
        const char* section;
        const char* key;
        QString value;
        QByteArray after;
        std::vector<Value> reads;
    } rows[] = {
        // Section headers.
        {"header without closing bracket opens the section",
         "[a\r\nb=1\r\n",
         Op::Write,
         "a",
         "n",
         "v",
         "[a\r\nb=1\r\nn=v\r\n",
         {{"a", "b", "1"}, {"a", "n", "v"}}},
        {"name ends at the first closing bracket",
         "[Section] ; see [1]\r\nk=1\r\n",
         Op::Write,
         "section",
         "n",
         "v",
         "[Section] ; see [1]\r\nk=1\r\nn=v\r\n",
         {{"Section", "k", "1"}}},
        // Where a new key goes and what a deleted section takes along.
        {"new key after the last key, before the next section's comments",
         "[a]\r\n; first\r\nx=1\r\n; inner\r\nz=2\r\n\r\n; about b\r\n; more\r\n[b]\r\ny=2\r\n",
         Op::Write,
         "a",
         "n",
         "v",
         "[a]\r\n; first\r\nx=1\r\n; inner\r\nz=2\r\nn=v\r\n\r\n; about b\r\n; more\r\n[b]\r\ny=2\r\n",
         {{"a", "n", "v"}, {"b", "y", "2"}}},
        {"new key in a section holding only a comment",
         "[a]\r\n; about b\r\n[b]\r\n",
         Op::Write,
         "a",
         "n",
         "v",
         "[a]\r\nn=v\r\n; about b\r\n[b]\r\n",
         {{"a", "n", "v"}}},
        {"deleted section leaves the comments before the next header",
         "[b]\r\ny=2\r\n[a]\r\n; of a\r\nx=1\r\n\r\n; about c\r\n\r\n[c]\r\nz=3\r\n",
         Op::DeleteSection,
         "a",
         "",
         "",
         "[b]\r\ny=2\r\n; about c\r\n\r\n[c]\r\nz=3\r\n",
         {{"b", "y", "2"}, {"a", "x", "DEF"}, {"c", "z", "3"}}},
        {"deleted last section leaves a closing comment",
         "[b]\r\ny=2\r\n[a]\r\nx=1\r\n; end\r\n",
         Op::DeleteSection,
         "a",
         "",
         "",
         "[b]\r\ny=2\r\n; end\r\n",
         {{"a", "x", "DEF"}}},
        // Encodings: a Windows-1252 file keeps reading as Windows-1252.
        {"Windows-1252 keeps its bytes while a byte invalid in UTF-8 stays",
         "[a]\r\nmoji=\xC3\xA9\r\nold=caf\xE9\r\n",
         Op::Write,
         "a",
         "n",
         eAcute,
         "[a]\r\nmoji=\xC3\xA9\r\nold=caf\xE9\r\nn=\xE9\r\n",
         {{"a", "moji", mojibake}, {"a", "n", eAcute}}},
        {"Windows-1252 write removing the last byte invalid in UTF-8",
         "[a]\r\nmoji=\xC3\xA9\r\nold=caf\xE9\r\n",
         Op::Write,
         "a",
         "old",
         "cafe",
         "\xFF\xFE" + Utf16("[a]\r\nmoji=" + mojibake + "\r\nold=cafe\r\n"),
         {{"a", "moji", mojibake}, {"a", "old", "cafe"}}},
        {"Windows-1252 delete removing the last byte invalid in UTF-8",
         "[a]\r\nmoji=\xC3\xA9\r\nold=caf\xE9\r\n",
         Op::DeleteKey,
         "a",
         "old",
         "",
         "\xFF\xFE" + Utf16("[a]\r\nmoji=" + mojibake + "\r\n"),
         {{"a", "moji", mojibake}}},
        {"text that would read as UTF-8 into an ASCII file",
         "[a]\r\nx=1\r\n",
         Op::Write,
         "a",
         "n",
         mojibake,
         "\xFF\xFE" + Utf16("[a]\r\nx=1\r\nn=" + mojibake + "\r\n"),
         {{"a", "n", mojibake}}},
        {"Windows-1252 text into an ASCII file",
         "[a]\r\nx=1\r\n",
         Op::Write,
         "a",
         "n",
         eAcute,
         "[a]\r\nx=1\r\nn=\xE9\r\n",
         {{"a", "n", eAcute}}},
        {"UTF-8 file stays UTF-8",
         "[a]\r\nx=\xC3\xA9\r\n",
         Op::Write,
         "a",
         "n",
         mojibake,
         "[a]\r\nx=\xC3\xA9\r\nn=\xC3\x83\xC2\xA9\r\n",
         {{"a", "x", eAcute}, {"a", "n", mojibake}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from its own bytes, so no row depends on the one before.
        Put(row.before);
        bool done = false;
        switch (row.op) {
        case Op::Write:
            done = WritePrivateProfileString(row.section, row.key, row.value, kIni);
            break;
        case Op::DeleteKey:
            done = DeleteProfileKey(row.section, row.key, kIni);
            break;
        case Op::DeleteSection:
            done = DeleteProfileSection(row.section, kIni);
            break;
        }
        // Every operation must report success, the deletes included.
        EXPECT_TRUE(done);
        EXPECT_EQ(Get(), row.after);
        for (const Value& read : row.reads)
            EXPECT_EQ(Read(read.section, read.key), read.expected) << read.section << "/" << read.key;
    }
}

// Every byte outside the changed line stays as it was, whatever the encoding: a new key is
// spliced into the [b] section of each file.
TEST_F(ProfileTest, EncodingsKeptByteForByte) {
    const QString eAcute = QString(QChar(0xE9));
    // Each file is head plus tail; after the write it must be head, then the line in the file's
    // own encoding and line end, then tail. Undefined or invalid bytes and an odd final UTF-16
    // byte must therefore pass through unchanged.
    const struct {
        const char* name;
        QByteArray head; // up to and with the last line of [b]
        QByteArray tail;
        QByteArray inserted;
        QString valueInB; // what [b] y reads as
    } cases[] = {
        {"Windows-1252 with undefined bytes", "[b]\r\ny=caf\xE9\x80\x81\r\n", "\r\n[c]\r\nz=\x8D\x9D\xFF\r\n",
         "n=v\r\n", "caf" + eAcute + QChar(0x20AC) + QChar(0x81)},
        {"UTF-8 without BOM", "[b]\r\ny=caf\xC3\xA9\r\n", "[c]\r\nz=\xE2\x82\xAC\xF0\x9F\x98\x80\r\n",
         "n=v\r\n", "caf" + eAcute},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[b]\ny=caf\xC3\xA9\n", "[c]\nz=1\n", "n=v\n", "caf" + eAcute},
        {"UTF-8 with BOM and invalid bytes", "\xEF\xBB\xBF[b]\r\ny=\xC3\xA9\r\n", "[c]\r\nz=\xFF\xE2\x82\r\n",
         "n=v\r\n", eAcute},
        {"UTF-16LE", QByteArray("\xFF\xFE") + Utf16("[b]\r\ny=caf" + eAcute + "\r\n"),
         Utf16("[c]\r\nz=\u20AC\r\n"), Utf16("n=v\r\n"), "caf" + eAcute},
        {"UTF-16LE with an odd last byte", QByteArray("\xFF\xFE") + Utf16("[b]\r\ny=1\r\n"),
         Utf16("[c]\r\n") + 'Z', Utf16("n=v\r\n"), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.head + c.tail);
        // Reading y before the write checks that the file is taken in the intended encoding.
        EXPECT_EQ(Read("b", "y"), c.valueInB);
        ASSERT_TRUE(WritePrivateProfileString("b", "n", "v", kIni));
        EXPECT_EQ(Get(), c.head + c.inserted + c.tail);
    }
}

TEST_F(ProfileTest, CharactersBeyondWindows1252) {
    const QString omega = QStringLiteral("\u03A9 \u20AC \u00E4");
    // A Windows-1252 character keeps the code page; one it lacks turns the file into UTF-16LE.
    Put("[a]\r\nold=\xE4\r\n");
    // The euro sign has a Windows-1252 byte, so the file stays one byte per character and the old
    // line keeps its byte.
    ASSERT_TRUE(WritePrivateProfileString("a", "euro", QStringLiteral("\u20AC"), kIni));
    EXPECT_EQ(Get(), "[a]\r\nold=\xE4\r\neuro=\x80\r\n");
    // Omega has no Windows-1252 byte, so the whole file, old lines included, must be rewritten as
    // UTF-16LE with a BOM and still read the same.
    ASSERT_TRUE(WritePrivateProfileString("a", "omega", omega, kIni));
    EXPECT_EQ(Get(),
              QByteArray("\xFF\xFE") + Utf16("[a]\r\nold=\u00E4\r\neuro=\u20AC\r\nomega=" + omega + "\r\n"));
    EXPECT_EQ(Read("a", "omega"), omega);
    EXPECT_EQ(Read("a", "old"), QStringLiteral("\u00E4"));

    // A new file: Windows-1252 when the code page holds the text, else UTF-16LE.
    const QString latin = QStringLiteral("C:\\ZIDUDOD\\latin.ini");
    const QString wide = QStringLiteral("C:\\ZIDUDOD\\wide.ini");
    // A new file has no encoding to keep, so the text alone decides between the code page and
    // UTF-16LE.
    ASSERT_TRUE(WritePrivateProfileString("s", "k", QStringLiteral("\u00E4"), latin));
    EXPECT_EQ(fPrefix.ReadFile(latin), "[s]\r\nk=\xE4\r\n");
    ASSERT_TRUE(WritePrivateProfileString("s", "k", omega, wide));
    EXPECT_EQ(fPrefix.ReadFile(wide), QByteArray("\xFF\xFE") + Utf16("[s]\r\nk=" + omega + "\r\n"));

    // A UTF-8 file stays UTF-8.
    Put("[a]\r\nx=\xC3\xA4\r\n");
    // In a file already in UTF-8, the same text is written as UTF-8 instead of turning the file
    // into UTF-16LE.
    ASSERT_TRUE(WritePrivateProfileString("a", "x", omega, kIni));
    EXPECT_EQ(Get(), "[a]\r\nx=" + omega.toUtf8() + "\r\n");
}

TEST_F(ProfileTest, LineBreaksInWrittenTextCannotMakeLines) {
    Put("[a]\r\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "n", "one\r\n[evil]\nx=1", kIni));
    // CR and LF in the value each become one space, so "\r\n" gives two spaces; the text stays on
    // one line and no [evil] section appears.
    EXPECT_EQ(Get(), "[a]\r\nn=one  [evil] x=1\r\n");
    EXPECT_EQ(GetProfileSectionNames(kIni), QStringList({"a"}));
}

TEST_F(ProfileTest, UnchangedValueLeavesTheFileAlone) {
    Put("[a]\r\nn=v\r\n");
    const QString host = fPrefix.DriveC() + "/ZIDUDOD/test.ini";
    {
        QFile file(host);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is set to a known 1000000 seconds after the epoch; the inner scope
        // closes the file before the write.
        ASSERT_TRUE(
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(WritePrivateProfileString("a", "n", "v", kIni));
    // Writing the value the file already holds must leave the file untouched, so its time is still
    // the one set above.
    EXPECT_EQ(QFileInfo(host).lastModified().toSecsSinceEpoch(), 1000000);
}

TEST_F(ProfileTest, FailedWritesLeaveEverythingAsItWas) {
    QDir().mkpath(fPrefix.DriveC() + "/ZIDUDOD/folder.ini");
    fPrefix.WriteFile("C:\\ZIDUDOD\\plain.txt", "text");
    // The paths cover a missing folder, a path through a regular file, a folder named like the INI
    // file, an unmapped drive and an empty path.
    for (const QString& file :
         {QStringLiteral("C:\\NoSuchFolder\\x.ini"), QStringLiteral("C:\\ZIDUDOD\\plain.txt\\x.ini"),
          QStringLiteral("C:\\ZIDUDOD\\folder.ini"), QStringLiteral("Q:\\unmapped.ini"), QString()}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(WritePrivateProfileString("a", "n", "v", file));
    }
    EXPECT_FALSE(DeleteProfileSection("a", "C:\\ZIDUDOD\\folder.ini"));
    EXPECT_FALSE(DeleteProfileKey("a", "n", "C:\\ZIDUDOD\\folder.ini"));
    // The failed write must not create the missing folder on its way.
    EXPECT_FALSE(QFileInfo::exists(fPrefix.DriveC() + "/NoSuchFolder"));
    // Nor may a write through plain.txt touch that file's content.
    EXPECT_EQ(fPrefix.ReadFile("C:\\ZIDUDOD\\plain.txt"), "text");
}

// The disk fills up while the new file is written (a file size limit, which binds root too):
// the old file stays whole and no temporary or empty file is left behind.
TEST_F(ProfileTest, WriteFailingHalfwayKeepsTheOldFile) {
    // The old file is over 2000 bytes, above the 1024-byte limit set below, so writing its
    // replacement fails part way.
    const QByteArray old = "[a]\r\nn=old\r\n" + QByteArray(2000, ';') + "\r\n";
    Put(old);
    // With SIGXFSZ ignored, going past the size limit makes the write fail with an error instead
    // of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool written = WritePrivateProfileString("a", "n", "new", kIni);
    // A new file that cannot be written leaves nothing behind either.
    const bool created = WritePrivateProfileString("a", "n", QString(2000, u'x'), "C:\\ZIDUDOD\\fresh.ini");
    // Limit and handler are put back before the checks, so later file writes in the suite work
    // normally.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    EXPECT_FALSE(created);
    EXPECT_EQ(Get(), old);
    // Only test.ini may remain: no temporary file of the failed write and no fresh.ini.
    EXPECT_EQ(QDir(fPrefix.DriveC() + "/ZIDUDOD").entryList(QDir::Files), QStringList({"test.ini"}));
}

// Twelve runs write two keys each into one file that does not exist yet, at the same moment:
// every key arrives, and each section is there once.
TEST_F(ProfileTest, ConcurrentWritersLoseNoKey) {
    QDir().mkpath(fPrefix.DriveC() + "/ZIDUDOD");
    constexpr int kRuns = 12;
    // Every run makes two writes to a file that starts missing, so runs race both to create it and
    // to add sections; allRan must hold before the file is checked.
    const bool allRan = RunInProcesses(
        kRuns,
        [](int run) {
            return WritePrivateProfileString("a", QStringLiteral("run%1").arg(run), QString::number(run),
                                             kIni) &&
                   WritePrivateProfileString("b", QStringLiteral("run%1").arg(run), QString::number(-run),
                                             kIni);
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(allRan);

    QStringList sections = GetProfileSectionNames(kIni);
    // Sorting makes the check depend only on which sections exist, not on their order in the file.
    sections.sort();
    EXPECT_EQ(sections, QStringList({"a", "b"}));
    // Twelve keys in each section means no run lost another run's key by writing the file over.
    EXPECT_EQ(GetProfileSectionKeys("a", kIni).size(), kRuns);
    EXPECT_EQ(GetProfileSectionKeys("b", kIni).size(), kRuns);
    for (int run = 0; run < kRuns; ++run) {
        EXPECT_EQ(Read("a", QStringLiteral("run%1").arg(run)), QString::number(run));
        EXPECT_EQ(Read("b", QStringLiteral("run%1").arg(run)), QString::number(-run));
    }
    EXPECT_EQ(QDir(fPrefix.DriveC() + "/ZIDUDOD").entryList(QDir::Files), QStringList({"test.ini"}));
}

// A ProfileLock makes several calls one step: twelve runs each add 1 to a counter twice under
// one lock. Runs arrive one after another while others hold the lock, so the lock must also
// hold on the file that the first write of a step put in place of the old one.
TEST_F(ProfileTest, ProfileLockSpansSeveralCallsAndItsOwnWrites) {
    // The counter starts at 0; twelve runs each adding 1 twice end at 24 only if no read-and-write
    // step interleaves with another run's.
    Put("[c]\r\nn=0\r\n");
    constexpr int kRuns = 12;
    const bool allRan = RunInProcesses(
        kRuns,
        [](int run) {
            // Delays of 0 to 3 ms stagger the runs so that they arrive while others hold the lock.
            QThread::msleep(run % 4);
            const ProfileLock lock(kIni);
            if (!lock.Locked())
                return false;
            for (int step = 0; step < 2; ++step) {
                // The empty default would read as 0 through toInt if the key were missing.
                const int n = GetPrivateProfileString("c", "n", "", kIni).toInt();
                // The pause widens the gap between read and write, where a run without the lock
                // would lose an increment.
                QThread::msleep(1);
                if (!WritePrivateProfileString("c", "n", QString::number(n + 1), kIni))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(allRan);
    EXPECT_EQ(Read("c", "n"), QString::number(2 * kRuns));
}

// A lock on a missing file creates it to have something to lock; when nothing is written the
// file is gone again afterwards.
TEST_F(ProfileTest, ProfileLockLeavesNoEmptyFile) {
    QDir().mkpath(fPrefix.DriveC() + "/ZIDUDOD");
    const QString host = fPrefix.DriveC() + "/ZIDUDOD/test.ini";
    {
        const ProfileLock lock(kIni);
        ASSERT_TRUE(lock.Locked());
        // Deleting a missing section under the lock still succeeds; the file the lock made for
        // itself must be gone once the lock ends.
        EXPECT_TRUE(DeleteProfileSection("a", kIni));
    }
    EXPECT_FALSE(QFileInfo::exists(host));
    {
        const ProfileLock lock(kIni);
        // A write under the lock gives the file content, so the file stays after the lock ends.
        ASSERT_TRUE(WritePrivateProfileString("a", "n", "v", kIni));
    }
    EXPECT_EQ(Get(), "[a]\r\nn=v\r\n");
    // A path on an unmapped drive cannot be locked.
    EXPECT_FALSE(ProfileLock("Q:\\unmapped.ini").Locked());
}

TEST_F(ProfileTest, FileFoundWithoutRegardToCase) {
    // The file is made with a different letter case in both folder and name than the paths below
    // use.
    fPrefix.WriteFile("C:\\Zidudod\\Tovi.INI", "[a]\r\nn=1\r\n");
    EXPECT_EQ(GetPrivateProfileString("a", "n", "", "C:\\ZIDUDOD\\tovi.ini"), "1");
    ASSERT_TRUE(WritePrivateProfileString("a", "n", "2", "C:\\ZIDUDOD\\TOVI.ini"));
    // The write must reach the existing file under its own spelling instead of making a second
    // one.
    EXPECT_EQ(fPrefix.ReadFile("C:\\Zidudod\\Tovi.INI"), "[a]\r\nn=2\r\n");
}

} // namespace
