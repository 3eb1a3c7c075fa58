/*
 * Keeps the run records of a module. init sets the program id and the data folder, reopens the
 * in-memory table and reads the firm's identity from Data.ini. Add puts one row into the table.
 * For a failed run, or in developer, supervisor or test mode, Add also writes a line to
 * Errorlog.ini through errorlog::AppendLine. Add works before init as well, but the ini line is
 * then skipped, because an empty data folder gives an empty ini path. The destructor saves the
 * table into the data folder.
 */
#include "messages/uAutoTest.h"

#include "app/uTovi_Common.h"
#include "messages/uErrorLog.h"
#include "platform/Profile.h"
#include "platform/SysUtils.h"

namespace {

const QString kFormShortName = QStringLiteral("uAutoTest");
constexpr int kErrorNumber = 9999;
constexpr double kSecondsPerDay = 86400.0;

void LogInstallationError(const QString& aText) {
    // Without an application context the message is dropped rather than dereferencing a null Tovi.
    if (Tovi)
        Tovi->WriteError(kFormShortName, kErrorNumber, 0, aText);
}

} // namespace

TAutoTest::TAutoTest() : fCds(QStringLiteral("cdsAutoTest")) {
    using platform::TFieldType;
    fCds.AddFieldDef(QStringLiteral("Quand"), TFieldType::ftDateTime);
    fCds.AddFieldDef(QStringLiteral("Secondes"), TFieldType::ftFloat);
    fCds.AddFieldDef(QStringLiteral("Quoi"), TFieldType::ftString, 30);
    fCds.AddFieldDef(QStringLiteral("NBData"), TFieldType::ftInteger);
    fCds.AddFieldDef(QStringLiteral("NBError"), TFieldType::ftInteger);
    fCds.AddFieldDef(QStringLiteral("Comment"), TFieldType::ftString, 200);
}

TAutoTest::~TAutoTest() {
    // A table that was never opened, or an object without a data folder, saves nothing.
    if (!fCds.Active() || fDirData.isEmpty())
        return;
    if (!fCds.SaveToFile(ErrorlogCdsFilename()))
        LogInstallationError(QStringLiteral("Errorlog.cds nicht gespeichert: ") + ErrorlogCdsFilename() +
                             QStringLiteral(" / ") + fCds.LastError());
}

QString TAutoTest::ErrorlogIniFilename() const {
    // An empty data folder gives an empty name, which the writers treat as "no file".
    return fDirData.isEmpty() ? QString() : fDirData + QStringLiteral("\\Errorlog.ini");
}

QString TAutoTest::ErrorlogCdsFilename() const {
    return fDirData.isEmpty() ? QString() : fDirData + QStringLiteral("\\Errorlog.cds");
}

bool TAutoTest::OpenTable() {
    // An open table keeps its rows; only init closes it first, so each init starts a fresh data
    // set.
    if (fCds.Active())
        return true;
    if (!fCds.CreateDataSet())
        return false;
    // Rows are kept in the order of the Quand field through this index.
    fCds.AddIndex(QStringLiteral("CDSAutoTestIndex1"), QStringLiteral("Quand"), true);
    fCds.SetIndexName(QStringLiteral("CDSAutoTestIndex1"));
    if (platform::TField* secondes = fCds.FieldByName(QStringLiteral("Secondes")))
        secondes->SetDisplayFormat(QStringLiteral("000.000"));
    if (platform::TField* comment = fCds.FieldByName(QStringLiteral("Comment")))
        comment->SetDisplayWidth(80);
    return true;
}

void TAutoTest::init(const QString& ExeId, const QString& DirData) {
    fExeId = ExeId;
    if (fExeId.isEmpty() && Tovi)
        fExeId = platform::ExtractFileName(Tovi->AppExename()).left(4).toUpper();
    // The trailing delimiter is removed so that the "\\Errorlog.ini" and "\\Data.ini" suffixes
    // never make a double backslash.
    fDirData = platform::ExcludeTrailingPathDelimiter(DirData);
    fCds.Close();
    OpenTable();
    InitIdentity();
}

