#pragma once

namespace fwk {

// Sets the process up: the command line's "-key value" options become properties
// and the trace levels are read from them. `options` is reserved and may be empty.
void fwkInit(int argc, const char* const* argv, const char* options);
// Takes "-key value" options into the properties (fwkInit has done so already).
void fwkParseArgs(int argc, const char* const* argv);
void fwkDeinit(bool clean);

} // namespace fwk
