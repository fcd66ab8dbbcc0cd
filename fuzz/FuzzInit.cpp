// Shared by every target: the readers trace what they reject, which would drown
// the run in output and slow it down.
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fwk::fwkProperties().SetStringForKey("trace.levels", "none");
    fwk::cTracepoint::Configure();
    return 0;
}
