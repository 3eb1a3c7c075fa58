// The client data set: states, change log, indexes and searches, .CDS files.
#include "platform/ClientDataSet.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

// The path is in the program's drive notation. SetUp creates the DATA folder under the temporary
// prefix's drive C, and ToHostPath turns such paths into the host file.
const QString kFile = QStringLiteral("C:\\DATA\\Kunden.CDS");

// Kunden: Nummer, Name, Datum, and a few more types for the round trip.
void DefineKunden(TClientDataSet& cds) {
    // Id is numbered by the data set itself, and Name has a size of 20 so that longer texts show
    // truncation.
    cds.AddFieldDef(QStringLiteral("Id"), TFieldType::ftAutoInc);
    cds.AddFieldDef(QStringLiteral("Nummer"), TFieldType::ftInteger);
    cds.AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 20);
    cds.AddFieldDef(QStringLiteral("Datum"), TFieldType::ftDate);
}

// The && chain stops at the first failure, so a refused Append or value skips the Post and the
// result is false.
bool AddKunde(TClientDataSet& cds, int nummer, const QString& name, TDateTime datum) {
    return cds.Append() && cds.FieldByName(QStringLiteral("Nummer"))->SetAsInteger(nummer) &&
           cds.FieldByName(QStringLiteral("Name"))->SetAsString(name) &&
           cds.FieldByName(QStringLiteral("Datum"))->SetAsDateTime(datum) && cds.Post();
}

// Names of the visible records in the order of the current index.
QStringList Names(TClientDataSet& cds) {
    QStringList names;
    // The loop stops when Next returns false, which leaves the data set at Eof. An empty set
    // yields no names because of the IsEmpty check.
    for (bool more = cds.First() && !cds.IsEmpty(); more; more = cds.Next())
        names << cds.FieldByName(QStringLiteral("Name"))->AsString();
    return names;
}

class ClientDataSetTest : public ::testing::Test {
protected:
    // The host folder for C:\DATA is made first so saves under kFile find it. CreateDataSet then
    // opens the defined fields as an empty table in browse state.
    void SetUp() override {
        QDir().mkpath(fPrefix.DriveC() + QStringLiteral("/DATA"));
        DefineKunden(fCds);
        ASSERT_TRUE(fCds.CreateDataSet()) << fCds.LastError().toStdString();
    }
    // The four records go in as Meier, Huber, Keller, Aebi. Huber and Aebi share Nummer 1, so an
    // index on Nummer alone cannot order them and Datum decides. Merging the change log makes the
    // filled table the state CancelUpdates returns to, with ChangeCount at 0.
    void Fill() {
        ASSERT_TRUE(AddKunde(fCds, 3, QStringLiteral("Meier"), EncodeDate(2024, 3, 1)));
        ASSERT_TRUE(AddKunde(fCds, 1, QStringLiteral("Huber"), EncodeDate(2024, 1, 5)));
        ASSERT_TRUE(AddKunde(fCds, 2, QStringLiteral("Keller"), EncodeDate(2024, 2, 1)));
        ASSERT_TRUE(AddKunde(fCds, 1, QStringLiteral("Aebi"), EncodeDate(2023, 12, 24)));
        ASSERT_TRUE(fCds.MergeChangeLog());
    }
    TempPrefix fPrefix;
    TClientDataSet fCds{QStringLiteral("cdsKunden")};
};

