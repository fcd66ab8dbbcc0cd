/*
 * Mirrors a text file of users in a map by name: a header line, then one line of six words for
 * each user. Changes and checks go through Refresh first, which loads the file again if its mark
 * differs from the one noted at the last load or save. A change edits the map, writes the whole
 * file from it and puts the map back if the write fails. Checks return pointers into the map,
 * which a later reload or change can invalidate.
 */
#include "cUserStore.h"

#include "journalio/AuditRoles.h"

#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "peers/PlainName.h"
#include "syskit/sysk.h"

#include <sys/stat.h>

#include <sstream>
#include <utility>

namespace cryptd {

namespace {

const char* const kHeader = "cryptd-users 1";

bool IsRole(const std::string& role) {
    return role == journalIO::kRoleAdmin || role == journalIO::kRoleEmt ||
           role == journalIO::kRoleConsumer || role == journalIO::kRoleService ||
           role == journalIO::kRoleCls;
}

// Works on a copy because the output format is set on the object itself. Without a separator the
// text has two digits for each byte, the length FromHex insists on.
std::string Hex(const fwk::cData& bytes) {
    fwk::cData copy = bytes;
    copy.SetSeparator("");
    copy.SetHexLowerCase(true);
    return copy.ToString();
}

bool FromHex(const std::string& text, std::size_t size, fwk::cData& bytes) {
    // The exact length also makes every pair below complete, so text[i + 1] stays in range. For a
    // size of 2, "0aff" gives the bytes 10 and 255, while "0af" is refused.
    if (text.size() != 2 * size) {
        return false;
    }
    std::string raw;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = fwk::cHelper::HexDigit(text[i]);
        const int low = fwk::cHelper::HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        raw.push_back(static_cast<char>(high * 16 + low));
    }
    bytes = fwk::cData(raw);
    return true;
}

} // namespace

std::string cUserStore::PathFromProperties() {
    return fwk::fwkProperties().GetStringForKey("crypt.users",
                                                sysk::GetSystemDir(3) + "/crypt-users");
}

int cUserStore::IterationsFromProperties() {
    return fwk::cPasswordHash::IterationsFromProperty("crypt.hash-iterations");
}

// Inode 12, 340 bytes and a change at 1700000000 s and 5 ns give "12:340:1700000000.5". A file
// that stat cannot find gives "none", which differs from the empty mark of a store not loaded yet,
// so the first Refresh loads in that case too.
std::string cUserStore::FileMark() const {
    struct stat file {};
    if (::stat(m_path.c_str(), &file) != 0) {
        return "none";
    }
    return std::to_string(file.st_ino) + ":" + std::to_string(file.st_size) + ":" +
           std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec);
}

bool cUserStore::Refresh(std::string& error) {
    return FileMark() == m_mark || Load(error);
}

void cUserStore::RefreshForCheck() {
    std::string error;
    if (!Refresh(error)) {
        // Nobody is let in until the file reads again.
        FWK_TRACE("CRYPTD", "030", 1, "no users", error);
    }
}

bool cUserStore::Load(std::string& error) {
    // The old users go first, so a failed load leaves an empty store rather than outdated users
    // who could still log in.
    m_users.clear();
    // Taken before reading: a change while reading is read again next time. A file
    // that does not read leaves no mark, so it is tried again every time and never
    // overwritten.
    const std::string mark = FileMark();
    m_mark.clear();
    if (!fwk::cFile::Exists(m_path)) {
        m_mark = mark;
        return true;
    }
    fwk::cData text;
    if (!fwk::cFile::ReadAll(m_path, text)) {
        error = "the user store cannot be read";
        FWK_TRACE("CRYPTD", "031", 1, error, m_path);
        return false;
    }
    std::istringstream lines(text.ToByteString());
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) {
        error = "the user store is no user file";
        FWK_TRACE("CRYPTD", "032", 1, error, m_path);
        return false;
    }
    std::map<std::string, User> users;
    int number = 1;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        User user;
        std::string iterations;
        std::string salt;
        std::string hash;
        std::string cert;
        std::string rest;
        // A line needs exactly six words: a seventh refuses it, and so does an empty line.
        // IsWellFormed comes after the iterations, salt and hash because it judges the values they
        // fill in. The role is compared as written, since only Set turns it to upper case, and a
        // name seen twice is refused instead of letting the later line win.
        const bool read =
            static_cast<bool>(words >> user.name >> user.role >> iterations >> salt >> hash >>
                              cert) &&
            !(words >> rest) && peers::IsPlainName(user.name) && IsRole(user.role) &&
            fwk::cHelper::StringToNum(iterations, user.password.iterations) &&
            FromHex(salt, fwk::cPasswordHash::kSaltSize, user.password.salt) &&
            FromHex(hash, fwk::cPasswordHash::kHashSize, user.password.hash) &&
            user.password.IsWellFormed() &&
            (cert == "-" || user.cert.FromBase64(cert)) && users.count(user.name) == 0;
        if (!read) {
            error = "line " + std::to_string(number) + " of the user store is no user";
            FWK_TRACE("CRYPTD", "033", 1, error, m_path);
            return false;
        }
        users[user.name] = user;
    }
    m_users = std::move(users);
    m_mark = mark;
    return true;
}

