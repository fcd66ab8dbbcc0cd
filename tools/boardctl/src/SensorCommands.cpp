// boardctl's inputs and sensors: the magnetic sensor, the tamper switch, the battery,
// the meter bus current, the mains frequency and the input pins.
#include "BoardCall.h"

#include "board/board.h"
#include "board/inputs.h"
#include "board/system.h"
#include "fwk/cHelper.h"

#include <chrono>
#include <thread>

namespace boardctl {

namespace {

// A status of -1 means the reading failed, and the values are then not printed. `failed` is set
// anew on each call, so it tells of the latest reading only. std::endl flushes, so each line of a
// loop shows at once.
void PrintReading(const Call& call, bool& failed) {
    int bx = 0, by = 0, bz = 0, temperature = 0, status = 0;
    board::TLV493::ReadValues(bx, by, bz, temperature, status);
    failed = status == -1;
    if (failed) {
        call.out << "Fehler beim lesen der Werte vom Sensor!" << std::endl;
    } else {
        call.out << fwk::FormatString("Values: Bx= %d uT\t, By= %d uT\t, Bz= %d uT\t, temp= %d", bx,
                                      by, bz, temperature)
                 << std::endl;
    }
}

// Success gives 1 here, not 0. Without an argument, or with an unknown one, nothing is read and
// the result is 1 as well.
int OnMagSensor(const Call& call) {
    if (call.ArgCount() >= 3) {
        call.out << "Command: " << call.Word() << ": Zuviele Parameter\n";
        return -1;
    }
    bool failed = false;
    if (call.ArgCount() >= 1 && call.Arg(1) == "-val") {
        PrintReading(call, failed);
        return failed ? -1 : 1;
    }
    if (call.ArgCount() >= 1 && call.Arg(1) == "-loop") {
        int count = 10;
        // "-loop" alone keeps the default of 10. A given count must parse and be above zero, and
        // is refused before the first reading otherwise.
        if (call.ArgCount() == 2 &&
            (!fwk::cHelper::StringToNum(call.Arg(2), count) || count <= 0)) {
            call.out << "Parameterfehler!\n";
            return -1;
        }
        // A failed reading prints its line and the loop goes on. The pause follows the last
        // reading too, so "-loop 3" takes at least three seconds.
        for (int reading = 0; reading < count; ++reading) {
            PrintReading(call, failed);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    return 1;
}

// The status itself is the result, so 1 stands for the good state. Status 2 picks kTexts[1],
// "Tamper released"; the range test keeps any value outside 1 to 3 from indexing the array and
// shows the error text instead.
int OnTamper(const Call& call) {
    const int status = board::ReadTamperStatus();
    static const char* const kTexts[] = {"Tamper OK", "Tamper released",
                                         "Tamper OK, but released in the past"};
    call.out << (status >= 1 && status <= 3 ? kTexts[status - 1] : "Error getting tamper status")
             << "\n";
    return status;
}

// Only a negative result counts as failed; the number is returned unchanged in both cases.
int OnTamperReboot(const Call& call) {
    const int result = board::TamperReboot();
    call.out << (result < 0 ? "Tamper Firmware reboot failed..."
                            : "Tamper Firmware successfully rebooted...")
             << "\n";
    return result;
}

int OnBattery(const Call& call) {
    call.out << fwk::FormatString("Battery voltage: %d mV (%d %%)", board::GetBattVoltage_mv(),
                                  board::GetBattVoltage_percent())
             << "\n";
    return 0;
}

int OnCurrent12v(const Call& call) {
    call.out << "Meter bus current (U=12V): " << board::GetCurrent12v_mA() << "\n";
    return 0;
}

int OnFrequency(const Call& call) {
    std::string frequency;
    const int result = board::GetFrequencyCounter(frequency);
    // Here a non-zero result means the frequency was read and zero means an error, the reverse of
    // the getters behind "ipstatus".
    if (result != 0) {
        call.out << "Mains frequency: " << frequency << " Hz\n";
    } else {
        call.out << "Error read frequency: \n";
    }
    return result;
}

// Shared by "rm1" and "testbutton", told apart by the word. As with the frequency, non-zero means
// the read worked. The result says only that; the pin's state is in the printed line, which is
// left out when the read gives 0.
int OnPin(const Call& call) {
    bool state = false;
    const bool rm1 = call.Word() == "rm1";
    const int result = rm1 ? board::GetInputPinRM1(state) : board::GetTestButtonState(state);
    if (result != 0) {
        call.out << (rm1 ? "RM1 Input is: " : "Testbutton state is: ") << (state ? 1 : 0) << "\n";
    }
    return result;
}

} // namespace

// No row requires an argument. Only OnMagSensor looks at any, and it counts them itself.
std::vector<Command> SensorCommands() {
    return {
        {"magsensor", 0, OnMagSensor, 0},
        {"tamper", 0, OnTamper, 0},
        {"tamperreboot", 0, OnTamperReboot, 0},
        {"getbatt", 0, OnBattery, 0},
        {"getcurr12v", 0, OnCurrent12v, 0},
        {"frequency", 0, OnFrequency, 0},
        {"rm1", 0, OnPin, 0},
        {"testbutton", 0, OnPin, 0},
    };
}

} // namespace boardctl
