// The service control manager stand-in: starts the box's processes from its
// configuration file and walks them through their run levels.
//
//   scm -config <file> [-key value ...]
//
// Every property is also a variable of the configuration file ("${sysk.root}");
// "${bin}" is the folder of this program, "${scm.sap}" the manager's access point,
// "${sysk.root}" and "${board.dir}" the box's folders, "${trace.levels}" the trace levels
// (all by default), "${bus.key-file}" the bus key's file, each with its default unless
// given.
//
// Before it starts anything it checks that the bus key can be had (made when it is
// missing), stopping with a line that says why not, and that its own access point and
// those the process lines give ("-<name>.sap") are free, waiting up to
// "scm.port-wait-ms" (3000) for a box that is still ending, and stops with a message
// naming a taken one.
// With a "cpu" line it binds itself to that CPU before it starts anything, so every
// process of the box runs there (a child keeps its parent's CPU). Its "environment"
// lines go into its own environment at the start, so every process inherits them.
// Ctrl-C (SIGINT, which reaches the manager alone: each child leads a process group of
// its own) or SIGTERM stops the children one after the other, the last started first,
// each killed when it has not ended within 5 s. Its children end with it, however it
// ends. A child that ends on its own is reported and started again after a back-off.
// Lines for the person running the box go to standard output ("scm: run level 20
// reached"), traces to standard error.
#include "Console.h"
#include "ScmConfig.h"
#include "cScmManager.h"

#include "board/board.h"
#include "fwk/Cleanse.h"
#include "fwk/cBusKey.h"
#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/fwk.h"
#include "fwk/s_socket_addr.h"
#include "syskit/sysk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::string OwnFolder() {
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// True when an access point could be opened now, as a service opens it.
bool CanListen(const std::string& sap) {
    fwk::s_socket_addr address;
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    if (!address.InitFromString(sap) || !address.IsValid() ||
        ::inet_pton(AF_INET, address.GetAddress().c_str(), &socketAddress.sin_addr) != 1) {
        return false;
    }
    socketAddress.sin_port = htons(address.GetPort());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) == 0;
    ::close(fd);
    return free;
}

// Binds the manager, and so every process it starts, to the CPU its configuration names;
// "any" leaves them where the kernel puts them.
bool BindToCpu(const std::string& cpu, std::string& error) {
    if (cpu == "any") {
        return true;
    }
    unsigned number = 0;
    if (cpu == "here") {
        const int current = ::sched_getcpu();
        if (current < 0) {
            error = std::strerror(errno);
            return false;
        }
        number = static_cast<unsigned>(current);
    } else if (!fwk::cHelper::StringToNum(cpu, number) || number >= CPU_SETSIZE) {
        error = "no such CPU";
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(number, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    fwk::cPropertyList& properties = fwk::fwkProperties();
    if (!properties.HasKey("bin")) {
        properties.SetStringForKey("bin", OwnFolder());
    }
    // The processes learn the manager's access point and the box's folders from the
    // file ("${scm.sap}", "${sysk.root}", "${board.dir}").
    if (!properties.HasKey("scm.sap")) {
        properties.SetStringForKey("scm.sap", "127.0.0.1:3500");
    }
    // The processes print the levels the manager prints ("${trace.levels}"): all unless
    // it is told otherwise.
    if (!properties.HasKey("trace.levels")) {
        properties.SetStringForKey("trace.levels", "0,1,2");
    }
    properties.SetStringForKey("sysk.root", sysk::GetRootDir());
    properties.SetStringForKey("board.dir", board::BoardDir());
    // Every process of the box uses the manager's bus key ("${bus.key-file}").
    properties.SetStringForKey("bus.key-file", fwk::cBusKey::Path());
    const std::string path = properties.GetStringForKey("config", "/etc/loadcontrol/box.conf");
    fwk::cData text;
    scm::ScmConfig config;
    std::string error;
    if (!fwk::cFile::ReadAll(path, text)) {
        scm::Console("cannot read " + path);
        return 1;
    }
    if (!config.Parse(text.ToByteString(), properties.Entries(), error)) {
        scm::Console(path + ": " + error);
        return 1;
    }
    for (const auto& [name, value] : config.environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (!BindToCpu(config.cpu, error)) {
        scm::Console("cannot run on CPU " + config.cpu + ": " + error);
        return 1;
    }
    // Every process proves with the bus key that it belongs to the box: without one
    // none could, and each would say so at every try.
    fwk::cData key;
    if (!fwk::cBusKey::Get(key, error)) {
        scm::Console("cannot use the bus key file " + fwk::cBusKey::Path() +
                     " (property bus.key-file): " + error + ". Nothing started.");
        return 1;
    }
    fwk::Cleanse(key);
    const char* const another = ": is another box running? Nothing started.";
    // A box that has just ended may still be releasing its ports: its processes end
    // a moment after their manager. They get a few seconds before the start is refused.
    const std::int64_t waitMs = properties.GetArgInt32ForKey("scm.port-wait-ms", 3000);
    const std::int64_t since = fwk::cClock::SystemMonotonicMs();
    bool ownTaken = false;
    const scm::ProcessSpec* taken = nullptr;
    for (;;) {
        ownTaken = !CanListen(properties.GetStringForKey("scm.sap", ""));
        taken = nullptr;
        for (const scm::ProcessSpec& process : config.processes) {
            if (taken == nullptr && !process.sap.empty() && !CanListen(process.sap)) {
                taken = &process;
            }
        }
        if ((!ownTaken && taken == nullptr) || fwk::cClock::SystemMonotonicMs() - since >= waitMs) {
            break;
        }
        ::usleep(100000);
    }
    scm::cScmManager manager(config);
    if (ownTaken || !manager.Init("scm", 3500)) {
        scm::Console("cannot open the access point " + properties.GetStringForKey("scm.sap", "") + another);
        return 1;
    }
    if (taken != nullptr) {
        scm::Console("the access point " + taken->sap + " of " + taken->name + " is taken" + another);
        manager.DeInit();
        return 1;
    }
    manager.StartAll();
    manager.Run();
    // Ctrl-C reaches the manager alone: it stops the processes in order; the line says
    // when all are gone.
    scm::Console(manager.StopAll() ? "the box has stopped"
                                   : "the box has stopped, but not every process has ended");
    manager.DeInit();
    fwk::fwkDeinit(true);
    return 0;
}
