/*
 * Works on Windows paths mapped to host paths: guarded removal of folder trees, recursive file and
 * folder listings with include and exclude filters, copying of files and trees, and zip calls
 * passed to a TZipEtUnzip2019 owned by TUtil. It also cleans text for use as file names, parses
 * date texts, and reads and writes ini files line by line, keeping a file's byte-order mark and
 * line ends. CollectFiles is the common listing core: WalkFiles gathers Windows and host paths in
 * two parallel lists, and the exclude filter removes the same index from both, so ListFiles,
 * EmptyDir and ForceCopyDir see one set.
 */
#include "services/uUtil_qz.h"

#include "compress/uZipEtUnzip2019_qz.h"
#include "platform/SysUtils.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <new>

namespace utilfs {

bool IsRemovableFolder(const QString& winDir) {
    // Trailing separators are stripped first, so "C:\" and "C:" are judged alike.
    const QString dir = TUtil::DirectoryNameChecked(winDir);
    if (!platform::IsValidWinPath(dir) || platform::IsDriveRoot(dir))
        return false;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    const QStringList parts = dir.split(separators, Qt::SkipEmptyParts);
    // A "." or ".." part could make the path resolve outside the named folder or onto a drive
    // root, so any such part refuses the path.
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    const QString host = platform::ToHostPath(dir);
    if (host.isEmpty())
        return false;
    // Compared in cleaned absolute form, so that a different spelling of the same host folder
    // still matches a drive root.
    const QString clean = QDir::cleanPath(QFileInfo(host).absoluteFilePath());
    QStringList drives = platform::LogicalDrives();
    // The path's own drive letter is checked too, even when it is not among the logical drives.
    if (dir.size() >= 2 && dir.at(1) == QLatin1Char(':'))
        drives << dir.left(2);
    for (const QString& drive : drives) {
        const QString root = platform::DriveHostRoot(drive);
        if (!root.isEmpty() && QDir::cleanPath(QFileInfo(root).absoluteFilePath()) == clean)
            return false;
    }
    return true;
}

bool RemoveHostTree(const QString& hostPath) {
    if (hostPath.isEmpty())
        return false;
    const QFileInfo info(hostPath);
    // Checked before isDir, which follows links: a link to a folder is removed as a link and its
    // target is left untouched.
    if (info.isSymLink())
        return QFile::remove(hostPath);
    if (info.isDir())
        return QDir(hostPath).removeRecursively();
    if (info.exists())
        return QFile::remove(hostPath);
    return false;
}

} // namespace utilfs

