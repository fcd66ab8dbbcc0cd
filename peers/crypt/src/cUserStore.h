#pragma once

#include "fwk/cData.h"
#include "peers/cPasswordHash.h"

#include <map>
#include <string>

namespace cryptd {

// The crypto service's users: name, role (one of the box's roles), certificate, and a
// salted PBKDF2-HMAC-SHA256 hash of the password in place of the password itself,
// with the work factor it was made with. They live in one file that only the owner
// reads, rewritten whole on every change.
class cUserStore {
public:
    struct User {
        std::string name;
        std::string role;
        peers::cPasswordHash password;
        fwk::cData cert;
    };

    // The file from the property "crypt.users" (default "crypt-users" in the key
    // directory).
    static std::string PathFromProperties();
    // The work factor of new hashes from the property "crypt.hash-iterations" (default
    // 100000, at least 1000).
    static int IterationsFromProperties();

    cUserStore(std::string path, int iterations)
        : m_path(std::move(path)), m_iterations(iterations) {}

    // Reads the file; a missing file is an empty store. False with the reason for a
    // file that does not read as users, which is then left as it is.
    bool Load(std::string& error);
    // Adds or changes a user. A new user needs a password; an empty password keeps the
    // one a user has. A non-empty `password2` must repeat `password`.
    bool Set(const std::string& name, const std::string& role, const std::string& password,
             const std::string& password2, const fwk::cData& cert, std::string& error);
    bool Remove(const std::string& name, std::string& error);
    // The user whose password this is; null otherwise, for an unknown name too.
    const User* Authenticate(const std::string& name, const std::string& password) const;
    // The user whose stored certificate these bytes are; null otherwise.
    const User* AuthenticateByCert(const std::string& name, const fwk::cData& cert) const;

private:
    bool Save(std::string& error) const;

    std::string m_path;
    int m_iterations;
    std::map<std::string, User> m_users;
};

} // namespace cryptd
