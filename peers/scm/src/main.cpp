// The service control manager stand-in: starts the box's processes from its
// configuration file and walks them through their run levels.
//
//   scm -config <file> [-key value ...]
//
// Every property is also a variable of the configuration file ("${sysk.root}");
// "${bin}" is the folder of this program, "${scm.sap}" the manager's access point,
// "${sysk.root}" and "${board.dir}" the box's folders, each with its default unless given.
#include "ScmConfig.h"
#include "cScmManager.h"

#include "board/board.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/fwk.h"
#include "syskit/sysk.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {
std::string OwnFolder() {
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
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
    properties.SetStringForKey("sysk.root", sysk::GetRootDir());
    properties.SetStringForKey("board.dir", board::BoardDir());
    const std::string path = properties.GetStringForKey("config", "/etc/loadcontrol/box.conf");
    fwk::cData text;
    scm::ScmConfig config;
    std::string error;
    if (!fwk::cFile::ReadAll(path, text)) {
        std::fprintf(stderr, "scm: cannot read %s\n", path.c_str());
        return 1;
    }
    if (!config.Parse(text.ToByteString(), properties.Entries(), error)) {
        std::fprintf(stderr, "scm: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    scm::cScmManager manager(config);
    if (!manager.Init("scm", 3500)) {
        std::fprintf(stderr, "scm: cannot open the access point\n");
        return 1;
    }
    manager.StartAll();
    manager.Run();
    manager.StopAll(5000);
    manager.DeInit();
    fwk::fwkDeinit(true);
    return 0;
}
