#include "cRightsServer.h"

#include "secureio/cCryptClient.h"
#include "secureio/ccCertificateGenerateRes.h"

#include "fwk/cChannel.h"
#include "fwk/cMsg.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "syskit/ccResponse.h"

namespace cryptd {

namespace {

enum Kind : unsigned {
    kHan = 1u << 0,
    kResources = 1u << 1,
    kContext = 1u << 2,
    kUsers = 1u << 3,
    kUpdate = 1u << 4,
};

struct KindName {
    const char* clientName;
    Kind kind;
};

const KindName kKinds[] = {{cryptClient::kHanManagerClient, kHan},
                           {cryptClient::kResourceClient, kResources},
                           {cryptClient::kContextClient, kContext},
                           {cryptClient::kUserStoreClient, kUsers},
                           {cryptClient::kUpdateClient, kUpdate}};

// How a refusal travels: as the operation's own failure does, so that the client
// learns it at once instead of waiting out its time-out.
enum class Refusal {
    ErrorText,   // the answer's error text, no payload
    Response,    // a sysk::ccResponse without success
    WakeUp,      // an unverified result
    Certificate, // a generation result without success
    Challenge,   // the error text with an empty challenge
};

struct Right {
    const char* request;
    unsigned kinds;
    const char* answer;
    Refusal refusal;
};

// Who may ask what. The HAN manager signs its TLS handshakes and security contexts
// with the box's key and checks its peers; the processor host checks users and works
// the security module, the CA and CMS; services that check contexts only check users;
// the user store is the access side's; update signatures are the update service's.
const Right kRights[] = {
    {"CRYPT::CREATE-SIGNED-SECURITY-CONTEXT", kHan, "CRYPT::SIGNED-SECURITY-CONTEXT",
     Refusal::ErrorText},
    {"CRYPT::RANDOM-NUMBER-REQ", kHan, "CRYPT::RANDOM-NUMBER-REJ", Refusal::ErrorText},
    {"CRYPT::SIGN-HASH-REQ", kHan, "CRYPT::SIGN-HASH-REJ", Refusal::ErrorText},
    {"CRYPT::CERTIFICATE-VERIFY-REQ", kHan, "CRYPT::CERTIFICATE-VERIFY-RES", Refusal::Response},
    {"CRYPT::WAKEUP-SIGNATUR-VERIFY-REQ", kHan, "CRYPT::WAKEUP-SIGNATUR-VERIFY-ACK",
     Refusal::WakeUp},
    {"CRYPT::USER-AUTHORIZE-REQ", kHan | kResources | kContext, "CRYPT::USER-AUTHORIZE-RES",
     Refusal::Response},
    {"CRYPT::CERTIFICATE-GENERATE-REQ", kResources, "CRYPT::CERTIFICATE-GENERATE-ACK",
     Refusal::Certificate},
    {"CRYPT::ENCRYPT-CMS-CONTENT-REQ", kResources, "CRYPT::ENCRYPT-CMS-CONTENT-REJ",
     Refusal::ErrorText},
    {"CRYPT::DECRYPT-CMS-CONTENT-REQ", kResources, "CRYPT::DECRYPT-CMS-CONTENT-REJ",
     Refusal::ErrorText},
    {"CRYPT::SM-GENERATE-GZ-CSR-REQ", kResources, "CRYPT::SM-GENERATE-GZ-CSR-ACK",
     Refusal::ErrorText},
    {"CRYPT::SM-IMPORT-GZ-CERT-REQ", kResources, "CRYPT::SM-IMPORT-GZ-CERT-ACK",
     Refusal::ErrorText},
    {"CRYPT::SM-IMPORT-ICONFIG-REQ", kResources, "CRYPT::SM-IMPORT-ICONFIG-ACK",
     Refusal::ErrorText},
    {"CRYPT::SM-GENERATE-CHALLENGE-REQ", kResources, "CRYPT::SM-GENERATE-CHALLENGE-ACK",
     Refusal::Challenge},
    {"CRYPT::SM-GENERATE-BZ-CSR-REQ", kResources, "CRYPT::SM-GENERATE-BZ-CSR-ACK",
     Refusal::ErrorText},
    {"CRYPT::SM-IMPORT-BZ-CERT-REQ", kResources, "CRYPT::SM-IMPORT-BZ-CERT-ACK",
     Refusal::ErrorText},
    {"CRYPT::SET-USER-REQ", kUsers, "CRYPT::SET-USER-RES", Refusal::Response},
    {"CRYPT::DELETE-USER-REQ", kUsers, "CRYPT::DELETE-USER-RES", Refusal::Response},
    {"CRYPT::UPDATE-SIGNATUR-VERIFY-REQ", kUpdate, "CRYPT::UPDATE-SIGNATUR-VERIFY-RES",
     Refusal::Response},
};

const char* const kNotPermitted = "not permitted";

unsigned KindOf(const std::string& clientName) {
    for (const KindName& entry : kKinds) {
        if (clientName == entry.clientName) {
            return entry.kind;
        }
    }
    return 0;
}

const Right* RightOf(const std::string& request) {
    for (const Right& right : kRights) {
        if (request == right.request) {
            return &right;
        }
    }
    return nullptr;
}

fwk::ISerialize* RefusalPayload(Refusal refusal) {
    switch (refusal) {
    case Refusal::ErrorText:
        return nullptr;
    case Refusal::Response:
        return new sysk::ccResponse(false, 0, kNotPermitted);
    case Refusal::WakeUp:
        return new fwk::s_bool(false);
    case Refusal::Certificate: {
        auto* result = new secureIO::ccCertificateGenerateRes();
        result->SetSuccess(false);
        result->SetErorr(kNotPermitted);
        return result;
    }
    case Refusal::Challenge:
        return new fwk::s_data();
    }
    return nullptr;
}

} // namespace

cRightsServer::cRightsServer(fwk::cService* service) : cryptServer::cCryptServer(service) {}

bool cRightsServer::IsServedKind(const std::string& clientName) {
    return KindOf(clientName) != 0;
}

bool cRightsServer::AuthorizedChannel(fwk::cMsg& message, const std::string& /*clientName*/) {
    const fwk::cChannel* channel = message.GetChannel();
    return channel != nullptr && IsServedKind(channel->GetClientName());
}

bool cRightsServer::ProcessMsg(fwk::cMsg& message) {
    fwk::cChannel* channel = GetChannel();
    const std::string& name = message.GetType();
    // Another client's message, or none of the requests (the connect that binds).
    if (channel == nullptr || message.GetChannel() != channel || name.rfind("CRYPT::", 0) != 0) {
        return cryptServer::cCryptServer::ProcessMsg(message);
    }
    const std::string& clientName = channel->GetClientName();
    const Right* right = RightOf(name);
    if (right != nullptr && (right->kinds & KindOf(clientName)) != 0) {
        return cryptServer::cCryptServer::ProcessMsg(message);
    }
    FWK_TRACE("CRYPTD", "020", 1, name + " refused to " + clientName, kNotPermitted);
    if (right != nullptr) {
        fwk::cMsg answer(right->answer);
        answer.SetTid(message.GetTid());
        answer.SetTag(message.GetTag());
        answer.SetErrorText(kNotPermitted);
        answer.AssignObject(RefusalPayload(right->refusal));
        channel->Send(answer);
    }
    return true;
}

} // namespace cryptd
