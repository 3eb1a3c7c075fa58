#pragma once
// The rules of the update run that need no window: reading the delivery date of a control ini,
// whether the database reorganisation is due after a download, and what a failure is called.
#include <QByteArray>
#include <QString>

#include "platform/DateTime.h"

// Trimmed text as a number with the system's decimal separator, else with "." and ","
// swapped once; rounded to aStellen decimals (more than 8 count as 9). An empty text is 0.
// A text that is no number gives 0 and aError true.
double StrToFloatRounded(const QString& aText, int aStellen, bool& aError);

// The first and the second "/" become ".".
QString DatumSlashToPoint(const QString& aDatum);

// The delivery's date-time from a control ini's values: FileDatumZeit (a day number) when the
// reference file exists locally, else (or when that is not positive) Datum and Zeit, first with
// "/" read as ".", then as they stand; 0 when nothing converts.
TDateTime DeliveryDateTime(bool aKontrollFileExists, const QString& aFileDatumZeit, const QString& aDatum,
                           const QString& aZeit);

// After an installation of group A or B: the reorganisation is due when the download before this
// run lies more than 0.8 days back, outside developer and test mode. aLastDownload is the stamp as
// it stood when the run began, so that a run that installs A and B still offers it.
bool ReorgDue(TDateTime aNow, TDateTime aLastDownload, bool aDeveloperOrTestmodus);

// Why a step of the update run failed, as the user is told.
enum class UpdateFehlerArt {
    NichtGefunden,   // the server says the file is not there
    LoginAbgelehnt,  // the server refused the account or password
    KeineVerbindung, // no session: refused, silent, or closed before the login
    Transfer,        // the session stood, but a listing or transfer failed (passive refused, dropped)
};

// The leading three-digit code of a server reply line ("530 Login incorrect." gives 530); 0 when
// the text does not begin with one.
int ReplyCode(const QString& aReply);

// The kind of a failed FTP operation: aNotFound when the server answered that the file is not
// there; else from the reply that the server gave last and whether the session could be opened.
UpdateFehlerArt FtpFehlerArt(bool aNotFound, bool aSessionOpened, const QString& aLastServerReply);

// The FTP error code whose text in the user's language names this cause (0 for NichtGefunden,
// which has a message of its own).
int FehlerCodeFuerText(UpdateFehlerArt aFehler);

// A control ini's values as read: empty when they can be used, else why not (for the log). A
// value that is far longer than any date or path, or that holds a control character, marks a
// damaged or forged file.
QString KontrollIniFehler(const QString& aKontrollFile, const QString& aFileDatumZeit, const QString& aDatum,
                          const QString& aZeit);

// The raw text of a control ini: empty when its lines end in one way throughout, else why not. A
// lone CR, or lone LFs beside CR LF, can only come from a line break put into a value, which the
// ini reader would take as a line of its own (and so as a further key).
QString KontrollIniZeilenFehler(const QByteArray& aText);
