#pragma once

#include "fwk/s_uuid.h"

#include <string>

namespace fwk {
class s_list_iserialize;
}

namespace logClient {

class cLogClient;

// Implemented by the owner of a log client: what the client reports back.
class ILogClientProtocol {
public:
    // "LOG::ON-CONNECT": the connection to the log service is up.
    virtual void OnConnect(cLogClient* client) = 0;
    // "LOG::ON-CLOSE": the connection is lost; records are queued until it is back.
    virtual void OnClose(cLogClient* client) = 0;
    // QueryLog could not send: "not connected".
    virtual void OnError(cLogClient* client, const std::string& text) = 0;
    // "LOG::QUERY-RES": the answer to QueryLog with its transaction id. The entries
    // (audit records, or null) are borrowed from the answer: an owner that keeps
    // them takes a reference of its own.
    virtual void OnQueryLogResponse(cLogClient* /*client*/, const fwk::s_uuid& /*tid*/,
                                    const std::string& /*domain*/, bool /*success*/,
                                    const std::string& /*error*/,
                                    fwk::s_list_iserialize* /*entries*/) {}

protected:
    ~ILogClientProtocol() = default;
};

} // namespace logClient
