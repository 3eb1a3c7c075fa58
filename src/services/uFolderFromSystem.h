#pragma once
// The user's downloads folder.
#include <QString>

class TFolderFromSystem {
public:
    // The XDG downloads folder ($XDG_CONFIG_HOME/user-dirs.dirs, XDG_DOWNLOAD_DIR) when it
    // exists, else the XDG desktop folder when it exists, else empty. The folder is given as a
    // Windows path ("D:\Downloads") when a drive of the prefix holds it, so that the suite's
    // Windows programs can use it; otherwise as the host path ("/home/anna/Downloads"). No
    // trailing separator.
    QString DirectoryDownloads() const;
};
