/*
 * Reads where the FTP server is and which account to use from the [FTP] section of the program's
 * ini file, falling back to values from Tovi, and reads or stores the matching password. The
 * password comes from DOZIZID_FTP_PASSWORD whenever that is set, otherwise from the keyring. Every
 * keyring access goes through RunJob, which blocks in a local event loop until the job ends or a
 * 10 s timer stops the wait.
 */
#include "transfer/FtpSettings.h"

#include "app/uTovi_Common.h"
#include "platform/Profile.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

const QString kKeyringService = QStringLiteral("Dozizid");
constexpr int kKeyringWaitMs = 10000;

QString KeyringKey(const FtpServerSettings& settings) {
    // A change of Host or Account in the ini file selects a different keyring entry, so a password
    // stored before is no longer found.
    return QStringLiteral("ftp:") + settings.Account + QLatin1Char('@') + settings.Host;
}

// Runs a keychain job to its end; false when it failed or did not answer in time.
bool RunJob(QKeychain::Job& job, QString* error) {
    // The job lives on the caller's stack and must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeyringWaitMs, &loop, &QEventLoop::quit);
    job.start();
    // start() may finish the job before it returns; entering the loop then would wait the full
    // timeout for nothing.
    if (!finished)
        loop.exec();
    if (!finished) {
        if (error != nullptr)
            *error = QStringLiteral("the keyring did not answer");
        return false;
    }
    if (job.error() != QKeychain::NoError) {
        if (error != nullptr)
            *error = job.errorString();
        return false;
    }
    return true;
}

} // namespace

FtpServerSettings ReadFtpServerSettings() {
    FtpServerSettings settings;
    const QString ini = Tovi != nullptr ? Tovi->ToviIniFilename() : QString();
    const auto read = [&](const char* key) {
        return ini.isEmpty() ? QString()
                             : platform::GetPrivateProfileString(QStringLiteral("FTP"),
                                                                 QString::fromLatin1(key), QString(), ini)
                                   .trimmed();
    };
    settings.Host = read("Host");
    // "[::1]" becomes "::1"; a host without both brackets is kept as written.
    if (settings.Host.startsWith(QLatin1Char('[')) && settings.Host.endsWith(QLatin1Char(']')))
        settings.Host = settings.Host.mid(1, settings.Host.size() - 2); // an IPv6 address in brackets
    // Also taken when there is no ini file name at all.
    if (settings.Host.isEmpty() && Tovi != nullptr)
        settings.Host = Tovi->DoziviruChWwwStr();
    bool number = false;
    const int port = read("Port").toInt(&number);
    // "0", "70000" or a non-number such as "ftp" all give 21.
    settings.Port = number && port > 0 && port < 65536 ? port : 21;
    settings.Account = read("Account");
    if (settings.Account.isEmpty() && Tovi != nullptr)
        settings.Account = Tovi->DoziviruChAdminStr();
    return settings;
}

QString ReadFtpPassword(const FtpServerSettings& settings) {
    if (qEnvironmentVariableIsSet("DOZIZID_FTP_PASSWORD"))
        return qEnvironmentVariable("DOZIZID_FTP_PASSWORD");
    QKeychain::ReadPasswordJob job(kKeyringService);
    job.setKey(KeyringKey(settings));
    return RunJob(job, nullptr) ? job.textData() : QString();
}

bool StoreFtpPassword(const FtpServerSettings& settings, const QString& password, QString* error) {
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setKey(KeyringKey(settings));
    job.setTextData(password);
    return RunJob(job, error);
}

int StoreFtpPasswordFromStdin() {
    std::string line;
    std::getline(std::cin, line);
    // Strips the line ends a Windows-style input leaves behind, so "secret\r" is stored as
    // "secret".
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty()) {
        std::fprintf(stderr, "No password on standard input; nothing stored.\n");
        return 1;
    }
    const FtpServerSettings settings = ReadFtpServerSettings();
    QString error;
    const bool ok = StoreFtpPassword(settings, QString::fromStdString(line), &error);
    // Overwrites this copy of the password once it has been handed to the keyring.
    std::fill(line.begin(), line.end(), '\0');
    if (!ok) {
        // Without a desktop session there is no keyring service; the environment variable
        // is the way for scripts and servers.
        std::fprintf(stderr,
                     "The password could not be stored in the keyring: %s\n"
                     "Without a keyring (no desktop session) set DOZIZID_FTP_PASSWORD instead.\n",
                     error.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "The FTP password for %s is stored in the keyring.\n",
                 settings.Account.toLocal8Bit().constData());
    return 0;
}
