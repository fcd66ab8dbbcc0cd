/*
 * Turns the owner's calls into messages for the relay manager, and turns the messages that come
 * back into calls on an ISwitchClientProtocol. Outgoing calls end in Post, which ties a name, a
 * transaction id and an optional payload into one message. Incoming messages enter through
 * DispatchMessage and go by the table from InitMessageMap to a handler; the four responses pass on
 * through Forward, which hands over either the typed payload or an error text. The transaction id
 * links an answer to its request. Without m_protocol, incoming messages are traced and refused.
 */
#include "switchio/cSwitchClient.h"

#include "switchio/ISwitchClientProtocol.h"
#include "switchio/RelayMessageNames.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"
#include "switchio/ccRelaisSwtChanged.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_string.h"

namespace switchClient {

namespace {
constexpr char kDefaultSap[] = "127.0.0.1:3521";
} // namespace

cSwitchClient::cSwitchClient(fwk::cService* service)
    : fwk::cServiceClient(service, switchIO::kSwitchClientName, kDefaultSap,
                          switchIO::kMsgOnConnect, switchIO::kMsgOnClose) {
    // The base class starts with the default address; the property replaces it here, with the same
    // default as fallback. This comes before the registration below, so the client is configured
    // by the time it is a message sink.
    SetSap(fwk::fwkProperties().GetStringForKey("switchyard.sap", kDefaultSap));
    service->RegisterMessageSink(this);
}

cSwitchClient::~cSwitchClient() {
    GetService()->UnRegisterMessageSink(this);
}

void cSwitchClient::InitMessageMap() {
    AddEntry(switchIO::kMsgRelSwitchRes, &cSwitchClient::OnRelaisSwitchResponse, nullptr);
    AddEntry(switchIO::kMsgRelSwitchStatusRes, &cSwitchClient::OnRelaisSwitchStatusResponse,
             nullptr);
    AddEntry(switchIO::kMsgRelConfigRes, &cSwitchClient::OnRelaisConfigResponse, nullptr);
    AddEntry(switchIO::kMsgMagSensorRes, &cSwitchClient::OnMagneticSensorStatusResponse, nullptr);
    AddEntry(switchIO::kMsgCleanSwtProfileNotify, &cSwitchClient::OnCleanSwtProfileNotify, nullptr);
}

// Connect and close are reported to the protocol first and then still run through the message map.
// The return value is that of the map, whatever OnConnect or OnClose did.
bool cSwitchClient::DispatchMessage(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "106", 1, "ISwitchClientProtocol not implemented", "");
        return false;
    }
    if (msg == switchIO::kMsgOnConnect) {
        m_protocol->OnConnect(this);
    } else if (msg == switchIO::kMsgOnClose) {
        m_protocol->OnClose(this);
    }
    return ProcessMessageHandlers(msg);
}

// Takes over the payload: callers pass a heap object or nullptr and must not use or delete it
// afterwards, since the message has released it by the time this returns.
void cSwitchClient::Post(const std::string& name, const fwk::s_uuid& tid,
                         fwk::ISerialize* payload) {
    fwk::cMsg msg(name);
    msg.SetTid(tid);
    msg.AssignObject(payload);
    // The message releases the payload whether or not it could be sent.
    Send(msg);
}

// Returns without waiting for the answer, which arrives later in OnRelaisSwitchResponse with the
// same tid. The server recognises a repeat by its tid, so a retry must reuse the old one and a new
// command needs a fresh one; otherwise the new command gets the old answer and is not applied.
void cSwitchClient::SendRelaisSwitchCommandAsync(const fwk::s_uuid& tid,
                                                 switchIO::ccRelaisSwitchCommand* command) {
    Post(switchIO::kMsgRelSwitchReq, tid, command);
}

void cSwitchClient::GetRelaisSwitchStatusAsync(const fwk::s_uuid& tid,
                                               switchIO::ccRelaisSwitchStatusRequest* request) {
    Post(switchIO::kMsgRelSwitchStatusReq, tid, request);
}

void cSwitchClient::GetRelaisConfigAsync(const fwk::s_uuid& tid) {
    Post(switchIO::kMsgRelConfigReq, tid, nullptr);
}

void cSwitchClient::GetMagneticSensorStatusAsync(const fwk::s_uuid& tid) {
    Post(switchIO::kMsgMagSensorReq, tid, nullptr);
}