TEST_F(ClientDataSetTest, StatesFollowEditingAndFieldsAreWritableOnlyWhileEditing) {
    // A data set whose fields are defined but never created is inactive and refuses Append.
    TClientDataSet closed;
    DefineKunden(closed);
    EXPECT_EQ(closed.State(), TDataSetState::dsInactive);
    EXPECT_FALSE(closed.Append());

    EXPECT_EQ(fCds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(fCds.IsEmpty());
    TField* name = fCds.FieldByName(QStringLiteral("name")); // without regard to case
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->SetAsString(QStringLiteral("x"))) << "browse state takes no values";

    ASSERT_TRUE(fCds.Append());
    EXPECT_EQ(fCds.State(), TDataSetState::dsInsert);
    // The field takes the text but keeps only its first 20 characters.
    EXPECT_TRUE(name->SetAsString(QStringLiteral("A name longer than twenty characters")));
    EXPECT_EQ(name->AsString(), QStringLiteral("A name longer than t"));
    // A text that is no number is refused, and so is 2^40, beyond the 32-bit range of an integer
    // field.
    EXPECT_FALSE(fCds.FieldByName(QStringLiteral("Nummer"))->SetAsString(QStringLiteral("zwölf")));
    EXPECT_FALSE(fCds.FieldByName(QStringLiteral("Nummer"))->SetAsInteger(qint64(1) << 40));
    ASSERT_TRUE(fCds.Post());
    EXPECT_EQ(fCds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Id"))->AsInteger(), 1) << "auto-increment numbers the record";

    ASSERT_TRUE(fCds.Edit());
    EXPECT_EQ(fCds.State(), TDataSetState::dsEdit);
    ASSERT_TRUE(name->SetAsString(QStringLiteral("Neu")));
    // Cancel in edit state goes back to the stored record, not to the value set.
    EXPECT_TRUE(fCds.Cancel());
    EXPECT_EQ(name->AsString(), QStringLiteral("A name longer than t"))
        << "cancel restores the stored record";
    EXPECT_EQ(fCds.RecordCount(), 1);

    ASSERT_TRUE(fCds.Append());
    fCds.Cancel();
    EXPECT_EQ(fCds.RecordCount(), 1) << "a cancelled append leaves no record";
}

// Names runs through to the end, so Eof is true afterwards, and RecNo counts from 1. Deleting a
// record makes the following one current, and deleting the last record makes the one before it
// current. So after deleting Huber and then Aebi, Keller is current both times and two records
// remain.
TEST_F(ClientDataSetTest, NavigationAndDeleteMoveTheCurrentRecord) {
    Fill();
    EXPECT_EQ(Names(fCds), (QStringList{"Meier", "Huber", "Keller", "Aebi"}));
    EXPECT_TRUE(fCds.Eof());
    ASSERT_TRUE(fCds.First());
    EXPECT_TRUE(fCds.Bof());
    EXPECT_FALSE(fCds.Prior());
    ASSERT_TRUE(fCds.Next());
    EXPECT_EQ(fCds.RecNo(), 2);
    ASSERT_TRUE(fCds.Delete());
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Keller"));
    ASSERT_TRUE(fCds.Last());
    ASSERT_TRUE(fCds.Delete());
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Keller"))
        << "deleting the last record makes the one before current";
    EXPECT_EQ(fCds.RecordCount(), 2);
    ASSERT_TRUE(fCds.Delete());
    ASSERT_TRUE(fCds.Delete());
    EXPECT_TRUE(fCds.IsEmpty());
    EXPECT_FALSE(fCds.Delete()) << "nothing left to delete";
}

// Every Post and Delete adds one change, even two edits of the same record and an appended record
// deleted again. Two edits, one delete, two appends and one delete make 6. CancelUpdates undoes
// all of them back to the merged state; after a MergeChangeLog it succeeds with nothing left to
// undo.
TEST_F(ClientDataSetTest, ChangeLogCountsChangesAndCancelUpdatesRestoresTheMergedState) {
    Fill();
    EXPECT_EQ(fCds.ChangeCount(), 0);
    const QStringList merged = Names(fCds);

    ASSERT_TRUE(fCds.First());
    for (const char* value : {"Erste", "Zweite"}) { // the same record twice
        ASSERT_TRUE(fCds.Edit());
        ASSERT_TRUE(fCds.FieldByName(QStringLiteral("Name"))->SetAsString(QString::fromLatin1(value)));
        ASSERT_TRUE(fCds.Post());
    }
    ASSERT_TRUE(fCds.Last());
    ASSERT_TRUE(fCds.Delete()); // the last record: its number must not come back for a new one
    ASSERT_TRUE(AddKunde(fCds, 9, QStringLiteral("Neu"), EncodeDate(2024, 5, 5)));
    ASSERT_TRUE(AddKunde(fCds, 8, QStringLiteral("Weg"), EncodeDate(2024, 5, 6)));
    ASSERT_TRUE(fCds.Delete());
    EXPECT_EQ(fCds.ChangeCount(), 6);
    EXPECT_EQ(Names(fCds), (QStringList{"Zweite", "Huber", "Keller", "Neu"}));

    ASSERT_TRUE(fCds.CancelUpdates());
    EXPECT_EQ(fCds.ChangeCount(), 0);
    EXPECT_EQ(Names(fCds), merged);

    ASSERT_TRUE(fCds.First());
    ASSERT_TRUE(fCds.Delete());
    ASSERT_TRUE(fCds.MergeChangeLog());
    EXPECT_TRUE(fCds.CancelUpdates());
    EXPECT_EQ(Names(fCds), (QStringList{"Huber", "Keller", "Aebi"})) << "merged changes stay";
}

TEST_F(ClientDataSetTest, IndexesOrderRecordsAndFindKeyAndNearestSearchThem) {
    Fill();
    // The index orders by Nummer and then Datum: Aebi (1, 24.12.2023), Huber (1, 05.01.2024),
    // Keller (2), Meier (3).
    ASSERT_TRUE(fCds.SetIndexFieldNames(QStringLiteral("Nummer;Datum")));
    EXPECT_EQ(fCds.IndexFieldNames(), QStringLiteral("Nummer;Datum"));
    EXPECT_EQ(Names(fCds), (QStringList{"Aebi", "Huber", "Keller", "Meier"}));

    // A single value matches on the first index field only, so {2} finds Keller.
    EXPECT_TRUE(fCds.FindKey({2}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Keller"));
    // The texts are converted to the field types, with the date read as day.month.year. RecNo
    // follows the index order.
    EXPECT_TRUE(fCds.FindKey({QStringLiteral("1"), QStringLiteral("05.01.2024")}))
        << "texts read as field types";
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Huber"));
    EXPECT_EQ(fCds.RecNo(), 2);
    EXPECT_FALSE(fCds.FindKey({7}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Huber"))
        << "no move on a miss";
    EXPECT_FALSE(fCds.FindKey({1, 2, 3})) << "more values than index fields";
    // A text that cannot be read as an integer finds nothing.
    EXPECT_FALSE(fCds.FindKey({QStringLiteral("eins")}));

    // FindNearest stops at the first key at or above the values. {1, 1 January 2024} passes Aebi's
    // 24 December 2023 and lands on Huber.
    EXPECT_TRUE(fCds.FindNearest({2}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Keller"));
    EXPECT_TRUE(fCds.FindNearest({1, EncodeDate(2024, 1, 1)}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Huber"));
    EXPECT_TRUE(fCds.FindNearest({99}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Meier"))
        << "past the end: last";

    // The third argument makes the index descending, and the index name is looked up regardless of
    // case. Keller sorts before "Kz", so in descending order it is where the search for "Kz"
    // stops.
    ASSERT_TRUE(fCds.AddIndex(QStringLiteral("NameAb"), QStringLiteral("Name"), true));
    ASSERT_TRUE(fCds.SetIndexName(QStringLiteral("nameab")));
    EXPECT_EQ(Names(fCds), (QStringList{"Meier", "Keller", "Huber", "Aebi"}));
    EXPECT_TRUE(fCds.FindNearest({QStringLiteral("Kz")}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Keller"))
        << "descending: the first key at or below";

    ASSERT_TRUE(fCds.SetIndexFieldNames(QStringLiteral("Nummer")));
    // With Aebi filtered out, FindKey {1} can only reach Huber, and RecordCount counts the three
    // visible records.
    ASSERT_TRUE(fCds.SetFilter(QStringLiteral("Name <> 'Aebi'")));
    ASSERT_TRUE(fCds.SetFiltered(true));
    EXPECT_TRUE(fCds.FindKey({1}));
    EXPECT_EQ(fCds.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("Huber"))
        << "only visible records";
    EXPECT_EQ(fCds.RecordCount(), 3);

    // Strasse is no field of the table, so the change fails.
    EXPECT_FALSE(fCds.SetIndexFieldNames(QStringLiteral("Nummer;Strasse")));
    EXPECT_EQ(fCds.IndexFieldNames(), QStringLiteral("Nummer")) << "a failed change keeps the index";
}

// Every field type goes through a save and a load, with values at the limits of their types. The
// string holds a quote and SQL text that must come back verbatim, and the memo holds CR LF and
// characters outside Latin-1. The blob is built with an explicit length of 10 so its NUL byte is
// kept. Leer is never set and must load as null.
TEST_F(ClientDataSetTest, SaveAndLoadKeepEveryTypeIndexesAndTheChangeLog) {
    TClientDataSet all(QStringLiteral("cdsAll"));
    const std::pair<const char*, TFieldType> types[] = {
        {"S", TFieldType::ftString}, {"Small", TFieldType::ftSmallint}, {"Int", TFieldType::ftInteger},
        {"W", TFieldType::ftWord},   {"Large", TFieldType::ftLargeint}, {"Auto", TFieldType::ftAutoInc},
        {"F", TFieldType::ftFloat},  {"Cur", TFieldType::ftCurrency},   {"B", TFieldType::ftBoolean},
        {"D", TFieldType::ftDate},   {"T", TFieldType::ftTime},         {"DT", TFieldType::ftDateTime},
        {"M", TFieldType::ftMemo},   {"Bl", TFieldType::ftBlob},        {"Leer", TFieldType::ftString}};
    for (const auto& [name, type] : types)
        ASSERT_TRUE(all.AddFieldDef(QString::fromLatin1(name), type, 40));
    ASSERT_TRUE(all.CreateDataSet());
    ASSERT_TRUE(all.AddIndex(QStringLiteral("ByLarge"), QStringLiteral("Large"), true));
    const QByteArray blob("\0\x01\xff binary", 10);
    const QString memo = QStringLiteral("Zeile 1\r\nZeile 2 – äöü ÿ 日本");
    ASSERT_TRUE(all.Append());
    EXPECT_TRUE(all.FieldByName("S")->SetAsString(QStringLiteral("O'Brien; DROP TABLE data")));
    EXPECT_TRUE(all.FieldByName("Small")->SetAsInteger(-32768));
    EXPECT_TRUE(all.FieldByName("Int")->SetAsInteger(2147483647));
    EXPECT_TRUE(all.FieldByName("W")->SetAsInteger(65535));
    EXPECT_TRUE(all.FieldByName("Large")->SetAsInteger(qint64(1) << 50));
    EXPECT_TRUE(all.FieldByName("F")->SetAsFloat(12.5));
    EXPECT_TRUE(all.FieldByName("Cur")->SetAsFloat(1234.05));
    EXPECT_TRUE(all.FieldByName("B")->SetAsBoolean(true));
    EXPECT_TRUE(all.FieldByName("D")->SetAsDateTime(EncodeDate(2024, 2, 29)));
    EXPECT_TRUE(all.FieldByName("T")->SetAsDateTime(EncodeTime(13, 14, 15, 0)));
    EXPECT_TRUE(all.FieldByName("DT")->SetAsDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0)));
    EXPECT_TRUE(all.FieldByName("M")->SetAsString(memo));
    EXPECT_TRUE(all.FieldByName("Bl")->SetAsBytes(blob));
    ASSERT_TRUE(all.Post());
    ASSERT_TRUE(all.SaveToFile(kFile)) << all.LastError().toStdString();

    TClientDataSet back(QStringLiteral("cdsBack"));
    ASSERT_TRUE(back.LoadFromFile(kFile)) << back.LastError().toStdString();
    ASSERT_EQ(back.FieldCount(), static_cast<int>(std::size(types)));
    EXPECT_EQ(back.FieldByName("S")->Size(), 40);
    EXPECT_EQ(back.FieldByName("Auto")->DataType(), TFieldType::ftAutoInc);
    EXPECT_EQ(back.FieldByName("S")->AsString(), QStringLiteral("O'Brien; DROP TABLE data"));
    EXPECT_EQ(back.FieldByName("Small")->AsInteger(), -32768);
    EXPECT_EQ(back.FieldByName("Int")->AsInteger(), 2147483647);
    EXPECT_EQ(back.FieldByName("W")->AsInteger(), 65535);
    EXPECT_EQ(back.FieldByName("Large")->AsLargeInt(), qint64(1) << 50);
    EXPECT_EQ(back.FieldByName("Auto")->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(back.FieldByName("F")->AsFloat(), 12.5);
    EXPECT_DOUBLE_EQ(back.FieldByName("Cur")->AsFloat(), 1234.05);
    EXPECT_TRUE(back.FieldByName("B")->AsBoolean());
    // Dates and times read back as text in day.month.year and hh:mm:ss form.
    EXPECT_EQ(back.FieldByName("D")->AsString(), QStringLiteral("29.02.2024"));
    EXPECT_EQ(back.FieldByName("T")->AsString(), QStringLiteral("13:14:15"));
    EXPECT_EQ(back.FieldByName("DT")->AsString(), QStringLiteral("31.12.1999 23:59:59"));
    EXPECT_EQ(back.FieldByName("M")->AsString(), memo);
    EXPECT_EQ(back.FieldByName("Bl")->AsBytes(), blob);
    EXPECT_TRUE(back.FieldByName("Leer")->IsNull());
    EXPECT_EQ(back.ChangeCount(), 1) << "the change log travels with the file";
    EXPECT_TRUE(back.SetIndexName(QStringLiteral("ByLarge")));

    ASSERT_TRUE(back.Append());
    ASSERT_TRUE(back.Post());
    EXPECT_EQ(back.FieldByName("Auto")->AsInteger(), 2) << "auto-increment goes on after the stored values";
    // CancelUpdates undoes the loaded, unmerged append as well as the new one, leaving no record.
    ASSERT_TRUE(back.CancelUpdates());
    EXPECT_EQ(back.RecordCount(), 0) << "both appends are undone";
}

// A file that cannot be a table of ours is refused, and the data set keeps what it had.
TEST_F(ClientDataSetTest, DamagedForeignAndNewerFilesAreRefused) {
    // The good file is saved from the filled table and read as bytes, so each case below damages a
    // copy of a real file.
    Fill();
    ASSERT_TRUE(fCds.SaveToFile(kFile));
    const QString host = ToHostPath(kFile);
    QFile file(host);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    // The lambda writes the good bytes to a side file, runs one SQL statement on it with SQLite
    // and returns the resulting bytes. It treats the .CDS file as an SQLite database, with the
    // records in the table data and the field list in dz$fields.
    auto sqlite = [&](const char* sql) {
        QByteArray bytes = good;
        const QString path = host + QStringLiteral(".work");
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        return in.readAll();
    };
    // The cases are no bytes, a text file, a file cut in half, only the first 100 bytes, a higher
    // user_version, a foreign application_id, an added trigger, an emptied field list and a
    // dropped column. Each is refused with an error text, while the loaded table keeps its four
    // records and fields.
    const struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("Nummer;Name\r\n1;Huber\r\n")},
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(100)},
        {"newer schema", sqlite("PRAGMA user_version = 2")},
        {"other program", sqlite("PRAGMA application_id = 7")},
        {"trigger", sqlite("CREATE TRIGGER t AFTER INSERT ON data BEGIN DELETE FROM data; END")},
        {"no fields", sqlite("DELETE FROM \"dz$fields\"")},
        {"column missing", sqlite("ALTER TABLE data DROP COLUMN Name")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrefix.WriteFile(QStringLiteral("C:\\DATA\\Bad.CDS"), c.content);
        EXPECT_FALSE(fCds.LoadFromFile(QStringLiteral("C:\\DATA\\Bad.CDS")));
        EXPECT_FALSE(fCds.LastError().isEmpty());
        EXPECT_EQ(fCds.RecordCount(), 4) << "the old table stays";
        EXPECT_EQ(fCds.FieldCount(), 4);
    }
    // A file that does not exist is refused too, and the good file still loads afterwards.
    EXPECT_FALSE(fCds.LoadFromFile(QStringLiteral("C:\\DATA\\Missing.CDS")));
    EXPECT_TRUE(fCds.LoadFromFile(kFile));
}

// With a file name set, Close writes the table when it has changes and Open reads it back.
TEST_F(ClientDataSetTest, CloseSavesAChangedTableAndStaysOpenWhenThatFails) {
    fCds.SetFileName(kFile);
    Fill();
    ASSERT_TRUE(fCds.Close());
    ASSERT_TRUE(QFileInfo::exists(ToHostPath(kFile)));
    ASSERT_TRUE(fCds.Open());
    EXPECT_EQ(fCds.RecordCount(), 4);

    // Index and filter stay chosen over Close and Open.
    ASSERT_TRUE(fCds.SetIndexFieldNames(QStringLiteral("Name")));
    ASSERT_TRUE(fCds.SetFilter(QStringLiteral("Nummer = 1")));
    ASSERT_TRUE(fCds.SetFiltered(true));
    ASSERT_TRUE(fCds.Close());
    // While the table is closed, index and filter stay chosen, and Open applies them again: the
    // filter Nummer = 1 under the Name index leaves Aebi and Huber in that order.
    EXPECT_EQ(fCds.IndexFieldNames(), QStringLiteral("Name"));
    ASSERT_TRUE(fCds.Open());
    EXPECT_EQ(Names(fCds), (QStringList{"Aebi", "Huber"}));
    ASSERT_TRUE(fCds.Close());
    // While the table is closed the field list is not checked, so an index on Strasse is accepted
    // here and only dropped at Open.
    ASSERT_TRUE(fCds.SetIndexFieldNames(QStringLiteral("Strasse")));
    ASSERT_TRUE(fCds.SetFilter(QString()));
    ASSERT_TRUE(fCds.Open());
    EXPECT_EQ(fCds.IndexFieldNames(), QString()) << "an index the fields do not allow is dropped";
    EXPECT_EQ(fCds.RecordCount(), 4);

    // After Open the table is unchanged, so Close must not write, and the removed file stays
    // absent.
    QFile::remove(ToHostPath(kFile));
    ASSERT_TRUE(fCds.Close()) << "an unchanged table is not written";
    EXPECT_FALSE(QFileInfo::exists(ToHostPath(kFile)));

    {
        // This data set still has an unsaved change when it is destroyed, so its destructor writes
        // the file.
        TClientDataSet scoped;
        DefineKunden(scoped);
        scoped.SetFileName(QStringLiteral("C:\\DATA\\Scoped.CDS"));
        ASSERT_TRUE(scoped.CreateDataSet());
        ASSERT_TRUE(AddKunde(scoped, 1, QStringLiteral("Huber"), 0));
    }
    EXPECT_TRUE(QFileInfo::exists(ToHostPath(QStringLiteral("C:\\DATA\\Scoped.CDS"))))
        << "saved when it goes";

    // C:\NOWHERE does not exist, so the save in Close fails, and the data set then stays active
    // with its record.
    fCds.SetFileName(QStringLiteral("C:\\NOWHERE\\Kunden.CDS"));
    ASSERT_TRUE(fCds.CreateDataSet());
    ASSERT_TRUE(AddKunde(fCds, 1, QStringLiteral("Huber"), 0));
    EXPECT_FALSE(fCds.Close());
    EXPECT_TRUE(fCds.Active());
    EXPECT_EQ(fCds.RecordCount(), 1) << "nothing lost";
}

// A save killed at any moment leaves the old file whole: the new one only ever appears by
// rename.
TEST_F(ClientDataSetTest, KilledSaveKeepsTheOldFile) {
    // A table of 2000 records, saved once, is the old file that must survive.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(AddKunde(fCds, i, QStringLiteral("Alt %1").arg(i), 0));
    ASSERT_TRUE(fCds.SaveToFile(kFile));
    const QString folder = QFileInfo(ToHostPath(kFile)).absolutePath();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // fork returns 0 in the child, and the child never leaves this branch; only SIGKILL ends
        // it.
        if (child == 0) {
            // Saves a bigger table over and over until killed.
            TClientDataSet big;
            DefineKunden(big);
            big.CreateDataSet();
            for (int i = 0; i < 200000; ++i)
                AddKunde(big, i, QStringLiteral("Neu %1").arg(i), 0);
            for (;;)
                big.SaveToFile(kFile);
        }
        // Kill it while a temporary file is being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The parent waits up to 60 s for a hidden file matching ".*.tmp" to appear in the folder,
        // which shows a save is under way.
        bool writing = false;
        while (!writing && std::chrono::steady_clock::now() < deadline) {
            writing =
                !QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden).isEmpty();
            if (!writing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The extra wait of 0, 3 or 6 ms by round makes the kill land at different points of the
        // write.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        kill(child, SIGKILL);
        int status = 0;
        // waitpid reaps the killed child before the file is checked, so no write can still be in
        // progress.
        waitpid(child, &status, 0);
        EXPECT_TRUE(writing);

        TClientDataSet check;
        ASSERT_TRUE(check.LoadFromFile(kFile)) << check.LastError().toStdString();
        const int count = check.RecordCount();
        // The file holds either the old 2000 records or a complete new save of 200000, since an
        // earlier round may already have finished a save.
        EXPECT_TRUE(count == 2000 || count == 200000) << count;
        ASSERT_TRUE(check.Last());
        // Nummer was set to 0, 1, 2 and so on in insertion order, so the last record's number must
        // be count − 1; a table cut short would break this.
        EXPECT_EQ(check.FieldByName(QStringLiteral("Nummer"))->AsInteger(), count - 1);
    }
}

} // namespace
