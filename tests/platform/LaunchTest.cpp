// The Windows rules that split a parameter text into a program's arguments.
#include "platform/Launch.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <vector>

TEST(Launch, SplitsParameterTextsByTheWindowsRules) {
    struct Row {
        QString text;
        QStringList arguments;
    };
    const std::vector<Row> rows = {
        {QString(), {}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("a  b\tc"), {"a", "b", "c"}},
        {QStringLiteral("PRG/C:\\ZIDUDOD\\X.EXE DATENBANK/D:\\DATA\\"),
         {"PRG/C:\\ZIDUDOD\\X.EXE", "DATENBANK/D:\\DATA\\"}},
        {QStringLiteral("\"C:\\My Data\" x"), {"C:\\My Data", "x"}},
        {QStringLiteral("pre\"fix mid\"post"), {"prefix midpost"}},
        {QStringLiteral("\"\" x"), {"", "x"}},
        {QStringLiteral("a\\\\\"b c\""), {"a\\b c"}}, // 2 backslashes + quote: one backslash, quote opens
        {QStringLiteral("a\\\\\\\"b"), {"a\\\"b"}},   // 3 backslashes + quote: one backslash, literal quote
        {QStringLiteral("\"a \"\"b\"\" c\""), {"a \"b\" c"}}, // doubled quote inside quotes
        {QStringLiteral("\"open to the end"), {"open to the end"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(platform::SplitWindowsArguments(row.text), row.arguments);
    }
}
