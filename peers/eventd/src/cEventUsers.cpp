/*
 * Checks the user name and password of a security context against a users file, and makes the
 * lines of such a file. Line and Verify both go through Digest, so a stored digest and a freshly
 * computed one have the same form. Verify walks the lines until the name matches, and that line
 * alone decides.
 */
#include "cEventUsers.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cSHA_256.h"
#include "fwk/cTracepoint.h"

#include <sstream>

namespace eventd {

namespace {
// Compares in a time that does not tell how much of a digest matched.
bool SameDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The differing bits of each pair pile up here and no mismatch ends the loop early. An 'a'
        // against a 'b' leaves 3, and equal characters after it cannot clear that.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}
} // namespace

std::string cEventUsers::Digest(const std::string& salt, const std::string& password) {
    fwk::cData digest;
    fwk::cSHA_256().GetHash(salt + password, digest);
    // Digests are compared as text, so a separator or a capital letter would make the right
    // password fail.
    digest.SetSeparator("");
    digest.SetHexLowerCase(true);
    return digest.ToString();
}

std::string cEventUsers::Line(const std::string& name, const std::string& salt,
                              const std::string& password) {
    return name + " " + salt + " " + Digest(salt, password) + "\n";
}

bool cEventUsers::Verify(const secureIO::ccSecurityContext* context, std::string& error) const {
    if (context == nullptr) {
        error = "no security context";
        return false;
    }
    fwk::cData text;
    if (!fwk::cFile::ReadAll(m_path, text)) {
        error = "no users";
        return false;
    }
    std::istringstream lines(text.ToByteString());
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string name;
        std::string salt;
        std::string digest;
        if (!(words >> name >> salt >> digest)) {
            if (!line.empty()) {
                FWK_TRACE("EVENTD", "020", 1,
                          "users file line " + std::to_string(number) + " unreadable", m_path);
            }
            continue;
        }
        if (name == context->GetUserName()) {
            if (SameDigest(digest, Digest(salt, context->GetPassword()))) {
                return true;
            }
            // The first line with the name settles it: a second line for the same user is not
            // tried.
            break;
        }
    }
    // One answer for an unknown user and a wrong password: it tells no names.
    error = "unknown user or wrong password";
    return false;
}

} // namespace eventd
