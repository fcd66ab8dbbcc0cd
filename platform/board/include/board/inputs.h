#pragma once

#include <string>

// The frequency counter and the magnetic sensor's reading as boardctl takes them (RM1
// and the test button are in board.h).
namespace board {

// The mains frequency in Hz as text: the state file "frequency", "50.00" without
// it. Non-zero on success.
int GetFrequencyCounter(std::string& frequency);

// The three-axis magnetic sensor.
class TLV493 {
public:
    // Bx, By, Bz in microtesla, the temperature and the status (-1: no reading).
    static void ReadValues(int& bx, int& by, int& bz, int& temperature, int& status);
};

} // namespace board