namespace {

const QString kAllFiles = QStringLiteral("*");

QString NormalMask(const QString& filter) {
    // An empty filter and "*.*" both become "*"; ForceCopyDir relies on this form to recognise a
    // copy of everything.
    return (filter.isEmpty() || filter == QLatin1String("*.*")) ? kAllFiles : filter;
}

QFileInfoList SortedEntries(const QString& hostDir) {
    return QDir(hostDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name | QDir::IgnoreCase);
}

// A real folder is walked; a link to a folder is neither listed nor walked, so that a walk
// never leaves the tree it was given (and never loops).
bool IsRealDir(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

// Regular files of the folder (links to files included), then those of its sub-folders.
void WalkFiles(const QString& winDir, const QString& hostDir, const QString& mask, bool recursive,
               QStringList& winPaths, QStringList& hostPaths) {
    const QFileInfoList entries = SortedEntries(hostDir);
    for (const QFileInfo& entry : entries) {
        // isFile is true for links to files, so those are listed under the link's own path.
        if (entry.isFile() && platform::MatchesMask(entry.fileName(), mask)) {
            // winDir has no trailing separator (DirectoryNameChecked), so one "\" joins it to the
            // name: "C:\a" and "f.txt" give "C:\a\f.txt".
            winPaths << winDir + QLatin1Char('\\') + entry.fileName();
            hostPaths << entry.filePath();
        }
    }
    // All files of a folder come before the files of its sub-folders, each level in name order.
    if (!recursive)
        return;
    for (const QFileInfo& entry : entries) {
        if (IsRealDir(entry))
            WalkFiles(winDir + QLatin1Char('\\') + entry.fileName(), entry.filePath(), mask, true, winPaths,
                      hostPaths);
    }
}

void WalkDirs(const QString& winDir, const QString& hostDir, QStringList& winPaths) {
    const QFileInfoList entries = SortedEntries(hostDir);
    for (const QFileInfo& entry : entries) {
        if (IsRealDir(entry)) {
            const QString sub = winDir + QLatin1Char('\\') + entry.fileName();
            winPaths << sub;
            // Pre-order: each folder is added before its sub-folders, giving for example a, a\b,
            // a\b\c, then a\d.
            WalkDirs(sub, entry.filePath(), winPaths);
        }
    }
}

// Host folder of a start folder given to a listing; empty when it cannot be listed.
QString ListableHostDir(const QString& winDir) {
    if (!platform::IsValidWinPath(winDir))
        return {};
    const QString host = platform::ToHostPath(winDir);
    return (!host.isEmpty() && QFileInfo(host).isDir()) ? host : QString();
}

bool SameExistingFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(platform::ToHostPath(a)).canonicalFilePath();
    // canonicalFilePath is empty for a missing file, so two missing paths never count as the same
    // file.
    return !ca.isEmpty() && ca == QFileInfo(platform::ToHostPath(b)).canonicalFilePath();
}

QString CleanForFilename(const QString& value, bool keepPercent) {
    QString result = value;
    // Each character is replaced by exactly one, so the length stays the same: "Ä b.txt" becomes
    // "A_b_txt", and "50%" becomes "50-" unless keepPercent is set.
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        const char16_t c = result.at(i).unicode();
        // Any character not listed below, including other letters and punctuation, becomes "-".
        char16_t to = u'-';
        if (c == u'%')
            to = keepPercent ? u'%' : u'-';
        else if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            to = c;
        else if (c == u' ' || c == u',' || c == u'.' || c == u'/' || c == u':' || c == u';' || c == u'\\' ||
                 c == u'_')
            to = u'_';
        else if (c == u'ö' || c == u'Ö')
            to = u'O';
        else if (c == u'ü' || c == u'Ü')
            to = u'U';
        else if (c == u'À' || c == u'Ä' || c == u'à' || c == u'ä')
            to = u'A';
        else if (c == u'È' || c == u'É' || c == u'Ê' || c == u'è' || c == u'é' || c == u'ê')
            to = u'E';
        else if (c == u'ç')
            to = u'C';
        result[i] = QChar(to);
    }
    return result;
}

// The number at a 1-based position; a part beyond the text counts as 0, a part that is not
// a number makes the whole value impossible.
bool ReadPart(const QString& text, int position, int length, int& value) {
    // position is 1-based, so position 6 with length 2 reads the 6th and 7th characters; a text
    // that ends earlier gives an empty part and thus 0, so a date without a time reads as
    // 00:00:00.
    const QString part = text.mid(position - 1, length).trimmed();
    if (part.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = part.toInt(&ok);
    // toInt accepts a sign such as "-1", so negative numbers are refused here.
    return ok && value >= 0;
}

struct TDateTimeParts {
    int yearPos, monthPos, dayPos;
};

TDateTime ReadDateTimeText(const QString& text, const TDateTimeParts& at) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The time always sits at 12, 15 and 18, matching both "YYYY-MM-DD hh:mm:ss" and "DD.MM.YYYY
    // hh:mm:ss"; only the date positions differ.
    const bool numbers = ReadPart(text, at.yearPos, 4, year) && ReadPart(text, at.monthPos, 2, month) &&
                         ReadPart(text, at.dayPos, 2, day) && ReadPart(text, 12, 2, hour) &&
                         ReadPart(text, 15, 2, minute) && ReadPart(text, 18, 2, second);
    TDateTime date = 0;
    // Hour, minute and second are range-checked here, the date's ranges are left to TryEncodeDate,
    // and any failure gives 0.
    if (!numbers || hour > 23 || minute > 59 || second > 59 ||
        !platform::TryEncodeDate(year, month, day, date))
        return 0;
    return date + platform::EncodeTime(hour, minute, second, 0);
}

// A UTF-8 settings file as lines, with the line end and byte-order mark it had.
struct TTextFile {
    QStringList lines;
    // CRLF is the default and is kept for a missing, empty or single-line file, and for a file
    // that mixes both line ends.
    QString lineEnd = QStringLiteral("\r\n");
    bool bom = false;
};

