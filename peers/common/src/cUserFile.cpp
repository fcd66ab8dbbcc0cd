/*
 * Keeps a table of users read from a text file and checks a caller's security context against it.
 * Load fills m_users, keyed by the first word of a line; Verify looks the user up there, hashes
 * the stored salt with the password offered and compares the result with the stored digest. The
 * passwords themselves are not in the file, only their salted hashes. With an empty table Verify
 * refuses everybody.
 */
#include "peers/cUserFile.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cSHA_256.h"
#include "fwk/cTracepoint.h"
#include "secureio/ccSecurityContext.h"

#include <sstream>
#include <vector>

namespace peers {

namespace {
// Compares without stopping at the first difference, so the time taken tells nothing
// about how much of a digest was right.
bool SameText(const std::string& a, const std::string& b) {
    // Both digests compared here have 64 characters (Load drops others), so this early return says
    // nothing about the content.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}
} // namespace

std::string cUserFile::Digest(const std::string& salt, const std::string& password) {
    fwk::cData digest;
    fwk::cSHA_256().GetHash(salt + password, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    // The unsigned type keeps byte >> 4 within 0 to 15; a negative char would index before kHex.
    // Byte 0xA7 becomes "a7".
    for (unsigned char byte : digest.ToByteString()) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

void cUserFile::Load(const std::string& path) {
    // Cleared before reading, so an unreadable file leaves no users rather than the previous ones.
    m_users.clear();
    fwk::cData content;
    if (!fwk::cFile::ReadAll(path, content)) {
        FWK_TRACE("PEERS", "030", 1, "no users file", path);
        return;
    }
    std::istringstream lines(content.ToByteString());
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) {
            fields.push_back(word);
        }
        if (fields.empty()) {
            continue;
        }
        if (fields.size() != 4 || fields[3].size() != 64) {
            FWK_TRACE("PEERS", "031", 1, "users file line " + std::to_string(number) + " left out",
                      path);
            continue;
        }
        // Digest writes lower-case hex, so the stored text must match that. A later line for the
        // same name replaces the earlier one.
        m_users[fields[0]] = User{fields[1], fields[2], fwk::cHelper::StringToLower(fields[3])};
    }
}

bool cUserFile::Verify(const secureIO::ccSecurityContext* context, std::string& error) const {
    if (context == nullptr) {
        error = "security context missing";
        return false;
    }
    const auto user = m_users.find(context->GetUserName());
    // One answer for an unknown user, a wrong role and a wrong password.
    if (user == m_users.end() || user->second.role != context->GetRole() ||
        !SameText(Digest(user->second.salt, context->GetPassword()), user->second.digest)) {
        error = "access denied";
        return false;
    }
    return true;
}

} // namespace peers
