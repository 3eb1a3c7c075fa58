// The error log of the installation and the error texts, written and read through TTovi.
#include <gtest/gtest.h>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <chrono>
#include <memory>

#include "app/uTovi_Common.h"
#include "messages/uErrorLog.h"
#include "platform/DateTime.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"
#include "support/ConcurrentProcesses.h"
#include "support/TempPrefix.h"

namespace {

// These are the paths TTovi derives for the program C:\ZIDUDOD\DOZIZID.EXE; SetUp asserts them, so
// every test reads the files the object really writes.
const QString kLog = QStringLiteral("C:\\ZIDUDOD\\ERRORLOG.INI");
const QString kTexte = QStringLiteral("C:\\ZIDUDOD\\SYSTEM\\ERRORTEXTE.INI");

// The platform's current time is replaced by a fixed moment until TearDown clears it, which makes
// the keys of lines predictable.
void SetClock(const QDateTime& moment) {
    platform::SetNowForTests([moment] { return moment; });
}

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        fTovi =
            std::make_unique<TTovi>(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
        ASSERT_EQ(fTovi->ErrorLogIniFilename(), kLog);
        ASSERT_EQ(fTovi->ErrorTexteIniFilename(), kTexte);
    }
    void TearDown() override { platform::SetNowForTests({}); }

    QStringList Sections() const { return platform::GetProfileSectionNames(kLog); }
    // The default is empty, so a missing key reads as an empty text.
    QString Read(const QString& section, const QString& key) const {
        return platform::GetPrivateProfileString(section, key, QString(), kLog);
    }

    TempPrefix fPrefix;
    std::unique_ptr<TTovi> fTovi;
};

// The moment 7 March 2024 14:03:59.120 gives section 2024-03 and key 07_14:03:59_120. The value
// starts with a comma, followed by the form, the number, the duration and the text; 1.5 s shows as
// 00:01_500.
TEST_F(ErrorLogTest, LineHasMonthSectionMomentKeyAndSixFields) {
    SetClock(QDateTime(QDate(2024, 3, 7), QTime(14, 3, 59, 120)));
    fTovi->WriteError(QStringLiteral("fmDoziZid1"), -12, 1.5 / 86400.0, QStringLiteral("some text"));

    EXPECT_EQ(Sections(), QStringList{QStringLiteral("2024-03")});
    EXPECT_EQ(Read(QStringLiteral("2024-03"), QStringLiteral("07_14:03:59_120")),
              QStringLiteral(", fmDoziZid1, -12, 00:01_500, some text"));
}

// The duration is minutes, seconds and milliseconds, with the minutes taken modulo an hour: 3661 s
// is 61 min 1 s and shows as 01:01_000, the hour dropped. 59.999 s stays 00:59_999, so
// milliseconds are not rounded up into the next second.
TEST_F(ErrorLogTest, DurationFieldIsMinutesSecondsMilliseconds) {
    struct Row {
        double seconds;
        const char* text;
    } rows[] = {{0, "00:00_000"},      {1.5, "00:01_500"},    {59.999, "00:59_999"},
                {61.001, "01:01_001"}, {3599.5, "59:59_500"}, {3661, "01:01_000"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(errorlog::DurationText(row.seconds / 86400.0), QLatin1String(row.text));
    }
}

// The two lines are one millisecond apart but fall on either side of a month's end, and each goes
// into the section of its own moment.
TEST_F(ErrorLogTest, EachMonthGetsItsOwnSection) {
    SetClock(QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59, 999)));
    fTovi->WriteError(QStringLiteral("a"), 1, 0, QStringLiteral("march"));
    SetClock(QDateTime(QDate(2024, 4, 1), QTime(0, 0, 0, 0)));
    fTovi->WriteError(QStringLiteral("a"), 2, 0, QStringLiteral("april"));

    EXPECT_EQ(Sections(), (QStringList{QStringLiteral("2024-03"), QStringLiteral("2024-04")}));
    EXPECT_EQ(Read(QStringLiteral("2024-03"), QStringLiteral("31_23:59:59_999")),
              QStringLiteral(", a, 1, 00:00_000, march"));
    EXPECT_EQ(Read(QStringLiteral("2024-04"), QStringLiteral("01_00:00:00_000")),
              QStringLiteral(", a, 2, 00:00_000, april"));
}

