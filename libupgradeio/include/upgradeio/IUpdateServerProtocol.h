#pragma once

#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"

namespace updateServer {

class cUpdateServer;

// Implemented by the update service. The stub does not answer by itself: the
// service answers, at once or later, through the stub's Send...Response with the
// transaction id it was given. The maps belong to the request (null when it has
// none) and are valid only during the call.
class IUpdateServerProtocol {
public:
    // "UPDATE::UPDATE-QUERY-SYSTEM-REQ".
    virtual void OnQuerySystem(cUpdateServer* server, const fwk::s_uuid& tid,
                               fwk::s_map_string_string* query) = 0;
    // "UPDATE::UPDATE-SYSTEM-REQ".
    virtual void OnUpdateSystem(cUpdateServer* server, const fwk::s_uuid& tid,
                                fwk::s_map_string_string* parameters) = 0;

protected:
    ~IUpdateServerProtocol() = default;
};

} // namespace updateServer
