/*
 * Keeps the identification fields and the boot byte together in one entries file. Each change
 * reads the whole file, alters its own keys and writes everything back, so the other entries
 * survive; a failed read stops the change before anything is written. The boot byte's key is not
 * in the field table, so the general read and write reject it and only the boot functions reach
 * it.
 */
#include "board/eeprom.h"

#include "StateEntries.h"
#include "board/board.h"
#include "board/names.h"
#include "fwk/cHelper.h"

#include <algorithm>
#include <iterator>

namespace board {

namespace {
const char* const kFile = "eeprom";
const char* const kBootKey = "bootconf";
const char* const kCpuFile = "cpu-bootconf";
const char* const kFields[] = {"ver",  "hwid", "swid",  "hwver",      "osc",       "bc",
                               "mac0", "mac1", "mac2",  "sn",         "devid",     "pdate",
                               "key",  "oem",  "wmbus", "mnterrinit", "mnterrrun", "romsig"};

bool IsField(const std::string& key) {
    return std::find(std::begin(kFields), std::end(kFields), key) != std::end(kFields);
}

// Empty text counts as 0, which is how a boot byte that was never written arrives here. Text such
// as "256" fails and leaves the byte as it was.
bool ToByte(const std::string& text, unsigned char& byte) {
    unsigned int value = 0;
    if (!fwk::cHelper::StringToNum(text.empty() ? "0" : text, value) || value > 255) {
        return false;
    }
    byte = static_cast<unsigned char>(value);
    return true;
}

// Reads, changes and rewrites the byte. With 5 stored, setting bit 1 uses mask 2 and writes 7;
// clearing bit 0 uses mask 1 and writes 4.
bool ChangeBootByte(unsigned char bit, bool set) {
    unsigned char byte = 0;
    if (bit > 7 || !EepromReadBootConf(byte)) {
        return false;
    }
    const auto mask = static_cast<unsigned char>(1u << bit);
    return EepromWriteBootConf(static_cast<unsigned char>(set ? byte | mask : byte & ~mask));
}
} // namespace

// The boot byte lives in the same file, so it is erased too and reads as 0 afterwards.
bool EepromErase() {
    return WriteStateFile(kFile, "");
}

bool EepromRead(std::map<std::string, std::string>& fields) {
    Entries stored;
    if (!ReadEntries(kFile, stored)) {
        return false;
    }
    bool known = true;
    for (auto& field : fields) {
        known = known && IsField(field.first);
        // An unknown key gets an empty value and makes the result false, but the loop goes on, so
        // the known fields are still filled. Looking up a field that is not stored adds an empty
        // entry to the local copy only.
        field.second = IsField(field.first) ? stored[field.first] : "";
    }
    return known;
}

bool EepromWrite(std::map<std::string, std::string>& fields) {
    Entries stored;
    // All pairs are checked before the file is touched, so one bad pair keeps the whole map from
    // being written.
    for (const auto& field : fields) {
        if (!IsField(field.first) || !IsFieldValue(field.second)) {
            return false;
        }
    }
    if (!ReadEntries(kFile, stored)) {
        return false;
    }
    for (const auto& field : fields) {
        stored[field.first] = field.second;
    }
    return WriteEntries(kFile, stored);
}

bool EepromReadBootConf(unsigned char& byte) {
    Entries stored;
    return ReadEntries(kFile, stored) && ToByte(stored[kBootKey], byte);
}

bool EepromWriteBootConf(unsigned char byte) {
    Entries stored;
    if (!ReadEntries(kFile, stored)) {
        return false;
    }
    stored[kBootKey] = std::to_string(byte);
    return WriteEntries(kFile, stored);
}

bool EepromBootConfSetBit(unsigned char bit) {
    return ChangeBootByte(bit, true);
}

bool EepromBootConfClrBit(unsigned char bit) {
    return ChangeBootByte(bit, false);
}

bool GetBootConf(unsigned char& eeprom, unsigned char& cpu) {
    // Without a CPU file the CPU's byte reads as 0. When only the CPU's part fails, the first
    // output has already been filled.
    return EepromReadBootConf(eeprom) && ToByte(ReadWord(kCpuFile, "0"), cpu);
}

bool WriteBootConfToCPU(unsigned char& byte) {
    return WriteWord(kCpuFile, std::to_string(byte)) && ToByte(ReadWord(kCpuFile, ""), byte);
}

} // namespace board
