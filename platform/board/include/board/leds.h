#pragma once

#include <string>

// Blinking the status LEDs 0 to 5 (SwitchLed in board.h switches one on or off).
// Each is the state file "led<n>": "1", "0", "blink" or "delay <off ms> <on ms>".
namespace board {

constexpr int kLedCount = 6;

// A number outside 0 to 5 drives nothing and fails.
bool BlinkLed(int led);
// Blinks with the given off and on times, each a decimal number of milliseconds.
bool setLedDelay(int led, const std::string& offMs, const std::string& onMs);

} // namespace board
