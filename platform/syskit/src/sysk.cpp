/*
 * Turns directory and file numbers into paths below a configurable root and reads the device's
 * identity from the property list. Properties are looked up on each call, so a changed value takes
 * effect at the next one.
 */
#include "syskit/sysk.h"

#include "fwk/cPropertyList.h"

#include <sys/stat.h>

namespace sysk {

namespace {
const char* DirectoryName(int number) {
    switch (number) {
    case 1:
        return "data";
    case 2:
        return "config";
    case 3:
        return "keys";
    case 4:
        return "log";
    case 5:
        return "backup";
    default:
        // Null marks an unknown number; SystemDirPath then builds the name itself, so 7 gives
        // "dir7" below the root.
        return nullptr;
    }
}

void MakeDirectories(const std::string& path) {
    // The search starts at 1 to pass over the leading "/". For "/var/lib/loadcontrol/keys" the
    // loop makes "/var", "/var/lib" and "/var/lib/loadcontrol", and the last folder follows with
    // the tighter mode. Results are ignored: a folder that exists keeps its mode, and a failure
    // shows only when the path is used.
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), 0755);
    }
    // Keys and data are the box's own: no one else reads them.
    ::mkdir(path.c_str(), 0700);
}
} // namespace

std::string GetRootDir() { return fwk::fwkProperties().GetStringForKey("sysk.root", "/var/lib/loadcontrol"); }

std::string SystemDirPath(int number) {
    const char* name = DirectoryName(number);
    return GetRootDir() + "/" + (name != nullptr ? name : "dir" + std::to_string(number));
}

std::string GetSystemDir(int number) {
    const std::string path = SystemDirPath(number);
    MakeDirectories(path);
    return path;
}

std::string GetSystemFile(int number) {
    // Asking for file 9 also creates the key directory, but not the file itself.
    return number == 9 ? GetSystemDir(3) + "/crypt.cert.pem" : std::string();
}

bool GetPersonalizedState() { return fwk::fwkProperties().GetStringForKey("device.personalized", "false") == "true"; }

std::string GetDeviceId() { return fwk::fwkProperties().GetStringForKey("device.id", "LCB0000000001"); }

void syskInit() {}
void syskDeinit() {}

} // namespace sysk
