/*
 * Finds the downloads folder, else the desktop folder, and returns it cleaned, as a Windows path
 * when ToWindowsPath maps it, otherwise as the host path.
 */
#include "services/uFolderFromSystem.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString TFolderFromSystem::DirectoryDownloads() const {
    QString folder;
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DesktopLocation}) {
        const QString candidate = QStandardPaths::writableLocation(location);
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            folder = QDir::cleanPath(candidate);
            break;
        }
    }
    if (folder.isEmpty())
        return {};
    const QString windows = platform::ToWindowsPath(folder);
    return windows.isEmpty() ? folder : windows;
}
