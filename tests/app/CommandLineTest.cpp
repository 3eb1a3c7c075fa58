// The command-line parser: word splitting and the keyword table, without any window.
#include "app/CommandLine.h"
#include "platform/System.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Exe is 22 characters, so in a line "Exe + blank + words" the words get 259 - 22 - 1 = 236 of the
// 259 characters the parser reads.
const QString Exe = QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE");

// Records what the line asks of the application context, in order.
class RecordingContext : public CommandLineContext {
public:
    // Each context call is appended here as text, in the order the parser makes them; the tests
    // compare this whole list.
    QStringList calls;
    // When set, SetDbDataNrInString throws before it records anything, so a failing data word
    // leaves no entry in calls.
    bool throwOnData = false;
    // The word arrives as the parser holds it, already upper-cased: "data0001" on the line is
    // recorded as "data:DATA0001".
    void SetDbDataNrInString(const QString& aWord) override {
        if (throwOnData)
            throw std::runtime_error("bad data number");
        calls << QStringLiteral("data:") + aWord;
    }
    void SetTestmodus() override { calls << QStringLiteral("test"); }
    void SupervisorEinschalten() override { calls << QStringLiteral("supervisor"); }
};

// Only the first ParameterZaehler slots of Param are collected, so leftover slots beyond the count
// never enter a comparison.
QStringList Words(const TJobParameter& p) {
    QStringList words;
    for (int i = 0; i < p.ParameterZaehler; ++i)
        words << p.Param[i];
    return words;
}

// The arguments are put behind Exe and one blank, as a real command line has them, so the argument
// text begins at the first word; with no context given the parser gets null.
TJobParameter Read(const QString& arguments, CommandLineContext* context = nullptr) {
    return ReadParameter(Exe + QLatin1Char(' ') + arguments, context);
}

} // namespace

// Each raw line is split as the main menu passes it, with no context.
TEST(CommandLine, SplitsWordsAsTheMainMenuPassesThem) {
    struct Row {
        const char* name;
        QString line;
        QStringList words;
    };
    // Ten one-letter words, the most the parser keeps; the next row shows that "K" and "L" after
    // them are dropped.
    const QString tenWords = QStringLiteral("A B C D E F G H I J");
    // The program path alone yields one empty word, but an empty line yields none. A quote pair
    // joins text with blanks into one word and disappears. A quote without its partner stays in
    // the word as a character. Outside quotes the path ends at the first blank, so "C:\MY
    // PROG\..." leaves "PROG\DOZIZID.EXE" as the first word.
    const std::vector<Row> rows = {
        {"program path only gives one empty word", Exe, {QString()}},
        {"empty line gives no word", QString(), {}},
        {"upper case, blanks collapse", Exe + QStringLiteral("  tovi   -ohnesave "), {"TOVI", "-OHNESAVE"}},
        {"quotes keep blanks and vanish",
         Exe + QStringLiteral(" -QUELLPFAD:\"C:\\My Data\" X"),
         {"-QUELLPFAD:C:\\MY DATA", "X"}},
        {"trailing blanks inside quotes are cut", Exe + QStringLiteral(" \"A B  \" C"), {"A B", "C"}},
        {"text after the closing quote is the next word",
         Exe + QStringLiteral(" A\"B C\"D E"),
         {"AB C", "D", "E"}},
        {"unbalanced quote stays in the word",
         Exe + QStringLiteral(" -ZIPNAME:\"A.ZIP B"),
         {"-ZIPNAME:\"A.ZIP", "B"}},
        {"blank in the program path makes its rest a word",
         QStringLiteral("C:\\MY PROG\\DOZIZID.EXE TEST"),
         {"PROG\\DOZIZID.EXE", "TEST"}},
        {"quoted program path with blanks is one word",
         QStringLiteral("\"C:\\Program Files\\ZIDUDOD\\DOZIZID.EXE\" TOVIUPDATEALL TEST SUPERVISOR"),
         {"TOVIUPDATEALL", "TEST", "SUPERVISOR"}},
        {"quoted program path directly followed by a word",
         QStringLiteral("\"C:\\A B\\DOZIZID.EXE\"TEST"),
         {"TEST"}},
        {"quoted program path without its closing quote is the whole line",
         QStringLiteral("\"C:\\A B\\DOZIZID.EXE TEST"),
         {QString()}},
        {"ten words are kept", Exe + QLatin1Char(' ') + tenWords, tenWords.split(QLatin1Char(' '))},
        {"the eleventh word and later are ignored",
         Exe + QLatin1Char(' ') + tenWords + QStringLiteral(" K L"), tenWords.split(QLatin1Char(' '))},
        {"tab inside a word is not a separator", Exe + QStringLiteral(" A\tB"), {"A\tB"}},
    };
    // Whatever odd line a row holds, splitting alone never changes AppStatus from 0.
    for (const Row& row : rows) {
        // The row name appears in any failure message of this loop iteration.
        SCOPED_TRACE(row.name);
        const TJobParameter p = ReadParameter(row.line, nullptr);
        EXPECT_EQ(Words(p), row.words);
        EXPECT_EQ(p.AppStatus, 0);
    }
}

