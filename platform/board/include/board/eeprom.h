#pragma once

#include <map>
#include <string>

// The EEPROM: the state file "eeprom", lines "<key> <value>" for its fields
// ("ver", "hwid", "swid", "hwver", "osc", "bc", "mac0", "mac1", "mac2", "sn",
// "devid", "pdate", "key", "oem", "wmbus", "mnterrinit", "mnterrrun", "romsig") and
// the boot-configuration byte ("bootconf", decimal). The CPU's copy of the boot
// configuration is the state file "cpu-bootconf".
namespace board {

bool EepromErase();
// Fills the value of every key of the map (empty when the field was never
// written); false, when a key names no field or the EEPROM cannot be read.
bool EepromRead(std::map<std::string, std::string>& fields);
// Writes the fields of the map, keeping the others; false, writing nothing, when a
// key names no field or a value is no field value (board/names.h).
bool EepromWrite(std::map<std::string, std::string>& fields);

bool EepromReadBootConf(unsigned char& byte);
bool EepromWriteBootConf(unsigned char byte);
// Bits 0 to 7; other numbers change nothing and fail.
bool EepromBootConfSetBit(unsigned char bit);
bool EepromBootConfClrBit(unsigned char bit);
// The EEPROM's and the CPU's boot byte.
bool GetBootConf(unsigned char& eeprom, unsigned char& cpu);
// Writes the byte to the CPU and gives back what the CPU then holds.
bool WriteBootConfToCPU(unsigned char& byte);

} // namespace board
