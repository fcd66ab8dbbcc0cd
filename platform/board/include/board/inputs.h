#pragma once

#include <string>

// The inputs, each a state file: "frequency" (the mains frequency in Hz as text,
// "50.00" without the file), "rm1" and "testbutton" ("1" or "0", "0" without the
// file), and the magnetic sensor (GetMagSensorValues).
namespace board {

// Non-zero on success.
int GetFrequencyCounter(std::string& frequency);
int GetInputPinRM1(bool& state);
int GetTestButtonState(bool& pressed);

// The three-axis magnetic sensor.
class TLV493 {
public:
    // Bx, By, Bz in microtesla, the temperature and the status (-1: no reading).
    static void ReadValues(int& bx, int& by, int& bz, int& temperature, int& status);
};

} // namespace board
