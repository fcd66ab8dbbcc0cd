#include "board/board.h"
#include "board/names.h"

#include "fwk/TextTable.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <sstream>

namespace board {

const char* const _RelaisNameStrings[8] = {"relay_s1", "relay_s2", "relay_w1", "relay_w2",
                                           "none",     "power_4",  "power_s",  "power_w"};

const char* RelaisNameText(long long relay) { return fwk::TableText(_RelaisNameStrings, relay); }

namespace {
// A state file name is one of the board's own words or "net/" and a device name;
// nothing from outside may climb out of the board folder.
bool IsSafeName(const std::string& name) {
    return !name.empty() && name.find("..") == std::string::npos && name[0] != '/';
}
} // namespace

std::string BoardDir() {
    // boardctl takes no properties: it finds the folder through the environment.
    const char* fromEnvironment = std::getenv("BOX_BOARD_DIR");
    return fwk::fwkProperties().GetStringForKey(
        "board.dir", fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                            : "/var/lib/loadcontrol/board");
}

bool ReadStateFile(const std::string& name, std::string& text) {
    if (!IsSafeName(name)) {
        return false;
    }
    fwk::cData data;
    if (!fwk::cFile::ReadAll(BoardDir() + "/" + name, data)) {
        return false;
    }
    text = data.ToByteString();
    return true;
}

bool WriteStateFile(const std::string& name, const std::string& text) {
    if (!IsSafeName(name)) {
        return false;
    }
    const std::string dir = BoardDir();
    ::mkdir(dir.c_str(), 0755);
    return fwk::cFile::WriteAtomic(dir + "/" + name, text.data(), text.size());
}

void RemoveTemporaries() {
    fwk::cFile::RemoveTemporaries(BoardDir());
    fwk::cFile::RemoveTemporaries(BoardDir() + "/net");
}

int GetMagSensorValues(int& bx, int& by, int& bz, int& temperature, int& status) {
    int read[5] = {0, 0, 0, 25, 1};
    std::string text;
    bool ok = true;
    if (fwk::cFile::Exists(BoardDir() + "/magsensor")) {
        std::istringstream values;
        ok = ReadStateFile("magsensor", text);
        values.str(text);
        for (int& value : read) {
            ok = ok && static_cast<bool>(values >> value);
        }
    }
    if (!ok) {
        read[0] = read[1] = read[2] = read[3] = 0;
        read[4] = -1;
    }
    bx = read[0];
    by = read[1];
    bz = read[2];
    temperature = read[3];
    status = read[4];
    return ok ? 0 : -1;
}

namespace {
bool WriteFlag(const std::string& name, bool on) { return WriteStateFile(name, on ? "1\n" : "0\n"); }

// A flag file: "1" or "0", a line end allowed; no file reads as "0".
bool ReadFlag(const std::string& name, bool& on) {
    on = false;
    if (!fwk::cFile::Exists(BoardDir() + "/" + name)) {
        return true;
    }
    std::string text;
    if (!ReadStateFile(name, text)) {
        return false;
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    if (text != "0" && text != "1") {
        return false;
    }
    on = text == "1";
    return true;
}

bool IsRelay(_RelaisNameEnum relay) { return relay >= relay_s1 && relay <= relay_w2; }
} // namespace

bool SwitchRelais(_RelaisNameEnum relay, bool on, int /*offDelayMs*/) {
    return IsRelay(relay) && WriteFlag(_RelaisNameStrings[relay], on);
}

bool GetRelaisState(_RelaisNameEnum relay, bool& on) {
    on = false;
    return IsRelay(relay) && ReadFlag(_RelaisNameStrings[relay], on);
}

bool SwitchLed(int led, bool on) {
    if (led < 0) {
        return false;
    }
    // An LED is no durable data: its flag is written in place, without the sync and
    // rename of a state file. The two bytes replace the two before them, so a reader
    // sees the old flag or the new one.
    // HAN connections switch LED 3 twice each: the folder is made only when missing,
    // and the file cut only when it holds more (a cut updates the file's times even
    // when it changes nothing).
    const std::string dir = BoardDir();
    const std::string path = dir + "/led" + std::to_string(led);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT && ::mkdir(dir.c_str(), 0755) == 0) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        return false;
    }
    struct stat file {};
    const bool written = ::pwrite(fd, on ? "1\n" : "0\n", 2, 0) == 2 && ::fstat(fd, &file) == 0 &&
                         (file.st_size == 2 || ::ftruncate(fd, 2) == 0);
    ::close(fd);
    return written;
}

bool GetInputPinRM1(bool& state) { return ReadFlag("rm1", state); }

bool GetTestButtonState(bool& pressed) { return ReadFlag("testbutton", pressed); }

bool EthExists(const std::string& device) {
    return IsDeviceName(device) && fwk::cFile::Exists(BoardDir() + "/net/" + device);
}

} // namespace board
