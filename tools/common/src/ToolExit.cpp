/*
 * Keeps a bus tool's own messages apart from the framework's traces and checks its key before it
 * connects. QuietTraces leaves an existing trace.levels alone, so the command line has to be in
 * the properties before it is called.
 */
#include "tools/ToolExit.h"

#include "fwk/Cleanse.h"
#include "fwk/TraceText.h"
#include "fwk/cBusKey.h"
#include "fwk/cData.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

#include <cstdio>

namespace tools {

void QuietTraces() {
    fwk::cPropertyList& properties = fwk::fwkProperties();
    if (!properties.HasKey("trace.levels")) {
        properties.SetStringForKey("trace.levels", "none");
        fwk::cTracepoint::Configure();
    }
}

void PrintError(const char* tool, const std::string& text) {
    // Output already buffered goes first, keeping the order when both streams share a console.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", tool, fwk::ConsoleText(text).c_str());
    std::fflush(stderr);
}

std::string RefusedHello(const std::string& service, const std::string& sap) {
    return service + " at " + sap + " refused: not the box's bus key";
}

bool ReadBusKey(std::string& reason) {
    fwk::cData key;
    std::string error;
    if (!fwk::cBusKey::Read(key, error)) {
        reason = "bus key file " + error;
        return false;
    }
    // The key stays with the framework, which proves with it at each hello.
    fwk::Cleanse(key);
    return true;
}

} // namespace tools
