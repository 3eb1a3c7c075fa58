// The ini helper over the suite ini and the data ini of the application context: typed
// readers and writers, the switch rule, writes only on change, deletes that report what
// they found.
#include "services/uIniFileUtils.h"

#include "app/uTovi_Common.h"
#include "platform/DateTime.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Turns a UTF-8 literal into a QString.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// The suite ini, and the data ini of database 1001. Database 1001 is the one the context reads
// until SetDbDataNr changes it.
const QString kToviIni = S("C:\\ZIDUDOD\\tovi.ini");
const QString kDataIni = S("C:\\ZIDUDOD\\DATA1001\\data.ini");

class IniFileUtilsTest : public ::testing::Test {
protected:
    // Creates the folder of the data ini. A write into a missing folder fails, as the last check
    // of SaveWritesOnlyWhatChanged shows.
    void SetUp() override {
        QDir().mkpath(fPrefix.DriveC() + S("/ZIDUDOD/DATA1001"));
        Tovi = &fTovi;
    }
    void TearDown() override {
        Tovi = nullptr;
        // Resets the global separators that NumbersFollowTheFormatSettings changes, so no other
        // test inherits a comma decimal separator.
        platform::FormatSettings() = TFormatSettings();
    }

    // Sets the file time far back so that a rewrite shows in it.
    static void Backdate(const QString& winPath) {
        // SaveWritesOnlyWhatChanged compares the file time with exactly 1000000 seconds after the
        // epoch to prove that no rewrite happened.
        QFile file(platform::ToHostPath(winPath));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000), QFileDevice::FileModificationTime));
    }

    TempPrefix fPrefix;
    TTovi fTovi{S("Dozizid"), S("C:\\ZIDUDOD\\DOZIZID.EXE")};
    TIniFileUtils fIni;
};

// Only on/yes/1 and off/no/0 count, trimmed and without case. TRUE, false, 2, y and 01 keep the
// default. Each text is checked with both defaults, so an unknown text must echo whichever default
// is given.
TEST_F(IniFileUtilsTest, SwitchRule) {
    const struct {
        const char* text;
        int expected; // -1: the default
    } cases[] = {
        {"ON", 1},  {"yes", 1},   {"1", 1},      {" Yes ", 1}, {"OFF", 0}, {"no", 0}, {"0", 0},
        {"oFf", 0}, {"TRUE", -1}, {"false", -1}, {"", -1},     {"2", -1},  {"y", -1}, {"01", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const bool def : {false, true})
            EXPECT_EQ(TIniFileUtils::TextToSwitch(S(c.text), def), c.expected < 0 ? def : c.expected == 1);
    }
}

// Section and key match without case, as with "t"/"TEXT". Values are trimmed and lose control
// characters. A blank value, a number with trailing junk such as "4x", or text that is not a
// number all give the default. "true" is not a switch word, so it reads as the default false.
TEST_F(IniFileUtilsTest, TypedReadersOfTheSuiteIni) {
    fPrefix.WriteFile(kToviIni, "[T]\r\n"
                                "Text=  hello  \r\n"
                                "Blank=    \r\n"
                                "Controls=\x01value\x02\r\n"
                                "Int= 42 \r\n"
                                "Neg=-7\r\n"
                                "BadInt=4x\r\n"
                                "Float=3.25\r\n"
                                "BadFloat=abc\r\n"
                                "Yes=yes\r\n"
                                "True=true\r\n"
                                "Zero=0\r\n");
    EXPECT_EQ(fIni.LoadFromTovi(S("t"), S("TEXT"), S("d")), S("hello"));
    EXPECT_EQ(fIni.LoadFromTovi(S("T"), S("Blank"), S("d")), S("d"));
    EXPECT_EQ(fIni.LoadFromTovi(S("T"), S("Controls"), S("d")), S("value"));
    EXPECT_EQ(fIni.LoadFromTovi(S("T"), S("Missing"), S("d")), S("d"));
    EXPECT_EQ(fIni.LoadFromTovi(S("Missing"), S("Text"), S("d")), S("d"));

    EXPECT_EQ(fIni.LoadFromToviNummerisch(S("T"), S("Int"), 5), 42);
    EXPECT_EQ(fIni.LoadFromToviNummerisch(S("T"), S("Neg"), 5), -7);
    EXPECT_EQ(fIni.LoadFromToviNummerisch(S("T"), S("BadInt"), 5), 5);
    EXPECT_EQ(fIni.LoadFromToviNummerisch(S("T"), S("Blank"), 5), 5);

    EXPECT_DOUBLE_EQ(fIni.LoadFromToviFloat(S("T"), S("Float"), 1.5), 3.25);
    EXPECT_DOUBLE_EQ(fIni.LoadFromToviFloat(S("T"), S("BadFloat"), 1.5), 1.5);
    EXPECT_DOUBLE_EQ(fIni.LoadFromToviFloat(S("T"), S("Missing"), 1.5), 1.5);

    EXPECT_TRUE(fIni.LoadFromToviSwitch(S("T"), S("Yes"), false));
    EXPECT_FALSE(fIni.LoadFromToviSwitch(S("T"), S("True"), false));
    EXPECT_FALSE(fIni.LoadFromToviSwitch(S("T"), S("Zero"), true));
    EXPECT_TRUE(fIni.LoadFromToviSwitch(S("T"), S("Missing"), true));
}

