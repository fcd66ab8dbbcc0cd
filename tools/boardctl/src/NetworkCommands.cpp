// boardctl's network commands: the Ethernet devices, the switch, the firewall and NTP.
#include "BoardCall.h"

#include "board/firewall.h"
#include "board/names.h"
#include "board/network.h"
#include "board/system.h"
#include "fwk/TraceText.h"
#include "fwk/cHelper.h"

#include <cstdint>

namespace boardctl {

namespace {

// Checks argument n as a device name. Text has already printed the refusal, so callers just return
// -1. The argument must exist, which the rows' required counts see to.
bool Device(const Call& call, std::size_t n) {
    return Text(call, call.Arg(n), "device", board::IsDeviceName);
}

// Prints each value as soon as it is read. If a later one fails, the lines before it have already
// gone out and the result is -1.
int OnIpStatus(const Call& call) {
    const std::string& device = call.Arg(1);
    if (!Device(call, 1)) {
        return -1;
    }
    call.out << "Device " << device << (board::GetIPDeviceState(device) ? " is UP !" : " is DOWN !")
             << "\n";
    using Getter = int (*)(const std::string&, std::string&);
    // The getters share one signature, so a loop can treat them alike: the text comes back through
    // the second parameter and 0 means success, the reverse of the bool functions around them.
    const std::pair<const char*, Getter> values[] = {{"IP-Addr", board::GetIpv4Addr},
                                                     {"Netmask", board::GetNetmask},
                                                     {"Broadcast", board::GetBroadcast}};
    for (const auto& value : values) {
        std::string text;
        if (value.second(device, text) != 0) {
            return -1;
        }
        call.out << value.first << " for device " << device << ":\t\t" << text << "\n";
    }
    unsigned int rxBytes = 0, txBytes = 0, rxPackets = 0, txPackets = 0;
    std::string reason;
    // Unlike the getters above, this one gives a reason for its failure, which is shown before the
    // command ends.
    if (!board::getIpStatistics(device, rxBytes, txBytes, rxPackets, txPackets, reason)) {
        call.out << "Could not determine the ip statistics for device: " << device
                 << ", reason: " << reason << "\n";
        return -1;
    }
    call.out << fwk::FormatString("RX Packets: %u\t RX Bytes: %u\t TX Packets: %u\t TX Bytes: %u",
                                  rxPackets, rxBytes, txPackets, txBytes)
             << "\n";
    return 0;
}

// Serves both "gw" and "rmgw". The address is required and checked for either, so removing a
// gateway also means naming it.
int OnGateway(const Call& call) {
    const std::string& address = call.Arg(1);
    std::string error;
    if (!Text(call, address, "address", board::IsIpv4Address)) {
        return -1;
    }
    // The command word is the only thing that tells setting from removing; a further word routed
    // to this handler would remove.
    const bool ok = call.Word() == "gw" ? board::ConfigureIpDefaultGateway(address, error)
                                        : board::RemoveIPDefaultGateway(address, error);
    if (!ok) {
        call.out << "ERROR: " << error << "\n";
    }
    return Result(ok);
}

int OnConfigureIp(const Call& call) {
    using Setter = int (*)(const std::string&, const std::string&);
    // Keeps a setter together with the check that fits its value, so a new setting cannot be added
    // without naming its check.
    struct Setting {
        const char* word;
        Setter set;
        const char* what;
        bool (*isValid)(const std::string&);
    };
    static const Setting kSettings[] = {
        {"ipaddr", board::ConfigureIpAddr, "address", board::IsIpv4Address},
        {"hwaddr", board::ConfigureIpHw, "MAC address", board::IsMacAddress},
        {"netmask", board::ConfigureIpNetmask, "netmask", board::IsNetmask},
        {"broadcast", board::ConfigureIpBroadcast, "address", board::IsIpv4Address},
    };
    for (const Setting& setting : kSettings) {
        if (call.Word() == setting.word) {
            // The device comes first and || stops at the first refusal, so one line at most is
            // printed and the setter sees only checked values.
            if (!Device(call, 1) || !Text(call, call.Arg(2), setting.what, setting.isValid)) {
                return -1;
            }
            // The setter's number is passed on as the command's result without being mapped
            // through Result.
            return setting.set(call.Arg(1), call.Arg(2));
        }
    }
    // Reached only if a word is in the command table but not in kSettings; the two lists must be
    // kept in step.
    return -1;
}

int OnIpUpDown(const Call& call) {
    if (!Device(call, 1)) {
        return -1;
    }
    board::ConfigureIpUpDown(call.Arg(1), call.Arg(2) == "up");
    return 0;
}

// A link that is down is an answer, not a failure: the result is 0 either way, and only a refused
// device name gives -1.
int OnLink(const Call& call) {
    if (!Device(call, 1)) {
        return -1;
    }
    call.out << "Link for device " << call.Arg(1)
             << (board::GetLinkState(call.Arg(1)) ? " is UP !" : " is DOWN !") << "\n";
    return 0;
}

int OnBlockInput(const Call& call) {
    return Device(call, 1) ? board::IPTablesBlockInputDevice(call.Arg(1)) : -1;
}

int OnFirewallPort(const Call& call) {
    unsigned long long port = 0;
    std::string message;
    // The range 1 to 65535 refuses port 0 and lets the cast to unsigned short below keep the exact
    // number.
    if (!Device(call, 1) || !Number(call, call.Arg(2), "port", 1, 65535, port)) {
        return -1;
    }
    const auto portNumber = static_cast<unsigned short>(port);
    const bool ok = call.Word() == "iptopenport"
                        ? board::IPTablesOpenPort(call.Arg(1), portNumber, call.Arg(3), message)
                        : board::IPTablesClosePort(call.Arg(1), portNumber, call.Arg(3), message);
    // Printed whether the call succeeded or not, so the message may accompany either result. It
    // goes through ConsoleText before it reaches the output.
    if (!message.empty()) {
        call.out << fwk::ConsoleText(message) << "\n";
    }
    return Result(ok);
}

// Both arguments are optional and positional: the limit can be given only after a port. "ntpsync"
// alone uses 123, the standard NTP port, and a limit of 2000; "ntpsync 123 500" changes just the
// limit.
int OnNtpSync(const Call& call) {
    unsigned long long port = 123;
    unsigned long long limit = 2000;
    if (call.ArgCount() >= 1 && !Number(call, call.Arg(1), "port", 1, 65535, port)) {
        return -1;
    }
    // The upper bound matches the 32-bit type the limit is cast to below, so no accepted value is
    // cut off.
    if (call.ArgCount() == 2 && !Number(call, call.Arg(2), "offset limit", 0, UINT32_MAX, limit)) {
        return -1;
    }
    return Result(board::IsNTPsynchronized(static_cast<unsigned short>(port),
                                           static_cast<std::uint32_t>(limit)));
}

// This handler and the next two take no arguments and return the board function's number as it is.
int OnResetSwitch(const Call&) {
    return board::ResetSwitch();
}
int OnConfigureSwitch(const Call&) {
    return board::ConfigureSwitch();
}
int OnFlush(const Call&) {
    return board::IPTablesFlush();
}

} // namespace

// The counts protect the handlers' Arg calls: the firewall port words read Arg(3) and so need 3.
// ntpsync needs 0 because it checks for its optional arguments itself.
std::vector<Command> NetworkCommands() {
    return {
        {"ipstatus", 1, OnIpStatus, 0},
        {"ipaddr", 2, OnConfigureIp, 0},
        {"hwaddr", 2, OnConfigureIp, 0},
        {"netmask", 2, OnConfigureIp, 0},
        {"broadcast", 2, OnConfigureIp, 0},
        {"gw", 1, OnGateway, 0},
        {"rmgw", 1, OnGateway, 0},
        {"ip", 2, OnIpUpDown, 0},
        {"link", 1, OnLink, 0},
        {"resetsw", 0, OnResetSwitch, 0},
        {"configsw", 0, OnConfigureSwitch, 0},
        {"iptblockin", 1, OnBlockInput, 0},
        {"iptopenport", 3, OnFirewallPort, 0},
        {"iptcloseport", 3, OnFirewallPort, 0},
        {"iptflush", 0, OnFlush, 0},
        {"ntpsync", 0, OnNtpSync, 0},
    };
}

} // namespace boardctl
