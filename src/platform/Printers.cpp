/*
 * Reads printer names and paper bins from the CUPS server through libcups. Each CupsPrinterList
 * call opens its own connection with Connect, which bounds both the connect and the reply waits,
 * and the connection closes when the Http handle leaves scope. PaperBins first fetches the
 * printer's PPD over HTTP and parses its InputSlot choices. When the PPD yields no bins, it asks
 * for media-source-supported over IPP and turns those keywords into names. Bin numbers count from
 * 1 in the order the bins are found.
 */
#include "platform/Printers.h"

#include <QStringDecoder>
#include <QUrl>

#include <cups/cups.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Deleters let connections and IPP messages be released on every return path.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// Called by libcups when the server has not answered within the reply time-out: 0 gives up.
int GiveUp(http_t*, void*) {
    return 0;
}

Http Connect(QString& error) {
    const char* server = cupsServer();
    // AF_UNSPEC lets the server name resolve to IPv4 or IPv6; the 1 makes the connection blocking,
    // bounded by PrinterConnectTimeoutMs.
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                PrinterConnectTimeoutMs, nullptr);
    if (!http) {
        // errno is read right after the failed connect, before any other call can change it.
        error = QStringLiteral("CUPS-Server \"%1\" nicht erreichbar: %2")
                    .arg(QString::fromUtf8(server), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    // From here on each wait for a reply ends after PrinterReplyTimeoutSeconds, because GiveUp
    // refuses to keep waiting.
    httpSetTimeout(http, PrinterReplyTimeoutSeconds, GiveUp, nullptr);
    return Http(http);
}

QString LastIppError() {
    return QStringLiteral("CUPS: %1").arg(QString::fromUtf8(cupsLastErrorString()));
}

// Sends a request; a missing response or an error status other than "not found" is a failure.
bool DoRequest(http_t* http, ipp_t* request, Ipp& response, bool& notFound, QString& error) {
    // cupsDoRequest consumes the request, so callers never delete it; the Ipp handle owns the
    // response.
    response.reset(cupsDoRequest(http, request, "/"));
    const ipp_status_t status = cupsLastError();
    notFound = status == IPP_STATUS_ERROR_NOT_FOUND;
    // Statuses up to IPP_STATUS_OK_CONFLICTING are successes. "Not found" returns true with
    // notFound set, leaving the decision to the caller.
    if (!response || (status > IPP_STATUS_OK_CONFLICTING && !notFound)) {
        error = LastIppError();
        return false;
    }
    return true;
}

QByteArray PrinterResource(const QString& printer) {
    // Percent-encoding keeps the name one path segment: "Office A4" becomes /printers/Office%20A4.
    return "/printers/" + QUrl::toPercentEncoding(printer);
}

// The printer's PPD, empty when it has none. False when the answer breaks the bounds or fails.
bool FetchPpd(http_t* http, const QString& printer, QByteArray& ppd, QString& error) {
    ppd.clear();
    // Clears header fields left over from earlier use of the connection before the GET.
    httpClearFields(http);
    const QByteArray resource = PrinterResource(printer) + ".ppd";
    if (httpGet(http, resource.constData()) != 0) {
        error = QStringLiteral("CUPS: PPD von \"%1\" nicht abrufbar").arg(printer);
        return false;
    }
    http_status_t status;
    // httpUpdate returns HTTP_STATUS_CONTINUE until the final status of the answer has arrived.
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status != HTTP_STATUS_OK) {
        // The body of an error answer is discarded so the connection stays usable for the IPP
        // request that PaperBins may send next.
        httpFlush(http);
        // A missing PPD is not an error: ppd stays empty, so PaperBins falls back to the media
        // sources.
        if (status == HTTP_STATUS_NOT_FOUND)
            return true;
        error = QStringLiteral("CUPS: PPD von \"%1\": HTTP-Status %2").arg(printer).arg(int(status));
        return false;
    }
    char buffer[16384];
    ssize_t got;
    while ((got = httpRead2(http, buffer, sizeof buffer)) > 0) {
        // The size is checked before appending, so ppd never grows past MaxPpdSize; with 10 bytes
        // of room left, a 16384-byte chunk fails.
        if (ppd.size() + got > MaxPpdSize) {
            error = QStringLiteral("CUPS: PPD von \"%1\" grösser als %2 Bytes").arg(printer).arg(MaxPpdSize);
            ppd.clear();
            return false;
        }
        ppd.append(buffer, got);
    }
    // httpRead2 returns 0 at the end of the body and a negative value on a read error.
    if (got < 0) {
        error = QStringLiteral("CUPS: PPD von \"%1\" nicht vollständig gelesen").arg(printer);
        ppd.clear();
        return false;
    }
    return true;
}

