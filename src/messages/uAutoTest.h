#pragma once
// TAutoTest: the run records of the suite's modules (what ran, how many data, how many errors,
// how long). Records go into the in-memory table cdsAutoTest; a failed run, and every run in
// developer, supervisor or test mode, also leaves a line in Errorlog.ini of the data folder
// (one section per month, month sections older than about a year are cleaned away at the first
// line of the object). The object also carries the firm's identity for these lines: the
// machine id and the firm's VAT / company number ([MANDANT] UID-Nr of the data folder's
// Data.ini, filled in from [MWST] MWSTNummer when missing).
//
// At the end of the object's life the table is saved as "Errorlog.cds" in the data folder (an
// SQLite file of the data-set engine, see platform/ClientDataSet.h; always the data folder,
// never the process's current directory). Each run starts with an empty table.
//
// Logging never disturbs the caller: nothing here throws or fails the caller. A data folder
// that cannot be created, or a table that cannot be saved, leaves one line in the
// installation's error log.
#include <QString>

#include "platform/ClientDataSet.h"
#include "platform/DateTime.h"

class TAutoTest {
public:
    TAutoTest();
    ~TAutoTest();
    TAutoTest(const TAutoTest&) = delete;
    TAutoTest& operator=(const TAutoTest&) = delete;

    // ExeId empty: the first four characters of the program's file name, upper-cased.
    void init(const QString& ExeId, const QString& DirData);
    // One run record; duree is the run's duration.
    void Add(int Nb, int NbError, TDateTime duree, const QString& Quoi, const QString& Comment);
    // A record of the whole program: the start-up status as error count, the program's file
    // name and Methodenname as what ran.
    void AddEnde(int Anzahl, TDateTime duree, const QString& Methodenname, const QString& Subinfo);

    platform::TClientDataSet* cdsAutoTest() { return &fCds; }
    QString ExeId() const { return fExeId; }
    QString ID_TeilMachine() const { return fID_TeilMachine; }
    QString BetriebsNr() const { return fBetriebsNr; }
    QString DirData() const { return fDirData; }
    // Windows paths of the run-record ini and of the saved table.
    QString ErrorlogIniFilename() const;
    QString ErrorlogCdsFilename() const;

private:
    bool OpenTable();
    void InitIdentity();
    void WriteErrorLogLine(int NbError, const QString& aText, double aSeconds);
    void DeleteOldLogSections();

    QString fExeId;
    QString fID_TeilMachine;
    QString fBetriebsNr;
    bool fDeleteOldErrorLogOk = false;
    QString fDirData;
    platform::TClientDataSet fCds;
};
