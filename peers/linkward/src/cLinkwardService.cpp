/*
 * Runs as one message-driven service: socket messages open and retire a stub per connection,
 * client requests arrive as calls through the stubs, and a periodic message compares the board's
 * device folder with the last snapshot. Firewall requests go straight to the board, which holds
 * their state, while started interfaces are remembered only in memory. Init must take the first
 * snapshot before the watch starts, since later looks report only what differs from it.
 */
#include "cLinkwardService.h"

#include "board/board.h"
#include "board/firewall.h"
#include "board/network.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

#include <dirent.h>

namespace linkward {

namespace {
// How often the board's devices are looked at.
constexpr unsigned kWatchPeriodMs = 1000;
} // namespace

cLinkwardService::cLinkwardService() : m_watch(this, true) {}

bool cLinkwardService::Init(const std::string& name, unsigned short port) {
    // A port is open while a client of the box holds it, and each client asks for its
    // own once connected: what an earlier run left open (the box killed outright) is
    // closed before the first client can come.
    if (board::IPTablesCloseAllPorts() != 0) {
        FWK_TRACE("LINKWARD", "005", 1, "firewall ports of an earlier run not closed", "");
    }
    if (!cScmService::Init(name, port)) {
        return false;
    }
    // The simulated board has the devices the box's profiles name (the processor
    // host's HAN device): a fresh board gets them, an existing one keeps its own.
    for (const std::string& device :
         fwk::cHelper::GetStringTokens(fwk::fwkProperties().GetStringForKey("linkward.devices", "eth0"), ",", 0)) {
        if (!device.empty() && !board::AddEthDevice(device)) {
            FWK_TRACE("LINKWARD", "004", 1, "board device not made", device);
        }
    }
    // What the board has at the start is the known state; changes from here on are told.
    m_devices = ReadDevices();
    // The name has to match the entry in InitMessageMap, or no tick reaches OnWatchDevices.
    m_watch.Start(kWatchPeriodMs, "LINKWARD::WATCH-DEVICES");
    return true;
}

void cLinkwardService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cLinkwardService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cLinkwardService::OnSocketConnect, nullptr);
    AddEntry("SOCKET::CLOSE", &cLinkwardService::OnSocketClose, nullptr);
    AddEntry("LINKWARD::WATCH-DEVICES", &cLinkwardService::OnWatchDevices, nullptr);
}

void cLinkwardService::OnSocketConnect(fwk::cMsg& msg) {
    m_stubs.Open(this, this, linkServer::cLinkServer::GetChannelType(), msg);
}

void cLinkwardService::OnSocketClose(fwk::cMsg& msg) {
    m_stubs.Retire(msg.GetChannel());
}

// A new client is not sent the devices already known; it hears only of later changes.
void cLinkwardService::OnConnect(linkServer::cLinkServer* /*server*/) {
    FWK_TRACE("LINKWARD", "001", 0, "client connected", "");
}

std::map<std::string, std::string> cLinkwardService::ReadDevices() {
    std::map<std::string, std::string> devices;
    DIR* folder = ::opendir((board::BoardDir() + "/net").c_str());
    if (folder == nullptr) {
        // A board without the folder simply has no devices.
        return devices;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string device = entry->d_name;
        // readdir also returns entries such as "." and ".."; the board decides which names count
        // as devices.
        if (!board::EthExists(device)) {
            continue;
        }
        std::string address;
        // An address that cannot be read or does not parse is kept as empty text, so the device
        // still counts as present and is not reported down.
        const bool hasAddress =
            board::GetIpv4Addr(device, address) == 0 && fwk::s_socket_addr(address, 0).IsValid();
        devices[device] = hasAddress ? address : "";
    }
    ::closedir(folder);
    return devices;
}

void cLinkwardService::OnWatchDevices(fwk::cMsg& /*msg*/) {
    const std::map<std::string, std::string> devices = ReadDevices();
    std::string error;
    for (const auto& known : m_devices) {
        if (devices.count(known.first) == 0) {
            FWK_TRACE("LINKWARD", "002", 0, "interface down", known.first);
            m_stubs.ForEach(
                [&](linkServer::cLinkServer* stub) { stub->InterfaceIsDown(known.first, error); });
        }
    }
    for (const auto& device : devices) {
        auto known = m_devices.find(device.first);
        if (known == m_devices.end() || known->second != device.second) {
            FWK_TRACE("LINKWARD", "003", 0, "interface up", device.first);
            const fwk::s_socket_addr ip4(device.second, 0);
            const fwk::s_map_string_string stats;
            m_stubs.ForEach([&](linkServer::cLinkServer* stub) {
                stub->InterfaceIsUp(device.first, ip4, stats, error);
            });
        }
    }
    // Replaced only after both loops, which compare with the old snapshot.
    m_devices = devices;
}

// Only the two names count: the mode and the addresses are ignored, and nothing on the board is
// changed. Starting a logical name again replaces its device.
bool cLinkwardService::StartEthernetInterface(
    linkServer::cLinkServer* /*server*/, const std::string& logicalName,
    const std::string& physicalInterface, const std::string& /*mode*/,
    const fwk::s_socket_addr& /*ip4*/, const fwk::s_socket_addr& /*netmask*/,
    const fwk::s_socket_addr& /*gateway*/, const fwk::s_socket_addr& /*dnsServer1*/,
    const fwk::s_socket_addr& /*dnsServer2*/, std::string& error) {
    if (logicalName.empty()) {
        error = "no logical name";
    } else if (!board::EthExists(physicalInterface)) {
        error = physicalInterface + " does not exists";
    } else {
        m_interfaces[logicalName] = physicalInterface;
    }
    return error.empty();
}

bool cLinkwardService::StopEthernetInterface(linkServer::cLinkServer* /*server*/,
                                             const std::string& logicalName, std::string& error) {
    // erase returns how many entries it removed, so stopping a name twice fails the second time.
    if (m_interfaces.erase(logicalName) == 0) {
        error = "unknown interface " + logicalName;
    }
    return error.empty();
}

bool cLinkwardService::RestartInterface(linkServer::cLinkServer* /*server*/,
                                        const fwk::s_string& logicalName, std::string& error) {
    // A restart changes nothing; it only confirms that the name was started and not stopped since.
    if (m_interfaces.count(logicalName.str()) == 0) {
        error = "unknown interface " + logicalName.str();
    }
    return error.empty();
}

bool cLinkwardService::OpenFirewall(linkServer::cLinkServer* /*server*/,
                                    const std::string& logicDev, unsigned short port,
                                    const std::string& protocol, std::string& error) {
    // The board fills error with the reason, which is traced here and left for the caller.
    if (!board::IPTablesOpenPort(logicDev, port, protocol, error)) {
        FWK_TRACE("LINKWARD", "010", 1, "firewall port not opened", error);
        return false;
    }
    return true;
}

bool cLinkwardService::CloseFirewall(linkServer::cLinkServer* /*server*/,
                                     const std::string& logicDev, unsigned short port,
                                     const std::string& protocol, std::string& error) {
    if (!board::IPTablesClosePort(logicDev, port, protocol, error)) {
        FWK_TRACE("LINKWARD", "011", 1, "firewall port not closed", error);
        return false;
    }
    return true;
}

} // namespace linkward