bool ReadTextFile(const QString& hostPath, TTextFile& file) {
    QFile in(hostPath);
    // A missing file is not an error: it reads as no lines, so SaveToIniFmx then creates it.
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bom = true;
        bytes.remove(0, 3);
    }
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QLatin1Char('\n')) && !text.contains(QLatin1String("\r\n")))
        file.lineEnd = QStringLiteral("\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Splitting an empty text would give one empty line, so the file stays without lines.
    if (text.isEmpty())
        return true;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    file.lines = text.split(QLatin1Char('\n'));
    return true;
}

// Index of the section header, -1 when missing.
qsizetype FindSection(const QStringList& lines, const QString& section) {
    const QString header = QLatin1Char('[') + section.toUpper() + QLatin1Char(']');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The header is compared without regard to case but must fill the whole line; spaces
        // around it prevent a match.
        if (lines.at(i).toUpper() == header)
            return i;
    }
    return -1;
}

// Index of the next section header after `from`, or the number of lines.
qsizetype SectionEnd(const QStringList& lines, qsizetype from) {
    for (qsizetype i = from + 1; i < lines.size(); ++i) {
        // Any line beginning with "[" ends the section, whether or not it is a valid header.
        if (lines.at(i).startsWith(QLatin1Char('[')))
            return i;
    }
    return lines.size();
}

qsizetype FindKey(const QStringList& lines, qsizetype section, const QString& key) {
    const qsizetype end = SectionEnd(lines, section);
    const QString lowerKey = key.toLower();
    for (qsizetype i = section + 1; i < end; ++i) {
        const qsizetype eq = lines.at(i).indexOf(QLatin1Char('='));
        // The key is the text before the first "=", compared without regard to case and without
        // trimming, so "Key = x" holds the key "Key ".
        if (eq >= 0 && lines.at(i).left(eq).toLower() == lowerKey)
            return i;
    }
    return -1;
}

} // namespace

TUtil::TUtil() {
    try {
        // An allocation failure leaves ZipEtUnzip2019 empty; the zip methods below then return
        // false, 0 or an empty text.
        ZipEtUnzip2019 = std::make_unique<TZipEtUnzip2019>();
    } catch (const std::bad_alloc&) {
        ZipEtUnzip2019.reset();
    }
}

TUtil::~TUtil() = default;

bool TUtil::ForceCopyFile(const QString& SourceFilename, const QString& TargetFilename) {
    if (!platform::IsValidWinPath(SourceFilename) || !platform::IsValidWinPath(TargetFilename))
        return false;
    // Copying a file onto itself must not delete it first; it already holds what was asked for.
    if (SameExistingFile(SourceFilename, TargetFilename))
        return true;
    // The quick path: a target that does not exist yet gets a plain copy first.
    if (!platform::FileExists(TargetFilename) && platform::CopyFileTo(SourceFilename, TargetFilename, true))
        return true;
    if (!platform::FileExists(SourceFilename))
        return false;
    const QString targetDir = platform::ExtractFileDir(TargetFilename);
    // A missing target folder is created; otherwise an existing target is deleted before the final
    // copy.
    if (!targetDir.isEmpty() && !platform::DirectoryExists(targetDir))
        platform::ForceDirectories(targetDir);
    else if (platform::FileExists(TargetFilename))
        platform::DeleteFile(TargetFilename);
    // A target that could not be replaced still exists, so the copy itself decides.
    return platform::CopyFileTo(SourceFilename, TargetFilename, false) &&
           platform::FileExists(TargetFilename);
}

bool TUtil::ForceDeleteFile(const QString& Filename) {
    if (!platform::IsValidWinPath(Filename))
        return false;
    if (platform::FileExists(Filename))
        platform::DeleteFile(Filename);
    return !platform::FileExists(Filename);
}

bool TUtil::ForceDeleteDirectory(const QString& StartDirectoryName) {
    const QString dir = DirectoryNameChecked(StartDirectoryName);
    // Fewer than 4 characters after trimming refuses bare drives such as "C:" (from "C:\") before
    // any other check.
    if (dir.size() < 4 || !utilfs::IsRemovableFolder(dir))
        return false;
    const QString host = platform::ToHostPath(dir);
    const QFileInfo info(host);
    if (info.isSymLink() || info.isDir())
        utilfs::RemoveHostTree(host);
    const QFileInfo after(host);
    // Success means no folder and no link remains at the path; a plain file there is not removed
    // and does not count against the result.
    return !after.isSymLink() && !after.isDir();
}

