// Reading one value from a 100 KB tovi.ini, set against only reading the file's bytes, in
// one run so that the ratio of the two can be read off. The value sits in the last section,
// so every line of the file is looked at.
#include "app/uTovi_Common.h"
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "services/uIniFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A Windows-style path; platform::ToHostPath maps it into the temporary folder that main puts in
// DOZIZID_PREFIX. This copy holds the text as Latin-1, one byte per character.
const QString kToviIni = QStringLiteral("C:\\ZIDUDOD\\tovi.ini");
const QString kToviIniUtf16 = QStringLiteral("C:\\ZIDUDOD\\tovi16.ini");
// 120 sections of 30 keys make 3600 key lines, each about 27 to 32 bytes, plus a header, a comment
// and a blank line per section: roughly 100 KB.
constexpr int kSections = 120;
constexpr int kKeysPerSection = 30;

// Gives "Section119", and LastKey gives "Key29": the pair every benchmark looks up, so a reader
// that scans from the top passes all earlier sections first.
QString LastSection() {
    return QStringLiteral("Section%1").arg(kSections - 1);
}
QString LastKey() {
    return QStringLiteral("Key%1").arg(kKeysPerSection - 1);
}

// About 100 KB of sections with keys, comments and blank lines between sections.
QString MakeIniText() {
    QString text;
    for (int s = 0; s < kSections; ++s) {
        // Both %1 markers take the same number, so section 5 gets "[Section5]" and "; settings of
        // part 5".
        text += QStringLiteral("[Section%1]\r\n; settings of part %1\r\n").arg(s);
        for (int k = 0; k < kKeysPerSection; ++k)
            text += QStringLiteral("Key%1=value %2 of section %3\r\n").arg(k).arg(k * 7).arg(s);
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Creates the parent folder of the mapped path and overwrites the file. A failed open writes
// nothing and reports nothing; for the Latin-1 file, main's lookup check then stops the run.
void WriteHost(const QString& winPath, const QByteArray& bytes) {
    const QString host = platform::ToHostPath(winPath);
    QDir().mkpath(QFileInfo(host).absolutePath());
    QFile file(host);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// The baseline: each iteration only opens the file and reads all its bytes. Every benchmark
// reports iterations times file size as bytes processed, so their throughputs compare directly.
void BM_ReadFileBytesOnly(benchmark::State& state) {
    const QString host = platform::ToHostPath(kToviIni);
    for (auto _ : state) {
        QFile file(host);
        file.open(QIODevice::ReadOnly);
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(host).size());
}

void BM_ReadValueProfile(benchmark::State& state) {
    const QString section = LastSection();
    const QString key = LastKey();
    for (auto _ : state) {
        // An empty default, so a miss looks like an empty value; main checks this lookup once
        // before timing.
        QString value = platform::GetPrivateProfileString(section, key, QString(), kToviIni);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(platform::ToHostPath(kToviIni)).size());
}

void BM_ReadValueIniFileUtils(benchmark::State& state) {
    // Built once outside the loop, so only the lookup is timed.
    const TIniFileUtils ini;
    const QString section = LastSection();
    const QString key = LastKey();
    for (auto _ : state) {
        QString value = ini.LoadFromTovi(section, key, QStringLiteral("missing"));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(platform::ToHostPath(kToviIni)).size());
}

// The same lookup on the UTF-16 copy. Its bytes-processed figure uses that file's size, which is
// about twice the Latin-1 size plus the two-byte mark.
void BM_ReadValueProfileUtf16(benchmark::State& state) {
    const QString section = LastSection();
    const QString key = LastKey();
    for (auto _ : state) {
        QString value = platform::GetPrivateProfileString(section, key, QString(), kToviIniUtf16);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(platform::ToHostPath(kToviIniUtf16)).size());
}

BENCHMARK(BM_ReadFileBytesOnly);
BENCHMARK(BM_ReadValueProfile);
BENCHMARK(BM_ReadValueIniFileUtils);
BENCHMARK(BM_ReadValueProfileUtf16);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir prefix;
    qputenv("DOZIZID_PREFIX", prefix.path().toUtf8());
    const QString text = MakeIniText();
    // The generated text is plain ASCII, so its Latin-1 bytes are one per character.
    WriteHost(kToviIni, text.toLatin1());
    // FF FE is the UTF-16 little-endian byte order mark. The text's UTF-16 code units follow,
    // appended in the host's byte order, two bytes per character.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    WriteHost(kToviIniUtf16, utf16);

    // Tovi points to this local object from here until after Shutdown and is cleared before the
    // object goes out of scope.
    TTovi tovi(QStringLiteral("Dozizid"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    Tovi = &tovi;
    if (platform::GetPrivateProfileString(LastSection(), LastKey(), QString(), kToviIni).isEmpty())
        return 1; // the benchmark would measure a miss

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Tovi = nullptr;
    return 0;
}