// The clock stands still, as when many lines are written within one millisecond: every line
// must still be there, each under the next free millisecond, and older lines keep their keys.
TEST_F(ErrorLogTest, LinesOfTheSameMillisecondAreAllKept) {
    // Five keys fit from .995 to .999, so the sixth line takes 08:00:01.000 and the fortieth 995 +
    // 39 = 1034 ms, that is 08:00:01.034. The values show that each line kept its own key in
    // writing order.
    SetClock(QDateTime(QDate(2024, 5, 10), QTime(8, 0, 0, 995)));
    const int count = 40;
    for (int i = 0; i < count; ++i)
        fTovi->WriteError(QStringLiteral("fm"), i, 0, QStringLiteral("line %1").arg(i));

    const QStringList keys = platform::GetProfileSectionKeys(QStringLiteral("2024-05"), kLog);
    ASSERT_EQ(keys.size(), count);
    EXPECT_EQ(keys.first(), QStringLiteral("10_08:00:00_995"));
    EXPECT_EQ(keys[5], QStringLiteral("10_08:00:01_000"));
    EXPECT_EQ(keys.last(), QStringLiteral("10_08:00:01_034"));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(Read(QStringLiteral("2024-05"), keys[i]),
                  QStringLiteral(", fm, %1, 00:00_000, line %1").arg(i));
}

// Twelve runs on one prefix, all at the same moment: each cleans the log of old months and
// writes two lines. No line and no old line is lost, and the old month is gone.
TEST_F(ErrorLogTest, ConcurrentRunsLoseNoLine) {
    // The month 2023-01 is old enough for the clean-up, while 2024-03 is the current one and its
    // earlier line must survive. 12 runs of two lines each give 24 new lines plus the earlier one.
    SetClock(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 0, 0)));
    platform::WritePrivateProfileString(QStringLiteral("2023-01"), QStringLiteral("01_00:00:00_000"),
                                        QStringLiteral("too old"), kLog);
    platform::WritePrivateProfileString(QStringLiteral("2024-03"), QStringLiteral("01_00:00:00_000"),
                                        QStringLiteral("earlier"), kLog);
    constexpr int kRuns = 12;
    // RunInProcesses gets the number of runs, the work of one run and a time limit, and reports
    // whether all of them finished; the work returns true for success.
    const bool allRan = RunInProcesses(
        kRuns,
        [this](int run) {
            for (int line = 1; line <= 2; ++line)
                fTovi->WriteError(QStringLiteral("run"), run, 0,
                                  QStringLiteral("run %1 line %2").arg(run).arg(line));
            return true;
        },
        std::chrono::seconds(120));
    ASSERT_TRUE(allRan);

    EXPECT_EQ(Sections(), QStringList{QStringLiteral("2024-03")});
    QStringList values;
    for (const QString& key : platform::GetProfileSectionKeys(QStringLiteral("2024-03"), kLog))
        values << Read(QStringLiteral("2024-03"), key);
    QStringList expected{QStringLiteral("earlier")};
    for (int run = 0; run < kRuns; ++run) {
        for (int line = 1; line <= 2; ++line)
            expected << QStringLiteral(", run, %1, 00:00_000, run %1 line %2").arg(run).arg(line);
    }
    // The keys taken by concurrent writers come in no fixed order, so only the sorted values are
    // compared.
    values.sort();
    expected.sort();
    EXPECT_EQ(values, expected);
}

