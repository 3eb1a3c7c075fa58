#pragma once
// Printers, the default printer and paper bins from the print system (CUPS).
//
// The CUPS server is the one the user's CUPS settings name (CUPS_SERVER, client.conf, else the
// local scheduler). Every request is bounded in time: the connection is given up after
// PrinterConnectTimeoutMs, and a server that stops answering is given up after
// PrinterReplyTimeoutSeconds, so a machine without a running print server answers at once with
// an error and a hanging one within seconds.
//
// Paper bins are the InputSlot choices of the printer's PPD (their texts, as the driver names
// them), else the printer's "media-source-supported" keywords. A bin's number is its place in
// that list, from 1.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

inline constexpr int PrinterConnectTimeoutMs = 3000;
inline constexpr double PrinterReplyTimeoutSeconds = 5.0;
// A PPD larger than this is not read.
inline constexpr qint64 MaxPpdSize = 4 * 1024 * 1024;

struct PaperBin {
    QString Name;
    int Number = 0;
};

// The printers of the print system; an interface so that the choice rules can be run on a
// known list.
class PrinterList {
public:
    virtual ~PrinterList() = default;
    // The installed printers in the print system's order and the default printer (empty when
    // none is set). False, with error set, when the print system could not be asked; no
    // printers at all is a success with an empty list.
    virtual bool Printers(QStringList& names, QString& defaultName, QString& error) = 0;
    // The paper bins of a printer. False, with error set, when they could not be asked for.
    virtual bool PaperBins(const QString& printer, QList<PaperBin>& bins, QString& error) = 0;
};

std::unique_ptr<PrinterList> NewCupsPrinterList();

// The InputSlot choices of a PPD, in file order, named by their translation text when they
// have one (hex escapes "<e4>" decoded; UTF-8, else Latin-1), else by their keyword.
QList<PaperBin> PaperBinsFromPpd(const QByteArray& ppd);

// Bins from IPP media-source keywords: "tray-1" is named "Tray 1", "auto" "Auto".
QList<PaperBin> PaperBinsFromMediaSources(const QStringList& keywords);

} // namespace platform
