/*
 * Converts between credentials and the one text that carries them, in two forms told apart by
 * prefix: a Base64 certificate, or five signed fields joined by colons. SignedBytes builds the
 * bytes a signature covers, and CertificateDigest gives a hash in the shape ReadSigned accepts. No
 * signature is checked here and no expiry is compared with the clock, so success from ReadSigned
 * means only that the text is well formed.
 */
#include "secureio/cContextCredential.h"

#include "fwk/cHelper.h"
#include "fwk/cSHA_256.h"

#include <vector>

namespace secureIO {

namespace {
const char* const kCertificate = "certificate:";
const char* const kSigned = "signed:";
// No credential is longer: a certificate chain's leaf is a few kilobytes.
constexpr std::size_t kMaxCredential = 16 * 1024;
// A SHA-256 digest in hexadecimal.
constexpr std::size_t kDigestLength = 64;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsHex(const std::string& text) {
    for (const char c : text) {
        if (fwk::cHelper::HexDigit(c) < 0) {
            return false;
        }
    }
    return !text.empty();
}
} // namespace

std::string cContextCredential::FromCertificate(const fwk::cData& der) {
    return kCertificate + der.ToBase64();
}

bool cContextCredential::ReadCertificate(const std::string& credential, fwk::cData& der) {
    // The size limit comes first, so an oversized text is never decoded. Use `der` only on true:
    // decoding may already have written to it.
    return credential.size() <= kMaxCredential && StartsWith(credential, kCertificate) &&
           der.FromBase64(credential.substr(std::char_traits<char>::length(kCertificate))) &&
           !der.Empty();
}

std::string cContextCredential::CertificateDigest(const fwk::cData& der) {
    fwk::cData digest;
    if (der.Empty() || !fwk::cSHA_256().GetHash(der, digest)) {
        return "";
    }
    // A separator would push the text past the 64 digits ReadSigned demands; 32 digest bytes give
    // exactly 64.
    digest.SetSeparator("");
    digest.SetHexLowerCase(true);
    return digest.ToString();
}

std::string cContextCredential::FromSigned(const Signed& fields) {
    return kSigned + std::to_string(fields.expiresMs) + ":" + fields.nonce + ":" + fields.role +
           ":" + fields.certDigest + ":" + fields.signature.ToBase64();
}

bool cContextCredential::ReadSigned(const std::string& credential, Signed& fields) {
    if (credential.size() > kMaxCredential || !StartsWith(credential, kSigned)) {
        return false;
    }
    const std::vector<std::string> parts =
        fwk::cHelper::GetStringTokens(credential.substr(std::char_traits<char>::length(kSigned)), ":", 0);
    // Parsed into a local, so `fields` stays untouched on failure. The digest may be empty, but
    // the other four parts may not.
    Signed read;
    if (parts.size() != 5 || !fwk::cHelper::StringToNum(parts[0], read.expiresMs) ||
        read.expiresMs <= 0 || !IsHex(parts[1]) || parts[2].empty() ||
        !(parts[3].empty() || (parts[3].size() == kDigestLength && IsHex(parts[3]))) ||
        !read.signature.FromBase64(parts[4]) || read.signature.Empty()) {
        return false;
    }
    read.nonce = parts[1];
    read.role = parts[2];
    read.certDigest = parts[3];
    fields = read;
    return true;
}

fwk::cData cContextCredential::SignedBytes(const std::string& userName, const Signed& fields) {
    // Each part with its length, so no two different contexts sign the same bytes.
    std::string bytes;
    for (const std::string& part : {userName, std::to_string(fields.expiresMs), fields.nonce,
                                    fields.role, fields.certDigest}) {
        // Nonce "ab" with role "c" gives "2:ab;1:c;", while "a" with "bc" gives "1:a;2:bc;".
        bytes += std::to_string(part.size()) + ":" + part + ";";
    }
    return fwk::cData(bytes);
}

} // namespace secureIO
