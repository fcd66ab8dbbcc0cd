#pragma once

#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"

#include <string>

namespace updateClient {

class cUpdateClient;

// Implemented by the owner of an update client. The indication and the result map
// belong to the answer and are valid only during the call.
class IUpdateClientProtocol {
public:
    // "UPDATE::ON-CONNECT": the client reached the update service.
    virtual void OnConnect(cUpdateClient* client) = 0;
    // "UPDATE::ON-CLOSE": the connection was lost.
    virtual void OnClose(cUpdateClient* client) = 0;
    // "UPDATE::UPDATE-QUERY-SYSTEM-RES"; `result` is null when the answer has no map.
    virtual void OnQuerySystemResponse(cUpdateClient* client, const fwk::s_uuid& tid, bool success,
                                       const std::string& indication,
                                       fwk::s_map_string_string* result) = 0;
    // "UPDATE::UPDATE-SYSTEM-RES".
    virtual void OnUpdateSystemResponse(cUpdateClient* client, const fwk::s_uuid& tid, bool success,
                                        const std::string& indication) = 0;

protected:
    ~IUpdateClientProtocol() = default;
};

} // namespace updateClient
