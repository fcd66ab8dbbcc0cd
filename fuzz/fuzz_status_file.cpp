// A relay's status file and the clock record beside it, as a load at the relay manager's
// start reads them. Input: the first byte picks how the record is made, the next two give
// the status file's length (little-endian), then the status file's bytes and the rest.
// Even: the rest is the record file as it lies. Odd: the record is written for the status
// bytes, in this boot, with the offset (8 bytes), the actual state's flag (1) and the
// priorities of the active states of its clock (the bytes after), so that the load takes
// the file's times, whatever they are, into its clock.
#include "switchio/RelayClock.h"
#include "switchio/RelayStatus.h"

#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "syskit/sysk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The system folders of the run, gone when it ends.
const std::string& Folder() {
    static const std::string folder = [] {
        static char root[] = "/tmp/fuzz_status_file.XXXXXX";
        if (::mkdtemp(root) == nullptr) {
            std::abort();
        }
        std::atexit([] { std::filesystem::remove_all(root); });
        fwk::fwkProperties().SetStringForKey("sysk.root", root);
        return sysk::GetSystemDir(1);
    }();
    return folder;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string status = Folder() + "/relay_s1.dat";
    const std::string record = switchIO::StatusClock::PathBeside(status);
    std::size_t length = data[1] | (static_cast<std::size_t>(data[2]) << 8);
    if (length > size - 3) {
        length = size - 3;
    }
    const std::uint8_t* bytes = data + 3;
    const std::uint8_t* rest = bytes + length;
    const std::size_t restSize = size - 3 - length;
    Put(status, bytes, length);
    if (data[0] % 2 == 0) {
        Put(record, rest, restSize);
    } else {
        switchIO::StatusClock clock;
        clock.bootId = switchIO::BootId();
        if (restSize >= 9) {
            std::memcpy(&clock.offsetMs, rest, 8);
            clock.actual = rest[8] % 2 == 1;
            clock.active.assign(rest + 9, rest + restSize);
            clock.delayed = clock.active;
        }
        if (!clock.Write(record, bytes, length)) {
            std::abort();
        }
    }
    switchIO::RelayStatus loaded(board::relay_s1);
    loaded.Load();
    loaded.performCyclicCheck();
    loaded.FollowClock(3600000, 0);
    fwk::cSerializeBuffer again;
    loaded.Serialize(again);
    (void)loaded.ToString("");
    return 0;
}
