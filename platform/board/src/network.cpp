/*
 * Keeps each network device as a state file below net/, with the address on the first line and the
 * named settings after it. A setter checks its value, reads the whole file, changes one field and
 * writes everything back; a getter reads the file anew on each call, so nothing is cached. Since
 * setters refuse a device that cannot be read, AddEthDevice has to come first. The default gateway
 * and the switch state are single words outside the device files.
 */
#include "board/network.h"

#include "StateEntries.h"
#include "board/board.h"
#include "board/names.h"
#include "fwk/cHelper.h"

#include <sys/stat.h>

#include <sstream>

namespace board {

namespace {
// One device file: the address line and the settings after it.
struct Device {
    std::string address;
    Entries settings;
};

// Fails for an unknown name as well as for an unreadable file; callers report both the same way.
bool ReadDevice(const std::string& name, Device& device) {
    std::string text;
    if (!EthExists(name) || !ReadStateFile("net/" + name, text)) {
        return false;
    }
    const std::size_t end = text.find('\n');
    // The address line may carry blanks around the address.
    std::istringstream(text.substr(0, end)) >> device.address;
    // Without a line break the whole text is the address line, and the settings stay empty.
    device.settings = ParseEntries(end == std::string::npos ? "" : text.substr(end + 1));
    return true;
}

bool WriteDevice(const std::string& name, const Device& device) {
    return WriteStateFile("net/" + name, device.address + "\n" + FormatEntries(device.settings));
}

int SetSetting(const std::string& name, const std::string& key, const std::string& value,
               bool (*isValid)(const std::string&)) {
    Device device;
    // The value is checked before the file is touched, so a refused value changes nothing. A key
    // not yet present is added by the assignment below.
    if (!isValid(value) || !ReadDevice(name, device)) {
        return -1;
    }
    device.settings[key] = value;
    return WriteDevice(name, device) ? 0 : -1;
}

int GetSetting(const std::string& name, const std::string& key, std::string& value) {
    Device device;
    if (!ReadDevice(name, device)) {
        return -1;
    }
    auto it = device.settings.find(key);
    // A setting stored as empty counts as missing, and `value` then keeps what the caller had in
    // it.
    if (it == device.settings.end() || it->second.empty()) {
        return -1;
    }
    value = it->second;
    return 0;
}

bool IsUp(const std::string& name, const std::string& key) {
    Device device;
    // Anything but "down" counts as up, including a missing setting, so a newly added device is
    // up. The lookup may insert an empty entry, but just into this local copy. An unreadable
    // device is not up.
    return ReadDevice(name, device) && device.settings[key] != "down";
}
} // namespace

bool AddEthDevice(const std::string& device) {
    if (!IsDeviceName(device)) {
        return false;
    }
    if (EthExists(device)) {
        // Adding a device twice succeeds and keeps its address and settings.
        return true;
    }
    // mkdir makes one level at a time, so the board folder comes before net. Both results are
    // ignored because an existing folder is a normal failure here; if a folder is really missing,
    // the write below reports it.
    const std::string folder = BoardDir() + "/net";
    ::mkdir(BoardDir().c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    return WriteDevice(device, Device{});
}

int ConfigureIpAddr(const std::string& device, const std::string& address) {
    Device read;
    if (!IsIpv4Address(address) || !ReadDevice(device, read)) {
        return -1;
    }
    read.address = address;
    return WriteDevice(device, read) ? 0 : -1;
}

int ConfigureIpHw(const std::string& device, const std::string& mac) {
    return SetSetting(device, "hwaddr", mac, IsMacAddress);
}

int ConfigureIpNetmask(const std::string& device, const std::string& netmask) {
    return SetSetting(device, "netmask", netmask, IsNetmask);
}

int ConfigureIpBroadcast(const std::string& device, const std::string& address) {
    return SetSetting(device, "broadcast", address, IsIpv4Address);
}

void ConfigureIpUpDown(const std::string& device, bool up) {
    SetSetting(device, "state", up ? "up" : "down", IsFieldValue);
}

bool ConfigureIpDefaultGateway(const std::string& address, std::string& error) {
    if (!IsIpv4Address(address)) {
        error = "invalid address '" + address + "'";
        return false;
    }
    if (!WriteWord("gateway", address)) {
        error = "cannot write the gateway";
        return false;
    }
    return true;
}

bool RemoveIPDefaultGateway(const std::string& address, std::string& error) {
    // The caller must name the gateway that is stored; an empty address is refused even if it
    // matches.
    if (ReadWord("gateway", "") != address || address.empty()) {
        error = "no default gateway " + address;
        return false;
    }
    if (!WriteStateFile("gateway", "")) {
        error = "cannot write the gateway";
        return false;
    }
    return true;
}

bool GetLinkState(const std::string& device) {
    return IsUp(device, "link");
}

bool GetIPDeviceState(const std::string& device) {
    return IsUp(device, "state");
}

int GetIpv4Addr(const std::string& device, std::string& address) {
    Device read;
    // A new device has an empty address line, so this gives -1 until ConfigureIpAddr has stored an
    // address.
    if (!ReadDevice(device, read) || !IsIpv4Address(read.address)) {
        return -1;
    }
    address = read.address;
    return 0;
}

int GetNetmask(const std::string& device, std::string& netmask) {
    return GetSetting(device, "netmask", netmask);
}

int GetBroadcast(const std::string& device, std::string& broadcast) {
    return GetSetting(device, "broadcast", broadcast);
}

bool getIpStatistics(const std::string& device, unsigned int& rxBytes, unsigned int& txBytes,
                     unsigned int& rxPackets, unsigned int& txPackets, std::string& reason) {
    Device read;
    if (!ReadDevice(device, read)) {
        reason = "no device " + device;
        return false;
    }
    // The two arrays are paired by index, so a change of order in one needs the same change in the
    // other.
    unsigned int* counters[] = {&rxBytes, &txBytes, &rxPackets, &txPackets};
    const char* keys[] = {"rx-bytes", "tx-bytes", "rx-packets", "tx-packets"};
    for (int i = 0; i < 4; ++i) {
        // A missing counter reads as 0, while an unreadable one ends the loop. If tx-bytes is
        // broken, rxBytes is already filled and the two packet counters keep the caller's values.
        const std::string& text = read.settings[keys[i]];
        *counters[i] = 0;
        if (!text.empty() && !fwk::cHelper::StringToNum(text, *counters[i])) {
            reason = std::string("unreadable ") + keys[i];
            return false;
        }
    }
    return true;
}

int ResetSwitch() {
    return WriteWord("switch", "reset") ? 0 : -1;
}

int ConfigureSwitch() {
    return WriteWord("switch", "configured") ? 0 : -1;
}

} // namespace board
