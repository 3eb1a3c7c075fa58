// The Internet-line check over interface facts.
#include "platform/InternetLine.h"

#include <gtest/gtest.h>

namespace {

using platform::InterfaceFacts;

// lanDown, lanNoCarrier and lanNoAddress each differ from lan in their flags, and loopback sets
// its third flag. The rows expect LineUp to be true only from lan, or from loopback alone when
// vendorOnLoopback is set.
TEST(InternetLine, UpOnlyWithARunningInterfaceThatHasAnAddress) {
    const InterfaceFacts lan{true, true, false, true};
    const InterfaceFacts lanDown{false, false, false, true};
    const InterfaceFacts lanNoCarrier{true, false, false, true};
    const InterfaceFacts lanNoAddress{true, true, false, false};
    const InterfaceFacts loopback{true, true, true, true};
    struct Row {
        const char* name;
        QList<InterfaceFacts> interfaces;
        bool vendorOnLoopback;
        bool up;
    } rows[] = {
        {"LAN", {loopback, lan}, false, true},
        {"only loopback", {loopback}, false, false},
        {"only loopback, vendor on loopback", {loopback}, true, true},
        {"LAN down", {loopback, lanDown}, false, false},
        {"LAN without carrier", {lanNoCarrier}, false, false},
        {"LAN without address", {lanNoAddress}, false, false},
        {"nothing", {}, true, false},
    };
    // An empty list stays down even with vendorOnLoopback, so the flag only lets an existing
    // loopback interface count.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::LineUp(row.interfaces, row.vendorOnLoopback), row.up);
    }
}

TEST(InternetLine, LoopbackHosts) {
    // Any address in the 127 range counts, and localhost matches whatever its letter case.
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "::1"})
        EXPECT_TRUE(platform::IsLoopbackHost(QString::fromLatin1(host))) << host;
    // The last host starts like a loopback address but is not one, so the whole text is checked,
    // not a prefix.
    for (const char* host : {"www.doziviru.ch", "10.0.0.1", "", "127.0.0.1.example"})
        EXPECT_FALSE(platform::IsLoopbackHost(QString::fromLatin1(host))) << host;
}

} // namespace
