#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"
#include "fwk/s_uuid.h"
#include "homeio/IHanServerProtocol.h"

#include <string>

namespace homeIO {

// The HAN service's end of its "hanClient" connections (sink name
// "han-server-protocol"). Unbound it serves every such channel; after
// InitWithMessage only the bound one. Every answer goes to the channel of the last
// message it accepted. It holds references on the channels it keeps, and its life
// is its owner's: a closing channel never ends the stub.
class cHanServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cHanServer(fwk::cService* service);
    ~cHanServer() override;

    void SetProtocol(IHanServerProtocol* protocol) { m_protocol = protocol; }

    // Binds the message's channel (in place of any before) and handles the message.
    // Always true.
    bool InitWithMessage(fwk::cMsg& msg);
    // Makes the message's channel the one answers go to.
    void SetLastReceiverInfos(fwk::cMsg& msg);
    bool ProcessMsg(fwk::cMsg& msg) override;
    void InitMessageMap() override;

    void OnSetSessionSync(fwk::cMsg& msg);
    void OnRemoveSessionSync(fwk::cMsg& msg);
    void OnSessionsHandedOverSync(fwk::cMsg& msg);
    // Sends the message `name` with a response (success, code 0, text) to the last
    // receiver. False when there is none or the channel refuses.
    bool SendGenericResponse(const std::string& name, const fwk::s_uuid& tid, bool success,
                             const std::string& text);

private:
    IHanServerProtocol* m_protocol = nullptr;
    fwk::cRef<fwk::cChannel> m_channel;
    fwk::cRef<fwk::cChannel> m_lastReceiver;
};

} // namespace homeIO
