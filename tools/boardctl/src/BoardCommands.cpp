#include "BoardCommands.h"

#include "board/board.h"
#include "board/eeprom.h"
#include "board/firewall.h"
#include "board/inputs.h"
#include "board/leds.h"
#include "board/names.h"
#include "board/network.h"
#include "board/system.h"
#include "fwk/cHelper.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <thread>

namespace boardctl {

namespace {

using Fields = std::map<std::string, std::string>;

// One call of a command: the command line (args[0] the command word), the number
// of the LED or relay a family word names, and where the lines go.
struct Call {
    const std::vector<std::string>& args;
    int index;
    std::ostream& out;

    const std::string& Word() const { return args[0]; }
    const std::string& Arg(std::size_t n) const { return args[n]; }
    std::size_t ArgCount() const { return args.size() - 1; }
};

using Handler = int (*)(const Call&);

// The LED numbers that "led4" to "led7" and "leds" switch, and that "blinkleds" and
// "delayleds" drive.
constexpr int kSwitchedLeds = 4;
// The relays' off delay in milliseconds.
constexpr int kRelayOffDelayMs = 300;
// What an EEPROM field holding key material shows unless it is asked for by name.
const char* const kMasked = "*****";

// The EEPROM fields: the option, the field's key.
const std::pair<const char*, const char*> kEepromOptions[] = {{"-ver", "ver"},
                                                              {"-hwid", "hwid"},
                                                              {"-swid", "swid"},
                                                              {"-hwver", "hwver"},
                                                              {"-osc", "osc"},
                                                              {"-bc", "bc"},
                                                              {"-mac0", "mac0"},
                                                              {"-mac1", "mac1"},
                                                              {"-mac2", "mac2"},
                                                              {"-sn", "sn"},
                                                              {"-devid", "devid"},
                                                              {"-pdate", "pdate"},
                                                              {"-key", "key"},
                                                              {"-oem", "oem"},
                                                              {"-wmbus", "wmbus"},
                                                              {"-mnterrinit", "mnterrinit"},
                                                              {"-mnterrrun", "mnterrrun"},
                                                              {"-romsig", "romsig"}};
const char* const kKeyField = "key";

const char* EepromKey(const std::string& option) {
    for (const auto& entry : kEepromOptions) {
        if (option == entry.first) {
            return entry.second;
        }
    }
    return nullptr;
}

void PrintFields(const Call& call, const Fields& fields, const char* separator) {
    for (const auto& field : fields) {
        call.out << field.first << separator << field.second << "\n";
    }
}

// A command-line text as it may be shown back: control characters become '?'.
std::string Shown(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

// A decimal number from the command line, the whole text, from `min` to `max`;
// otherwise a line saying so and false.
bool Number(const Call& call, const std::string& text, const char* what, unsigned long long min,
            unsigned long long max, unsigned long long& value) {
    unsigned long long read = 0;
    if (!fwk::cHelper::StringToNum(text, read) || read < min || read > max) {
        call.out << "Command: " << call.Word() << ": " << what << " '" << Shown(text)
                 << "' is no number from " << min << " to " << max << "\n";
        return false;
    }
    value = read;
    return true;
}

// A free text from the command line checked against its form before the board
// sees it; otherwise a line saying so and false.
bool Text(const Call& call, const std::string& text, const char* what,
          bool (*isValid)(const std::string&)) {
    if (!isValid(text)) {
        call.out << "Command: " << call.Word() << ": invalid " << what << " '" << Shown(text)
                 << "'\n";
        return false;
    }
    return true;
}

bool Device(const Call& call, std::size_t n) {
    return Text(call, call.Arg(n), "device", board::IsDeviceName);
}

int Result(bool ok) {
    return ok ? 0 : -1;
}

// The eight bits of a boot byte, one line each.
void PrintBootBits(const Call& call, unsigned char byte) {
    static const char* const kBits[8][2] = {
        {"Active rootfs: rootfs0", "Active rootfs: rootfs1"},
        {"rootfs not updated", "rootfs updated"},
        {"bootstream not updated", "bootstream updated"},
        {"Update didn´t failed", "Update failed"},
        {"previous rootsfs not updated", "previous rootsfs updated"},
        {"previous BootStream not updated", "previous BootStream updated"},
        {"Should be bootstream: 0", "Should be bootstream: 1"},
        {"Active bootstream: 0", "Active bootstream: 1"},
    };
    for (int bit = 0; bit < 8; ++bit) {
        call.out << kBits[bit][(byte >> bit) & 1] << "\n";
    }
}

int OnLed(const Call& call) {
    if (call.ArgCount() == 0) {
        call.out << "fehlendes Steuerkommando LED\n";
        return 1;
    }
    if (call.Arg(1) != "on" && call.Arg(1) != "off") {
        call.out << "falsches Steuerkommando LED\n";
        return 1;
    }
    const bool on = call.Arg(1) == "on";
    if (call.index >= 0 && call.index < kSwitchedLeds) {
        board::SwitchLed(call.index, on);
    } else {
        for (int led = 0; led < kSwitchedLeds; ++led) {
            board::SwitchLed(led, on);
        }
    }
    return 0;
}

int OnBlinkLed(const Call& call) {
    if (call.index >= 0) {
        return Result(board::BlinkLed(call.index));
    }
    bool ok = true;
    for (int led = 0; ok && led < board::kLedCount; ++led) {
        ok = board::BlinkLed(led);
    }
    return Result(ok);
}

int OnDelayLed(const Call& call) {
    unsigned long long unused = 0;
    if (!Number(call, call.Arg(1), "off time", 0, UINT32_MAX, unused) ||
        !Number(call, call.Arg(2), "on time", 0, UINT32_MAX, unused)) {
        return -1;
    }
    if (call.index >= 0) {
        return Result(board::setLedDelay(call.index, call.Arg(1), call.Arg(2)));
    }
    bool ok = true;
    for (int led = 0; ok && led < board::kLedCount; ++led) {
        ok = board::setLedDelay(led, call.Arg(1), call.Arg(2));
    }
    return Result(ok);
}

int OnRelais(const Call& call) {
    if (call.ArgCount() == 0 || (call.Arg(1) != "on" && call.Arg(1) != "off")) {
        call.out << "fehlendes Steuerkommando RELAIS\n";
        return 1;
    }
    board::SwitchRelais(static_cast<board::_RelaisNameEnum>(call.index), call.Arg(1) == "on",
                        kRelayOffDelayMs);
    return 0;
}

int OnEeprom(const Call& call) {
    const std::string& action = call.Arg(1);
    Fields fields;
    if (action == "clean") {
        return Result(board::EepromErase());
    }
    if (action == "read") {
        bool keyAsked = false;
        for (std::size_t n = 2; n <= call.ArgCount(); ++n) {
            if (const char* key = EepromKey(call.Arg(n))) {
                fields[key] = "";
                keyAsked = keyAsked || std::string(key) == kKeyField;
            }
        }
        if (call.ArgCount() == 1) {
            for (const auto& entry : kEepromOptions) {
                fields[entry.second] = "";
            }
        }
        const bool ok = board::EepromRead(fields);
        auto key = fields.find(kKeyField);
        if (!keyAsked && key != fields.end() && !key->second.empty()) {
            key->second = kMasked;
        }
        PrintFields(call, fields, "\t");
        return Result(ok);
    }
    if (action == "write") {
        // A value is looked at as an option too, so "-sn -pdate 1" stores "-pdate" as sn.
        for (std::size_t n = 2; n < call.ArgCount(); ++n) {
            if (const char* key = EepromKey(call.Arg(n))) {
                fields[key] = call.Arg(n + 1);
            }
        }
        for (const auto& field : fields) {
            if (!Text(call, field.second, "value", board::IsFieldValue)) {
                return -1;
            }
        }
        return Result(board::EepromWrite(fields));
    }
    if (action == "bootread") {
        unsigned char byte = 0;
        if (!board::EepromReadBootConf(byte)) {
            return -1;
        }
        call.out << fwk::FormatString("Bootbyte: 0x%02X", byte) << "\n";
        return byte;
    }
    if (action == "bootwrite") {
        unsigned long long value = 0;
        if (call.ArgCount() < 2) {
            call.out << "Command: " << call.Word() << ": Zuwenig Parameter\n";
            return -1;
        }
        if (!Number(call, call.Arg(2), "byte", 0, 255, value) ||
            !board::EepromWriteBootConf(static_cast<unsigned char>(value))) {
            return -1;
        }
        call.out << fwk::FormatString("written Bootbyte: 0x%02X", static_cast<unsigned>(value))
                 << "\n";
        return static_cast<int>(value);
    }
    return -1;
}

int OnBootConf(const Call& call) {
    unsigned char eeprom = 0;
    unsigned char cpu = 0;
    if (!board::GetBootConf(eeprom, cpu)) {
        return -1;
    }
    call.out << fwk::FormatString("%s\t\tEeprom-Bootconf=0x%02X\t\tiMX28-Bootconf=0x%02X",
                                  eeprom == cpu ? "Bootconf match:" : "Bootconf dismatch:", eeprom,
                                  cpu)
             << "\n";
    call.out << "iMx28 Register settings:\n";
    PrintBootBits(call, cpu);
    if (eeprom != cpu) {
        call.out << "\nEEPROM Register settings:\n";
        PrintBootBits(call, eeprom);
    }
    return 0;
}

int OnVersion(const Call& call) {
    Fields versions;
    std::string error;
    for (std::size_t n = 1; n <= call.ArgCount(); ++n) {
        const std::string& option = call.Arg(n);
        if (option == "-all" || option == "-patch") {
            versions.clear();
            board::QuerySystemVersion(option == "-all" ? "allpackages" : "patches", versions,
                                      error);
            PrintFields(call, versions, "\t");
            return 0;
        }
        if (option == "-os") {
            versions["os"] = "";
        } else if (option == "-kernel") {
            versions["kernel"] = "";
        } else if (option == "-fw") {
            versions["Application"] = "";
        } else if (option.size() > 1 && option[0] == '-') {
            versions[option.substr(1)] = "";
        }
    }
    const bool ok = board::QuerySystemVersion("single", versions, error);
    PrintFields(call, versions, "\t");
    return Result(ok);
}

int OnIpStatus(const Call& call) {
    const std::string& device = call.Arg(1);
    if (!Device(call, 1)) {
        return -1;
    }
    call.out << "Device " << device << (board::GetIPDeviceState(device) ? " is UP !" : " is DOWN !")
             << "\n";
    using Getter = int (*)(const std::string&, std::string&);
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

int OnTimeZone(const Call& call) {
    std::string zone;
    std::string error;
    if (call.ArgCount() >= 1 && call.Arg(1) == "get") {
        if (!board::GetTimeZone(zone, error)) {
            call.out << "Error determining current local timezone info, Error: " << error << " !\n";
            return -1;
        }
        call.out << "current local timezone: " << zone << "\n";
        return 0;
    }
    if (call.ArgCount() >= 2 && call.Arg(1) == "set") {
        zone = call.Arg(2);
        if (!Text(call, zone, "time zone", board::IsZoneName)) {
            return -1;
        }
        if (!board::SetTimeZone(zone, error)) {
            call.out << "Error setting timezone: " << zone << ", Error: " << error << " !\n";
            return -1;
        }
        call.out << "Set timezone to " << zone << " successfully !\n";
        return 0;
    }
    call.out << "Error: unknown command !\n";
    return -1;
}

int OnSelfTest(const Call& call) {
    const std::string& kind = call.Arg(1);
    std::string error;
    bool ok = false;
    if (kind == "flash") {
        ok = board::selfTestFlash(error);
    } else if (kind == "ram") {
        ok = board::selfTestRam({"rand", "sub", "and", "div", "mul", "or", "xor"}, error);
    } else if (kind == "proclist") {
        Fields processes;
        ok = board::selfTestListRunningProcesses(processes, error);
        if (ok) {
            PrintFields(call, processes, "\t\t");
        }
    } else if (kind == "sm") {
        ok = board::selfTestSm(error);
    } else {
        call.out << "Unknown selftest: " << Shown(kind) << "\n";
        return -1;
    }
    if (!ok && !error.empty()) {
        call.out << "Selftest \"" << kind << "\" failed: " << error << "\n";
    }
    return Result(ok);
}

void PrintReading(const Call& call, bool& failed) {
    int bx = 0, by = 0, bz = 0, temperature = 0, status = 0;
    board::TLV493::ReadValues(bx, by, bz, temperature, status);
    failed = status == -1;
    if (failed) {
        call.out << "Fehler beim lesen der Werte vom Sensor!" << std::endl;
    } else {
        call.out << fwk::FormatString("Values: Bx= %d uT\t, By= %d uT\t, Bz= %d uT\t, temp= %d", bx,
                                      by, bz, temperature)
                 << std::endl;
    }
}

int OnMagSensor(const Call& call) {
    if (call.ArgCount() >= 3) {
        call.out << "Command: " << call.Word() << ": Zuviele Parameter\n";
        return -1;
    }
    bool failed = false;
    if (call.ArgCount() >= 1 && call.Arg(1) == "-val") {
        PrintReading(call, failed);
        return failed ? -1 : 1;
    }
    if (call.ArgCount() >= 1 && call.Arg(1) == "-loop") {
        int count = 10;
        if (call.ArgCount() == 2 &&
            (!fwk::cHelper::StringToNum(call.Arg(2), count) || count <= 0)) {
            call.out << "Parameterfehler!\n";
            return -1;
        }
        for (int reading = 0; reading < count; ++reading) {
            PrintReading(call, failed);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    return 1;
}

int OnGateway(const Call& call) {
    const std::string& address = call.Arg(1);
    std::string error;
    if (!Text(call, address, "address", board::IsIpv4Address)) {
        return -1;
    }
    const bool ok = call.Word() == "gw" ? board::ConfigureIpDefaultGateway(address, error)
                                        : board::RemoveIPDefaultGateway(address, error);
    if (!ok) {
        call.out << "ERROR: " << error << "\n";
    }
    return Result(ok);
}

int OnConfigureIp(const Call& call) {
    using Setter = int (*)(const std::string&, const std::string&);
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
            if (!Device(call, 1) || !Text(call, call.Arg(2), setting.what, setting.isValid)) {
                return -1;
            }
            return setting.set(call.Arg(1), call.Arg(2));
        }
    }
    return -1;
}

int OnIpUpDown(const Call& call) {
    if (!Device(call, 1)) {
        return -1;
    }
    board::ConfigureIpUpDown(call.Arg(1), call.Arg(2) == "up");
    return 0;
}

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
    if (!Device(call, 1) || !Number(call, call.Arg(2), "port", 1, 65535, port)) {
        return -1;
    }
    const auto portNumber = static_cast<unsigned short>(port);
    const bool ok = call.Word() == "iptopenport"
                        ? board::IPTablesOpenPort(call.Arg(1), portNumber, call.Arg(3), message)
                        : board::IPTablesClosePort(call.Arg(1), portNumber, call.Arg(3), message);
    if (!message.empty()) {
        call.out << Shown(message) << "\n";
    }
    return Result(ok);
}

int OnDisk(const Call& call) {
    const bool hasPath = call.ArgCount() >= 1;
    const std::string path = hasPath ? call.Arg(1) : "/";
    if (!Text(call, path, "path", board::IsPathName)) {
        return -1;
    }
    const std::string shownPath = hasPath ? path : "root (/)";
    if (call.Word() == "diskfree") {
        call.out << "Free disk space for path: " << shownPath
                 << " is [bytes]: " << board::GetFreeDiskSpace(path);
    } else if (call.Word() == "disk") {
        call.out << "Disk size for path: " << shownPath
                 << " is [bytes]: " << board::GetDiskSize(path);
    } else {
        call.out << "Used disk size for path: " << shownPath
                 << " is [bytes]: " << board::GetUsedDiskSpace(path);
    }
    call.out << "\n";
    return 0;
}

int OnTamper(const Call& call) {
    const int status = board::ReadTamperStatus();
    static const char* const kTexts[] = {"Tamper OK", "Tamper released",
                                         "Tamper OK, but released in the past"};
    call.out << (status >= 1 && status <= 3 ? kTexts[status - 1] : "Error getting tamper status")
             << "\n";
    return status;
}

int OnTamperReboot(const Call& call) {
    const int result = board::TamperReboot();
    call.out << (result < 0 ? "Tamper Firmware reboot failed..."
                            : "Tamper Firmware successfully rebooted...")
             << "\n";
    return result;
}

int OnPowerPort(const Call& call) {
    return Result(
        board::PowerSwitchPort(static_cast<unsigned int>(call.index), call.Arg(1) == "on"));
}

int OnBattery(const Call& call) {
    call.out << fwk::FormatString("Battery voltage: %d mV (%d %%)", board::GetBattVoltage_mv(),
                                  board::GetBattVoltage_percent())
             << "\n";
    return 0;
}

int OnCurrent12v(const Call& call) {
    call.out << "Meter bus current (U=12V): " << board::GetCurrent12v_mA() << "\n";
    return 0;
}

int OnNtpSync(const Call& call) {
    unsigned long long port = 123;
    unsigned long long limit = 2000;
    if (call.ArgCount() >= 1 && !Number(call, call.Arg(1), "port", 1, 65535, port)) {
        return -1;
    }
    if (call.ArgCount() == 2 && !Number(call, call.Arg(2), "offset limit", 0, UINT32_MAX, limit)) {
        return -1;
    }
    return Result(board::IsNTPsynchronized(static_cast<unsigned short>(port),
                                           static_cast<std::uint32_t>(limit)));
}

int OnBootBit(const Call& call) {
    unsigned long long bit = 0;
    if (!Number(call, call.Arg(2), "bit", 0, 7, bit)) {
        return -1;
    }
    const auto bitNumber = static_cast<unsigned char>(bit);
    return Result(call.Arg(1) == "set" ? board::EepromBootConfSetBit(bitNumber)
                                       : board::EepromBootConfClrBit(bitNumber));
}

int OnSetCpuBoot(const Call& call) {
    unsigned long long value = 0;
    if (!Number(call, call.Arg(1), "byte", 0, 255, value)) {
        return -1;
    }
    auto byte = static_cast<unsigned char>(value);
    return Result(board::WriteBootConfToCPU(byte));
}

int OnKill(const Call& call) {
    std::string error;
    if (!Text(call, call.Arg(1), "process name", board::IsProcessName)) {
        return -1;
    }
    return Result(board::KillProcessByName(call.Arg(1), error));
}

int OnFrequency(const Call& call) {
    std::string frequency;
    const int result = board::GetFrequencyCounter(frequency);
    if (result != 0) {
        call.out << "Mains frequency: " << frequency << " Hz\n";
    } else {
        call.out << "Error read frequency: \n";
    }
    return result;
}

int OnPin(const Call& call) {
    bool state = false;
    const bool rm1 = call.Word() == "rm1";
    const int result = rm1 ? board::GetInputPinRM1(state) : board::GetTestButtonState(state);
    if (result != 0) {
        call.out << (rm1 ? "RM1 Input is: " : "Testbutton state is: ") << (state ? 1 : 0) << "\n";
    }
    return result;
}

int OnWatchdog(const Call&) {
    return board::TriggerSysWD();
}
int OnResetSwitch(const Call&) {
    return board::ResetSwitch();
}
int OnConfigureSwitch(const Call&) {
    return board::ConfigureSwitch();
}
int OnFlush(const Call&) {
    return board::IPTablesFlush();
}
int OnTest(const Call&) {
    return 0;
}

struct Command {
    std::string word;
    // The arguments required after the command word.
    std::size_t needs;
    Handler handler;
    int index;
};

std::vector<Command> MakeCommands() {
    std::vector<Command> commands = {
        {"leds", 0, OnLed, -1},
        {"blinkleds", 0, OnBlinkLed, -1},
        {"delayleds", 2, OnDelayLed, -1},
        {"eeprom", 1, OnEeprom, 0},
        {"bootconf", 0, OnBootConf, 0},
        {"ver", 1, OnVersion, 0},
        {"ipstatus", 1, OnIpStatus, 0},
        {"tz", 0, OnTimeZone, 0},
        {"selftest", 1, OnSelfTest, 0},
        {"magsensor", 0, OnMagSensor, 0},
        {"wdt", 0, OnWatchdog, 0},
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
        {"diskfree", 0, OnDisk, 0},
        {"disk", 0, OnDisk, 0},
        {"diskuse", 0, OnDisk, 0},
        {"tamper", 0, OnTamper, 0},
        {"tamperreboot", 0, OnTamperReboot, 0},
        {"powport1", 1, OnPowerPort, 1},
        {"powport2", 1, OnPowerPort, 2},
        {"getbatt", 0, OnBattery, 0},
        {"ntpsync", 0, OnNtpSync, 0},
        {"bootbit", 2, OnBootBit, 0},
        {"setcpuboot", 1, OnSetCpuBoot, 0},
        {"getcurr12v", 0, OnCurrent12v, 0},
        {"sigkill", 1, OnKill, 0},
        {"frequency", 0, OnFrequency, 0},
        {"rm1", 0, OnPin, 0},
        {"testbutton", 0, OnPin, 0},
        {"test", 0, OnTest, 0},
    };
    for (int n = 0; n < 8; ++n) {
        commands.push_back({"led" + std::to_string(n), 0, OnLed, n});
    }
    for (int n = 0; n < board::kLedCount; ++n) {
        commands.push_back({"blinkled" + std::to_string(n), 0, OnBlinkLed, n});
        commands.push_back({"delayled" + std::to_string(n), 2, OnDelayLed, n});
    }
    for (int n = 0; n < 4; ++n) {
        commands.push_back({"relais" + std::to_string(n), 0, OnRelais, n});
    }
    return commands;
}

} // namespace

void PrintUsage(std::ostream& out) {
    const std::string indent(32, ' ');
    out << "Usage:\n"
        << "boardctl led<0|1|2|3s> <on|off>\n"
        << "boardctl blinkled<0|1|2|3s>\n"
        << "boardctl delayled<0|1|2|3s> <Offtime in ms> <Ontime in ms>\n"
        << "boardctl relais<0|1|2|3|s> <on|off>\n"
        << "boardctl frequency\n"
        << "boardctl rm1\n"
        << "boardctl testbutton\n"
        << "boardctl magsensor [-val|-loop <count>] <Value of xyz> | read values in a loop \n"
        << "boardctl wdt\n"
        << "boardctl ipaddr <eth-device> <IPv4-Adresse>\n"
        << "boardctl hwaddr <eth-device> <MAC-Adresse>\n"
        << "boardctl netmask <eth-device> <Netzmaske>\n"
        << "boardctl broadcast <eth-device> <Broadcast-Adresse>\n"
        << "boardctl gw <Default-Gateway-Adresse>\n"
        << "boardctl ip <eth-device> <up|down>\n"
        << "boardctl link <eth-device>\n"
        << "boardctl ipstatus <eth-device>\n"
        << "boardctl eeprom <clean|read|write> [-ver <ver> |& -hwid <hwid> |& -swid <swid> |& "
           "-hwver <hwver>]\n"
        << indent << "[-osc <osc> |& -bc <bc> |& -mac0 <mac0> |& -mac1 <mac1> |& -mac2 <mac2>]\n"
        << indent << "[-sn <sn> |& -devid <devid> |& -pdate <pdate> |& -key <key> |& -oem <oem>]\n"
        << indent
        << "[-wmbus <wmbus> |& -mnterrinit <err_cnt> |& -mnterrrun <err_cnt> |& -romsig "
           "<signature>]\n"
        << "boardctl eeprom <bootread|bootwrite> [<byte_value(dec)>]\n"
        << "boardctl ver [-os |& -kernel |& -fw |& -patch |& -<paket> |& -all\n"
        << "boardctl diskfree <pathfilename>\n"
        << "boardctl disk <pathfilename>\n"
        << "boardctl diskuse <pathfilename>\n"
        << "boardctl tamper\n"
        << "boardctl tamperreboot\n"
        << "boardctl ntpsync [<NTP_port>] [<Offset_Limit>]\n"
        << "boardctl bootconf\n"
        << "boardctl bootbit <set|clr> <bit_no>\n"
        << "boardctl setcpuboot <byte_value(dec)>\n"
        << "boardctl tz <get|set> [timezoneinfo]\n"
        << "boardctl selftest <flash|ram|proclist|sm>\n"
        << "boardctl sigkill <procname>\n"
        << "boardctl test\n";
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out) {
    static const std::vector<Command> kCommands = MakeCommands();
    if (args.empty()) {
        return -1;
    }
    for (const Command& command : kCommands) {
        if (command.word != args[0]) {
            continue;
        }
        if (args.size() - 1 < command.needs) {
            out << "Command: " << args[0] << ": Zuwenig Parameter\n";
            return -1;
        }
        return command.handler(Call{args, command.index, out});
    }
    return -1;
}

} // namespace boardctl
