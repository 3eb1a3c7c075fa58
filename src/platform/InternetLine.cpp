/*
 * Decides whether a line to the Internet is up. InternetGetConnectedState gathers each interface's
 * flags and whether it has an address, then hands them to LineUp together with whether the vendor
 * host is loopback; LineUp alone makes the decision.
 */
#include "platform/InternetLine.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace platform {

bool LineUp(const QList<InterfaceFacts>& interfaces, bool vendorHostIsLoopback) {
    for (const InterfaceFacts& facts : interfaces) {
        if (!facts.Up || !facts.Running || !facts.HasAddress)
            continue;
        if (!facts.Loopback || vendorHostIsLoopback)
            return true;
    }
    return false;
}

bool IsLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Names other than "localhost" are not resolved; a non-literal gives a null address and so
    // counts as not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool InternetGetConnectedState(const QString& vendorHost) {
    QList<InterfaceFacts> facts;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        facts.append({flags.testFlag(QNetworkInterface::IsUp), flags.testFlag(QNetworkInterface::IsRunning),
                      flags.testFlag(QNetworkInterface::IsLoopBack), !iface.addressEntries().isEmpty()});
    }
    return LineUp(facts, IsLoopbackHost(vendorHost));
}

bool InternetAutodialHangup() {
    return true;
}

} // namespace platform
