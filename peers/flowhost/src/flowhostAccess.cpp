// Users and roles: the access service's operations and answers, and the users this host keeps.
#include "cFlowhostService.h"

#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateResponse.h"
#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"

namespace flowhost {

namespace {

// A profile's password is kept as delivered, so it must be a digest of an algorithm
// the box knows, in hex: never a password in clear under some other label.
bool IsKnownPasswordHash(const std::string& algo, const std::string& digest) {
    // Two hex digits stand for one byte, so a SHA-256 digest of 32 bytes takes 64 characters.
    const struct {
        const char* name;
        std::size_t hexLength;
    } known[] = {{"sha256", 64}, {"sha384", 96}, {"sha512", 128}};
    // Labels match without letter case, but otherwise exactly: "SHA256" is found, "sha-256" is
    // not.
    const std::string name = fwk::cHelper::StringToLower(algo);
    for (const auto& entry : known) {
        if (name == entry.name) {
            // The label alone picks the expected length, and no other entry is tried after it: 64
            // hex digits labelled "sha512" are refused, although they would fit "sha256". An empty
            // digest fails on its length.
            return digest.size() == entry.hexLength &&
                   digest.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        }
    }
    return false;
}
// One request to the access service, answered within the call: the request passes
// to the client in every case (null: nothing to send). One that comes before the host
// has reached the service (the box has just started, or the service starts again)
// waits for it as long as an answer may take.
template <typename Response, typename Request, typename Send>
bool AskAccess(userClient::cUserClient& access, Request* request, Send send, std::string& error) {
    // Cleared first, so that a text left from an earlier call does not survive a success.
    error.clear();
    Response response;
    // Checked before the connection, so a call with nothing to send never waits.
    if (request == nullptr) {
        error = "no request";
        return false;
    }
    // The result of the wait is not looked at. The send is tried either way, and its failure is
    // what reports an unreachable service to the caller.
    if (!access.IsConnected()) {
        access.WaitConnected(userClient::cUserClient::kSyncTimeoutMs);
    }
    // From here on the request belongs to the client and must not be touched again, not even after
    // a failed send.
    if (!send(request, response)) {
        error = "access service not reachable";
        return false;
    }
    // A send that worked only means that an answer came; the service may still have said no. Its
    // reason is passed on, and an empty one is replaced so that a false result carries a text.
    if (!response.GetResponseValue()) {
        error =
            response.GetReason().empty() ? "refused by the access service" : response.GetReason();
        return false;
    }
    return true;
}
} // namespace

// The response type is spelled out because it appears in no parameter of AskAccess; the request
// and send types are deduced. The transaction id is not needed, as the answer comes back through
// the return value and `error` before this method returns. The other Send methods below work the
// same way.
bool cFlowhostService::SendPuxUserAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                                   accessIO::ccUserAddChangeRequest* request,
                                                   std::string& error) {
    return AskAccess<accessIO::ccUserAddChangeResponse>(
        m_access, request,
        [this](auto* r, auto& a) { return m_access.SendUserAddChangeRequestSync(r, a); }, error);
}

// True means that the service confirmed the deletion, not merely that the request was sent.
bool cFlowhostService::SendPuxUserDeleteRequest(const fwk::s_uuid& /*tid*/,
                                                accessIO::ccUserDeleteRequest* request,
                                                std::string& error) {
    return AskAccess<accessIO::ccUserDeleteResponse>(
        m_access, request,
        [this](auto* r, auto& a) { return m_access.SendUserDeleteRequestSync(r, a); }, error);
}

// The verdict comes from the access service, so this may block while the service is being reached;
// ValidateUser decides locally and does not.
bool cFlowhostService::SendPuxUserValidateRequest(const fwk::s_uuid& /*tid*/,
                                                  accessIO::ccUserValidateRequest* request,
                                                  std::string& error) {
    return AskAccess<accessIO::ccUserValidateResponse>(
        m_access, request,
        [this](auto* r, auto& a) { return m_access.SendUserValidateRequestSync(r, a); }, error);
}

bool cFlowhostService::SendPuxRoleAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                                   accessIO::ccRoleAddChangeRequest* request,
                                                   std::string& error) {
    return AskAccess<accessIO::ccRoleAddChangeResponse>(
        m_access, request,
        [this](auto* r, auto& a) { return m_access.SendRoleAddChangeRequestSync(r, a); }, error);
}

