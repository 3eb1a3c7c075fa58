// The client data set over one million records, each measurement beside its peer in plain
// SQLite in the same run, so that ratios can be read off:
//   - a search filter (UPPER(Name) LIKE and a range on Plz) through TCdsUtil and the engine,
//     against the same query written by hand on an identical SQLite table;
//   - find-key on an index, against a hand-written point query;
//   - saving and loading the ".CDS" file, against SQLite's own backup to and from a file.
// bench/cds_bench.sh runs it and prints the ratios.
#include "app/uTovi_Common.h"
#include "config/uCdsUtil.h"
#include "platform/ClientDataSet.h"
#include "platform/FilterExpression.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr int kRecords = 1000000;
const QString kFile = QStringLiteral("C:\\DATA\\Kunden.CDS");
const QString kWord = QStringLiteral("müller");

TClientDataSet* gCds = nullptr;
sqlite3* gHand = nullptr; // the same table, loaded into a connection of its own
TCdsUtil gUtil;
QString gFilter;

const char* const kNames[] = {"Müller",  "Meier",   "Huber",  "Keller", "Schmid", "Brunner",
                              "Baumann", "Fischer", "Gerber", "Weber",  "Frei",   "Moser",
                              "Zürcher", "Steiner", "Wyss",   "Graf"};

// SQLite's online backup of one connection's main database into another's.
void CopyDatabase(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
}

// A new in-memory connection holding a copy of the SQLite file at hostPath.
sqlite3* LoadIntoMemory(const char* hostPath) {
    sqlite3* file = nullptr;
    sqlite3* memory = nullptr;
    sqlite3_open_v2(hostPath, &file, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open(":memory:", &memory);
    CopyDatabase(file, memory);
    sqlite3_close(file);
    return memory;
}

void BuildTable() {
    gCds->AddFieldDef(QStringLiteral("Nummer"), TFieldType::ftInteger);
    gCds->AddFieldDef(QStringLiteral("Name"), TFieldType::ftString, 40);
    gCds->AddFieldDef(QStringLiteral("Plz"), TFieldType::ftInteger);
    gCds->AddFieldDef(QStringLiteral("Betrag"), TFieldType::ftFloat);
    gCds->AddFieldDef(QStringLiteral("Datum"), TFieldType::ftDate);
    gCds->CreateDataSet();
    std::mt19937 random(42);
    TField* nummer = gCds->FieldByName(QStringLiteral("Nummer"));
    TField* name = gCds->FieldByName(QStringLiteral("Name"));
    TField* plz = gCds->FieldByName(QStringLiteral("Plz"));
    TField* betrag = gCds->FieldByName(QStringLiteral("Betrag"));
    TField* datum = gCds->FieldByName(QStringLiteral("Datum"));
    // Numbers in a shuffled order, so the index is not the record order.
    std::vector<int> numbers(kRecords);
    for (int i = 0; i < kRecords; ++i)
        numbers[static_cast<size_t>(i)] = i;
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (int i = 0; i < kRecords; ++i) {
        gCds->Append();
        nummer->SetAsInteger(numbers[static_cast<size_t>(i)]);
        name->SetAsString(QString::fromUtf8(kNames[random() % std::size(kNames)]) + QStringLiteral(" & Co ") +
                          QString::number(random() % 1000));
        plz->SetAsInteger(1000 + static_cast<int>(random() % 9000));
        betrag->SetAsFloat((random() % 100000) / 100.0);
        datum->SetAsDateTime(40000 + random() % 8000);
        gCds->Post();
    }
    gCds->MergeChangeLog();
    gCds->SetIndexFieldNames(QStringLiteral("Nummer"));
}

std::vector<qint64> HandQuery() {
    static sqlite3_stmt* stmt = nullptr;
    if (!stmt)
        sqlite3_prepare_v2(
            gHand,
            "SELECT \"dz$rec\" FROM data WHERE dz_upper(Name) LIKE ? AND Plz >= ? AND Plz <= ? "
            "ORDER BY \"dz$rec\"",
            -1, &stmt, nullptr);
    const QByteArray pattern = (QLatin1Char('%') + kWord.toUpper() + QLatin1Char('%')).toUtf8();
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, pattern.constData(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, 3000);
    sqlite3_bind_int(stmt, 3, 3999);
    std::vector<qint64> records;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        records.push_back(sqlite3_column_int64(stmt, 0));
    return records;
}

void BM_FilterEngine(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        gUtil.FilterExecute(gCds, gFilter);
        count = gCds->RecordCount();
        benchmark::DoNotOptimize(count);
    }
    gUtil.FilterExecute(gCds, QString());
    state.counters["records"] = count;
}

