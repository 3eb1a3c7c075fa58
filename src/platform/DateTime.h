#pragma once
// TDateTime and the suite's date formatting: the day count since 30 December 1899 with the
// time of day as fraction; one FormatDateTime with the format letters of the suite
// (yyyy yy mm m dd d hh h nn n ss s zzz, "/" = date separator, ":" = time separator,
// quoted literal text) and one process-wide FormatSettings.
#include <QDateTime>
#include <QString>

#include <functional>

using TDateTime = double;

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char('\'');
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
};

namespace platform {

TFormatSettings& FormatSettings();

// The clock: tests may set a fixed "now"; an empty function restores the real clock.
void SetNowForTests(std::function<QDateTime()> now);
TDateTime Now();
TDateTime Date();
TDateTime Time();

TDateTime EncodeDate(int year, int month, int day);               // 0 on an invalid date
TDateTime EncodeTime(int hour, int minute, int second, int msec); // 0 on an invalid time
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int YearOf(TDateTime value);
int DayOfWeek(TDateTime value); // 1 = Sunday .. 7 = Saturday

TDateTime FromQDateTime(const QDateTime& value);
QDateTime ToQDateTime(TDateTime value); // local time

QString FormatDateTime(const QString& format, TDateTime value);
QString DateToStr(TDateTime value);     // ShortDateFormat
QString TimeToStr(TDateTime value);     // LongTimeFormat
QString DateTimeToStr(TDateTime value); // date, blank, time (time left out at midnight)
// Reads a date in the ShortDateFormat order (day, month, year for "dd.mm.yyyy") with the
// DateSeparator, an optional time after a blank; two-digit years in the window of the suite
// (from fifty years before this year on); without a year, this year. TryStrToDate accepts
// the time but returns the day alone; TryStrToDateTime keeps it and also reads a time alone
// ("hh:nn[:ss[.zzz]]" with the TimeSeparator). result is left alone on failure.
bool TryStrToDate(const QString& text, TDateTime& result);
bool TryStrToDateTime(const QString& text, TDateTime& result);
TDateTime StrToDateDef(const QString& text, TDateTime def);

// Numbers with the DecimalSeparator of FormatSettings. FloatToStr writes at most 15
// significant digits. TryStrToFloat skips surrounding blanks and reads no thousand separators;
// TryStrToInt skips leading blanks only and also reads "$1F" / "0x1F" hexadecimal.
QString FloatToStr(double value);
bool TryStrToFloat(const QString& text, double& result);
double StrToFloatDef(const QString& text, double def);
int StrToIntDef(const QString& text, int def);
bool TryStrToInt(const QString& text, int& result);
// Patterns "#0.0", "0.00", "#,##0.00", "0" (also "pos;neg;zero" sections and quoted text);
// rounds half away from zero.
QString FormatFloat(const QString& format, double value);

} // namespace platform
