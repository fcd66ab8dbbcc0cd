#pragma once

#include "secureio/ccSecurityContext.h"

#include <string>

namespace eventd {

// The users whose events the event service accepts, read from a file of lines
// "<name> <salt> <digest>", the digest being the SHA-256 of the salt followed by the
// password, in lower-case hexadecimal: the file holds no password in the clear.
// The file is read at every check, so a changed file counts at once.
class cEventUsers {
public:
    explicit cEventUsers(const std::string& path) : m_path(path) {}

    // True when the context names a user of the file and carries that user's
    // password. The context's authenticated flag decides nothing.
    bool Verify(const secureIO::ccSecurityContext* context, std::string& error) const;

    // The file's line for a user (names and salts hold no blanks).
    static std::string Line(const std::string& name, const std::string& salt,
                            const std::string& password);

private:
    static std::string Digest(const std::string& salt, const std::string& password);

    std::string m_path;
};

} // namespace eventd
