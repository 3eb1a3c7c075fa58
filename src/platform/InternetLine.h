#pragma once
// Is there a line to the Internet? Up when a network interface other than loopback is up and
// running with an address, or when the vendor's host is a loopback address (a server on this
// machine) and loopback is up. There is no dial-up on this platform: hanging up does nothing.
#include <QList>
#include <QString>

namespace platform {

// What the check needs to know of one interface.
struct InterfaceFacts {
    bool Up = false;
    bool Running = false;
    bool Loopback = false;
    bool HasAddress = false;
};

bool LineUp(const QList<InterfaceFacts>& interfaces, bool vendorHostIsLoopback);
bool IsLoopbackHost(const QString& host);

// The check over this machine's interfaces.
bool InternetGetConnectedState(const QString& vendorHost);
// Hangs up an automatic dial-up connection; always true (nothing to hang up).
bool InternetAutodialHangup();

} // namespace platform
