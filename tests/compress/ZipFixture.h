#pragma once
// Shared pieces of the zip engine tests: a fresh prefix, small trees, the archive's central
// directory as the engine wrote it, and external zip tools run on the same files.
#include "compress/uZipEtUnzip2019_qz.h"
#include "platform/WinPath.h"
#include "support/TempPrefix.h"

#include <minizip/unzip.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <dirent.h>
#include <vector>

struct CentralEntry {
    QByteArray name;
    unsigned long flag = 0;
    unsigned long method = 0;
    unsigned long dosDate = 0;
    unsigned long long size = 0;
};

// The entries of an archive in central-directory order; empty when it cannot be opened.
inline std::vector<CentralEntry> ReadCentral(const QString& hostZip) {
    std::vector<CentralEntry> entries;
    unzFile uf = unzOpen64(QFile::encodeName(hostZip).constData());
    if (!uf)
        return entries;
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
        unz_file_info64 info{};
        char name[4096] = {};
        unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        entries.push_back(
            {QByteArray(name), info.flag, info.compression_method, info.dosDate, info.uncompressed_size});
    }
    unzClose(uf);
    return entries;
}

inline QStringList EntryNames(const QString& hostZip) {
    QStringList names;
    for (const CentralEntry& entry : ReadCentral(hostZip))
        names << QString::fromUtf8(entry.name);
    names.sort();
    return names;
}

// Every file below a host folder: relative path ("/") -> content.
inline QMap<QString, QByteArray> ReadTree(const QString& hostDir) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(hostDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            tree.insert(QDir(hostDir).relativeFilePath(path), file.readAll());
    }
    return tree;
}

// Every entry below a host folder, folders with a trailing "/".
inline QStringList ListAll(const QString& hostDir) {
    QStringList all;
    QDirIterator it(hostDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all << QDir(hostDir).relativeFilePath(path) +
                   (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
    }
    all.sort();
    return all;
}

// Names in a host folder as the host's raw bytes, sorted.
inline std::vector<QByteArray> RawNames(const QString& hostDir) {
    std::vector<QByteArray> names;
    if (DIR* dir = ::opendir(QFile::encodeName(hostDir).constData())) {
        while (const dirent* item = ::readdir(dir)) {
            const QByteArray name(item->d_name);
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
};

inline ToolRun RunTool(const QString& program, const QStringList& args, const QString& workDir = QString()) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, args);
    ToolRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

inline const QString kPython = QStringLiteral("/usr/bin/python3");

class ZipFixture : public ::testing::Test {
protected:
    // Writes a file given as a Windows path, with a modification time when valid.
    QString Write(const QString& winPath, const QByteArray& content, const QDateTime& mtime = {}) {
        const QString host = prefix.WriteFile(winPath, content);
        if (mtime.isValid()) {
            QFile file(host);
            file.open(QIODevice::ReadWrite);
            file.setFileTime(mtime, QFileDevice::FileModificationTime);
        }
        return host;
    }
    QString Host(const QString& winPath) const { return platform::ToHostPath(winPath); }

    // A small tree with nested folders, an empty file and an empty folder, blanks and
    // non-ASCII characters in names.
    void WriteSampleTree(const QString& winRoot) {
        Write(winRoot + QStringLiteral("\\readme.txt"), QByteArray("top level\r\n").repeated(50));
        Write(winRoot + QStringLiteral("\\empty.dat"), QByteArray());
        Write(winRoot + QStringLiteral("\\Sub Folder\\Grüße Öl.txt"),
              QByteArray("Grüezi mitenand\n").repeated(300));
        Write(winRoot + QStringLiteral("\\Sub Folder\\deep\\deeper\\data.bin"), BinaryBytes(70000, 7));
        Write(winRoot + QStringLiteral("\\日本\\名前 with blank.txt"), QByteArray("x"));
        QDir().mkpath(Host(winRoot) + QStringLiteral("/empty folder"));
    }

    // Reproducible bytes that deflate only a little.
    static QByteArray BinaryBytes(int size, unsigned seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        unsigned state = seed * 2654435761u + 1;
        for (int i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            bytes[i] = static_cast<char>((state >> 16) & (i % 3 == 0 ? 0xff : 0x0f));
        }
        return bytes;
    }

    TempPrefix prefix;
    TZipEtUnzip2019 engine;
};
