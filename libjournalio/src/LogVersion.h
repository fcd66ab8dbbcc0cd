#pragma once

#include <string>

namespace journalIO {

// The version check of the log payloads (all of version 1): true when the low 8 bits
// of the version read are 1; a header of another version is traced under the payload's
// own trace id and class name.
bool IsLogVersion(int read, const std::string& className, const char* traceId);

} // namespace journalIO
