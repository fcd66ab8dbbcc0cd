/*
 * Builds network payloads with fixed field values. The pointer builders return a new object that
 * the caller must Release, while Stats returns a map by value and feeds UpStatus. Expected bytes
 * and texts in the tests spell out these same values, so a change here has to be made there too.
 */
#pragma once

// Filled payloads shared by the byte-form and text-form tests.
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "linkio/ccNetEthernetInterface.h"
#include "linkio/ccNetFirewallPort.h"
#include "linkio/ccNetInterfaceStatus.h"
#include "linkio/ccNetMobileInterface.h"

namespace linktest {

inline linkIO::ccNetEthernetInterface* FilledEthernet() {
    auto* eth = new linkIO::ccNetEthernetInterface();
    eth->SetLogicalName("lan");
    eth->SetPhysicalInterface("eth0");
    eth->SetMode("static");
    eth->SetIp4(fwk::s_socket_addr("192.0.2.10", 0));
    eth->SetNetmask(fwk::s_socket_addr("255.255.255.0", 0));
    eth->SetGateway(fwk::s_socket_addr("192.0.2.1", 0));
    // The port shows in the bytes but not in the text. The second DNS server stays unset, which
    // covers an empty address as well.
    eth->SetDNSServer1(fwk::s_socket_addr("192.0.2.53", 53));
    return eth;
}

inline linkIO::ccNetMobileInterface* FilledMobile() {
    auto* mobile = new linkIO::ccNetMobileInterface();
    mobile->SetLogicalName("wwan");
    mobile->SetMode("4G");
    mobile->SetApn("apn.example");
    mobile->SetPin("1234");
    mobile->SetUser("box");
    mobile->SetPassword("secret");
    // A negative interval is kept as its unsigned 32-bit pattern.
    mobile->SetIcmpInterval(-1);
    // A second call replaces the servers of the first.
    mobile->SetIcmpServers({"old1", "old2", "old3"});
    mobile->SetIcmpServers({"192.0.2.7", "192.0.2.8"});
    return mobile;
}

inline fwk::s_map_string_string Stats() {
    fwk::s_map_string_string stats;
    // The keys go in out of order; the text form still lists rx before tx.
    stats.SetAt(std::string("tx"), std::string("20"));
    stats.SetAt(std::string("rx"), std::string("10"));
    return stats;
}

inline linkIO::ccNetInterfaceStatus* UpStatus() {
    auto* status = new linkIO::ccNetInterfaceStatus();
    status->SetLogicalName("wan");
    status->SetUp(true);
    status->SetIp4(fwk::s_socket_addr("192.0.2.20", 0));
    status->SetStats(Stats());
    return status;
}

inline linkIO::ccNetFirewallPort* FirewallPort() {
    auto* port = new linkIO::ccNetFirewallPort();
    port->SetLogicDev("lan");
    // 3508 is 0x0DB4, so its two bytes differ and a swapped order would show.
    port->SetIpPort(3508);
    port->SetProtokoll("tcp");
    return port;
}

} // namespace linktest
