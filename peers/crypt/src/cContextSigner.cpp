/*
 * Turns the name, role and credential of a request into a signed context, and checks credentials
 * signed earlier. Sign() finds out which kind of credential it has, gets the user from the store
 * or through Verify(), and has the key vault sign a new credential. For certificates, Young() and
 * Keep() share m_issued, from which a recent credential is handed out again. The user is looked up
 * before that map is asked, so a kept credential never stands in for the check.
 */
#include "cContextSigner.h"

#include "cKeyVault.h"

#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"

#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTime.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

#include <algorithm>

namespace cryptd {

namespace {
// Sets the contexts of two sessions of the same user apart.
constexpr unsigned short kNonceSize = 16;

// A context as the service hands it out. Its authenticated flag has no setter: the
// byte form is the only way in, as for any context that arrives from the bus.
secureIO::ccSecurityContext* MakeContext(const std::string& name, const std::string& credential,
                                         const std::string& role, bool authenticated) {
    // Deserialize() reads by position, so the fields must be written in just this order: version,
    // name, credential, role, flag.
    auto* context = new secureIO::ccSecurityContext();
    fwk::cSerializeBuffer bytes;
    context->SerializeVersion(bytes);
    fwk::s_string(name).Serialize(bytes);
    fwk::s_string(credential).Serialize(bytes);
    fwk::s_string(role).Serialize(bytes);
    fwk::s_bool(authenticated).Serialize(bytes);
    context->Deserialize(bytes);
    return context;
}

std::string Hex(const fwk::cData& bytes) {
    // Separator and letter case are settings of the object, so they are set on a copy and the
    // caller's data stays as it was. 16 bytes give 32 characters.
    fwk::cData copy = bytes;
    copy.SetSeparator("");
    copy.SetHexLowerCase(true);
    return copy.ToString();
}
} // namespace

long long cContextSigner::LifetimeMsFromProperties() {
    // Ten minutes: a HAN session renews its context well before that.
    return std::max(fwk::fwkProperties().GetArgInt32ForKey("crypt.context-lifetime-ms", 600000), 100);
}

secureIO::ccSecurityContext* cContextSigner::Sign(const secureIO::ccSecurityContext& request, std::string& error) {
    error.clear();
    const std::string& credential = request.GetPassword();
    const cUserStore::User* user = nullptr;
    fwk::cData cert;
    secureIO::cContextCredential::Signed known;
    // The order matters: a plain password is what remains when the credential reads neither as a
    // certificate nor as a signed credential.
    if (secureIO::cContextCredential::ReadCertificate(credential, cert)) {
        user = m_users.AuthenticateByCert(request.GetUserName(), cert);
    } else if (secureIO::cContextCredential::ReadSigned(credential, known)) {
        user = Verify(request.GetUserName(), credential, error);
    } else {
        user = m_users.Authenticate(request.GetUserName(), credential);
    }
    // The role asked for is compared in upper case, so "service" matches a stored "SERVICE". An
    // empty one asks for no special role and gets the stored one.
    const std::string role = fwk::cHelper::StringToUpper(request.GetRole());
    if (user == nullptr || (!role.empty() && role != user->role)) {
        // Only Verify() gives a reason of its own. The other two lookups, and a role that doesn't
        // match, end up with this general text.
        if (error.empty()) {
            error = "authentication failed";
        }
        return MakeContext(request.GetUserName(), "", request.GetRole(), false);
    }
    // A signature in `known` means that the credential was read as a signed one, and a user that
    // Verify() has accepted it.
    if (!known.signature.Empty()) {
        // A signed context is checked, not renewed: it keeps its expiry.
        return MakeContext(user->name, credential, user->role, true);
    }
    // Read once, so that the expiry, the age test in Young() and the time stored by Keep() all
    // count from the same moment.
    const long long now = fwk::cTime::Now().ToMilliSeconds();
    secureIO::cContextCredential::Signed fields;
    fields.expiresMs = now + m_lifetimeMs;
    fields.role = user->role;
    // A context signed for a certificate lasts only while the user holds that one.
    fields.certDigest = secureIO::cContextCredential::CertificateDigest(cert);
    // A user name holds no line end, a role and a digest neither.
    const std::string reuseKey = user->name + '\n' + user->role + '\n' + fields.certDigest;
    // Only a login by certificate reuses a credential; a password login is signed anew each time.
    if (!cert.Empty()) {
        if (const std::string* young = Young(reuseKey, now)) {
            return MakeContext(user->name, *young, user->role, true);
        }
    }
    fwk::cData nonce;
    if (!m_vault.Random(kNonceSize, nonce)) {
        error = "no random nonce";
        return MakeContext(request.GetUserName(), "", request.GetRole(), false);
    }
    fields.nonce = Hex(nonce);
    // Role, expiry, digest and nonce must be filled in before this call, as they are part of the
    // signed bytes. The name is not in `fields`, which is why Verify() has to be given it again.
    if (!m_vault.Sign(secureIO::cContextCredential::SignedBytes(user->name, fields), fields.signature, error)) {
        return MakeContext(request.GetUserName(), "", request.GetRole(), false);
    }
    const std::string signedCredential = secureIO::cContextCredential::FromSigned(fields);
    if (!cert.Empty()) {
        Keep(reuseKey, signedCredential, now);
    }
    return MakeContext(user->name, signedCredential, user->role, true);
}

// The pointer leads into m_issued and holds only until that entry is erased or replaced, so Sign()
// uses it at once.
const std::string* cContextSigner::Young(const std::string& key, long long nowMs) {
    const auto issued = m_issued.find(key);
    if (issued == m_issued.end()) {
        return nullptr;
    }
    // With a lifetime of 600000 ms the limit is 150000: a credential signed at 1000 is reused up
    // to 150999 and dropped at 151000. If the clock was set back, the age is negative and would
    // pass as young, hence the second test.
    if (nowMs - issued->second.signedMs >= m_lifetimeMs / 4 || nowMs < issued->second.signedMs) {
        m_issued.erase(issued);
        return nullptr;
    }
    return &issued->second.credential;
}

void cContextSigner::Keep(const std::string& key, const std::string& credential, long long nowMs) {
    // A key that is already held is overwritten below and needs no room; only a new one pushes out
    // another entry.
    if (m_issued.size() >= kMaxReused && m_issued.count(key) == 0) {
        // The oldest makes room: it is the first to grow too old anyway.
        m_issued.erase(std::min_element(
            m_issued.begin(), m_issued.end(),
            [](const auto& a, const auto& b) { return a.second.signedMs < b.second.signedMs; }));
    }
    m_issued[key] = Issued{credential, nowMs};
}

const cUserStore::User* cContextSigner::Verify(const std::string& userName, const std::string& credential,
                                               std::string& error) {
    secureIO::cContextCredential::Signed fields;
    if (userName.empty() || !secureIO::cContextCredential::ReadSigned(credential, fields)) {
        error = "no signed context";
        return nullptr;
    }
    // The expiry itself is already too late. This test comes before the signature check, but a
    // changed expiry gains nothing, as it is among the signed bytes.
    if (fields.expiresMs <= fwk::cTime::Now().ToMilliSeconds()) {
        error = "security context expired";
        return nullptr;
    }
    // The name given goes into the checked bytes, so a credential signed for alice fails when it
    // is presented as bob.
    if (!m_vault.VerifyOwn(secureIO::cContextCredential::SignedBytes(userName, fields), fields.signature)) {
        error = "security context not signed by this service";
        return nullptr;
    }
    // The signature only proves what held at signing; the store tells whether user and role still
    // hold now.
    const cUserStore::User* user = m_users.Find(userName);
    if (user == nullptr || user->role != fields.role) {
        error = "user or role no longer known";
        return nullptr;
    }
    // An empty digest means that the credential is not tied to a certificate, so there is nothing
    // to compare.
    if (!fields.certDigest.empty() &&
        fields.certDigest != secureIO::cContextCredential::CertificateDigest(user->cert)) {
        error = "certificate no longer the user's";
        return nullptr;
    }
    return user;
}

} // namespace cryptd
