// The check of every request's security context with the crypto service and the rights
// file: only contexts the crypto service signed are taken, each checked once.
#include "cFlowhostService.h"

#include "fwk/TraceText.h"
#include "fwk/cData.h"
#include "fwk/cHelper.h"
#include "fwk/cTime.h"
#include "fwk/cTracepoint.h"
#include "secureio/IVerifyContextProtocol.h"
#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccUser.h"

namespace flowhost {

namespace {
const char* const kMethodMark = "?method=";
// Of a request's text, a refusal's trace shows this much.
constexpr std::size_t kShownRequestBytes = 512;

// The request as a refusal names it: its path and method are the peer's words, quoted so
// they cannot pass for the peer the record names.
std::string Shown(const std::string& what) {
    return fwk::QuotedText(what, kShownRequestBytes);
}
} // namespace

bool cFlowhostService::VerifyContext(const std::string& what, secureIO::ccSecurityContext* context,
                                     std::string& err) {
    // "<message>@<verb>@<resource>[?method=<name>]". The processor passes only verbs the
    // resources serve and paths without a query, so the parts read back exactly; a text
    // that does not, or that a path with an "@" would make ambiguous, is refused.
    const std::size_t first = what.find('@');
    const std::size_t second = first == std::string::npos ? first : what.find('@', first + 1);
    if (second == std::string::npos) {
        err = "access denied";
        return false;
    }
    const std::string verb = what.substr(first + 1, second - first - 1);
    std::string resource = what.substr(second + 1);
    std::string method;
    const std::size_t mark = resource.find(kMethodMark);
    if (mark != std::string::npos) {
        method = resource.substr(mark + std::string(kMethodMark).size());
        resource.erase(mark);
    }
    if (!kmb::cKmbRights::IsServedVerb(verb) || resource.find_first_of("?@") != std::string::npos) {
        FWK_TRACE("FLOWHOST", "012", 1, Shown(what) + " refused: not a request of the resources",
                  "");
        err = "access denied";
        return false;
    }
    if (context == nullptr) {
        err = "no security context";
        return false;
    }
    const std::string& userName = context->GetUserName();
    if (userName.empty()) {
        err = "no user in security context";
        return false;
    }
    // Each context is checked once; the crypto service's verdict is kept until the
    // context expires, so a kept one was read, signed and in time.
    const std::string& credential = context->GetPassword();
    const long long now = fwk::cTime::Now().ToMilliSeconds();
    const cContextVerdicts::Verdict* known = m_verdicts.Find(userName, credential, now);
    if (known != nullptr && known->refused) {
        err = secureIO::kContextRefused;
        return false;
    }
    std::string role = known != nullptr ? known->role : std::string();
    if (known == nullptr) {
        // Only a context the crypto service signed is taken: a password or a
        // certificate in its place never is, so no request costs a password check.
        secureIO::cContextCredential::Signed signedFields;
        if (!secureIO::cContextCredential::ReadSigned(credential, signedFields)) {
            FWK_TRACE("FLOWHOST", "012", 1, Shown(what) + " refused: security context not signed",
                      context->ToString("SI"));
            err = "security context not signed";
            return false;
        }
        if (signedFields.expiresMs <= now) {
            err = "security context expired";
            return false;
        }
        // A check that comes before the host has reached the crypto service (it has
        // just started, or the crypto service starts again) waits for it as long as the
        // check itself may take.
        if (!m_crypt.IsConnected() &&
            !m_crypt.WaitConnected(cryptClient::cCryptClient::kVerifyWaitMs)) {
            err = secureIO::kCryptNotReachable;
            return false;
        }
        std::string reason;
        secureIO::ccUser* user = m_crypt.AuthorizedUserSync("signed-context", userName, fwk::cData(credential), reason);
        if (user == nullptr) {
            FWK_TRACE("FLOWHOST", "010", 1, Shown(what) + " refused: " + reason,
                      context->ToString("SI"));
            // A check the crypto service answered is kept, and refuses the context for
            // good; one it did not answer (its time ran out) is asked again with the next
            // request, and says only that it could not be made.
            if (reason.empty() || reason.find("timeout") != std::string::npos) {
                err = secureIO::kCryptNotReachable;
                return false;
            }
            m_verdicts.KeepRefusal(userName, credential, signedFields.expiresMs, now);
            err = secureIO::kContextRefused;
            return false;
        }
        // The role is the one the crypto service keeps for the user, not the one claimed.
        role = user->GetRole();
        user->Release();
        m_verdicts.Keep(userName, credential, role, signedFields.expiresMs, now);
    }
    if (!context->GetRole().empty() &&
        fwk::cHelper::StringToUpper(context->GetRole()) != fwk::cHelper::StringToUpper(role)) {
        err = "role mismatch";
        return false;
    }
    if (!m_rights.Allows(role, verb, resource, method)) {
        unsigned long untraced = 0;
        if (fwk::cTracepoint::IsOn(1) && m_refusalTraces.Admit(now, untraced)) {
            FWK_TRACE("FLOWHOST", "011", 1,
                      Shown(what) + " refused: no right" +
                          (untraced != 0
                               ? " (" + std::to_string(untraced) + " refusals not traced before)"
                               : ""),
                      context->ToString("SI"));
        }
        err = "access denied";
        return false;
    }
    return true;
}

void cFlowhostService::OnConnect(cryptClient::cCryptClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "020", 0, "crypt connected", "");
}

void cFlowhostService::OnClose(cryptClient::cCryptClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "021", 0, "crypt closed", "");
}

} // namespace flowhost
