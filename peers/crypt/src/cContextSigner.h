#pragma once

#include "cUserStore.h"

#include <cstddef>
#include <map>
#include <string>

namespace secureIO {
class ccSecurityContext;
}

namespace cryptd {

class cKeyVault;

// The one place where the crypto service signs security contexts and checks its
// signatures. A context is signed for the user its credential names: a password
// (checked against the user store's hash), a certificate credential (the user whose
// stored certificate it is; never taken for a password) or a signed credential of
// this service's. The signed context carries, in place of the password, a signed
// credential for the user's name and role until an expiry and with a nonce of its own,
// and for a certificate that certificate's digest (secureIO::cContextCredential), so a
// receiver learns the user without any password and asks this service once to check it.
//
// A peer that connects for each request asks for a context at every handshake. While
// the context signed for a user's certificate is young (the first quarter of its
// lifetime), the same user, role and certificate get that one again: it is neither
// signed anew nor checked anew by its receivers. The user store is read at every
// request all the same, so a replaced certificate or a removed user is refused at once.
class cContextSigner {
public:
    // The lifetime of a signed context from the property "crypt.context-lifetime-ms"
    // (default 600000, at least 100).
    static long long LifetimeMsFromProperties();

    cContextSigner(cKeyVault& vault, cUserStore& users, long long lifetimeMs)
        : m_vault(vault), m_users(users), m_lifetimeMs(lifetimeMs) {}

    // The answer to a request for a signed context: authenticated and signed, with
    // `error` empty, or, with the reason in `error`, a context that names the user
    // and role asked for, carries no credential and is not authenticated. A role that
    // is asked for must be the user's. Always a new object (the caller's).
    secureIO::ccSecurityContext* Sign(const secureIO::ccSecurityContext& request, std::string& error);
    // The user of a signed credential: this service's signature over the user's name,
    // the role, the expiry, the nonce and the certificate's digest, not expired, and
    // the user still holding that role and, for a certificate, that certificate. Null
    // with the reason otherwise.
    const cUserStore::User* Verify(const std::string& userName, const std::string& credential, std::string& error);

    // The contexts signed for certificates at most kept for handing out again: one
    // for each user and certificate that connects.
    static constexpr std::size_t kMaxReused = 64;

private:
    struct Issued {
        std::string credential;
        long long signedMs = 0;
    };
    // A young context signed for this user, role and certificate; null without one.
    const std::string* Young(const std::string& key, long long nowMs);
    void Keep(const std::string& key, const std::string& credential, long long nowMs);

    cKeyVault& m_vault;
    cUserStore& m_users;
    long long m_lifetimeMs;
    std::map<std::string, Issued> m_issued;
};

} // namespace cryptd