TEST(CommandLine, ReadsOnlyTheFirst259Characters) {
    // Path of 23 characters, then a blank: the words fill positions 24..259 of the line.
    const QString longWord(1000, QLatin1Char('x'));
    // The single word of 1000 x's is upper-cased and cut where the 259 characters end, which
    // leaves 236 of them.
    TJobParameter p = Read(longWord);
    ASSERT_EQ(p.ParameterZaehler, 1);
    EXPECT_EQ(p.Param[0], QString(259 - Exe.size() - 1, QLatin1Char('X')));

    // A keyword that reaches past position 259 is cut, one that ends before it is read.
    const QString filler(259 - Exe.size() - 1 - QStringLiteral(" NEWL").size(), QLatin1Char('f'));
    // The filler is 259 - 22 - 1 - 5 = 231 characters, so " NEWL" ends exactly at character 259
    // and "INK" is cut. What is left of the word matches no keyword.
    p = Read(filler + QStringLiteral(" NEWLINK"));
    EXPECT_FALSE(p.NeuerLink);
    EXPECT_EQ(Words(p), QStringList({filler.toUpper(), QStringLiteral("NEWL")}));
    // Four characters less filler lets all eight characters of " NEWLINK" end at character 258,
    // inside the window, so the keyword is read.
    p = Read(filler.left(filler.size() - 4) + QStringLiteral(" NEWLINK"));
    EXPECT_TRUE(p.NeuerLink);

    // A program path longer than the cut leaves a single empty word.
    p = ReadParameter(QStringLiteral("C:\\") + longWord + QStringLiteral(".EXE NEWLINK"), nullptr);
    // The cut falls inside the program path, so no argument word remains and the result is the
    // same single empty word a bare path gives.
    EXPECT_EQ(Words(p), QStringList({QString()}));
    EXPECT_FALSE(p.NeuerLink);
}

