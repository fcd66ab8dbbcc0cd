#include "board/inputs.h"

#include "StateEntries.h"
#include "board/board.h"
#include "board/names.h"

namespace board {

namespace {
int ReadPin(const std::string& name, bool& state) {
    const std::string word = ReadWord(name, "0");
    if (word != "0" && word != "1") {
        return 0;
    }
    state = word == "1";
    return 1;
}
} // namespace

int GetFrequencyCounter(std::string& frequency) {
    const std::string word = ReadWord("frequency", "50.00");
    if (!IsFieldValue(word)) {
        return 0;
    }
    frequency = word;
    return 1;
}

int GetInputPinRM1(bool& state) {
    return ReadPin("rm1", state);
}

int GetTestButtonState(bool& pressed) {
    return ReadPin("testbutton", pressed);
}

void TLV493::ReadValues(int& bx, int& by, int& bz, int& temperature, int& status) {
    GetMagSensorValues(bx, by, bz, temperature, status);
}

} // namespace board
