/*
 * Reads the frequency as text and forwards the sensor query; a frequency word failing IsFieldValue
 * gives 0 and leaves the caller's string unchanged.
 */
#include "board/inputs.h"

#include "StateEntries.h"
#include "board/board.h"
#include "board/names.h"

namespace board {

int GetFrequencyCounter(std::string& frequency) {
    const std::string word = ReadWord("frequency", "50.00");
    if (!IsFieldValue(word)) {
        return 0;
    }
    frequency = word;
    return 1;
}

void TLV493::ReadValues(int& bx, int& by, int& bz, int& temperature, int& status) {
    GetMagSensorValues(bx, by, bz, temperature, status);
}

} // namespace board
