#pragma once

#include "accessio/IUserServerProtocol.h"

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"
#include "fwk/s_uuid.h"

#include <string>

namespace fwk {
class cChannel;
}

namespace userServer {

// The access service's end of the "KEYWARD::" requests ("user-server-protocol"). It
// takes the requests of every "userClient" channel, hands each one with a fresh answer
// to the service's IUserServerProtocol and sends the answer back on the request's own
// channel: every accepted request is answered exactly once. Reference counted.
class cUserServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cUserServer(fwk::cService* service);
    ~cUserServer() override;
    cUserServer(const cUserServer&) = delete;
    cUserServer& operator=(const cUserServer&) = delete;

    void SetProtocol(IUserServerProtocol* protocol) { m_protocol = protocol; }
    // The client name whose channels the stub serves.
    static std::string GetChannelType() { return "userClient"; }
    // Remembers the message's channel, then handles the message. Always true.
    bool InitWithMessage(fwk::cMsg& msg);

    void InitMessageMap() override;
    // Without a protocol: traced, nothing answered. A message from a channel of
    // another client name is left alone, untraced.
    bool ProcessMsg(fwk::cMsg& msg) override;

    // Request handlers, reached through the message map.
    void OnRoleAddChangeRequest(fwk::cMsg& msg);
    void OnRoleDeleteRequest(fwk::cMsg& msg);
    void OnRoleValidateRequest(fwk::cMsg& msg);
    void OnUserAddChangeRequest(fwk::cMsg& msg);
    void OnUserDeleteRequest(fwk::cMsg& msg);
    void OnUserInfoRequest(fwk::cMsg& msg);
    void OnUserValidateRequest(fwk::cMsg& msg);
    void OnUserValidatePasswordRequest(fwk::cMsg& msg);

private:
    template <typename Request, typename Response>
    void Serve(fwk::cMsg& msg, const char* answerName,
               void (IUserServerProtocol::*operation)(Request*, Response*));

    IUserServerProtocol* m_protocol = nullptr;
    // Held with a reference of the stub's own.
    fwk::cRef<fwk::cChannel> m_channel;
    fwk::s_uuid m_tid;
};

} // namespace userServer