bool cUserStore::Set(const std::string& name, const std::string& role, const std::string& password,
                     const std::string& password2, const fwk::cData& cert, std::string& error) {
    // Save rewrites the file from the map alone, so changes another process has made must be read
    // in first or they would be lost.
    if (!Refresh(error)) {
        return false;
    }
    const std::string upperRole = fwk::cHelper::StringToUpper(role);
    if (!peers::IsPlainName(name)) {
        error = "invalid user name";
        return false;
    }
    if (!IsRole(upperRole)) {
        error = "unknown role " + role;
        return false;
    }
    if (!password2.empty() && password2 != password) {
        error = "passwords do not match";
        return false;
    }
    auto known = m_users.find(name);
    if (password.empty() && known == m_users.end()) {
        error = "password missing";
        return false;
    }
    // Starting from the stored user keeps its hash, with the iteration count it was made with,
    // when no password is given. The certificate is replaced in either case, so an empty one
    // removes the stored one.
    User user = known != m_users.end() ? known->second : User{};
    user.name = name;
    user.role = upperRole;
    user.cert = cert;
    if (!password.empty() && !fwk::cPasswordHash::Make(password, m_iterations, user.password)) {
        error = "cannot hash the password";
        return false;
    }
    // Save writes what m_users holds, so the change goes in first and is undone on failure.
    // Otherwise later checks would see a user the file does not have, as the mark would still
    // match.
    const std::map<std::string, User> before = m_users;
    m_users[name] = user;
    if (!Save(error)) {
        m_users = before;
        return false;
    }
    return true;
}

bool cUserStore::Remove(const std::string& name, std::string& error) {
    if (!Refresh(error)) {
        return false;
    }
    auto known = m_users.find(name);
    if (known == m_users.end()) {
        error = "unknown user";
        return false;
    }
    // Copied before the erase, which makes the iterator invalid, so that a failed Save can put the
    // user back.
    const User removed = known->second;
    m_users.erase(known);
    if (!Save(error)) {
        m_users[name] = removed;
        return false;
    }
    return true;
}

const cUserStore::User* cUserStore::Authenticate(const std::string& name,
                                                 const std::string& password) {
    RefreshForCheck();
    auto known = m_users.find(name);
    const User* user = known != m_users.end() ? &known->second : nullptr;
    // An unknown name goes through Verify too, with null for the hash and the store's own
    // iteration count; the result is null then, whatever Verify answers.
    return fwk::cPasswordHash::Verify(user != nullptr ? &user->password : nullptr, password,
                                        m_iterations)
               ? user
               : nullptr;
}

const cUserStore::User* cUserStore::Find(const std::string& name) {
    RefreshForCheck();
    auto known = m_users.find(name);
    return known != m_users.end() ? &known->second : nullptr;
}

const cUserStore::User* cUserStore::AuthenticateByCert(const std::string& name,
                                                       const fwk::cData& cert) {
    RefreshForCheck();
    // A user without a certificate holds empty bytes, so empty input is turned away before it can
    // be compared with them.
    if (cert.Empty()) {
        return nullptr;
    }
    if (name.empty()) {
        // A TLS peer names itself by its certificate alone.
        for (const auto& entry : m_users) {
            // The map is walked in name order, so if "anna" and "bert" hold the same certificate,
            // it stands for "anna".
            if (fwk::SameBytes(cert, entry.second.cert)) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    auto known = m_users.find(name);
    if (known == m_users.end() || !fwk::SameBytes(cert, known->second.cert)) {
        return nullptr;
    }
    return &known->second;
}

bool cUserStore::Save(std::string& error) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& entry : m_users) {
        const User& user = entry.second;
        // The six words stand in the order Load reads them. Without the "-" for a missing
        // certificate the line would have only five, and Load would refuse the file.
        text += user.name + " " + user.role + " " + std::to_string(user.password.iterations) +
                " " + Hex(user.password.salt) + " " + Hex(user.password.hash) + " " +
                (user.cert.Empty() ? std::string("-") : user.cert.ToBase64()) + "\n";
    }
    if (!fwk::cFile::WriteAtomic(m_path, text.data(), text.size(), 0600)) {
        error = "cannot store the users";
        return false;
    }
    // Noted after the write, so the next Refresh does not read back what the map already holds.
    m_mark = FileMark();
    return true;
}

} // namespace cryptd
