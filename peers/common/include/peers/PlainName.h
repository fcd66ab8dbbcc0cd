#pragma once

#include <string>

namespace peers {

// A name the stand-ins accept for a user or role: 1 to 64 letters, digits and ".",
// "_", "-", "@", nothing that could mean more in a file, a trace or a command line.
inline bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '@';
        if (!plain) {
            return false;
        }
    }
    return true;
}

} // namespace peers