void cSwitchClient::RelaisConfigChanged(const switchIO::RelayMgrConfig& config) {
    auto* notice = new switchIO::ccRelaisConfigChanged;
    notice->SetRelayMgrConfig(config);
    // Notices go out with a default-constructed id, because no answer has to be matched to them.
    Post(switchIO::kMsgRelConfigChanged, fwk::s_uuid(), notice);
}

void cSwitchClient::RelaisSwitchtableChanged(const std::string& profileId,
                                             const std::string& validFrom,
                                             const std::string& validTo,
                                             const fwk::s_list_swt_switchhandler& handlers) {
    auto* notice = new switchIO::ccRelaisSwtChanged;
    notice->SetId(profileId);
    notice->SetValidFrom(validFrom);
    notice->SetValidTo(validTo);
    notice->SetSwitchHandlerList(handlers);
    Post(switchIO::kMsgRelSwitchtableChanged, fwk::s_uuid(), notice);
}

// Uses the same payload class as a changed table but fills in only the id; the server tells the
// two cases apart by message name and reads nothing else for a deletion.
void cSwitchClient::RelaisSwitchtableDeleted(const std::string& profileId) {
    auto* notice = new switchIO::ccRelaisSwtChanged;
    notice->SetId(profileId);
    Post(switchIO::kMsgRelSwitchtableDeleted, fwk::s_uuid(), notice);
}

void cSwitchClient::SystemTimeChanged() {
    Post(switchIO::kMsgSystemTimeChanged, fwk::s_uuid(), nullptr);
}

bool cSwitchClient::ValidateRelaisConfig(const std::string& /*id*/,
                                         const std::string& /*description*/,
                                         const switchIO::RelayMgrConfig& /*config*/) {
    return true;
}

// Common path of the four response handlers: T is the payload class expected, slot the protocol
// method that receives it. Exactly one of OnError and slot is called once a protocol is set.
template <typename T, typename Slot> void cSwitchClient::Forward(fwk::cMsg& msg, Slot slot) {
    if (m_protocol == nullptr) {
        return;
    }
    T* payload = msg.GetObject<T>();
    if (payload == nullptr) {
        // The relay manager could not write its answer, or it did not read here: the
        // owner's request has failed and must not wait for more.
        const std::string reason =
            msg.GetErrorText().empty() ? "invalid response object" : msg.GetErrorText();
        // With no error text in the message, the owner gets the message type, a space, the
        // transaction id and then ": invalid response object".
        m_protocol->OnError(this, msg.GetType() + " " + msg.GetTid().ToString("") + ": " + reason);
        return;
    }
    // Borrowed: the message releases the payload when it ends.
    (m_protocol->*slot)(this, msg.GetTid(), *payload);
}

void cSwitchClient::OnRelaisSwitchResponse(fwk::cMsg& msg) {
    Forward<switchIO::ccRelaisSwitchResponse>(msg, &ISwitchClientProtocol::OnRelaisSwitchResponse);
}

void cSwitchClient::OnRelaisSwitchStatusResponse(fwk::cMsg& msg) {
    Forward<switchIO::ccRelaisSwitchStatusResponse>(
        msg, &ISwitchClientProtocol::OnRelaisSwitchStatusResponse);
}

void cSwitchClient::OnRelaisConfigResponse(fwk::cMsg& msg) {
    Forward<switchIO::ccRelaisConfigResponse>(msg, &ISwitchClientProtocol::OnRelaisConfigResponse);
}

void cSwitchClient::OnMagneticSensorStatusResponse(fwk::cMsg& msg) {
    Forward<switchIO::ccMagneticSensorStatusResponse>(
        msg, &ISwitchClientProtocol::OnMagneticSensorStatusResponse);
}

// A notice from the server, not an answer to a request, so an unreadable payload is dropped
// without OnError: no caller is waiting for it.
void cSwitchClient::OnCleanSwtProfileNotify(fwk::cMsg& msg) {
    const auto* profileId = msg.GetObject<fwk::s_string>();
    if (profileId == nullptr || m_protocol == nullptr) {
        return;
    }
    m_protocol->OnCleanSwtProfileNotify(this, profileId->ToString(""));
}

} // namespace switchClient
