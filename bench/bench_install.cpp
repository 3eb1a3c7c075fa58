// Times one install of a group archive through staging and journal, or one plain unpack of the
// same archive with the same engine, into a host folder. Used by bench/install_bench.sh.
//   bench_install install|unpack <archive> <folder>
#include "compress/ZipArchiveReader.h"
#include "jobs/UpdateInstall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("install") && args[1] != QLatin1String("unpack"))) {
        std::fprintf(stderr, "usage: %s install|unpack <archive> <folder>\n", argv[0]);
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (args[1] == QLatin1String("install")) {
        ok = updateinstall::InstallArchive(args[2], args[3], [](const QString& aLine) {
                 std::fprintf(stderr, "%s\n", qPrintable(aLine));
             }).ok;
    } else {
        const zipengine::ZipReadResult result =
            zipengine::ExtractZipArchive(QFile::encodeName(args[2]), args[3], 0);
        if (!result.ok)
            std::fprintf(stderr, "%s\n", qPrintable(result.error));
        ok = result.ok;
    }
    std::printf("%s %.3f s result=%d\n", qPrintable(args[1]), static_cast<double>(timer.nsecsElapsed()) / 1e9,
                ok ? 1 : 0);
    return ok ? 0 : 1;
}
