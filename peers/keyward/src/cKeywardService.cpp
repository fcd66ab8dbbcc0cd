/*
 * Answers requests about roles and users on behalf of the access store. The stub made in the
 * constructor passes a request to its handler here, and messages that no stub took fall to the
 * default entry, where they are at most traced. A handler turns away a null request first; the two
 * add handlers then check names, the user one also bounds and hashes the password, and the store
 * comes last, so a refused request changes nothing. Results go out through Verdict, except for the
 * user lookup, which answers with a record and a flag.
 */
#include "cKeywardService.h"

#include "accessio/RoleAddChangeRequest.h"
#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteRequest.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateRequest.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteRequest.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoRequest.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordRequest.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateRequest.h"
#include "accessio/UserValidateResponse.h"
#include "fwk/cChannel.h"
#include "fwk/cMsg.h"
#include "fwk/cTracepoint.h"
#include "peers/PlainName.h"

namespace keyward {

namespace {

// Sent when the message carries no request object at all, as opposed to one whose content fails a
// check.
const char* const kInvalidRequest = "invalid request";
// Longer passwords are refused: no peer makes the service hash megabytes.
constexpr std::size_t kMaxPasswordLength = 1024;

// The verdict: true with an empty reason, or false with the reason.
template <typename Response> void Verdict(Response* response, bool done, const std::string& why) {
    // On success the reason is dropped, so a caller may pass its refusal text without testing the
    // result first, as the password check does.
    response->SetResponseValue(done);
    response->SetReason(done ? "" : why);
}

// Judges the name alone; priority and rights pass unchecked. On success `error` is left as it was.
bool CheckRole(const accessIO::Role& role, std::string& error) {
    if (!peers::IsPlainName(role.GetRoleName())) {
        error = "invalid role name";
        return false;
    }
    return true;
}

bool CheckUser(const accessIO::User& user, std::string& error) {
    if (!peers::IsPlainName(user.GetUserName())) {
        error = "invalid user name";
        return false;
    }
    // An empty role name is a user without a role and passes. Whether a named role exists is not
    // looked up.
    if (!user.GetRoleName().empty() && !peers::IsPlainName(user.GetRoleName())) {
        error = "invalid role name";
        return false;
    }
    return true;
}

} // namespace

cKeywardService::cKeywardService(cAccessStore& store, int iterations)
    : m_store(store), m_iterations(iterations), m_stub(new userServer::cUserServer(this)),
      m_audit(this) {
    // Makes this object the receiver of the stub's requests; its handlers are the
    // IUserServerProtocol overrides below.
    m_stub->SetProtocol(this);
}

cKeywardService::~cKeywardService() {
    // Pairs with the constructor's new: the stub is given up through Release, not delete.
    m_stub->Release();
}

void cKeywardService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cKeywardService::OnUnserved, nullptr);
}

void cKeywardService::OnUnserved(fwk::cMsg& msg) {
    const fwk::cChannel* channel = msg.GetChannel();
    // rfind with position 0 is a prefix test: "KEYWARD::X" matches, "A::KEYWARD::X" does not.
    // Without a channel there is no client name to trace. No answer is sent either way.
    if (msg.GetType().rfind("KEYWARD::", 0) == 0 && channel != nullptr) {
        FWK_TRACE("KEYWARD", "010", 1, msg.GetType() + " refused to " + channel->GetClientName(),
                  "not permitted");
    }
}

void cKeywardService::OnRoleAddChangeRequest(accessIO::ccRoleAddChangeRequest* request,
                                             accessIO::ccRoleAddChangeResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    const accessIO::Role role = request->GetRole();
    std::string error;
    // The store is asked only after the name has passed; whichever of the two refuses leaves its
    // reason in `error`.
    const bool done = CheckRole(role, error) && m_store.PutRole(role, error);
    // A refused name may be anything a peer sent: it is not traced.
    FWK_TRACE("KEYWARD", "001", done ? 2 : 1,
              done ? "role " + role.GetRoleName() + " stored" : "role refused", error);
    Verdict(response, done, error);
}

