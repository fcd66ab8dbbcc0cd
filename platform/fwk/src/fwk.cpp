/*
 * Starts the framework: arguments are parsed into the properties first, because the trace
 * configuration reads its levels from there.
 */
#include "fwk/fwk.h"

#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

namespace fwk {

void fwkInit(int argc, const char* const* argv, const char* /*options*/) {
    fwkParseArgs(argc, argv);
    cTracepoint::Configure();
}

void fwkParseArgs(int argc, const char* const* argv) { fwkProperties().ParseArgs(argc, argv); }

void fwkDeinit(bool /*clean*/) {}

} // namespace fwk