bool TUtil::CollectFiles(const QString& StartDirectoryName, const QString& FileFilter,
                         const QString& inverseFilter, bool withSubDir, QStringList& winPaths,
                         QStringList* hostPaths) {
    const QString dir = DirectoryNameChecked(StartDirectoryName);
    if (dir.isEmpty())
        return false;
    const QString host = ListableHostDir(dir);
    if (host.isEmpty())
        return false;
    QStringList win, hosts;
    WalkFiles(dir, host, NormalMask(FileFilter), withSubDir, win, hosts);

    // The exclude filter becomes plain text: all "*.*" and "*" are removed and the rest is
    // lower-cased. "*.bak" becomes ".bak" and drops every path containing ".bak" anywhere, a
    // folder name included; an empty filter or one made only of stars removes nothing.
    if (inverseFilter != QLatin1String("*.*") && inverseFilter != QLatin1String("*")) {
        QString excluded = inverseFilter;
        excluded.remove(QLatin1String("*.*"));
        excluded.remove(QLatin1Char('*'));
        excluded = excluded.toLower();
        if (!excluded.isEmpty()) {
            // Walked from the end so that removeAt does not shift entries still to be checked, and
            // both lists lose the same index.
            for (qsizetype i = win.size() - 1; i >= 0; --i) {
                if (win.at(i).trimmed().toLower().contains(excluded)) {
                    win.removeAt(i);
                    hosts.removeAt(i);
                }
            }
        }
    }
    // Appended, so the results add to what the caller's lists already hold.
    winPaths << win;
    if (hostPaths)
        *hostPaths << hosts;
    return true;
}

bool TUtil::ListFiles(const QString& DirectoryName, const QString& FileFilter, QStringList& xListe) {
    return CollectFiles(DirectoryName, FileFilter, QString(), false, xListe, nullptr);
}

bool TUtil::ListFilesIncludingSubDirs(const QString& StartDirectoryName, const QString& FileFilter,
                                      QStringList& xListe) {
    return CollectFiles(StartDirectoryName, FileFilter, QString(), true, xListe, nullptr);
}

bool TUtil::ListDirectoryNames(const QString& StartDirectoryName, QStringList& xListe) {
    const QString dir = DirectoryNameChecked(StartDirectoryName);
    if (dir.isEmpty())
        return false;
    const QString host = ListableHostDir(dir);
    if (host.isEmpty())
        return false;
    WalkDirs(dir, host, xListe);
    return true;
}

bool TUtil::EmptyDir(const QString& StartDirectoryName, const QString& Filter, const QString& inverseFilter,
                     bool withSubDir) {
    QStringList win, hosts;
    if (!CollectFiles(StartDirectoryName, Filter, inverseFilter, withSubDir, win, &hosts))
        return false;
    bool allDeleted = true;
    // Every file is tried even after a failure; folders themselves are never removed, only the
    // files in them.
    for (qsizetype i = hosts.size() - 1; i >= 0; --i) {
        if (!QFile::remove(hosts.at(i)))
            allDeleted = false;
    }
    return allDeleted;
}

bool TUtil::ForceCopyDir(const QString& DirFrom, const QString& DirTo, const QString& Filter,
                         const QString& inverseFilter, bool withSubDir) {
    const QString mask = NormalMask(Filter);
    const QString from = DirectoryNameChecked(DirFrom);
    const QString to = DirectoryNameChecked(DirTo);
    if (!platform::IsValidWinPath(to))
        return false;
    // Only a copy of everything, with sub-folders and no exclusion, also recreates empty folders;
    // filtered copies create just the folders their files need.
    const bool wholeTree = mask == kAllFiles && inverseFilter.isEmpty() && withSubDir;

    // Everything is listed before anything is written, so a target inside the source tree
    // is copied once and not again into itself.
    QStringList files, dirs;
    if (!CollectFiles(from, mask, inverseFilter, withSubDir, files, nullptr))
        return false;
    if (wholeTree && !ListDirectoryNames(from, dirs))
        return false;
    if (!platform::DirectoryExists(to) && !platform::ForceDirectories(to))
        return false;
    for (const QString& dir : dirs) {
        // Each listed path starts with from, so cutting off its length keeps the relative tail:
        // from "C:\a", the path "C:\a\x\f.txt" and to "D:\b" give "D:\b\x\f.txt".
        const QString target = to + dir.mid(from.size());
        if (!platform::DirectoryExists(target) && !platform::ForceDirectories(target))
            return false;
    }
    for (const QString& file : files) {
        // The first failed copy stops the loop, and files copied before it stay in the target.
        if (!ForceCopyFile(file, to + file.mid(from.size())))
            return false;
    }
    return true;
}

