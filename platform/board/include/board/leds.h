#pragma once

#include <string>

// The status LEDs 0 to 5. Each is the state file "led<n>": "on", "off", "blink" or
// "delay <off ms> <on ms>".
namespace board {

constexpr int kLedCount = 6;

// A number outside 0 to 5 switches nothing.
void SwitchLed(int led, bool on);
bool BlinkLed(int led);
// Blinks with the given off and on times, each a decimal number of milliseconds.
bool setLedDelay(int led, const std::string& offMs, const std::string& onMs);

} // namespace board
