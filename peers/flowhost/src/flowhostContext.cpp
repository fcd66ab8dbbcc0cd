// The check of every request's security context with the crypto service and the rights file.
#include "cFlowhostService.h"

#include "fwk/cData.h"
#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccUser.h"

namespace flowhost {

namespace {
const char* const kMethodMark = "?method=";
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
        FWK_TRACE("FLOWHOST", "012", 1, what + " refused: not a request of the resources", "");
        err = "access denied";
        return false;
    }
    if (context == nullptr) {
        err = "no security context";
        return false;
    }
    if (!m_crypt.IsConnected()) {
        err = "crypt service not reachable";
        return false;
    }
    std::string reason;
    secureIO::ccUser* user = m_crypt.AuthorizedUserSync("password", context->GetUserName(),
                                                        fwk::cData(context->GetPassword()), reason);
    // The HAN manager identifies a TLS peer by its certificate (Base64 in the password's
    // place), which the crypto service must hold for that user.
    fwk::cData cert;
    if (user == nullptr && cert.FromBase64(context->GetPassword()) && !cert.Empty()) {
        user = m_crypt.AuthorizedUserSync("certificate", context->GetUserName(), cert, reason);
    }
    if (user == nullptr) {
        FWK_TRACE("FLOWHOST", "010", 1, what + " refused: " + reason, context->ToString("SI"));
        err = "authentication failed";
        return false;
    }
    // The role is the one the crypto service keeps for the user, not the one claimed.
    const std::string role = user->GetRole();
    user->Release();
    if (!context->GetRole().empty() &&
        fwk::cHelper::StringToUpper(context->GetRole()) != fwk::cHelper::StringToUpper(role)) {
        err = "role mismatch";
        return false;
    }
    if (!m_rights.Allows(role, verb, resource, method)) {
        FWK_TRACE("FLOWHOST", "011", 1, what + " refused: no right", context->ToString("SI"));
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
