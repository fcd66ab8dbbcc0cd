/*
 * Answers update clients over sockets and imitates an update with a timer, without installing
 * anything. Each connection gets a stub that passes its requests to this service and is retired
 * when its channel closes. The state text is shared by all clients: a request sets it to
 * "running", the timer's message sets it to "done", and queries report it.
 */
#include "cUpdatedService.h"

#include "fwk/cTracepoint.h"

namespace updated {

cUpdatedService::cUpdatedService() : m_update(this, false) {}

void cUpdatedService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cUpdatedService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cUpdatedService::OnSocketConnect, nullptr);
    AddEntry("SOCKET::CLOSE", &cUpdatedService::OnSocketClose, nullptr);
    AddEntry("UPDATED::UPDATE-DONE", &cUpdatedService::OnUpdateDone, nullptr);
}

void cUpdatedService::OnSocketConnect(fwk::cMsg& msg) {
    m_stubs.Open(this, this, updateServer::cUpdateServer::GetChannelType(), msg);
}

void cUpdatedService::OnSocketClose(fwk::cMsg& msg) {
    m_stubs.Retire(msg.GetChannel());
}

void cUpdatedService::OnQuerySystem(updateServer::cUpdateServer* server, const fwk::s_uuid& tid,
                                    fwk::s_map_string_string* /*query*/) {
    auto* result = new fwk::s_map_string_string;
    result->SetAt(std::string("state"), m_state);
    server->SendQuerySystemResponse(tid, true, "", result);
}

void cUpdatedService::OnUpdateSystem(updateServer::cUpdateServer* server, const fwk::s_uuid& tid,
                                     fwk::s_map_string_string* /*parameters*/) {
    // Only a running update blocks a new one; after "done" another request starts over.
    if (m_state == "running") {
        server->SendUpdateSystemResponse(tid, false, "update already running");
        return;
    }
    FWK_TRACE("UPDATED", "001", 0, "update started", "");
    m_state = "running";
    m_update.Start(kUpdateMs, "UPDATED::UPDATE-DONE");
    // Success means started, not finished: a client learns of the end by querying the state.
    server->SendUpdateSystemResponse(tid, true, "");
}

void cUpdatedService::OnUpdateDone(fwk::cMsg& /*msg*/) {
    FWK_TRACE("UPDATED", "002", 0, "update done", "");
    m_state = "done";
}

} // namespace updated
