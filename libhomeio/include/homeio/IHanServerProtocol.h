#pragma once

#include "fwk/s_uuid.h"

#include <string>

namespace homeIO {

class cHanServer;
class ccHanProfile;

// Implemented by the HAN manager service. The profile and the profile id belong to
// the request and are valid only during the call: a service that keeps the profile
// takes its own reference.
class IHanServerProtocol {
public:
    // "SOCKET::CONNECT" of an accepted "hanClient" channel.
    virtual void OnConnect(cHanServer* server) = 0;
    // "SOCKET::CLOSE" of an accepted channel.
    virtual void OnClose(cHanServer* server) = 0;
    // A request without the payload it needs ("invalid profile object").
    virtual void OnError(cHanServer* server, const std::string& text) = 0;
    // "HAN::SET-SESSION-REQ"; the result and `error` are the answer.
    virtual bool SetSession(cHanServer* server, const fwk::s_uuid& tid, ccHanProfile* profile,
                            std::string& error) = 0;
    // "HAN::REMOVE-SESSION-REQ", as SetSession.
    virtual bool RemoveSession(cHanServer* server, const fwk::s_uuid& tid,
                               const std::string& profileId, std::string& error) = 0;
    // "HAN::SESSIONS-HANDED-OVER-REQ": the sender has set every profile it keeps (after
    // each connection to the service); always answered with success.
    virtual void OnSessionsHandedOver(cHanServer* server) = 0;

protected:
    ~IHanServerProtocol() = default;
};

} // namespace homeIO