// DATA1002 holds a different Who, and SetDbDataNr(1002) is seen by the next read through the same
// fIni: the data path is worked out on each call. Text that is not a date, such as "1001", gives
// the DateTime default 99.5.
TEST_F(IniFileUtilsTest, DataIniFollowsTheCurrentDatabase) {
    fPrefix.WriteFile(kDataIni, "[D]\r\nWho=1001\r\nBlank= \r\nOn=ON\r\nNr=12\r\nRate=7.7\r\n"
                                "Stamp=05.03.2021 07:08:09\r\n");
    fPrefix.WriteFile(S("C:\\ZIDUDOD\\DATA1002\\data.ini"), "[D]\r\nWho=1002\r\n");
    fPrefix.WriteFile(kToviIni, "[D]\r\nBlank=abc\r\nWho=tovi\r\n");

    EXPECT_EQ(fIni.LoadFromData(S("D"), S("Who"), S("d")), S("1001"));
    EXPECT_TRUE(fIni.LoadFromDataSwitch(S("D"), S("On"), false));
    EXPECT_EQ(fIni.LoadFromDataNummerisch(S("D"), S("Nr"), 0), 12);
    EXPECT_DOUBLE_EQ(fIni.LoadFromDataFloat(S("D"), S("Rate"), 0), 7.7);
    EXPECT_DOUBLE_EQ(fIni.LoadFromDataDateTime(S("D"), S("Stamp"), 0),
                     platform::EncodeDate(2021, 3, 5) + platform::EncodeTime(7, 8, 9, 0));
    EXPECT_DOUBLE_EQ(fIni.LoadFromDataDateTime(S("D"), S("Who"), 99.5), 99.5);

    // The data ini's value first; a blank one falls through to the suite ini.
    EXPECT_EQ(fIni.LoadFromDataOrTovi(S("D"), S("Who"), S("d")), S("1001"));
    // The data ini's Blank is a single space and counts as empty, so the suite ini's "abc" is
    // used.
    EXPECT_EQ(fIni.LoadFromDataOrTovi(S("D"), S("Blank"), S("d")), S("abc"));
    EXPECT_EQ(fIni.LoadFromDataOrTovi(S("D"), S("Missing"), S("d")), S("d"));

    fTovi.SetDbDataNr(1002);
    EXPECT_EQ(fIni.LoadFromData(S("D"), S("Who"), S("d")), S("1002"));
}