QString TUtil::DirectoryNameChecked(const QString& aDir) {
    qsizetype end = aDir.size();
    // Any number of either separator is stripped: "C:\a\/" gives "C:\a", and "\" gives an empty
    // text.
    while (end > 0 && (aDir.at(end - 1) == QLatin1Char('\\') || aDir.at(end - 1) == QLatin1Char('/')))
        --end;
    return aDir.left(end);
}

QString TUtil::PathnameChecked(const QString& aDir) {
    // Always exactly one trailing "\"; an empty text gives "\".
    return DirectoryNameChecked(aDir) + QLatin1Char('\\');
}

bool TUtil::ExecuteZip(const QString& SourceStartDir, const QString& TargetFileZip, const QString& Filter,
                       const QString& InverseFilter, bool InclAllSubDir) {
    return ZipEtUnzip2019 &&
           ZipEtUnzip2019->ExecuteZip(SourceStartDir, TargetFileZip, Filter, InverseFilter, InclAllSubDir);
}

bool TUtil::ExecuteUnzip(const QString& SourceFileUnzip, const QString& TargetDirUnzip) {
    return ZipEtUnzip2019 && ZipEtUnzip2019->ExecuteUnzip(SourceFileUnzip, TargetDirUnzip);
}

int TUtil::CountFilesLastZip() const {
    return ZipEtUnzip2019 ? ZipEtUnzip2019->CountFilesLastZip() : 0;
}

int TUtil::LastErrorStatusZip() const {
    return ZipEtUnzip2019 ? ZipEtUnzip2019->LastErrorStatusZip() : 0;
}

QString TUtil::LastErrorTextZip() const {
    return ZipEtUnzip2019 ? ZipEtUnzip2019->LastErrorTextZip() : QString();
}

QString TUtil::FilenamePlusNextNumber(const QString& FileNameComplet) {
    const QString folder = platform::ExtractFilePath(FileNameComplet);
    const QString file = platform::ExtractFileName(FileNameComplet);
    const QString ext = platform::ExtractFileExt(file);
    QString name = file.left(file.size() - ext.size());
    int number = 0;
    // A suffix "_1" to "_9" is recognised only when the name has at least 3 characters; "_0" or a
    // two-digit suffix is not, so "log_0" becomes "log_0_1".
    if (name.size() >= 3 && name.at(name.size() - 2) == QLatin1Char('_') && name.back() >= QLatin1Char('1') &&
        name.back() <= QLatin1Char('9')) {
        number = name.back().digitValue();
        name.chop(2);
    }
    // Counting stops at 9: "log_9.txt" gives an empty text, "log.txt" gives "log_1.txt" and
    // "log_3.txt" gives "log_4.txt".
    if (number + 1 > 9)
        return {};
    return folder + name + QLatin1Char('_') + QString::number(number + 1) + ext;
}

QString TUtil::ChinesischToFilename(const QString& Value) {
    return CleanForFilename(Value, false);
}

QString TUtil::ChinesischToSearchValue(const QString& Value) {
    return CleanForFilename(Value, true);
}

QString TUtil::ChinesischToFilenameIncludingExtention(const QString& Value) {
    const qsizetype dot = Value.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return ChinesischToFilename(Value);
    const QString ext = Value.mid(dot);
    QString name = Value;
    // Every occurrence of the extension text is removed from the name, not only the last one.
    name.remove(ext);
    const QString extension = ext.mid(1);
    // A trailing dot with nothing after it is dropped: "a." gives "a".
    if (extension.isEmpty())
        return ChinesischToFilename(name);
    // The dot is kept and both parts are cleaned separately: "Ä x.pdf" gives "A_x.pdf".
    return ChinesischToFilename(name) + QLatin1Char('.') + ChinesischToFilename(extension);
}

