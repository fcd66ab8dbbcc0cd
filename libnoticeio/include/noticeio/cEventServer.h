#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"
#include "fwk/s_uuid.h"
#include "noticeio/IEventServerProtocol.h"

#include <string>

namespace eventServer {

// The event service's end of one "eventClient" connection (sink name
// "event-server-protocol"). Every message, the connection's own included, passes
// the service's context check (secureIO::IVerifyContextProtocol on the service)
// before it is handled; a refused message is dropped. The stub holds references on
// the channels it keeps; a closing connection does not end it: its owner does.
class cEventServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cEventServer(fwk::cService* service);
    ~cEventServer() override;

    void SetProtocol(IEventServerProtocol* protocol) { m_protocol = protocol; }

    // Binds the message's channel (in place of any before), records it as the last
    // receiver and handles the message. Always true.
    bool InitWithMessage(fwk::cMsg& msg);
    // The message's channel and transaction id become those the next answer uses.
    void SetLastReceiverInfos(fwk::cMsg& msg);
    bool ProcessMsg(fwk::cMsg& msg) override;
    void InitMessageMap() override;
    void OnSendEventRequest(fwk::cMsg& msg);

    // "EVENT::SEND-EVENT-RES" to the last accepted request, with the error text and
    // the event (null: none). Takes the caller's reference on the event whether or
    // not it is sent. False when no request has been accepted yet, the connection
    // has closed or the channel refuses.
    bool SendEventReceived(noticeIO::ccEvent* event, const std::string& error);

private:
    fwk::cRef<fwk::cChannel> m_channel;
    fwk::cRef<fwk::cChannel> m_lastReceiver;
    fwk::s_uuid m_lastTid;
    IEventServerProtocol* m_protocol = nullptr;
};

} // namespace eventServer