// The clock stands at the last millisecond of February in a leap year, and the first line takes
// that key. The next free millisecond is 1 March 00:00:00.000, and the moved moment also moves the
// line into section 2024-03; the third line takes .001.
TEST_F(ErrorLogTest, TakenKeyAtMonthEndMovesIntoTheNextMonth) {
    SetClock(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)));
    for (int i = 0; i < 3; ++i)
        fTovi->WriteError(QStringLiteral("fm"), i, 0, QStringLiteral("x"));

    EXPECT_EQ(platform::GetProfileSectionKeys(QStringLiteral("2024-02"), kLog),
              QStringList{QStringLiteral("29_23:59:59_999")});
    EXPECT_EQ(platform::GetProfileSectionKeys(QStringLiteral("2024-03"), kLog),
              (QStringList{QStringLiteral("01_00:00:00_000"), QStringLiteral("01_00:00:00_001")}));
}

// A log with one section for every month from first to last (one line each).
void WriteMonths(QDate first, QDate last) {
    // Each month gets the key 01_00:00:00_000 with the value "old", stepping by addMonths from the
    // first of the month.
    for (QDate d = first; d <= last; d = d.addMonths(1))
        platform::WritePrivateProfileString(d.toString(QStringLiteral("yyyy-MM")),
                                            QStringLiteral("01_00:00:00_000"), QStringLiteral("old"), kLog);
}

