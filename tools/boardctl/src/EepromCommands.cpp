// boardctl's EEPROM commands: its fields and the boot configuration it shares with the CPU.
#include "BoardCall.h"

#include "board/eeprom.h"
#include "board/names.h"
#include "board/system.h"
#include "fwk/cHelper.h"

namespace boardctl {

namespace {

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
// Compared with the keys asked for, to decide whether the read value is shown or masked.
const char* const kKeyField = "key";

// Matches the whole option, dash included, and gives nullptr for anything else, which the callers
// use to skip words that are no option.
const char* EepromKey(const std::string& option) {
    for (const auto& entry : kEepromOptions) {
        if (option == entry.first) {
            return entry.second;
        }
    }
    return nullptr;
}

// The eight bits of a boot byte, one line each.
void PrintBootBits(const Call& call, unsigned char byte) {
    // Indexed by bit number, then by the bit's value, so each pair holds the text for 0 first and
    // for 1 second. The rows must stay in bit order, lowest bit first.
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
        // For byte 0x41, bits 0 and 6 are set: the first line reads "Active rootfs: rootfs1", the
        // seventh "Should be bootstream: 1", and the other six show their text for 0.
        call.out << kBits[bit][(byte >> bit) & 1] << "\n";
    }
}

// The first argument picks the action, and an unknown one gives -1 without a line. The boot
// actions return the byte itself on success, so their result is a value and not a plain success
// code.
int OnEeprom(const Call& call) {
    const std::string& action = call.Arg(1);
    Fields fields;
    if (action == "clean") {
        return Written(call, board::EepromErase());
    }
    if (action == "read") {
        bool keyAsked = false;
        // Starts at 2 because argument 1 is the action. Words that are no option are passed over,
        // and an option named twice still makes one entry, since the map holds each key once.
        for (std::size_t n = 2; n <= call.ArgCount(); ++n) {
            if (const char* key = EepromKey(call.Arg(n))) {
                fields[key] = "";
                keyAsked = keyAsked || std::string(key) == kKeyField;
            }
        }
        // A bare "eeprom read" asks for every field in the table. keyAsked stays false on this
        // path, so the key is masked in the full listing.
        if (call.ArgCount() == 1) {
            for (const auto& entry : kEepromOptions) {
                fields[entry.second] = "";
            }
        }
        const bool ok = board::EepromRead(fields);
        auto key = fields.find(kKeyField);
        // Has to come after the read, which fills the value, and before the print. An empty key is
        // left empty, so the listing still shows that none is stored.
        if (!keyAsked && key != fields.end() && !key->second.empty()) {
            key->second = kMasked;
        }
        // Printed even after a failed read; the failure is carried by the result alone.
        PrintFields(call, fields, "\t");
        return Result(ok);
    }
    if (action == "write") {
        // A value is looked at as an option too, so "-sn -pdate 1" stores "-pdate" as sn.
        for (std::size_t n = 2; n < call.ArgCount(); ++n) {
            // The loop ends one short of the last argument, so n + 1 is a valid index here. With
            // "-sn 12 -bc 3" the options at 2 and 4 take the values at 3 and 5.
            if (const char* key = EepromKey(call.Arg(n))) {
                fields[key] = call.Arg(n + 1);
            }
        }
        // All values are checked before the single write, so one refused value leaves the whole
        // EEPROM untouched.
        for (const auto& field : fields) {
            if (!Text(call, field.second, "value", board::IsFieldValue)) {
                return -1;
            }
        }
        return Written(call, board::EepromWrite(fields));
    }
    if (action == "bootread") {
        unsigned char byte = 0;
        if (!board::EepromReadBootConf(byte)) {
            return -1;
        }
        call.out << fwk::FormatString("Bootbyte: 0x%02X", byte) << "\n";
        // A stored 0x05 prints "Bootbyte: 0x05" and returns 5. A failed read returns -1, which
        // lies outside the 0 to 255 a byte can give.
        return byte;
    }
    if (action == "bootwrite") {
        unsigned long long value = 0;
        // The table requires just the action, since the other actions can do without more, so the
        // missing byte has to be caught here before Arg(2) is touched.
        if (call.ArgCount() < 2) {
            call.out << "Command: " << call.Word() << ": Zuwenig Parameter\n";
            return -1;
        }
        // The upper limit of 255 is what makes the casts to unsigned char below lossless.
        if (!Number(call, call.Arg(2), "byte", 0, 255, value)) {
            return -1;
        }
        // Only the failure goes through Written, for its line about the board; a success prints
        // the byte and returns it, as bootread does.
        if (!board::EepromWriteBootConf(static_cast<unsigned char>(value))) {
            return Written(call, false);
        }
        call.out << fwk::FormatString("written Bootbyte: 0x%02X", static_cast<unsigned>(value))
                 << "\n";
        return static_cast<int>(value);
    }
    return -1;
}

// Compares the two copies of the boot configuration. A mismatch is reported in the text but is no
// failure: the result is 0 whenever both could be read.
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
    // With equal bytes the second list would repeat the first, so the EEPROM's bits appear only
    // when they differ.
    if (eeprom != cpu) {
        call.out << "\nEEPROM Register settings:\n";
        PrintBootBits(call, eeprom);
    }
    return 0;
}

int OnBootBit(const Call& call) {
    unsigned long long bit = 0;
    // A byte has bits 0 to 7; anything else is refused before the board is touched.
    if (!Number(call, call.Arg(2), "bit", 0, 7, bit)) {
        return -1;
    }
    const auto bitNumber = static_cast<unsigned char>(bit);
    return Written(call, call.Arg(1) == "set" ? board::EepromBootConfSetBit(bitNumber)
                                              : board::EepromBootConfClrBit(bitNumber));
}

// Writes the CPU's copy through WriteBootConfToCPU, while "eeprom bootwrite" goes to the EEPROM.
// Unlike that command, it returns the outcome of the write and not the byte.
int OnSetCpuBoot(const Call& call) {
    unsigned long long value = 0;
    if (!Number(call, call.Arg(1), "byte", 0, 255, value)) {
        return -1;
    }
    auto byte = static_cast<unsigned char>(value);
    return Written(call, board::WriteBootConfToCPU(byte));
}

} // namespace

// The counts are the least each handler needs before it reads its arguments: bootbit uses Arg(1)
// and Arg(2) unchecked and relies on the 2 here. The index is 0 throughout, as no handler in this
// group looks at it.
std::vector<Command> EepromCommands() {
    return {
        {"eeprom", 1, OnEeprom, 0},
        {"bootconf", 0, OnBootConf, 0},
        {"bootbit", 2, OnBootBit, 0},
        {"setcpuboot", 1, OnSetCpuBoot, 0},
    };
}

} // namespace boardctl