// Each case starts from "[S]\r\nK=old\r\n" and expects the whole file afterwards: the value is
// replaced in place and CRLF is kept. Text is stored untrimmed. Switches are written as 1/0, and
// dates as dd.mm.yyyy. 0.1 + 0.2 is stored as "0.3", not its full binary expansion.
TEST_F(IniFileUtilsTest, TypedWritersStoreTheirText) {
    const TDateTime moment = platform::EncodeDate(2021, 3, 5) + platform::EncodeTime(7, 8, 9, 0);
    const struct {
        const char* name;
        // Takes a const reference, so every save method used here must be callable on a const
        // TIniFileUtils.
        std::function<bool(const TIniFileUtils&)> save;
        const char* file;
        const char* stored;
    } cases[] = {
        {"text", [](const TIniFileUtils& u) { return u.SaveToTovi(S("S"), S("K"), S(" as is ")); }, "tovi",
         " as is "},
        {"integer", [](const TIniFileUtils& u) { return u.SaveToToviNummerisch(S("S"), S("K"), -12); },
         "tovi", "-12"},
        {"float", [](const TIniFileUtils& u) { return u.SaveToToviFloat(S("S"), S("K"), 3.25); }, "tovi",
         "3.25"},
        {"float, 15 digits",
         [](const TIniFileUtils& u) { return u.SaveToDataFloat(S("S"), S("K"), 0.1 + 0.2); }, "data", "0.3"},
        {"switch on", [](const TIniFileUtils& u) { return u.SaveToToviSwitch(S("S"), S("K"), true); }, "tovi",
         "1"},
        {"switch off", [](const TIniFileUtils& u) { return u.SaveToDataSwitch(S("S"), S("K"), false); },
         "data", "0"},
        {"data integer", [](const TIniFileUtils& u) { return u.SaveToDataNummerisch(S("S"), S("K"), 2024); },
         "data", "2024"},
        {"data text", [](const TIniFileUtils& u) { return u.SaveToData(S("S"), S("K"), S("x")); }, "data",
         "x"},
        {"date", [&](const TIniFileUtils& u) { return u.SaveToToviDatum(S("S"), S("K"), moment); }, "tovi",
         "05.03.2021"},
        {"data date", [&](const TIniFileUtils& u) { return u.SaveToDataDatum(S("S"), S("K"), moment); },
         "data", "05.03.2021"},
        {"date-time", [&](const TIniFileUtils& u) { return u.SaveToDataDatumZeit(S("S"), S("K"), moment); },
         "data", "05.03.2021 07:08:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QByteArray(c.file) == "tovi" ? kToviIni : kDataIni;
        fPrefix.WriteFile(file, "[S]\r\nK=old\r\n");
        EXPECT_TRUE(c.save(fIni));
        EXPECT_EQ(fPrefix.ReadFile(file), QByteArray("[S]\r\nK=") + c.stored + "\r\n");
    }
}

// The separators come from the global FormatSettings: ',' writes 2.5 as "2,5", and '.' writes the
// time as "07.08.09". Reading back under the same settings turns "2,5" into 2.5 again.
TEST_F(IniFileUtilsTest, NumbersFollowTheFormatSettings) {
    platform::FormatSettings().DecimalSeparator = QLatin1Char(',');
    platform::FormatSettings().TimeSeparator = QLatin1Char('.');
    ASSERT_TRUE(fIni.SaveToDataFloat(S("S"), S("F"), 2.5));
    ASSERT_TRUE(fIni.SaveToDataDatumZeit(
        S("S"), S("T"), platform::EncodeDate(2021, 3, 5) + platform::EncodeTime(7, 8, 9, 0)));
    EXPECT_EQ(fPrefix.ReadFile(kDataIni), "[S]\r\nF=2,5\r\nT=05.03.2021 07.08.09\r\n");
    EXPECT_DOUBLE_EQ(fIni.LoadFromDataFloat(S("S"), S("F"), 0), 2.5);
}

// Writing an empty value for an absent key succeeds without creating the file. Repeating the same
// value, even with another case of section and key, leaves the backdated time untouched. A value
// that differs only in case is written, and the key keeps its first spelling "K".
TEST_F(IniFileUtilsTest, SaveWritesOnlyWhatChanged) {
    // An empty value for a missing key creates nothing.
    EXPECT_TRUE(fIni.SaveToData(S("S"), S("K"), QString()));
    EXPECT_FALSE(QFileInfo::exists(fPrefix.DriveC() + S("/ZIDUDOD/DATA1001/data.ini")));

    // The same text twice: written once.
    ASSERT_TRUE(fIni.SaveToTovi(S("S"), S("K"), S("v")));
    Backdate(kToviIni);
    EXPECT_TRUE(fIni.SaveToTovi(S("s"), S("k"), S("v")));
    EXPECT_EQ(QFileInfo(platform::ToHostPath(kToviIni)).lastModified().toSecsSinceEpoch(), 1000000);
    // Comparison is exact: another case is a change.
    EXPECT_TRUE(fIni.SaveToTovi(S("S"), S("K"), S("V")));
    EXPECT_EQ(fPrefix.ReadFile(kToviIni), "[S]\r\nK=V\r\n");

    // No path: false, no file anywhere.
    EXPECT_FALSE(fIni.SaveToIni(QString(), S("S"), S("K"), S("v")));
    // After the empty-path call, drive C still holds only the fixture's folder.
    EXPECT_EQ(QDir(fPrefix.DriveC()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({S("ZIDUDOD")}));

    // A failed write reports false.
    EXPECT_FALSE(fIni.SaveToIni(S("C:\\NoSuchFolder\\x.ini"), S("S"), S("K"), S("v")));
}

// Delete and Loeschen behave alike. Nothing matched gives false and leaves the file's bytes
// unchanged, and a missing file is not created. Matching ignores case ("a", "KEY"). Deleting a
// group removes its header and lines, and deleting the last one leaves a file that reads back
// empty.
TEST_F(IniFileUtilsTest, DeletesReportWhatTheyFound) {
    const QByteArray content = "[A]\r\nx=1\r\nKey=2\r\n[B]\r\ny=3\r\n";
    const QString file = S("C:\\ZIDUDOD\\other.ini");
    fPrefix.WriteFile(file, content);

    EXPECT_FALSE(fIni.DeleteIniZeile(file, S("A"), S("Missing")));
    EXPECT_FALSE(fIni.LoeschenIniZeile(file, S("Missing"), S("x")));
    EXPECT_FALSE(fIni.DeleteIniGruppe(file, S("Missing")));
    EXPECT_FALSE(fIni.LoeschenIniGruppe(S("C:\\ZIDUDOD\\missing.ini"), S("A")));
    EXPECT_FALSE(QFileInfo::exists(fPrefix.DriveC() + S("/ZIDUDOD/missing.ini")));
    EXPECT_EQ(fPrefix.ReadFile(file), content);

    EXPECT_TRUE(fIni.DeleteIniZeile(file, S("a"), S("KEY")));
    EXPECT_EQ(fPrefix.ReadFile(file), "[A]\r\nx=1\r\n[B]\r\ny=3\r\n");
    EXPECT_TRUE(fIni.LoeschenIniZeile(file, S("A"), S("x")));
    EXPECT_TRUE(fIni.DeleteIniGruppe(file, S("b")));
    EXPECT_EQ(fPrefix.ReadFile(file), "[A]\r\n");
    EXPECT_TRUE(fIni.LoeschenIniGruppe(file, S("A")));
    EXPECT_EQ(fPrefix.ReadFile(file), "");
}

// With no context, every reader returns its default and every writer returns false, for both the
// suite ini and the data ini.
TEST_F(IniFileUtilsTest, WithoutContextReadersGiveDefaultsAndWritersFail) {
    Tovi = nullptr;
    EXPECT_EQ(fIni.LoadFromTovi(S("S"), S("K"), S("d")), S("d"));
    EXPECT_EQ(fIni.LoadFromDataNummerisch(S("S"), S("K"), 3), 3);
    EXPECT_FALSE(fIni.SaveToTovi(S("S"), S("K"), S("v")));
    EXPECT_FALSE(fIni.SaveToDataSwitch(S("S"), S("K"), true));
}

} // namespace