void BM_FilterHandSql(benchmark::State& state) {
    size_t count = 0;
    for (auto _ : state) {
        std::vector<qint64> records = HandQuery();
        count = records.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(count);
}

void BM_FindKeyEngine(benchmark::State& state) {
    std::mt19937 random(7);
    for (auto _ : state) {
        const bool found = gCds->FindKey({static_cast<int>(random() % kRecords)});
        benchmark::DoNotOptimize(found);
    }
}

void BM_FindKeyHandSql(benchmark::State& state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(gHand,
                       "SELECT \"dz$rec\", Nummer, Name, Plz, Betrag, Datum FROM data WHERE Nummer = ?", -1,
                       &stmt, nullptr);
    std::mt19937 random(7);
    for (auto _ : state) {
        sqlite3_reset(stmt);
        sqlite3_bind_int(stmt, 1, static_cast<int>(random() % kRecords));
        const int rc = sqlite3_step(stmt);
        benchmark::DoNotOptimize(rc);
    }
    sqlite3_finalize(stmt);
}

void BM_SaveCds(benchmark::State& state) {
    for (auto _ : state)
        if (!gCds->SaveToFile(kFile))
            state.SkipWithError("save failed");
}

// SQLite's backup of the same table into a file (no flush, no rename).
void BM_SaveSqliteBackup(benchmark::State& state) {
    const QByteArray path = (ToHostPath(kFile) + QStringLiteral(".backup")).toUtf8();
    for (auto _ : state) {
        sqlite3* file = nullptr;
        sqlite3_open(path.constData(), &file);
        CopyDatabase(gHand, file);
        sqlite3_close(file);
    }
}

void BM_LoadCds(benchmark::State& state) {
    TClientDataSet cds;
    for (auto _ : state)
        if (!cds.LoadFromFile(kFile))
            state.SkipWithError("load failed");
}

void BM_LoadSqliteBackup(benchmark::State& state) {
    const QByteArray path = (ToHostPath(kFile) + QStringLiteral(".backup")).toUtf8();
    for (auto _ : state)
        sqlite3_close(LoadIntoMemory(path.constData()));
}

BENCHMARK(BM_FilterEngine)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FilterHandSql)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindKeyEngine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindKeyHandSql)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveCds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveSqliteBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadCds)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadSqliteBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir prefix(QDir::tempPath() + QStringLiteral("/bench_cds.XXXXXX"));
    qputenv("DOZIZID_PREFIX", prefix.path().toUtf8());
    QDir().mkpath(prefix.path() + QStringLiteral("/drive_c/DATA"));
    TTovi tovi(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    Tovi = &tovi;

    TClientDataSet cds(QStringLiteral("cdsKunden"));
    gCds = &cds;
    const auto start = std::chrono::steady_clock::now();
    BuildTable();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%d records appended and posted in %.1f s (%.2f us each)\n", kRecords, seconds,
                 seconds * 1e6 / kRecords);

    // The hand-written side gets an identical table from the saved file.
    if (!cds.SaveToFile(kFile))
        return 1;
    gHand = LoadIntoMemory(ToHostPath(kFile).toUtf8().constData());
    RegisterFilterFunctions(gHand);

    // "(UPPER(Name) LIKE UPPER('%MÜLLER%')) AND (Plz >= '3000' AND Plz <= '3999')"
    gFilter = gUtil.FilterVorbereitenProSuchwert(gCds, kWord) + QStringLiteral(" AND ") +
              gUtil.FilterVorbereitenProFeldMitVonBis(gCds, QStringLiteral("Plz"), QStringLiteral("3000"),
                                                      QStringLiteral("3999"));
    std::fprintf(stderr, "filter: %s\n", gFilter.toUtf8().constData());
    // Both sides must find the same records, or the comparison means nothing.
    gUtil.FilterExecute(gCds, gFilter);
    const int engineCount = gCds->RecordCount();
    const size_t handCount = HandQuery().size();
    gUtil.FilterExecute(gCds, QString());
    if (engineCount <= 0 || static_cast<size_t>(engineCount) != handCount) {
        std::fprintf(stderr, "engine found %d records, hand-written SQL %zu\n", engineCount, handCount);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sqlite3_close(gHand);
    Tovi = nullptr;
    return 0;
}
