#include "switchyard.h"

#include "fwk/cTracepoint.h"

namespace switchYard {

void cSwitchYardService::OnConnect(logClient::cLogClient* client) {
    FWK_TRACE("SERVICE", "020", 0, "logClient connected", "");
    // Run level 6 waits for the log; a reconnection confirms nothing again.
    if (!client->IsReConnected()) {
        SetRunLevel(6, true, "");
    }
}

void cSwitchYardService::OnClose(logClient::cLogClient* /*client*/) {
    FWK_TRACE("SERVICE", "021", 0, "logClient closed", "");
}

void cSwitchYardService::OnError(logClient::cLogClient* /*client*/, const std::string& text) {
    FWK_TRACE("SERVICE", "022", 0, "logClient error: " + text, "");
}

} // namespace switchYard