// Each row's leading number names the keyword row it exercises. The check runs on the result of
// parsing that row's arguments behind Exe.
TEST(CommandLine, KeywordTable) {
    using P = TJobParameter;
    struct Row {
        const char* name;
        QString arguments;
        // The check receives the parsed parameters and makes its own expectations on them.
        std::function<void(const P&)> check;
    };
    const std::vector<Row> rows = {
        {"1 TOVIDATADIRSAVE with path after it", QStringLiteral("TOVIDATADIRSAVED:\\ZIDUDOD\\DATA1099//"),
         [](const P& p) {
             // The text glued behind the keyword is taken as the path. Its trailing "//" ends up
             // as a single trailing backslash.
             EXPECT_EQ(p.QuellPfad, QStringLiteral("D:\\ZIDUDOD\\DATA1099\\"));
             EXPECT_TRUE(p.ToviDataDirSave);
             EXPECT_FALSE(p.wwwAktion);
         }},
        {"1 TOVIDATADIRSAVE after an update keyword clears the Internet job",
         QStringLiteral("TOVIUPDATEB TOVIDATADIRSAVE"),
         [](const P& p) {
             // With nothing behind the keyword the path is only "\". The keyword clears the
             // Internet job that TOVIUPDATEB set, but the group code B stays.
             EXPECT_EQ(p.QuellPfad, QStringLiteral("\\"));
             EXPECT_FALSE(p.wwwAktion);
             EXPECT_EQ(p.ToviUpdateGruppenCode, QStringLiteral("B"));
         }},
        {"2 -QUELLPFAD: in quotes", QStringLiteral("-QUELLPFAD:\"C:\\MY DATA\""),
         [](const P& p) { EXPECT_EQ(p.QuellPfad, QStringLiteral("C:\\MY DATA\\")); }},
        {"3 -ZIELPFAD: also sets the archive directory", QStringLiteral("-ZIELPFAD:C:\\A"),
         [](const P& p) {
             // Both directories get a trailing backslash. ErrorParamkontrolle collects the matched
             // word with a blank after it.
             EXPECT_EQ(p.ZielPfad, QStringLiteral("C:\\A\\"));
             EXPECT_EQ(p.ZipPfad, QStringLiteral("C:\\A\\"));
             EXPECT_EQ(p.ErrorParamkontrolle, QStringLiteral("-ZIELPFAD:C:\\A "));
         }},
        {"3 -ZIELPFAD: after -ZIPPFAD: keeps it", QStringLiteral("-ZIPPFAD:E:\\X -ZIELPFAD:C:\\A"),
         [](const P& p) { EXPECT_EQ(p.ZipPfad, QStringLiteral("E:\\X\\")); }},
        {"3 the first matching row decides", QStringLiteral("-ZIELPFAD:C:\\DOKUMENTE\\X"),
         [](const P& p) {
             // The path contains DOKUMENTE, yet Dokumente stays false because the -ZIELPFAD: row
             // matched first and ended the search.
             EXPECT_EQ(p.ZielPfad, QStringLiteral("C:\\DOKUMENTE\\X\\"));
             EXPECT_FALSE(p.Dokumente);
         }},
        {"4 -TARGETPATHPLUS:", QStringLiteral("-TARGETPATHPLUS:F:\\COPY\\\\"),
         [](const P& p) {
             // The doubled trailing backslash is reduced to one in the field, while
             // ErrorParamkontrolle keeps the word exactly as read.
             EXPECT_EQ(p.TargetPathPlus, QStringLiteral("F:\\COPY\\"));
             EXPECT_EQ(p.ErrorParamkontrolle, QStringLiteral("-TARGETPATHPLUS:F:\\COPY\\\\ "));
         }},
        {"5+6 -ZIPPFAD: before -ZIPNAME: keeps its directory",
         QStringLiteral("-ZIPPFAD:E:\\X -ZIPNAME:D:\\Y\\A.ZIP"),
         [](const P& p) {
             // A -ZIPNAME: after -ZIPPFAD: contributes only its lower-cased file name; the
             // directory set before it is kept.
             EXPECT_EQ(p.ZipPfad, QStringLiteral("E:\\X\\"));
             EXPECT_EQ(p.ZipName, QStringLiteral("a.zip"));
         }},
        {"6+5 -ZIPPFAD: after -ZIPNAME: overwrites", QStringLiteral("-ZIPNAME:D:\\Y\\A.ZIP -ZIPPFAD:E:\\X"),
         [](const P& p) { EXPECT_EQ(p.ZipPfad, QStringLiteral("E:\\X\\")); }},
        {"6 -ZIPNAME: alone gives name and directory in lower case",
         QStringLiteral("-ZIPNAME:D:\\SAVE\\Kunde.ZIP"),
         [](const P& p) {
             // On its own, the word is split into file name and directory, and both are
             // lower-cased. ErrorParamkontrolle still holds the upper-case word.
             EXPECT_EQ(p.ZipName, QStringLiteral("kunde.zip"));
             EXPECT_EQ(p.ZipPfad, QStringLiteral("d:\\save\\"));
             EXPECT_EQ(p.ErrorParamkontrolle, QStringLiteral("-ZIPNAME:D:\\SAVE\\KUNDE.ZIP "));
         }},
        {"7 -DATENSICHERUNG", QStringLiteral("TOVIUPDATEA -DATENSICHERUNG"),
         [](const P& p) {
             // Like TOVIDATADIRSAVE, -DATENSICHERUNG clears the Internet job that TOVIUPDATEA set.
             EXPECT_TRUE(p.Datensicherung);
             EXPECT_FALSE(p.wwwAktion);
         }},
        {"7 DATENSICHERUNG without the minus matches nothing", QStringLiteral("DATENSICHERUNG"),
         [](const P& p) {
             EXPECT_FALSE(p.Datensicherung);
             EXPECT_FALSE(p.ToviDataDirSave);
         }},
        {"8 -DATENRUECKHOLUNG", QStringLiteral("-ZIELPFAD:C:\\T -DATENRUECKHOLUNG"),
         [](const P& p) {
             // ErrorParamkontrolle grows with every matched word in line order, each one followed
             // by a blank.
             EXPECT_TRUE(p.DatenRueckholung);
             EXPECT_EQ(p.ErrorParamkontrolle, QStringLiteral("-ZIELPFAD:C:\\T -DATENRUECKHOLUNG "));
         }},
        {"9 TOVIDATADIRSAVE after a path takes the path unchecked",
         QStringLiteral("D:\\ZIDUDOD\\DATA1099TOVIDATADIRSAVE"),
         [](const P& p) {
             // The text before the keyword becomes the source path as it stands, with no trailing
             // backslash added. Row 1 does add one.
             EXPECT_EQ(p.QuellPfad, QStringLiteral("D:\\ZIDUDOD\\DATA1099"));
             EXPECT_TRUE(p.ToviDataDirSave);
         }},
        {"10-12 rebuild the split documents folder",
         QStringLiteral("C:\\Dokumente und Einstellungen\\User\\Eigene DateienDRITTDATADIRSAVE"),
         [](const P& p) {
             // The blank-split words "C:\DOKUMENTE", "UND", "EINSTELLUNGEN\USER\EIGENE" and
             // "DATEIEN..." are joined again with blanks, starting at DOKUMENTE, so "C:\" is not
             // part of the result. The two flags come from the earlier words.
             EXPECT_EQ(p.QuellPfad, QStringLiteral("DOKUMENTE UND EINSTELLUNGEN\\USER\\EIGENE DATEIEN"));
             EXPECT_TRUE(p.DrittDataDirSave);
             EXPECT_TRUE(p.Dokumente);
             EXPECT_TRUE(p.Eigene);
         }},
        {"12 without the two flags the source stays from -QUELLPFAD:",
         QStringLiteral("-QUELLPFAD:E:\\FREMD DATEIENDRITTDATADIRSAVE"),
         [](const P& p) {
             // The last word only sets the flag here. The source path stays as -QUELLPFAD: left
             // it, cut at its blank to "E:\FREMD" plus a backslash.
             EXPECT_EQ(p.QuellPfad, QStringLiteral("E:\\FREMD\\"));
             EXPECT_TRUE(p.DrittDataDirSave);
             EXPECT_FALSE(p.wwwAktion);
         }},
        {"12 with the flags but another word before the keyword",
         QStringLiteral("C:\\DOKUMENTE UND X\\EIGENE ANDEREDRITTDATADIRSAVE"),
         [](const P& p) {
             // Both flags are present, but the keyword's word begins with ANDERE rather than
             // DATEIEN. No path is rebuilt, and the source path stays empty.
             EXPECT_TRUE(p.QuellPfad.isEmpty());
             EXPECT_TRUE(p.DrittDataDirSave);
         }},
        {"14 TOVIUPDATEALL with -OHNESAVE", QStringLiteral("TOVIUPDATEALL -OHNESAVE"),
         [](const P& p) {
             // TOVIUPDATEALL implies group code A and stores its own word as wwwTesthinweis.
             // -OHNESAVE turns SaveIsNotwendig off.
             EXPECT_TRUE(p.ToviUpdateAll);
             EXPECT_EQ(p.ToviUpdateGruppenCode, QStringLiteral("A"));
             EXPECT_TRUE(p.wwwAktion);
             EXPECT_EQ(p.wwwTesthinweis, QStringLiteral("TOVIUPDATEALL"));
             EXPECT_TRUE(p.TempLoeschSperre);
             EXPECT_FALSE(p.SaveIsNotwendig);
         }},
        {"14 TOVIUPDATE", QStringLiteral("TOVIUPDATE"),
         [](const P& p) {
             // Bare TOVIUPDATE acts as TOVIUPDATEALL. Without -OHNESAVE, SaveIsNotwendig stays on.
             EXPECT_TRUE(p.ToviUpdateAll);
             EXPECT_TRUE(p.SaveIsNotwendig);
         }},
        {"16 a single group selects no update run", QStringLiteral("TOVIUPDATEX"),
         [](const P& p) {
             // A one-letter group gets its code, hint and Internet job, but ToviUpdateAll stays
             // false.
             EXPECT_FALSE(p.ToviUpdateAll);
             EXPECT_EQ(p.ToviUpdateGruppenCode, QStringLiteral("X"));
             EXPECT_EQ(p.wwwTesthinweis, QStringLiteral("TOVIUPDATEX"));
             EXPECT_TRUE(p.wwwAktion);
             EXPECT_TRUE(p.TempLoeschSperre);
         }},
        {"16 only the whole word counts", QStringLiteral("TOVIUPDATEAB TOVIUPDATEZ"),
         [](const P& p) {
             // Neither word sets a group code: the two-letter suffix AB is rejected, and so is Z.
             EXPECT_TRUE(p.ToviUpdateGruppenCode.isEmpty());
             EXPECT_FALSE(p.wwwAktion);
         }},
        {"17 WOHIN/:", QStringLiteral("WOHIN/:C:\\X"),
         [](const P& p) { EXPECT_EQ(p.Wohin, QStringLiteral("C:\\X")); }},
        {"18+19 price list with ZIELDIR/:", QStringLiteral("-IMPORTDELAVAL -ZIELDIR/:C:\\OUT"),
         [](const P& p) {
             // The price-list keyword sets its flag, and ZIELDIR/: fills ZielPfad with a trailing
             // backslash added.
             EXPECT_TRUE(p.ImportDeLaval);
             EXPECT_EQ(p.ZielPfad, QStringLiteral("C:\\OUT\\"));
         }},
        {"20 NEWLINK forms", QStringLiteral("PARAM/-NEWLINK"),
         [](const P& p) {
             // PARAM/-NEWLINK is accepted as a spelling of NEWLINK and starts no Internet job.
             EXPECT_TRUE(p.NeuerLink);
             EXPECT_FALSE(p.wwwAktion);
         }},
        {"24 AUTOSTARTINSTALL clears the Internet job", QStringLiteral("TOVIUPDATEALL AUTOSTARTINSTALL"),
         [](const P& p) {
             // AUTOSTARTINSTALL clears the Internet job but leaves ToviUpdateAll set.
             EXPECT_TRUE(p.ToviUpdateAll);
             EXPECT_FALSE(p.wwwAktion);
         }},
        {"unknown words are ignored", QStringLiteral("FOO -BAR:1 STOPP"),
         [](const P& p) {
             // Unknown words still count as words but change no field, and none of them is added
             // to ErrorParamkontrolle.
             EXPECT_EQ(p.ParameterZaehler, 3);
             EXPECT_FALSE(p.wwwAktion);
             EXPECT_TRUE(p.QuellPfad.isEmpty());
             EXPECT_TRUE(p.ErrorParamkontrolle.isEmpty());
         }},
        {"a long value ends with the line", QStringLiteral("-QUELLPFAD:") + QString(1000, QLatin1Char('q')),
         [](const P& p) {
             // The value ends with the 236-character window: 236 - 11 for "-QUELLPFAD:" leaves 225
             // Q's, and a backslash is then added.
             EXPECT_EQ(p.QuellPfad, QString(259 - Exe.size() - 1 - 11, QLatin1Char('Q')) + QLatin1Char('\\'));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row is parsed without a context.
        row.check(Read(row.arguments));
    }
}

TEST(CommandLine, ContextKeywordsReachTheContextInOrder) {
    RecordingContext context;
    // The context words reach the context in line order. DATENSICHERUNG without the minus, between
    // them, triggers no call. The lower-case data word arrives upper-cased.
    const TJobParameter p =
        Read(QStringLiteral("SUPERVISOR DATA1099 TEST DATENSICHERUNG data0001"), &context);
    EXPECT_EQ(context.calls, QStringList({QStringLiteral("supervisor"), QStringLiteral("data:DATA1099"),
                                          QStringLiteral("test"), QStringLiteral("data:DATA0001")}));
    // Successful context calls leave AppStatus at 0.
    EXPECT_EQ(p.AppStatus, 0);
    // Without a context the words are still consumed by their rows.
    EXPECT_EQ(Read(QStringLiteral("TEST DATA1099"), nullptr).AppStatus, 0);
}

TEST(CommandLine, ProgramPathWithBlanksKeepsTheKeywordsAfterIt) {
    // The program's own command-line text, read back by the parser: the pieces of the path take
    // no word slot, and its "DATA9999" chooses no data set.
    const QByteArray oldExe = qgetenv("DOZIZID_EXE");
    // The program path comes from the DOZIZID_EXE variable; this one contains a blank and a
    // DATA-like piece. The previous value was saved just before so it can be put back.
    qputenv("DOZIZID_EXE", "C:\\Tovi DATA9999\\DOZIZID.EXE");
    // These arguments make up the rest of the command-line text; the second one contains a blank.
    platform::SetArguments({QStringLiteral("TOVIUPDATEALL"), QStringLiteral("-QUELLPFAD:C:\\My Data"),
                            QStringLiteral("TEST"), QStringLiteral("SUPERVISOR")});
    const QString line = platform::CommandLineText();
    // Arguments and environment are put back right after the text is built, before any expectation
    // can fail, so later tests see neither.
    platform::SetArguments({});
    if (oldExe.isNull())
        qunsetenv("DOZIZID_EXE");
    else
        qputenv("DOZIZID_EXE", oldExe);
    // Only the parts that contain a blank are quoted: the program path and "-QUELLPFAD:C:\My
    // Data".
    EXPECT_EQ(line,
              QStringLiteral("\"C:\\Tovi DATA9999\\DOZIZID.EXE\" TOVIUPDATEALL \"-QUELLPFAD:C:\\My Data\" "
                             "TEST SUPERVISOR"));
    RecordingContext context;
    const TJobParameter p = ReadParameter(line, &context);
    // The quoted path takes no word slot, and the quotes around the argument vanish.
    EXPECT_EQ(Words(p),
              QStringList({QStringLiteral("TOVIUPDATEALL"), QStringLiteral("-QUELLPFAD:C:\\MY DATA"),
                           QStringLiteral("TEST"), QStringLiteral("SUPERVISOR")}));
    EXPECT_TRUE(p.ToviUpdateAll);
    // The "DATA9999" inside the path never reaches the context; only the TEST and SUPERVISOR words
    // after it do.
    EXPECT_EQ(context.calls, QStringList({QStringLiteral("test"), QStringLiteral("supervisor")}));
}

TEST(CommandLine, FailureWhileReadingGivesStatusMinus10AndKeepsEarlierFields) {
    RecordingContext context;
    // The first data word will now make the context throw.
    context.throwOnData = true;
    // -ZIELPFAD: is handled first, then DATA1099 throws, and NEWLINK and TEST come after the
    // failure.
    const TJobParameter p = Read(QStringLiteral("-ZIELPFAD:C:\\A DATA1099 NEWLINK TEST"), &context);
    // The exception is caught inside the parser and shows up as AppStatus -10, not as an exception
    // in the test.
    EXPECT_EQ(p.AppStatus, -10);
    EXPECT_EQ(p.ZielPfad, QStringLiteral("C:\\A\\"));
    // All four words were split before any keyword was handled, so the count still holds every
    // word. NEWLINK after the failing word is never applied. No call is recorded because the throw
    // comes before recording and TEST is not reached.
    EXPECT_EQ(p.ParameterZaehler, 4);
    EXPECT_FALSE(p.NeuerLink);
    EXPECT_TRUE(context.calls.isEmpty());
}
