// Reading string values from the prefix's registry file, and the file's bounds.
#include "platform/Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::ReadRegistryKey;
using platform::RegistryRead;

namespace {

// ReadRegistryKey returns every value of the key, and the lookup uses the case-folded value name.
// A missing file, key or value, or a value that cannot be read, all give an empty QString here, so
// the rows cannot tell these cases apart and the status is checked separately.
QString ReadRegistryString(const QString& regFile, const QString& keyPath, const QString& valueName) {
    return ReadRegistryKey(regFile, keyPath).Strings.value(valueName.toCaseFolded());
}

// The path is built at compile time from DOZIZID_SOURCE_DIR, so the tests read the fixture where
// it lies in the source tree.
const QString kFixture = QStringLiteral(DOZIZID_SOURCE_DIR "/tests/fixtures/system.reg");
// The key is written with single backslashes, the form ReadRegistryKey takes. The file writes them
// doubled, as keyLine in the second test shows.
const QString kVersionKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

// Every call writes the same file name in the directory and truncates it, so each table row
// replaces the previous row's file. A failed open is only recorded with EXPECT_TRUE, and the path
// is returned anyway.
QString WriteRegFile(const QTemporaryDir& dir, const QByteArray& content) {
    const QString path = dir.filePath(QStringLiteral("system.reg"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

} // namespace

TEST(Registry, StringValuesOfTheFixtureWithEscapes) {
    struct Row {
        const char* key;
        const char* value;
        QString expected;
    };
    // The rows cover several cases. Key paths match whatever their case and with a leading or
    // trailing backslash. Values can hold escaped quotes, backslashes and a tab. The empty value
    // name gives the key's default value. Values that are not strings or are broken must read as
    // empty.
    const Row rows[] = {
        {"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", QStringLiteral("6.3")},
        {"software\\microsoft\\windows nt\\currentversion", "currentbuildnumber", QStringLiteral("19045")},
        {"\\Software\\Microsoft\\Windows NT\\CurrentVersion\\", "ProductName",
         QStringLiteral("Windows 10 Pro")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "RegisteredOwner",
         QStringLiteral("Anna \"Nana\" M\u00fcller")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", QStringLiteral("C:\\windows")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Tabbed", QStringLiteral("a\tb")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Octal", QStringLiteral("ABC")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Expand",
         QStringLiteral("%SystemRoot%\\system32")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "", QStringLiteral("default of the key")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "CSDVersion", QString()},
        // Values that are no strings, or whose quoting is broken, cannot be read.
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentMajorVersionNumber", QString()},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Binary", QString()},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "BrokenEscape", QString()},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Unterminated", QString()},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Missing", QString()},
        // A sub-key's values do not leak into its parent, and the parent's not into the sub-key.
        {"Software\\Microsoft\\Windows NT\\CurrentVersion", "Shell", QString()},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "CurrentVersion",
         QStringLiteral("not this one")},
        {"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "ProductName", QString()},
        {"Software\\Microsoft\\Windows NT", "CurrentVersion", QString()},
    };
    // All rows run in one test, so SCOPED_TRACE tags each failure with its key and value name.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " / " + row.value);
        // fromLatin1 is enough because every key and value name in the table is ASCII. Only the
        // expected texts hold other characters, and they are QStringLiteral.
        EXPECT_EQ(ReadRegistryString(kFixture, QString::fromLatin1(row.key), QString::fromLatin1(row.value)),
                  row.expected);
    }
    // An existing key gives Ok even though some of its values cannot be read. A key that is not in
    // the file gives NoKey, not an empty Ok.
    EXPECT_EQ(ReadRegistryKey(kFixture, kVersionKey).Status, RegistryRead::Ok);
    EXPECT_EQ(ReadRegistryKey(kFixture, QStringLiteral("Software\\Nowhere")).Status, RegistryRead::NoKey);
}

TEST(Registry, FileThatIsMissingTruncatedOrHostileGivesNothing) {
    QTemporaryDir dir;
    // The path is in a fresh temporary directory and is never written, so the file is absent and
    // the status must be NoFile rather than Refused.
    EXPECT_EQ(ReadRegistryKey(dir.filePath(QStringLiteral("none.reg")), kVersionKey).Status,
              RegistryRead::NoFile);

    QFile fixture(kFixture);
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray whole = fixture.readAll();
    // This is the key line as the file writes it: doubled backslashes and a number after the
    // bracket. Rows put it after a header, or leave the header out, to build small files around
    // this one key.
    const QByteArray keyLine = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1\n";

    struct Row {
        const char* name;
        QByteArray content;
        RegistryRead status;
    };
    // Only files rejected as a whole give Refused. For the cut row, indexOf finds the start of
    // "CurrentVersion]" and +5 keeps just "Curre" of the key name, so the key is never complete
    // and the status is NoKey. A line of MaxRegistryLineLength + 10 letters before the key is
    // refused outright.
    const Row rows[] = {
        {"empty file", QByteArray(), RegistryRead::Refused},
        {"no header", keyLine + "\"CurrentVersion\"=\"6.3\"\n", RegistryRead::Refused},
        {"cut inside the key line", whole.left(whole.indexOf("CurrentVersion]") + 5), RegistryRead::NoKey},
        {"line longer than the bound before the key",
         "WINE REGISTRY Version 2\n\"x\"=\"" + QByteArray(platform::MaxRegistryLineLength + 10, 'a') +
             "\"\n" + keyLine + "\"CurrentVersion\"=\"6.3\"\n",
         RegistryRead::Refused},
        {"bad escapes everywhere",
         "WINE REGISTRY Version 2\n" + keyLine +
             "\"CurrentVersion\"=\"6\\x\"\n\"Cur\\zrentVersion\"=\"6.3\"\n",
         RegistryRead::Ok},
        {"binary noise",
         "WINE REGISTRY Version 2\n" + keyLine + "\"CurrentVersion\"=\"" + QByteArray("\0\xff\xfe", 3),
         RegistryRead::Ok},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = WriteRegFile(dir, row.content);
        const platform::RegistryKeyValues values = ReadRegistryKey(path, kVersionKey);
        EXPECT_EQ(values.Status, row.status);
        // Whatever the status, no row may yield CurrentVersion, so a bad escape, binary bytes or a
        // cut line never produce a partial value.
        EXPECT_EQ(values.Strings.value(QStringLiteral("currentversion")), QString());
        // Error text is expected exactly when the status is Refused. It is printed on failure to
        // show the reason.
        EXPECT_EQ(row.status == RegistryRead::Refused, !values.Error.isEmpty()) << values.Error.toStdString();
    }
}

TEST(Registry, FileBeyondTheSizeBoundIsRefusedWithoutReadingIt) {
    QTemporaryDir dir;
    const QString path = WriteRegFile(dir, "WINE REGISTRY Version 2\n");
    {
        // The inner scope closes this QFile before ReadRegistryKey opens the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The valid header stays and zero bytes fill the file up to 1 << 30 = 1073741824 bytes, so
        // a refusal can only come from the size.
        ASSERT_TRUE(file.resize(1LL << 30)); // sparse: takes no disk space
    }
    const platform::RegistryKeyValues values = ReadRegistryKey(path, kVersionKey);
    EXPECT_EQ(values.Status, RegistryRead::Refused);
    // Only the word "larger" is checked, so any message that names the size as the reason passes.
    EXPECT_TRUE(values.Error.contains(QStringLiteral("larger"))) << values.Error.toStdString();
}