bool cFlowhostService::SendPuxRoleDeleteRequest(const fwk::s_uuid& /*tid*/,
                                                accessIO::ccRoleDeleteRequest* request,
                                                std::string& error) {
    return AskAccess<accessIO::ccRoleDeleteResponse>(
        m_access, request,
        [this](auto* r, auto& a) { return m_access.SendRoleDeleteRequestSync(r, a); }, error);
}

// A role the service turns down and a service that cannot be reached both return false; only the
// text in `error` tells them apart.
bool cFlowhostService::SendPuxRoleValidateRequest(const fwk::s_uuid& /*tid*/,
                                                  accessIO::ccRoleValidateRequest* request,
                                                  std::string& error) {
    return AskAccess<accessIO::ccRoleValidateResponse>(
        m_access, request,
        [this](auto* r, auto& a) { return m_access.SendRoleValidateRequestSync(r, a); }, error);
}

// The profile vouches for the role; a login needs one way to prove the user.
bool cFlowhostService::ValidateUser(const std::string& /*id*/, const std::string& /*role*/,
                                    const std::string& password, const std::string& hashAlgo,
                                    const fwk::cData& certAuth, std::string& error) {
    // The first fault found is the one reported. A certificate without a password passes, and the
    // hash algorithm is then ignored. When both are given, the password must still be a
    // well-formed digest: the certificate does not excuse a bad one.
    error.clear();
    if (password.empty() && certAuth.Size() == 0) {
        error = "user without password or certificate";
    } else if (!password.empty() && hashAlgo.empty()) {
        error = "password without hash algorithm";
    } else if (!password.empty() && !IsKnownPasswordHash(hashAlgo, password)) {
        error = "unknown password hash algorithm";
    }
    // The text doubles as the verdict, so every refusal above has to set a non-empty one.
    return error.empty();
}

// The logins are checked by the security module; the host only notes the changes
// (never the password).
void cFlowhostService::SetUser(const std::string& id, const std::string& role,
                               const std::string& /*password*/, const std::string& /*hashAlgo*/,
                               const fwk::cData& /*certAuth*/) {
    FWK_TRACE("FLOWHOST", "044", 0, "user[" + id + "] set, role=" + role, "");
}

void cFlowhostService::RemoveUser(const std::string& id) {
    FWK_TRACE("FLOWHOST", "045", 0, "user[" + id + "] removed", "");
}

// Runs whenever the connection comes up, not just the first time, so the handover has to bear
// being repeated for roles and users the service already has.
void cFlowhostService::OnConnect(userClient::cUserClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "024", 0, "keyward connected", "");
    // Roles first: a user names its role.
    HandOver({&kmb::cKmbProcessor::RequestPuxRoles, &kmb::cKmbProcessor::RequestPuxUsers});
}

void cFlowhostService::OnClose(userClient::cUserClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "025", 0, "keyward closed", "");
}

// Passes an answer of the access service on to the processor, with the transaction id that tells
// which request it belongs to. A refusal is passed on too: unlike AskAccess, this does not look at
// the response value. A null response is dropped, since the processor takes a reference, and the
// processor then hears nothing for that id. The processor must be set before any answer arrives.
// The handlers below keep the same rules.
void cFlowhostService::OnRoleAddChangeResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                               accessIO::ccRoleAddChangeResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxRoleAddChangeResponse(tid, *response);
    }
}

void cFlowhostService::OnRoleDeleteResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                            accessIO::ccRoleDeleteResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxRoleDeleteResponse(tid, *response);
    }
}

void cFlowhostService::OnRoleValidateResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                              accessIO::ccRoleValidateResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxRoleValidateResponse(tid, *response);
    }
}

void cFlowhostService::OnUserAddChangeResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                               accessIO::ccUserAddChangeResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserAddChangeResponse(tid, *response);
    }
}

void cFlowhostService::OnUserDeleteResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                            accessIO::ccUserDeleteResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserDeleteResponse(tid, *response);
    }
}

// None of the Send methods above asks for user information, so this handler is the way such an
// answer reaches the processor here.
void cFlowhostService::OnUserInfoResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                          accessIO::ccUserInfoResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserInfoResponse(tid, *response);
    }
}

void cFlowhostService::OnUserValidateResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                              accessIO::ccUserValidateResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserValidateResponse(tid, *response);
    }
}

// The outcome of a password check is handed over unread and untraced; what follows from a wrong
// password is left to the processor.
void cFlowhostService::OnUserValidatePasswordResponse(
    userClient::cUserClient*, const fwk::s_uuid& tid,
    accessIO::ccUserValidatePasswordResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserValidatePasswordResponse(tid, *response);
    }
}

} // namespace flowhost