void TAutoTest::InitIdentity() {
    fID_TeilMachine = QStringLiteral("PC-") + (Tovi ? Tovi->IdMachine() : QString());
    if (fDirData.isEmpty())
        return;
    // When the folder can neither be found nor created, the firm number is left unread, and only
    // the machine id is set.
    if (!platform::DirectoryExists(fDirData) && !platform::ForceDirectories(fDirData)) {
        LogInstallationError(QStringLiteral("Datenverzeichnis nicht erstellt: ") + fDirData);
        return;
    }
    const QString dataIni = fDirData + QStringLiteral("\\Data.ini");
    fBetriebsNr = platform::GetPrivateProfileString(QStringLiteral("MANDANT"), QStringLiteral("UID-Nr"),
                                                    QString(), dataIni);
    // A stored UID-Nr wins, and Data.ini is not written.
    if (!fBetriebsNr.isEmpty())
        return;
    // Example: a stored "che-100.200.300 MWST" becomes "CHE-100.200.300". When the key is missing,
    // the default is used. The result is written back as UID-Nr, so later runs take the first
    // branch.
    fBetriebsNr = platform::GetPrivateProfileString(QStringLiteral("MWST"), QStringLiteral("MWSTNummer"),
                                                    QStringLiteral("CHE-999.999.999"), dataIni)
                      .toUpper()
                      .remove(QStringLiteral("MWST"))
                      .trimmed();
    platform::WritePrivateProfileString(QStringLiteral("MANDANT"), QStringLiteral("UID-Nr"), fBetriebsNr,
                                        dataIni);
}

void TAutoTest::Add(int Nb, int NbError, TDateTime duree, const QString& Quoi, const QString& Comment) {
    // duree is in days, so 1/86400 becomes 1.0 second.
    const double seconds = duree * kSecondsPerDay;
    QString comment = Comment;
    // A rate is added only for more than one item, a non-zero time and no errors. Example: Nb 500
    // in 2.5 s appends ", Tempo = 200 count/seconde."; the cast truncates.
    if (Nb > 1 && seconds > 0.000001 && NbError == 0)
        comment += QStringLiteral(", Tempo = ") + QString::number(static_cast<qint64>(Nb / seconds)) +
                   QStringLiteral(" count/seconde.");
    // When the table cannot be opened or appended to, no row is written, but the ini line below
    // may still be.
    if (OpenTable() && fCds.Append()) {
        fCds.FieldByName(QStringLiteral("Quand"))->SetAsDateTime(platform::Now());
        fCds.FieldByName(QStringLiteral("Secondes"))->SetAsFloat(seconds);
        fCds.FieldByName(QStringLiteral("NBData"))->SetAsInteger(Nb);
        fCds.FieldByName(QStringLiteral("NBError"))->SetAsInteger(NbError);
        fCds.FieldByName(QStringLiteral("Quoi"))->SetAsString(Quoi);
        fCds.FieldByName(QStringLiteral("Comment"))->SetAsString(comment);
        // A failed Post is cancelled so that the table does not stay in append state for the next
        // record.
        if (!fCds.Post())
            fCds.Cancel();
    }
    if (NbError != 0 || (Tovi && Tovi->IsDevelopeurOrSupervisorOrTestmodus()))
        WriteErrorLogLine(NbError, Quoi + QStringLiteral(", ") + comment, seconds);
}

void TAutoTest::AddEnde(int Anzahl, TDateTime duree, const QString& Methodenname, const QString& Subinfo) {
    const QString program = Tovi ? platform::ExtractFileName(Tovi->AppExename()) : QString();
    // A negative start-up status counts as errors, so the record always reaches Errorlog.ini.
    // Without Tovi the name is empty and the count is 0.
    Add(Anzahl, Tovi ? Tovi->AppStatus() : 0, duree, program + QStringLiteral(" - ") + Methodenname, Subinfo);
}

void TAutoTest::WriteErrorLogLine(int NbError, const QString& aText, double aSeconds) {
    const QString file = ErrorlogIniFilename();
    if (file.isEmpty())
        return;
    DeleteOldLogSections();
    // Example: 2.5 seconds is written as "       2.500", right-aligned in 12 characters with three
    // decimals.
    const QString value = fID_TeilMachine + QStringLiteral(", ") + fExeId + QStringLiteral(", ") +
                          fBetriebsNr + QStringLiteral(", ") + QString::number(NbError) +
                          QStringLiteral(", ") + QStringLiteral("%1").arg(aSeconds, 12, 'f', 3) +
                          QStringLiteral(", ") + aText;
    errorlog::AppendLine(file, platform::Now(), value);
}

void TAutoTest::DeleteOldLogSections() {
    if (fDeleteOldErrorLogOk)
        return;
    fDeleteOldErrorLogOk = true; // a failed clean-up is not repeated
    // Clears the month sections of the dates from 366 days back to 366 + 15 × 29 = 801 days back.
    // Younger months stay.
    errorlog::DeleteMonthSteps(ErrorlogIniFilename(), platform::Now(), 366, 16);
}
