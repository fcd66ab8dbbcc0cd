#pragma once

#include "fwk/cData.h"
#include "fwk/cPasswordHash.h"

#include <map>
#include <string>

namespace cryptd {

// The crypto service's users: name, role (one of the box's roles), certificate, and a
// salted PBKDF2-HMAC-SHA256 hash of the password in place of the password itself,
// with the work factor it was made with. They live in one file that only the owner
// reads, rewritten whole on every change. It is the box's one user store: the user
// command (cryptuser) writes the same file, so every operation first reads the file
// again when it has changed since it was last read or written.
class cUserStore {
public:
    struct User {
        std::string name;
        std::string role;
        fwk::cPasswordHash password;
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
    // one a user has. A non-empty `password2` must repeat `password`. Refused, the
    // file untouched, when the file has changed into one that does not read as users.
    bool Set(const std::string& name, const std::string& role, const std::string& password,
             const std::string& password2, const fwk::cData& cert, std::string& error);
    bool Remove(const std::string& name, std::string& error);
    // The user whose password this is; null otherwise, for an unknown name too. The
    // user stays valid until the next call.
    const User* Authenticate(const std::string& name, const std::string& password);
    // The user of that name, null for none; valid until the next call.
    const User* Find(const std::string& name);
    // The user whose stored certificate these bytes are (any user for an empty name);
    // null otherwise, and always for empty bytes.
    const User* AuthenticateByCert(const std::string& name, const fwk::cData& cert);

private:
    bool Save(std::string& error);
    // Reads the file again when it is not the one last read or written.
    bool Refresh(std::string& error);
    void RefreshForCheck();
    // Tells one state of the file from another: its inode, size and time of change.
    std::string FileMark() const;

    std::string m_path;
    std::string m_mark;
    int m_iterations;
    std::map<std::string, User> m_users;
};

} // namespace cryptd
