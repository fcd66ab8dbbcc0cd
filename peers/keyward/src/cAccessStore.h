#pragma once

#include "accessio/accessio.h"
#include "fwk/cPasswordHash.h"

#include <string>

struct sqlite3;

namespace keyward {

// The access service's roles and users in one SQLite file. A user is kept as its
// record without the password and its digest; in their place the store keeps a
// salted slow hash of the password. Every change is one statement or transaction:
// on failure nothing has changed, and `error` is a reason fit for a peer.
class cAccessStore {
public:
    // At most this many of each: a peer cannot grow the file without bound.
    static constexpr long long kMaxRoles = 64;
    static constexpr long long kMaxUsers = 256;
    static constexpr const char* kPasswordMissing = "password missing";

    cAccessStore() = default;
    ~cAccessStore();
    cAccessStore(const cAccessStore&) = delete;
    cAccessStore& operator=(const cAccessStore&) = delete;

    // Opens or creates the file (readable by its owner only).
    bool Open(const std::string& path, std::string& error);

    // Adds the role or replaces the one of its name.
    bool PutRole(const accessIO::Role& role, std::string& error);
    bool RemoveRole(const std::string& name, std::string& error);
    // False for an unknown role (or a row that no longer reads).
    bool FindRole(const std::string& name, accessIO::Role& role) const;

    // Adds the user or replaces the one of its name. A null `password` keeps the hash
    // the user has; a new user needs one, else `error` is kPasswordMissing.
    bool PutUser(const accessIO::User& user, const fwk::cPasswordHash* password,
                 std::string& error);
    bool RemoveUser(const std::string& name, std::string& error);
    // The user's record (no password, no digest) and, when asked, its password hash.
    bool FindUser(const std::string& name, accessIO::User& user,
                  fwk::cPasswordHash* password = nullptr) const;

private:
    bool Execute(const char* sql);
    bool Fail(const char* what, std::string& error);
    bool Count(const char* sql, const std::string& name, long long& count) const;

    sqlite3* m_db = nullptr;
};

} // namespace keyward
