// Times the zip engine on host folders, for comparing it with other zip tools:
//   bench_zip zip   <source folder> <archive> [workers]
//   bench_zip unzip <archive> <target folder> [workers]
//   bench_zip check <archive>   (the read-back check a save runs on its new archive)
// Host paths are reached through a drive Z: mapped to "/" in a temporary prefix. Prints the
// wall time in seconds and the engine's result; exits 0 when the engine reported success.
#include "compress/uZipEtUnzip2019_qz.h"
#include "compress/ZipArchiveReader.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString WindowsPath(const QString& hostPath) {
    QString path = QFileInfo(hostPath).absoluteFilePath();
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("Z:") + path;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("check")) {
        QElapsedTimer timer;
        timer.start();
        const zipengine::ZipReadResult check = zipengine::CheckZipArchive(QFile::encodeName(args[2]));
        std::printf("check %.3f s result=%d entries=%lld %s\n",
                    static_cast<double>(timer.nsecsElapsed()) / 1e9, check.ok ? 1 : 0,
                    static_cast<long long>(check.entries), qPrintable(check.error));
        return check.ok ? 0 : 1;
    }
    if (args.size() < 4 || (args[1] != QLatin1String("zip") && args[1] != QLatin1String("unzip"))) {
        std::fprintf(stderr, "usage: %s zip|unzip <from> <to> [workers] | check <archive>\n", argv[0]);
        return 2;
    }
    QTemporaryDir prefix;
    QDir().mkpath(prefix.path() + QStringLiteral("/dosdevices"));
    QFile::link(QStringLiteral("/"), prefix.path() + QStringLiteral("/dosdevices/z:"));
    qputenv("DOZIZID_PREFIX", prefix.path().toUtf8());

    TZipEtUnzip2019 engine;
    if (args.size() > 4)
        engine.SetWorkerThreads(args[4].toInt());
    const QString from = WindowsPath(args[2]);
    const QString to = WindowsPath(args[3]);

    QElapsedTimer timer;
    timer.start();
    const bool ok = args[1] == QLatin1String("zip") ? engine.ExecuteZip(from, to, QString(), QString(), true)
                                                    : engine.ExecuteUnzip(from, to);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("%s %.3f s result=%d status=%d\n", qPrintable(args[1]), seconds, ok ? 1 : 0,
                engine.LastErrorStatusZip());
    return ok ? 0 : 1;
}
