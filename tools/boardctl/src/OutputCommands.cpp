// boardctl's outputs: the LEDs, the relays and the power ports.
#include "BoardCall.h"

#include "board/board.h"
#include "board/leds.h"
#include "board/system.h"

#include <cstdint>

namespace boardctl {

namespace {

// The LED numbers that "led4" to "led7" and "leds" switch, and that "blinkleds" and
// "delayleds" drive.
constexpr int kSwitchedLeds = 4;
// The relays' off delay in milliseconds.
constexpr int kRelayOffDelayMs = 300;

// The table asks for no argument, so a missing on/off is answered here with the LED's own line and
// result 1, not with the general message and -1.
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
    // "led2 on" switches LED 2 alone. "leds" has index -1 and "led5" has 5, so both fall through
    // to the loop over all four.
    if (call.index >= 0 && call.index < kSwitchedLeds) {
        return Written(call, board::SwitchLed(call.index, on));
    }
    bool ok = true;
    // Stops at the first LED the board does not take; those before it stay switched, and the
    // command reports failure.
    for (int led = 0; ok && led < kSwitchedLeds; ++led) {
        ok = board::SwitchLed(led, on);
    }
    return Written(call, ok);
}

int OnBlinkLed(const Call& call) {
    if (call.index >= 0) {
        return Written(call, board::BlinkLed(call.index));
    }
    bool ok = true;
    // Runs to board::kLedCount, not to kSwitchedLeds, so the range comes from the board library.
    for (int led = 0; ok && led < board::kLedCount; ++led) {
        ok = board::BlinkLed(led);
    }
    return Written(call, ok);
}

int OnDelayLed(const Call& call) {
    unsigned long long unused = 0;
    // The numbers are only checked: setLedDelay takes the texts themselves, so the parsed value is
    // dropped. Both are checked before the first LED is changed.
    if (!Number(call, call.Arg(1), "off time", 0, UINT32_MAX, unused) ||
        !Number(call, call.Arg(2), "on time", 0, UINT32_MAX, unused)) {
        return -1;
    }
    if (call.index >= 0) {
        return Written(call, board::setLedDelay(call.index, call.Arg(1), call.Arg(2)));
    }
    bool ok = true;
    for (int led = 0; ok && led < board::kLedCount; ++led) {
        ok = board::setLedDelay(led, call.Arg(1), call.Arg(2));
    }
    return Written(call, ok);
}

// A missing argument and a wrong one share one line and result 1. The count is tested first, so
// Arg(1) is read only if it exists.
int OnRelais(const Call& call) {
    if (call.ArgCount() == 0 || (call.Arg(1) != "on" && call.Arg(1) != "off")) {
        call.out << "fehlendes Steuerkommando RELAIS\n";
        return 1;
    }
    return Written(call, board::SwitchRelais(static_cast<board::_RelaisNameEnum>(call.index),
                                             call.Arg(1) == "on", kRelayOffDelayMs));
}

int OnPowerPort(const Call& call) {
    return Written(
        call, board::PowerSwitchPort(static_cast<unsigned int>(call.index), call.Arg(1) == "on"));
}

} // namespace

// An index of -1 marks the words that address a whole family; the numbered words carry their
// number. The power ports count from 1, the LEDs and relays from 0.
std::vector<Command> OutputCommands() {
    std::vector<Command> commands = {
        {"leds", 0, OnLed, -1},           {"blinkleds", 0, OnBlinkLed, -1},
        {"delayleds", 2, OnDelayLed, -1}, {"powport1", 1, OnPowerPort, 1},
        {"powport2", 1, OnPowerPort, 2},
    };
    for (int n = 0; n < 8; ++n) {
        commands.push_back({"led" + std::to_string(n), 0, OnLed, n});
    }
    // The same bound as the loops over all LEDs in the handlers, so the single words cover exactly
    // the LEDs the family words drive.
    for (int n = 0; n < board::kLedCount; ++n) {
        commands.push_back({"blinkled" + std::to_string(n), 0, OnBlinkLed, n});
        commands.push_back({"delayled" + std::to_string(n), 2, OnDelayLed, n});
    }
    for (int n = 0; n < 4; ++n) {
        commands.push_back({"relais" + std::to_string(n), 0, OnRelais, n});
    }
    return commands;
}

} // namespace boardctl
