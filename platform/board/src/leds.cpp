/*
 * Turns blink and delay requests into one text line in the LED's state file; SetLed refuses
 * numbers outside 0 to kLedCount - 1.
 */
#include "board/leds.h"

#include "board/board.h"
#include "fwk/cHelper.h"

namespace board {

namespace {
bool SetLed(int led, const std::string& state) {
    return led >= 0 && led < kLedCount && WriteStateFile("led" + std::to_string(led), state + "\n");
}
} // namespace

bool BlinkLed(int led) {
    return SetLed(led, "blink");
}

bool setLedDelay(int led, const std::string& offMs, const std::string& onMs) {
    unsigned int off = 0;
    unsigned int on = 0;
    // Both texts must parse before anything is written: "100" and "900" give "delay 100 900".
    return fwk::cHelper::StringToNum(offMs, off) && fwk::cHelper::StringToNum(onMs, on) &&
           SetLed(led, "delay " + std::to_string(off) + " " + std::to_string(on));
}

} // namespace board
