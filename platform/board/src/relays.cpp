/*
 * Writes "on" or "off" under the relay's name; the range check guards the name table's index.
 */
#include "board/relays.h"

#include "StateEntries.h"
#include "board/board.h"

namespace board {

void SwitchRelais(int relay, bool on, unsigned int /*offDelayMs*/) {
    if (relay >= relay_s1 && relay <= power_w && relay != relay_none) {
        WriteWord(_RelaisNameStrings[relay], on ? "on" : "off");
    }
}

} // namespace board