bool MediaSources(http_t* http, const QString& printer, QStringList& keywords, QString& error) {
    char uri[HTTP_MAX_URI];
    // The URI names localhost with the IPP port and the printer's resource, while the request
    // itself travels over the connection to the configured server.
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                    PrinterResource(printer).constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "media-source-supported");
    Ipp response;
    bool notFound = false;
    if (!DoRequest(http, request, response, notFound, error))
        return false;
    // For this request a missing printer is an error, unlike the missing PPD above.
    if (notFound) {
        error = QStringLiteral("CUPS: Drucker \"%1\" nicht gefunden").arg(printer);
        return false;
    }
    ipp_attribute_t* sources = ippFindAttribute(response.get(), "media-source-supported", IPP_TAG_ZERO);
    // The null check covers a printer that reports no media sources; entries without a string are
    // skipped.
    for (int i = 0; sources && i < ippGetCount(sources); ++i) {
        if (const char* keyword = ippGetString(sources, i, nullptr))
            keywords << QString::fromUtf8(keyword);
    }
    return true;
}

class CupsPrinterList : public PrinterList {
public:
    bool Printers(QStringList& names, QString& defaultName, QString& error) override {
        names.clear();
        defaultName.clear();
        const Http http = Connect(error);
        if (!http)
            return false;
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "printer-name");
        Ipp response;
        bool notFound = false;
        if (!DoRequest(http.get(), request, response, notFound, error))
            return false;
        // Every attribute of the response is visited; only name-typed "printer-name" attributes
        // are kept, one per printer listed.
        for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr;
             attr = ippNextAttribute(response.get())) {
            const char* name = ippGetName(attr);
            if (name && std::strcmp(name, "printer-name") == 0 && ippGetValueTag(attr) == IPP_TAG_NAME)
                names << QString::fromUtf8(ippGetString(attr, 0, nullptr));
        }
        // The user's own choice (LPDEST, PRINTER, lpoptions) first, else the server's default.
        if (const char* fallback = cupsGetDefault2(http.get()))
            defaultName = QString::fromUtf8(fallback);
        return true;
    }

    bool PaperBins(const QString& printer, QList<PaperBin>& bins, QString& error) override {
        bins.clear();
        const Http http = Connect(error);
        if (!http)
            return false;
        QByteArray ppd;
        if (!FetchPpd(http.get(), printer, ppd, error))
            return false;
        bins = PaperBinsFromPpd(ppd);
        if (!bins.isEmpty())
            return true;
        QStringList keywords;
        if (!MediaSources(http.get(), printer, keywords, error))
            return false;
        bins = PaperBinsFromMediaSources(keywords);
        return true;
    }
};

// "<e4>" hex runs of a PPD text string turned into their bytes.
QByteArray DecodePpdHex(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Text outside angle brackets is copied as is, and the hex digits between "<" and ">"
        // become bytes: "x<4142>" gives "xAB".
        if (text.at(i) != '<') {
            out += text.at(i);
            continue;
        }
        const qsizetype end = text.indexOf('>', i);
        // A "<" without a closing ">" is kept with the rest of the text unchanged.
        if (end < 0) {
            out += text.mid(i);
            break;
        }
        out += QByteArray::fromHex(text.mid(i + 1, end - i - 1));
        i = end;
    }
    return out;
}

QString PpdText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    // Strict UTF-8 is tried first; bytes that are not valid UTF-8 are read as Latin-1, which maps
    // every byte, so some text always results.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

// Each call makes an independent list; it holds no connection between calls.
std::unique_ptr<PrinterList> NewCupsPrinterList() {
    return std::make_unique<CupsPrinterList>();
}

QList<PaperBin> PaperBinsFromPpd(const QByteArray& ppd) {
    QList<PaperBin> bins;
    // Removing a trailing "\r" lets PPDs with CRLF line ends parse the same way.
    for (QByteArray line : ppd.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith("*InputSlot "))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        // "*InputSlot " is 11 characters. In *InputSlot Tray1/Main Tray: "..." the choice is
        // "Tray1/Main Tray", the keyword is Tray1, and the bin is named "Main Tray".
        const QByteArray choice = line.mid(11, colon - 11).trimmed();
        const qsizetype slash = choice.indexOf('/');
        const QByteArray keyword = (slash < 0 ? choice : choice.left(slash)).trimmed();
        const QByteArray translation = slash < 0 ? QByteArray() : choice.mid(slash + 1).trimmed();
        if (keyword.isEmpty())
            continue;
        // The translation is preferred and the keyword is the fallback; both go through hex
        // decoding and charset detection.
        const QString name = PpdText(DecodePpdHex(translation.isEmpty() ? keyword : translation));
        // The number is the bin's position among the accepted slots plus one, so skipped lines
        // leave no gaps.
        bins.append({name, int(bins.size()) + 1});
    }
    return bins;
}

QList<PaperBin> PaperBinsFromMediaSources(const QStringList& keywords) {
    QList<PaperBin> bins;
    for (const QString& keyword : keywords) {
        // Skipping empty parts keeps word[0] valid for doubled or trailing hyphens:
        // "large--capacity" becomes "Large Capacity". An empty keyword still yields a bin with an
        // empty name.
        QStringList words = keyword.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        for (QString& word : words)
            word[0] = word.at(0).toUpper();
        bins.append({words.join(QLatin1Char(' ')), int(bins.size()) + 1});
    }
    return bins;
}

} // namespace platform
