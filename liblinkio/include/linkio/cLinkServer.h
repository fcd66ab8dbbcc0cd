#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "linkio/ILinkServerProtocol.h"

#include <string>

namespace linkServer {

// The network service's end of one "linkClient" connection (sink name
// "net-server-protocol"). Until InitWithMessage binds a channel it serves nothing;
// then it serves only that channel, answers there with the service's error text and
// sends the interface notices there. It holds a reference on the bound channel.
class cLinkServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cLinkServer(fwk::cService* service);
    ~cLinkServer() override;

    void SetProtocol(ILinkServerProtocol* protocol) { m_protocol = protocol; }
    static std::string GetChannelType() { return "linkClient"; }

    // Binds the message's channel (in place of any before) and handles the message;
    // a "SOCKET::CONNECT" reaches the service as OnConnect. Always true.
    bool InitWithMessage(fwk::cMsg& msg);
    bool ProcessMsg(fwk::cMsg& msg) override;
    void InitMessageMap() override;

    void OnStartEthernetInterface(fwk::cMsg& msg);
    void OnStopEthernetInterface(fwk::cMsg& msg);
    void OnRestartInterface(fwk::cMsg& msg);
    void OnOpenFirewall(fwk::cMsg& msg);
    void OnCloseFirewall(fwk::cMsg& msg);

    // "NET::INTERFACE-UP-NOTIFY" to the bound client. False with "no connection"
    // (nothing bound) or "send failed" (the channel refused, e.g. its peer is gone).
    bool InterfaceIsUp(const std::string& logicalName, const fwk::s_socket_addr& ip4,
                       const fwk::s_map_string_string& stats, std::string& error);
    // "NET::INTERFACE-DOWN-NOTIFY", as InterfaceIsUp.
    bool InterfaceIsDown(const std::string& logicalName, std::string& error);

private:
    void Answer(const fwk::cMsg& request, const std::string& replyName, const std::string& error);
    bool Notify(const std::string& name, fwk::ISerialize* status, std::string& error);

    ILinkServerProtocol* m_protocol = nullptr;
    fwk::cRef<fwk::cChannel> m_channel;
};

} // namespace linkServer
