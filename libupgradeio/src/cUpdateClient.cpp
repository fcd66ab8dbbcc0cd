/*
 * Sends update requests to the update service and passes its answers on to the protocol. Both
 * requests go out through one helper that tags them with the caller's transaction id. Incoming
 * messages enter at DispatchMessage, which reports connect and close itself and leaves the answers
 * to the message map, whose handlers unpack them.
 */
#include "upgradeio/cUpdateClient.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "syskit/ccResponse.h"

namespace updateClient {

namespace {
const char* const kDefaultSap = "127.0.0.1:3505";
} // namespace

cUpdateClient::cUpdateClient(fwk::cService* service)
    : cServiceClient(service, "updateClient", kDefaultSap, "UPDATE::ON-CONNECT",
                     "UPDATE::ON-CLOSE") {
    // Replaces the access point given to the base class; without the property it stays the same
    // default.
    SetSap(fwk::fwkProperties().GetStringForKey("update.sap", kDefaultSap));
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cUpdateClient::~cUpdateClient() {
    // Mirrors the constructor, which registers the sink only when there is a service.
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

void cUpdateClient::InitMessageMap() {
    AddEntry("UPDATE::UPDATE-QUERY-SYSTEM-RES", &cUpdateClient::OnQuerySystemResponse, nullptr);
    AddEntry("UPDATE::UPDATE-SYSTEM-RES", &cUpdateClient::OnUpdateSystemResponse, nullptr);
}

void cUpdateClient::OnConnect() {
    FWK_TRACE("UPDATE", "010", 0, "updateClient connected", "");
}

void cUpdateClient::OnClose() {
    FWK_TRACE("UPDATE", "011", 0, "updateClient closed", "");
}

bool cUpdateClient::DispatchMessage(fwk::cMsg& msg) {
    // The answer handlers use m_protocol without a check of their own, so this test must come
    // before any dispatch.
    if (m_protocol == nullptr) {
        FWK_TRACE("UPDATE", "012", 1, "IUpdateClientProtocol not implemented", "");
        return false;
    }
    if (msg == "UPDATE::ON-CONNECT") {
        m_protocol->OnConnect(this);
        return true;
    }
    if (msg == "UPDATE::ON-CLOSE") {
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

void cUpdateClient::OnQuerySystemResponse(fwk::cMsg& msg) {
    // An answer without a ccResponse ends here, with no call to the protocol. The result map stays
    // owned by the response.
    if (auto* response = msg.GetObject<sysk::ccResponse>()) {
        m_protocol->OnQuerySystemResponse(this, msg.GetTid(), response->GetSuccess(),
                                          response->GetIndic(),
                                          response->GetObject<fwk::s_map_string_string>());
    }
}

void cUpdateClient::OnUpdateSystemResponse(fwk::cMsg& msg) {
    if (auto* response = msg.GetObject<sysk::ccResponse>()) {
        m_protocol->OnUpdateSystemResponse(this, msg.GetTid(), response->GetSuccess(),
                                           response->GetIndic());
    }
}

void cUpdateClient::Request(const std::string& name, const fwk::s_uuid& tid,
                            fwk::s_map_string_string* map) {
    fwk::cMsg request(name);
    request.SetTid(tid);
    // The message takes over the caller's reference, so the caller must not release the map
    // afterwards.
    request.AssignObject(map);
    Send(request);
}

void cUpdateClient::QuerySystemRequest(const fwk::s_uuid& tid, fwk::s_map_string_string* query) {
    Request("UPDATE::UPDATE-QUERY-SYSTEM-REQ", tid, query);
}

void cUpdateClient::UpdateSystemRequest(const fwk::s_uuid& tid,
                                        fwk::s_map_string_string* parameters) {
    Request("UPDATE::UPDATE-SYSTEM-REQ", tid, parameters);
}

} // namespace updateClient
