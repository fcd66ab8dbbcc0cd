/*
 * Sends HAN requests to the service and turns each answer into a bool and an error text. The three
 * calls ending in Sync go through Request, which blocks the caller until the answer or the
 * timeout, while the time change is sent without waiting. Connection events take another way: they
 * arrive as messages in DispatchMessage, which passes them to the owning service through
 * IHanClientProtocol.
 */
#include "homeio/cHanClient.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "homeio/ccHanProfile.h"
#include "syskit/ccResponse.h"

namespace homeIO {

namespace {
const char* const kDefaultSap = "127.0.0.1:3508";
// How long a request may block the owner's loop.
constexpr unsigned kRequestTimeoutMs = 3000;
} // namespace

// The cast looks at the service's type at this moment. A service may build the client in its own
// constructor, but from a base class constructor that lacks the interface the cast gives null and
// the process stops.
cHanClient::cHanClient(fwk::cService* service)
    : cServiceClient(service, "hanClient", kDefaultSap, "HOMEIO::ON-CONNECT", "HOMEIO::ON-CLOSE"),
      m_protocol(dynamic_cast<IHanClientProtocol*>(service)) {
    if (m_protocol == nullptr) {
        fwk::FatalErrorDo("IHanClientProtocol not implemented", __FILE__, __LINE__);
    }
    // Replaces the access point given to the base class; without the property it stays the
    // default.
    SetSap(fwk::fwkProperties().GetStringForKey("hanclient.sap", kDefaultSap));
    service->RegisterMessageSink(this);
}

cHanClient::~cHanClient() {
    // The service is used here, so it has to outlive the client.
    GetService()->UnRegisterMessageSink(this);
}

// Traces only. The owner is told by DispatchMessage, when the message named in the constructor
// comes in.
void cHanClient::OnConnect() {
    FWK_TRACE("HOMEIO", "090", 0, "hanClient connected", "");
}

void cHanClient::OnClose() {
    FWK_TRACE("HOMEIO", "092", 0, "hanClient closed", "");
}

// The two names compared here must stay the same as those handed to the base class in the
// constructor.
bool cHanClient::DispatchMessage(fwk::cMsg& msg) {
    // The protocol is set: a client without one stopped the process when it was built.
    if (msg == "HOMEIO::ON-CONNECT") {
        m_protocol->OnConnect(this);
        return true;
    }
    if (msg == "HOMEIO::ON-CLOSE") {
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

// The comparison is exact, so "KMB" fails with "unsupported HAN protocol 'KMB'". On success error
// is left untouched. SetSessionSync does not call this, so a caller who wants the check makes it
// first.
bool cHanClient::ValidateSession(const std::string& /*id*/, const std::string& /*description*/,
                                 const std::string& protocol, bool /*enable*/,
                                 unsigned short /*port*/, const fwk::s_socket_addr& /*ip4*/,
                                 const std::string& /*wanId*/, std::string& error) {
    if (protocol == "kmb" || protocol == "cosem" || protocol == "proxy") {
        return true;
    }
    error = "unsupported HAN protocol '" + protocol + "'";
    return false;
}

// The action is the common stem of both message names: "HAN::SET-SESSION" sends
// "HAN::SET-SESSION-REQ" and waits for "HAN::SET-SESSION-RES". The payload is handed over to the
// request message, so callers pass a new object and do not delete it; null means a request without
// payload.
bool cHanClient::Request(const std::string& action, fwk::ISerialize* payload, std::string& error) {
    fwk::cMsg request(action + "-REQ");
    request.AssignObject(payload);
    fwk::cMsg reply;
    // A timeout does not prove that the request had no effect: the service may have carried it out
    // and answered too late.
    if (!SendSync(request, reply, kRequestTimeoutMs, action + "-RES")) {
        error = "request timeout";
        return false;
    }
    // The response stays the reply's: it is released with the message.
    auto* response = reply.GetObject<sysk::ccResponse>();
    if (response == nullptr) {
        error = "invalid response object";
        return false;
    }
    // The text is copied on success too, so callers judge by the return value and not by whether
    // error is empty.
    error = response->GetIndic();
    return response->GetSuccess();
}

bool cHanClient::SetSessionSync(const std::string& id, const std::string& description,
                                const std::string& protocol, bool enable, unsigned short port,
                                const fwk::s_socket_addr& ip4, const std::string& wanId,
                                std::string& error) {
    auto* profile = new ccHanProfile;
    profile->SetId(id);
    profile->SetDescription(description);
    profile->SetProtocol(protocol);
    profile->SetEnable(enable);
    profile->SetPort(port);
    profile->SetIp4Address(ip4);
    profile->SetWanId(wanId);
    return Request("HAN::SET-SESSION", profile, error);
}

bool cHanClient::RemoveSessionSync(const std::string& id, std::string& error) {
    return Request("HAN::REMOVE-SESSION", new fwk::s_string(id), error);
}

bool cHanClient::SessionsHandedOverSync(std::string& error) {
    return Request("HAN::SESSIONS-HANDED-OVER", nullptr, error);
}

void cHanClient::SystemTimeChanged(const fwk::s_string& time) {
    FWK_TRACE("HOMEIO", "094", 0, "hanClient SystemTimeChanged()", "");
    fwk::cMsg msg("SYSTEM::ONTIMECHANGED");
    msg.AssignObject(new fwk::s_string(time));
    Send(msg);
}

} // namespace homeIO