void cKeywardService::OnRoleDeleteRequest(accessIO::ccRoleDeleteRequest* request,
                                          accessIO::ccRoleDeleteResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    std::string error;
    // Verdict takes the reason by reference, so it reads what RemoveRole wrote, whatever the order
    // in which the arguments are evaluated. Taken by value, it could be copied while still empty.
    Verdict(response, m_store.RemoveRole(request->GetRoleName(), error), error);
}

void cKeywardService::OnRoleValidateRequest(accessIO::ccRoleValidateRequest* request,
                                            accessIO::ccRoleValidateResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    std::string error;
    // A check of form only: the store is not asked, so true does not mean that the role exists.
    Verdict(response, CheckRole(request->GetRole(), error), error);
}

void cKeywardService::OnUserAddChangeRequest(accessIO::ccUserAddChangeRequest* request,
                                             accessIO::ccUserAddChangeResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    const accessIO::User user = request->GetUser();
    std::string error;
    // Names come before the password, so a bad name never costs a slow hash.
    if (!CheckUser(user, error)) {
        return Verdict(response, false, error);
    }
    // An empty password keeps the one the user has; a given one is kept only as a hash.
    fwk::cPasswordHash hash;
    const std::string password = user.GetPassword();
    // The limit counts bytes and is inclusive: 1024 pass, 1025 are refused before any hashing.
    if (password.size() > kMaxPasswordLength) {
        return Verdict(response, false, "password too long");
    }
    if (!password.empty() && !fwk::cPasswordHash::Make(password, m_iterations, hash)) {
        return Verdict(response, false, "cannot hash the password");
    }
    // Null tells the store to keep the present hash. The level below depends on the store's exact
    // error text, so kPasswordMissing must stay the text PutUser sets.
    const bool done = m_store.PutUser(user, password.empty() ? nullptr : &hash, error);
    // The processor host hands over its stored users at every connection, without their
    // passwords (it keeps digests only): one this store does not know yet, such as a
    // system user stored without a password, is refused as a matter of course.
    const int level = done ? 2 : error == cAccessStore::kPasswordMissing ? 0 : 1;
    FWK_TRACE("KEYWARD", "002", level,
              done ? "user " + user.GetUserName() + " stored" : "user refused", error);
    Verdict(response, done, error);
}

void cKeywardService::OnUserDeleteRequest(accessIO::ccUserDeleteRequest* request,
                                          accessIO::ccUserDeleteResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    std::string error;
    Verdict(response, m_store.RemoveUser(request->GetUserName(), error), error);
}

void cKeywardService::OnUserInfoRequest(accessIO::ccUserInfoRequest* request,
                                        accessIO::ccUserInfoResponse* response) {
    accessIO::User user;
    // For a null request or an unknown name the response goes out as it was constructed, with no
    // reason given. The password hash is not asked for here.
    if (request != nullptr && m_store.FindUser(request->getUserName(), user)) {
        response->setUser(user);
        response->setUserExists(true);
    }
}

void cKeywardService::OnUserValidateRequest(accessIO::ccUserValidateRequest* request,
                                            accessIO::ccUserValidateResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    std::string error;
    Verdict(response, CheckUser(request->GetUser(), error), error);
}

void cKeywardService::OnUserValidatePasswordRequest(
    accessIO::ccUserValidatePasswordRequest* request,
    accessIO::ccUserValidatePasswordResponse* response) {
    if (request == nullptr) {
        return Verdict(response, false, kInvalidRequest);
    }
    accessIO::User user;
    fwk::cPasswordHash hash;
    // An overlong password skips the lookup and is then treated like an unknown user.
    const bool known = request->GetPassword().size() <= kMaxPasswordLength &&
                       m_store.FindUser(request->GetUser(), user, &hash);
    // Verify is called for an unknown user too, with null in place of the hash. Returning early
    // would answer unknown names faster than wrong passwords and so give away which names exist.
    const bool valid =
        fwk::cPasswordHash::Verify(known ? &hash : nullptr, request->GetPassword(), m_iterations);
    // One reason for an unknown name and a wrong password alike.
    Verdict(response, valid, "wrong user name or password");
}

} // namespace keyward
