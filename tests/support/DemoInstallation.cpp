/*
 * Wraps the demo's installation and delivery scripts as blocking child processes, and writes the
 * vendor server's settings into the installation's tovi.ini. Both script helpers go through
 * RunTool, so each succeeds only on a normal exit with status 0 within 60 s.
 */
#include "support/DemoInstallation.h"

#include "platform/Profile.h"

#include <QProcess>

bool RunTool(const QString& aProgram, const QStringList& aArguments) {
    QProcess tool;
    tool.start(aProgram, aArguments);
    // waitForFinished is also false when the program could not be started, so a missing script or
    // interpreter gives false.
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool MakeDemoInstallation(const QString& aPrefixRoot) {
    return RunTool(QStringLiteral(DOZIZID_SOURCE_DIR "/tools/make_demo_installation.sh"), {aPrefixRoot});
}

bool MakeDemoDelivery(const QString& aServerRoot, const QString& aNewer, const QStringList& aMore) {
    // The generator's arguments are the server root and --newer with its groups, followed by
    // aMore.
    return RunTool(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(DOZIZID_SOURCE_DIR "/tools/make_demo_delivery.py"), aServerRoot,
                               QStringLiteral("--newer"), aNewer} +
                       aMore);
}

void PointAtVendorServer(const QString& aHost, int aPort, const QString& aAccount) {
    const QString ini = QStringLiteral("C:\\ZIDUDOD\\tovi.ini");
    platform::WritePrivateProfileString(QStringLiteral("FTP"), QStringLiteral("Host"), aHost, ini);
    // The port is stored as decimal text, as profile strings hold only text.
    platform::WritePrivateProfileString(QStringLiteral("FTP"), QStringLiteral("Port"), QString::number(aPort),
                                        ini);
    platform::WritePrivateProfileString(QStringLiteral("FTP"), QStringLiteral("Account"), aAccount, ini);
}
