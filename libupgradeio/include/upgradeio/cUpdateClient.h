#pragma once

#include "fwk/cServiceClient.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"
#include "upgradeio/IUpdateClientProtocol.h"

namespace updateClient {

// The client of the update service: client name "updateClient", access point from
// the property "update.sap" (default "127.0.0.1:3505"). Requests do not wait: their
// answers reach the protocol with the caller's transaction id; a request that could
// not be sent is never answered.
class cUpdateClient : public fwk::cServiceClient {
public:
    explicit cUpdateClient(fwk::cService* service);
    ~cUpdateClient() override;

    void SetProtocol(IUpdateClientProtocol* protocol) { m_protocol = protocol; }

    // "UPDATE::UPDATE-QUERY-SYSTEM-REQ"; takes the caller's reference on the map.
    void QuerySystemRequest(const fwk::s_uuid& tid, fwk::s_map_string_string* query);
    // "UPDATE::UPDATE-SYSTEM-REQ"; takes the caller's reference on the map.
    void UpdateSystemRequest(const fwk::s_uuid& tid, fwk::s_map_string_string* parameters);

    void InitMessageMap() override;
    void OnConnect() override;
    void OnClose() override;
    bool DispatchMessage(fwk::cMsg& msg) override;
    void OnQuerySystemResponse(fwk::cMsg& msg);
    void OnUpdateSystemResponse(fwk::cMsg& msg);

private:
    void Request(const std::string& name, const fwk::s_uuid& tid, fwk::s_map_string_string* map);

    IUpdateClientProtocol* m_protocol = nullptr;
};

} // namespace updateClient
