#pragma once

#include <string>

namespace scm {

// A line for the person running the box, on standard output as "scm: <text>"; the
// traces on standard error say the same for the developer.
void Console(const std::string& text);

} // namespace scm