// Each row gives the day of the run and the range of months the first write must erase. The log
// spans June 2021 to that day, so months before the range and the recent ones must stay. On 5
// January 2024 the range is October 2021 to September 2023, yet 2022-02 inside it survives. The
// sections STATUS, ErrorDayDate and ERRORDAYCOUNT must go too, matched regardless of case.
TEST_F(ErrorLogTest, FirstWriteOfTheRunErasesOldMonthsOnce) {
    struct Row {
        const char* name;
        QDate today;
        QDate firstErased, lastErased; // every month in between is gone
        QStringList survivors;         // months inside that range that no step hits
    } rows[] = {
        {"15 March 2024", QDate(2024, 3, 15), QDate(2021, 12, 1), QDate(2023, 11, 1), {}},
        {"5 January 2024",
         QDate(2024, 1, 5),
         QDate(2021, 10, 1),
         QDate(2023, 9, 1),
         {QStringLiteral("2022-02")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty log and clears the once-per-run flag, so it acts as a
        // fresh run on the shared TTovi.
        platform::DeleteFile(kLog);
        fTovi->SetDeleteOldErrorLogOk(false);
        WriteMonths(QDate(2021, 6, 1), row.today);
        platform::WritePrivateProfileString(QStringLiteral("STATUS"), QStringLiteral("k"),
                                            QStringLiteral("v"), kLog);
        platform::WritePrivateProfileString(QStringLiteral("ErrorDayDate"), QStringLiteral("k"),
                                            QStringLiteral("v"), kLog);
        platform::WritePrivateProfileString(QStringLiteral("ERRORDAYCOUNT"), QStringLiteral("k"),
                                            QStringLiteral("v"), kLog);
        SetClock(QDateTime(row.today, QTime(10, 0)));

        fTovi->WriteError(QStringLiteral("fm"), 9999, 0, QStringLiteral("first"));
        // The first write sets the flag, and that flag keeps later writes of the run from cleaning
        // again.
        EXPECT_TRUE(fTovi->DeleteOldErrorLogOk());

        const QStringList sections = Sections();
        for (QDate d(2021, 6, 1); d <= row.today; d = d.addMonths(1)) {
            const QString month = d.toString(QStringLiteral("yyyy-MM"));
            const bool erased = d >= row.firstErased && d <= row.lastErased && !row.survivors.contains(month);
            EXPECT_EQ(sections.contains(month), !erased) << month.toStdString();
        }
        for (const char* obsolete : {"STATUS", "ERRORDAYDATE", "ERRORDAYCOUNT"})
            EXPECT_FALSE(sections.contains(QLatin1String(obsolete), Qt::CaseInsensitive)) << obsolete;

        // Later writes of the same run leave old months alone.
        WriteMonths(QDate(2022, 6, 1), QDate(2022, 6, 1));
        fTovi->WriteError(QStringLiteral("fm"), 9999, 0, QStringLiteral("second"));
        EXPECT_TRUE(Sections().contains(QStringLiteral("2022-06")));
    }
}

// Here the first write creates the log, so there is nothing old to clean, yet the flag is set all
// the same. A month written afterwards is therefore not erased by the second write.
TEST_F(ErrorLogTest, CleanUpIsNotRetriedWhenTheLogWasMissing) {
    SetClock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    fTovi->WriteError(QStringLiteral("fm"), 1, 0, QStringLiteral("creates the log"));
    EXPECT_TRUE(fTovi->DeleteOldErrorLogOk());
    WriteMonths(QDate(2023, 1, 1), QDate(2023, 1, 1));
    fTovi->WriteError(QStringLiteral("fm"), 2, 0, QStringLiteral("second"));
    EXPECT_TRUE(Sections().contains(QStringLiteral("2023-01")));
}

// Each row gives the log's previous content, and the write must still produce a readable line
// under the expected section and key. The garbage row is built with an explicit length of 14 so
// its embedded NUL bytes are kept.
TEST_F(ErrorLogTest, LineIsWrittenIntoAMissingOrGarbageLog) {
    struct Row {
        const char* name;
        QByteArray content; // empty: no file
    } rows[] = {
        {"missing", QByteArray()},
        {"binary garbage", QByteArray("\x00\xff\xfe\x01[\x02\r\n=\x80\x81\x00\n\x7f", 14)},
        {"broken lines", QByteArray("no section here\r\n[unclosed\r\n=value without key\r\n[2024-03\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::DeleteFile(kLog);
        if (!row.content.isEmpty())
            fPrefix.WriteFile(kLog, row.content);
        SetClock(QDateTime(QDate(2024, 3, 7), QTime(14, 3, 59, 120)));
        fTovi->WriteError(QStringLiteral("fm"), -3, 0, QStringLiteral("line"));
        EXPECT_EQ(Read(QStringLiteral("2024-03"), QStringLiteral("07_14:03:59_120")),
                  QStringLiteral(", fm, -3, 00:00_000, line"));
    }
}

// The step's name from the first argument goes into the second field, and the text is the last
// argument followed by " / CreateInit".
TEST_F(ErrorLogTest, CreateInitWriteErrorNamesTheStep) {
    SetClock(QDateTime(QDate(2024, 3, 7), QTime(9, 0)));
    fTovi->CreateInitWriteError(QStringLiteral("DoziZid1"), -5, 0, QStringLiteral("fmDoziZid1"));
    EXPECT_EQ(Read(QStringLiteral("2024-03"), QStringLiteral("07_09:00:00_000")),
              QStringLiteral(", DoziZid1, -5, 00:00_000, fmDoziZid1 / CreateInit"));
}

TEST_F(ErrorLogTest, FehlerTextUsesLanguageThenGerman) {
    fPrefix.WriteFile(kTexte, "[D]\r\n-12=Keine Verbindung\r\n0=null\r\n[F]\r\n-13=Pas de fichier\r\n");
    struct Row {
        const char* language;
        int number;
        const char* expected;
    } rows[] = {
        {"D", -12, "Keine Verbindung"},
        {"F", -13, "Pas de fichier"},
        {"F", -12, "Keine Verbindung"},
        {"I", -12, "Keine Verbindung"},
        {"D", -13, ""},
        {"F", -99, ""},
        {"D", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.number));
        fTovi->SetLanguageFDIE(QLatin1String(row.language));
        EXPECT_EQ(fTovi->FehlerText(row.number), QString::fromUtf8(row.expected));
    }

    // Without the texts file every lookup gives an empty text, even for a number the file used to
    // hold.
    platform::DeleteFile(kTexte);
    fTovi->SetLanguageFDIE(QStringLiteral("D"));
    EXPECT_EQ(fTovi->FehlerText(-12), QString());
}

} // namespace
