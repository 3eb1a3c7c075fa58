// Times one download or upload of a file through the FTP window, as the update job uses it.
// Usage: bench_ftp download|upload <green path> <local Windows folder> <local file name>
// The server comes from tovi.ini [FTP] of $DOZIZID_PREFIX, the password from DOZIZID_FTP_PASSWORD.
// Prints "<bytes> <seconds of the whole operation> <seconds of the data phase>" on standard
// output (the data phase runs from the work begin to the last progress event);
// exit status 1 when the transfer failed.
#include "app/uTovi_Common.h"
#include "transfer/FTP_QZ.h"
#include "transfer/FtpSettings.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || (args[1] != QLatin1String("download") && args[1] != QLatin1String("upload"))) {
        std::fprintf(stderr, "usage: bench_ftp download|upload <green path> <local folder> <file name>\n");
        return 2;
    }
    TTovi tovi(QStringLiteral("DoziZid Bench"), QStringLiteral("C:\\ZIDUDOD\\DOZIZID.EXE"));
    Tovi = &tovi;
    const FtpServerSettings server = ReadFtpServerSettings();
    const QString password = ReadFtpPassword(server);
    bool ok = false;
    qint64 bytes = 0;
    QElapsedTimer clock;
    {
        TfmFTP_QZ form;
        form.SetKbBeschraenkung(4 * 1024 * 1024); // 4 GB: the benchmark file is far above the default
        qint64 dataBegin = 0;
        qint64 dataEnd = 0;
        FtpClient* client = form.findChild<FtpClient*>();
        QObject::connect(client, &FtpClient::WorkBegin, &form, [&] { dataBegin = clock.nsecsElapsed(); });
        // The last progress event carries the last byte (the end event comes after the window's pause).
        QObject::connect(client, &FtpClient::Work, &form, [&] { dataEnd = clock.nsecsElapsed(); });
        clock.start();
        if (args[1] == QLatin1String("download"))
            ok = form.DownloadFile(server.Account, args[2], password, args[3], false);
        else
            ok = form.UploadFile(args[3], args[4], password, server.Account, args[2]);
        const qint64 ms = clock.elapsed();
        bytes = form.BytesTransferedTotal();
        form.ExecuteDisconnect();
        std::printf("%lld %.3f %.3f\n", static_cast<long long>(bytes), ms / 1000.0,
                    (dataEnd - dataBegin) / 1e9);
    }
    Tovi = nullptr;
    return ok ? 0 : 1;
}