int TUtil::PosRetour(const QString& SubStr, const QString& MainStr) {
    if (SubStr.isEmpty())
        return 0;
    // The result is the 1-based position of the last occurrence; lastIndexOf gives -1 when the
    // text is missing, so the result is then 0.
    return int(MainStr.lastIndexOf(SubStr) + 1);
}

QString TUtil::FileNamePure(const QString& PathFileName) {
    const QString file = platform::ExtractFileName(PathFileName);
    return file.left(file.size() - platform::ExtractFileExt(file).size());
}

QString TUtil::PathNamePure(const QString& PathFileName) {
    return platform::ExtractFilePath(PathFileName);
}

QString TUtil::ExtentionNamePureOhnePunkt(const QString& PathFileName) {
    QString ext = platform::ExtractFileExt(PathFileName);
    // Removes the leading dot: "C:\a\f.txt" gives "txt".
    ext.remove(QLatin1Char('.'));
    return ext;
}

TDateTime TUtil::DatumZeitStrInternationalInDateTime(const QString& aDatumZeitStr) {
    // Reads the layout "YYYY-MM-DD hh:mm:ss"; only the digit positions are read and the separators
    // are not checked.
    return ReadDateTimeText(aDatumZeitStr, {1, 6, 9});
}

TDateTime TUtil::DatumZeitStrSwissInDateTime(const QString& aDatumZeitStr) {
    QString text = aDatumZeitStr;
    // Only texts shorter than 19 characters are padded, in this order because each insert shifts
    // later positions: a one-digit day, a one-digit month, then a two-digit year. "D.M.YY hh:mm"
    // becomes "0D.0M.20YY hh:mm".
    if (text.size() < 19) {
        if (text.size() > 1 && text.at(1) == QLatin1Char('.'))
            text.prepend(QLatin1Char('0'));
        if (text.size() > 4 && text.at(4) == QLatin1Char('.'))
            text.insert(3, QLatin1Char('0'));
        if (text.size() > 8 && text.at(8) == QLatin1Char(' '))
            text.insert(6, QStringLiteral("20"));
    }
    return ReadDateTimeText(text, {7, 4, 1});
}

QString TUtil::LoadFromIniFmx(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                              const QString& Default) {
    if (!platform::IsValidWinPath(aFileName))
        return Default;
    TTextFile file;
    if (!ReadTextFile(platform::ToHostPath(aFileName), file))
        return Default;
    const qsizetype section = FindSection(file.lines, SectionTitel);
    if (section < 0)
        return Default;
    const qsizetype key = FindKey(file.lines, section, IdZeile);
    if (key < 0)
        return Default;
    const QString& line = file.lines.at(key);
    // The value after the first "=", untrimmed and cut to 255 characters; a present but empty
    // value returns an empty text, not Default.
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).left(255);
}

bool TUtil::SaveToIniFmx(const QString& aFileName, const QString& SectionTitel, const QString& IdZeile,
                         const QString& Value) {
    // Cleared first, so every early return leaves it false.
    fSaveToIniOK = false;
    if (!platform::IsValidWinPath(aFileName))
        return false;
    const QString host = platform::ToHostPath(aFileName);
    TTextFile file;
    if (host.isEmpty() || !ReadTextFile(host, file))
        return false;
    QStringList& lines = file.lines;
    const qsizetype section = FindSection(lines, SectionTitel);
    if (section < 0) {
        // A missing section is appended at the end with an upper-cased header.
        lines << QLatin1Char('[') + SectionTitel.toUpper() + QLatin1Char(']')
              << IdZeile + QLatin1Char('=') + Value;
    } else if (const qsizetype key = FindKey(lines, section, IdZeile); key >= 0) {
        const QString& line = lines.at(key);
        // The key text as stored, with its own case and spacing, is kept; only the value is
        // replaced.
        lines[key] = line.left(line.indexOf(QLatin1Char('='))) + QLatin1Char('=') + Value;
    } else {
        // Before the next section's header, or at the end when the section is the last one.
        lines.insert(SectionEnd(lines, section), IdZeile + QLatin1Char('=') + Value);
    }

    // The byte-order mark and line end read from the file are written back unchanged.
    QByteArray bytes = file.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (const QString& line : lines)
        bytes += (line + file.lineEnd).toUtf8();
    QSaveFile out(host);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    fSaveToIniOK = true;
    return true;
}
