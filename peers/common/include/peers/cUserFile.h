#pragma once

#include <map>
#include <string>

namespace secureIO {
class ccSecurityContext;
}

namespace peers {

// The users a stand-in service lets in for the requests it guards. Their file holds
// one user a line: "<name> <role> <salt> <digest>", the digest being the SHA-256 of
// the salt followed by the password, in hexadecimal; "#" starts a comment. No
// password is kept.
class cUserFile {
public:
    // Reads the file; without one there are no users. A line that cannot be read is
    // left out and traced.
    void Load(const std::string& path);

    // True when the context names a user of the file with its role and password.
    // The context's own "authenticated" flag counts for nothing: anyone can set it.
    bool Verify(const secureIO::ccSecurityContext* context, std::string& error) const;

    // The digest for a salt and a password, as the file holds it.
    static std::string Digest(const std::string& salt, const std::string& password);

private:
    struct User {
        std::string role;
        std::string salt;
        std::string digest;
    };
    std::map<std::string, User> m_users;
};

} // namespace peers
