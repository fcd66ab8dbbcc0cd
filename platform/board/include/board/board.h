#pragma once

#include <string>

// The simulated board. Its state lives in small files in the folder named by the
// property "board.dir" (else the environment's BOX_BOARD_DIR, else
// "/var/lib/loadcontrol/board"), so that separate
// processes see the same relays and inputs, and tests set an input by writing its
// file.
namespace board {

// The relay outputs; 4 names no relay. Its type is int wide, so that any number
// read from outside can be held and looked up without undefined behaviour.
enum _RelaisNameEnum : int {
    relay_s1 = 0,
    relay_s2 = 1,
    relay_w1 = 2,
    relay_w2 = 3,
    relay_none = 4,
    power_4 = 5,
    power_s = 6,
    power_w = 7,
};

// The relay names' texts, indexed by _RelaisNameEnum; look numbers from outside up
// with RelaisNameText.
extern const char* const _RelaisNameStrings[8];
const char* RelaisNameText(long long relay);

// The magnetic sensor: three axes in microtesla, the temperature in degrees
// Celsius and a status (1 a valid reading, 0 no valid reading, -1 no sensor).
// From the file "magsensor": five integers separated by blanks; without the file,
// a quiet valid reading (0 0 0 25 1). Returns 0, or -1 when the file is unreadable.
int GetMagSensorValues(int& bx, int& by, int& bz, int& temperature, int& status);

// Drives a relay output: the file named after the relay holds "1" (on) or "0" (off).
// `offDelayMs` is the time a real relay needs to drop; the simulation has none.
// False for a name outside the table or a file that cannot be written.
bool SwitchRelais(_RelaisNameEnum relay, bool on, int offDelayMs);
// The state a relay output was last driven to: false without its file.
bool GetRelaisState(_RelaisNameEnum relay, bool& on);

// Switches a status LED: the file "led<n>" holds "1" or "0".
bool SwitchLed(int led, bool on);

// The digital input RM1 and the test button: the files "rm1" and "testbutton" hold
// "1" while the input is set; without its file an input reads as not set. False
// when the file holds anything else.
bool GetInputPinRM1(bool& state);
bool GetTestButtonState(bool& pressed);

// True when the Ethernet device exists: the file "net/<name>" (a device name never
// names a path of its own).
bool EthExists(const std::string& device);

// The board folder, and the state files in it, for the board's own operations and
// the tests that drive them.
std::string BoardDir();
bool ReadStateFile(const std::string& name, std::string& text);
bool WriteStateFile(const std::string& name, const std::string& text);
// Removes the temporaries that interrupted writes of ended processes left in the
// board folder; each process that writes there calls it at its start.
void RemoveTemporaries();

} // namespace board
