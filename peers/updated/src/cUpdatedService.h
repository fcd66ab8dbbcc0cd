#pragma once

#include "fwk/cScmService.h"
#include "fwk/cTimer.h"
#include "peers/cStubTable.h"
#include "upgradeio/IUpdateServerProtocol.h"
#include "upgradeio/cUpdateServer.h"

#include <string>

namespace updated {

// The update service stand-in. Every "updateClient" connection gets a stub of its
// own. A query is answered with the update state ("state": "idle", "running" or
// "done"); an update started runs for kUpdateMs and is then done. One update runs at
// a time.
class cUpdatedService : public fwk::cScmService, public updateServer::IUpdateServerProtocol {
public:
    cUpdatedService();

    void InitMessageMap() override;
    void OnQuerySystem(updateServer::cUpdateServer* server, const fwk::s_uuid& tid,
                       fwk::s_map_string_string* query) override;
    void OnUpdateSystem(updateServer::cUpdateServer* server, const fwk::s_uuid& tid,
                        fwk::s_map_string_string* parameters) override;

private:
    // How long a simulated update runs.
    static constexpr unsigned kUpdateMs = 1000;

    void OnSocketConnect(fwk::cMsg& msg);
    void OnSocketClose(fwk::cMsg& msg);
    void OnUpdateDone(fwk::cMsg& msg);

    peers::cStubTable<updateServer::cUpdateServer> m_stubs;
    fwk::cTimer m_update;
    std::string m_state = "idle";
};

} // namespace updated
