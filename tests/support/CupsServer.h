#pragma once
// A private CUPS scheduler for one test: its own configuration, state and logs in a temporary
// folder, listening only on a Unix socket there, with the printers given (file: printers that
// print to /dev/null, with or without a PPD). It stops when this object goes, and with the
// test process if that dies first.
//
// CupsServerScope points libcups at a server for its lifetime and hides the user's own printer
// choice (LPDEST, PRINTER), so that the default printer is the server's.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class CupsServer {
public:
    struct Printer {
        QString Name;
        QByteArray Ppd; // empty: a queue without PPD
    };

    CupsServer(const QList<Printer>& printers, const QString& defaultPrinter);
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // The scheduler is installed on this machine.
    static bool Available();
    bool Started() const { return fStarted; }
    QByteArray Socket() const;
    // The scheduler's error log, for failure messages.
    QByteArray ErrorLog() const;

private:
    QTemporaryDir fDir;
    QProcess fProcess;
    bool fStarted = false;
};

class CupsServerScope {
public:
    explicit CupsServerScope(const QByteArray& server);
    ~CupsServerScope();
    CupsServerScope(const CupsServerScope&) = delete;
    CupsServerScope& operator=(const CupsServerScope&) = delete;

private:
    struct Saved {
        const char* Name;
        bool Had;
        QByteArray Value;
    };
    QList<Saved> fSaved;
};
