#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"
#include "upgradeio/IUpdateServerProtocol.h"

#include <string>

namespace updateServer {

// The update service's end of one "updateClient" connection (sink name
// "updateServerProtocol"). It serves nothing until InitWithMessage binds a channel,
// then only that channel, where every answer goes. It holds a reference on the
// bound channel; once that channel's peer has gone, answers are no longer sent.
class cUpdateServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cUpdateServer(fwk::cService* service);
    ~cUpdateServer() override;

    void SetProtocol(IUpdateServerProtocol* protocol) { m_protocol = protocol; }
    static std::string GetChannelType() { return "updateClient"; }

    // Binds the message's channel (in place of any before) and handles the message.
    // Always true.
    bool InitWithMessage(fwk::cMsg& msg);
    bool ProcessMsg(fwk::cMsg& msg) override;
    void InitMessageMap() override;
    void OnQueryUpdateSystem(fwk::cMsg& msg);
    void OnUpdateSystemRequest(fwk::cMsg& msg);

    // "UPDATE::UPDATE-QUERY-SYSTEM-RES" with a response (success, code 0, reason) to
    // which the result map is attached. Takes the caller's reference on the map,
    // whether or not anything is sent.
    void SendQuerySystemResponse(const fwk::s_uuid& tid, bool success, const std::string& reason,
                                 fwk::s_map_string_string* result);
    // "UPDATE::UPDATE-SYSTEM-RES" with a response and no object.
    void SendUpdateSystemResponse(const fwk::s_uuid& tid, bool success, const std::string& reason);

private:
    void Answer(const std::string& name, const fwk::s_uuid& tid, bool success,
                const std::string& reason, fwk::s_map_string_string* result);

    IUpdateServerProtocol* m_protocol = nullptr;
    fwk::cRef<fwk::cChannel> m_channel;
};

} // namespace updateServer
