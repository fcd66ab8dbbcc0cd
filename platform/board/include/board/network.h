#pragma once

#include <string>

// The network devices and the Ethernet switch. A device is the state file
// "net/<device>" (see EthExists): its first line is the device's IPv4 address
// (empty when it has none), the lines after it "<key> <value>" with the keys
// "hwaddr", "netmask", "broadcast", "state" and "link" ("up" or "down", "up" when
// absent) and the counters "rx-bytes", "tx-bytes", "rx-packets", "tx-packets". The
// default gateway is the state file "gateway". Every text is checked against its
// form (board/names.h) before anything is written.
namespace board {

// Puts a device on the simulated board, without an address, unless it is there:
// false for a name of the wrong form or when it cannot be written.
bool AddEthDevice(const std::string& device);

// 0 on success, -1 for an unknown device or a value of the wrong form.
int ConfigureIpAddr(const std::string& device, const std::string& address);
int ConfigureIpHw(const std::string& device, const std::string& mac);
int ConfigureIpNetmask(const std::string& device, const std::string& netmask);
int ConfigureIpBroadcast(const std::string& device, const std::string& address);
void ConfigureIpUpDown(const std::string& device, bool up);

bool ConfigureIpDefaultGateway(const std::string& address, std::string& error);
// Removes the default gateway when it is that address.
bool RemoveIPDefaultGateway(const std::string& address, std::string& error);

// True for up; false also for an unknown device.
bool GetLinkState(const std::string& device);
bool GetIPDeviceState(const std::string& device);

// 0 on success; -1 for an unknown device or a value that is not set.
int GetIpv4Addr(const std::string& device, std::string& address);
int GetNetmask(const std::string& device, std::string& netmask);
int GetBroadcast(const std::string& device, std::string& broadcast);
bool getIpStatistics(const std::string& device, unsigned int& rxBytes, unsigned int& txBytes,
                     unsigned int& rxPackets, unsigned int& txPackets, std::string& reason);

// The Ethernet switch, the state file "switch": 0 on success.
int ResetSwitch();
int ConfigureSwitch();

} // namespace board
