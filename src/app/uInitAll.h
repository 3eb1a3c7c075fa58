#pragma once
// Start-up initialisation of the non-visual part: formats, command-line switches, the shared
// helper objects and the general settings of the suite ini and the data ini.
#include <QString>

#include "platform/DateTime.h"

class TAutoTest;
class TUtil;
class TConfigWerte;
class TZahl;
class TToene;
class TSupervisor;
class TCheckString;
class TIniFileUtils;
class TDatum;
class TToviDiverses;
class TTovilook;
class TFeldfocus;
class TCdsUtil;
class TTovilookDBGrid;
class TDbGridUtil;

class TInitAll {
public:
    TInitAll();
    ~TInitAll();
    TInitAll(const TInitAll&) = delete;
    TInitAll& operator=(const TInitAll&) = delete;

    // Helpers owned by the init object; an object that a start could not create stays null.
    TAutoTest* AutoTest = nullptr;
    TUtil* Util = nullptr;
    TConfigWerte* ConfigWerte = nullptr;
    TZahl* Zahl = nullptr;
    TToene* Toene = nullptr;
    TSupervisor* Supervisor = nullptr;
    TCheckString* CheckString = nullptr;
    TIniFileUtils* IniFileUtils = nullptr;
    TDatum* Datum = nullptr;
    TToviDiverses* ToviDiverses = nullptr;
    TTovilook* Tovilook = nullptr;
    TFeldfocus* FeldFocus = nullptr; // follows the focus only under a QApplication
    TCdsUtil* CdsUtil = nullptr;
    TTovilookDBGrid* TovilookDbGrid = nullptr;
    TDbGridUtil* DbGridUtil = nullptr;

    // Records the program's run once (duration, start-up status as error count, command line)
    // through AutoTest; called before the main form is gone, else at the end of the init object.
    void RecordRun();

    void InitDriveHistory();
    bool WriteNewDriveData(const QString& Laufwerk);

private:
    void InitFormatSettings();
    void ReadCommandLineSwitches();
    void SyncDriveDataEntry();
    void CreateHelpers();
    void InitHelpers();
    void ReadGeneralSettings();
    void ReadDataSettings();
    bool ReadVatRates();
    void ReportStatus();

    TDateTime fStartZeit = 0;
    bool fRunRecorded = false;
};

extern TInitAll* InitAll;
