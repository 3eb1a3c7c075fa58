#pragma once
// TLink: the suite's shortcuts, written as freedesktop desktop entries.
//
// A shortcut carries two values: what it starts (a program given by its Windows path) and its
// title. The entry holds exactly these, as Exec= and Name=, plus Type=Application. Exec= starts
// the program as the launcher does (platform/Launch.h): a native program directly, a Windows
// program (a file that begins with "MZ") through wine with the program's prefix as WINEPREFIX,
// given its host path. Every argument is quoted by the desktop-entry rules, so the entry starts
// exactly that file whatever characters its path holds; a path that an entry cannot carry (a
// newline or a control character other than tab and carriage return, which have escapes, or
// "=" in the name of a program started directly) is refused with an error-log line.
//
// Folders: the desktop is the user's XDG desktop folder (user-dirs.dirs); it is never created,
// a missing or read-only one means no shortcut. The start menu's Programs folder is
// $XDG_DATA_HOME/applications (default ~/.local/share/applications), created when missing; a
// group folder is a sub-folder there.
//
// The link name's ".lnk" becomes ".desktop"; a name without ".lnk" keeps its whole text and gets
// ".desktop" appended, because desktops only list entries ending in ".desktop". An earlier entry
// of the same name is replaced atomically (a new file in the same folder renamed over it), so a
// failed write leaves the earlier entry as it was. An entry on the desktop gets its run bit and,
// where gio is installed, is marked trusted so that the desktop starts it without asking.
//
// Every operation returns whether the entry was written and writes its own error-log line when
// not; none shows a message. The class keeps no state between calls.
#include <QString>
#include <QStringList>

class TLink {
public:
    // The user's desktop folder as a host path with a trailing "/"; empty when unknown.
    QString DesktopLinkDirectory() const;
    // The start menu's Programs folder as a host path with a trailing "/".
    QString ProgramLinkDirectory() const;

    bool DoDesktopLink(const QString& aExePathFileName, const QString& aLinkName, const QString& aLinkTitel);
    bool DoProgrammLink(const QString& aExePathFileName, const QString& aLinkName, const QString& aLinkTitel);
    // Into the group folder aProgrammGruppe of the Programs folder, created first when missing.
    bool DoGruppeProgrammLink(const QString& aExePathFileName, const QString& aProgrammGruppe,
                              const QString& aLinkName, const QString& aLinkTitel);

    // File name of the entry for a link name: ".lnk" (any case) replaced, else ".desktop" added.
    static QString DesktopEntryFileName(const QString& aLinkName);
    // The command that starts the program at aHostTarget, as the launcher would start it.
    static QStringList StartArguments(const QString& aHostTarget);
    // The value of Exec= for an argument list, quoted and escaped; empty when an argument
    // cannot be carried (see above). aFehler then says why.
    static QString ExecValue(const QStringList& aArguments, QString* aFehler = nullptr);
    // The whole entry; empty when the target cannot be carried (aFehler says why).
    static QByteArray DesktopEntryText(const QString& aHostTarget, const QString& aTitel,
                                       QString* aFehler = nullptr);

private:
    bool WriteLink(const QString& aExePathFileName, const QString& aFolder, const QString& aLinkName,
                   const QString& aLinkTitel, bool aAufDemDesktop);
};
