/*
 * Reads desktop entries in the steps a strict reader takes. ReadDesktopEntry collects the [Desktop
 * Entry] keys and undoes string escapes through Unescape. ParseExec splits an Exec value into
 * arguments, and DesktopFileValid asks the external validator. Each parser fails as a whole
 * instead of returning part of a result.
 */
#include "support/DesktopEntry.h"

#include <QFile>
#include <QProcess>

namespace {

// Undoes \s, \n, \t, \r and \\; any other escape, or a trailing backslash, fails the value.
// Example: "a\sb" becomes "a b".
bool Unescape(const QString& aRaw, QString& aValue) {
    aValue.clear();
    for (qsizetype i = 0; i < aRaw.size(); ++i) {
        const QChar c = aRaw.at(i);
        if (c != QLatin1Char('\\')) {
            aValue += c;
            continue;
        }
        if (++i >= aRaw.size())
            return false;
        switch (aRaw.at(i).unicode()) {
        case 's':
            aValue += QLatin1Char(' ');
            break;
        case 'n':
            aValue += QLatin1Char('\n');
            break;
        case 't':
            aValue += QLatin1Char('\t');
            break;
        case 'r':
            aValue += QLatin1Char('\r');
            break;
        case '\\':
            aValue += QLatin1Char('\\');
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

QMap<QString, QString> ReadDesktopEntry(const QString& aFile) {
    QMap<QString, QString> entry;
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inGroup = false;
    // Group headers switch inGroup, so only keys under [Desktop Entry] count, even when another
    // group comes first.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1Char('['))) {
            inGroup = text == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equal = text.indexOf(QLatin1Char('='));
        // Comment lines and lines without '=' are skipped.
        if (!inGroup || text.startsWith(QLatin1Char('#')) || equal < 0)
            continue;
        QString value;
        // A single bad escape empties the whole result, not only that key.
        if (!Unescape(text.mid(equal + 1), value))
            return {};
        // The key is trimmed but the value keeps everything after '='. With a duplicate key the
        // later line wins.
        entry.insert(text.left(equal).trimmed(), value);
    }
    return entry;
}

// Spaces separate arguments; a double-quoted argument may hold spaces, and "%%" stands for one
// "%". Example: "\"/opt/a b/run\" --x" gives "/opt/a b/run" and "--x".
bool ParseExec(const QString& aExec, QStringList& aArguments) {
    static const QString reserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    aArguments.clear();
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < aExec.size(); ++i) {
        const QChar c = aExec.at(i);
        if (c == QLatin1Char(' ')) {
            if (inArgument)
                aArguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            // A quote in the middle of an argument, as in ab"c", is refused.
            if (inArgument)
                return false; // a quote only opens a whole argument
            for (++i;; ++i) {
                if (i >= aExec.size())
                    return false;
                const QChar q = aExec.at(i);
                if (q == QLatin1Char('"'))
                    break;
                if (q == QLatin1Char('\\')) {
                    if (++i >= aExec.size() || !QStringLiteral("\"`$\\").contains(aExec.at(i)))
                        return false;
                    current += aExec.at(i);
                } else if (q == QLatin1Char('%')) {
                    if (++i >= aExec.size() || aExec.at(i) != QLatin1Char('%'))
                        return false;
                    current += q;
                } else {
                    current += q;
                }
            }
            // A closing quote must be followed by a space or the end of the value.
            if (i + 1 < aExec.size() && aExec.at(i + 1) != QLatin1Char(' '))
                return false;
            aArguments << current;
            current.clear();
        } else if (reserved.contains(c)) {
            return false;
        } else if (c == QLatin1Char('%')) {
            if (++i >= aExec.size() || aExec.at(i) != QLatin1Char('%'))
                return false;
            current += c;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        aArguments << current;
    // A value that is empty or holds only spaces yields no arguments and counts as refused.
    return !aArguments.isEmpty();
}

bool DesktopFileValid(const QString& aFile, QString* aOutput) {
    QProcess validate;
    // Merging the channels lets the "error:" and "warning:" checks see both of the validator's
    // output streams.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {aFile});
    const bool finished = validate.waitForFinished(30000);
    const QString output = QString::fromUtf8(validate.readAll());
    if (aOutput)
        *aOutput = output;
    // A validator that cannot be started or runs over 30 s leaves finished false.
    return finished && validate.exitStatus() == QProcess::NormalExit && validate.exitCode() == 0 &&
           !output.contains(QLatin1String("error:")) && !output.contains(QLatin1String("warning:"));
}
