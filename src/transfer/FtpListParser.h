#pragma once
// Reads one line of an FTP LIST reply. Two layouts are understood:
//   MS-DOS style:  "04-27-00  09:09PM       <DIR>          licensed"
//                  "04-14-00  03:47PM                  589 readme.htm"
//   Unix style:    "drwxr-xr-x   2 owner group     4096 Apr 27  2000 licensed"
//                  "-rw-r--r--   1 owner group      589 Apr 14 15:47 readme.htm"
// Lines of neither layout ("total 12", blank lines, server notes) are no entries.
#include <QString>

struct FtpListEntry {
    QString Name;
    bool IsDir = false;
    qint64 Size = 0; // 0 for folders
};

// True when the line is an entry of one of the layouts; Entry then holds its name and kind.
bool ParseFtpListLine(const QString& line, FtpListEntry& entry);
