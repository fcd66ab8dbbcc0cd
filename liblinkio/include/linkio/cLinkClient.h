#pragma once

#include "fwk/cServiceClient.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "linkio/ILinkClientProtocol.h"

#include <string>
#include <vector>

namespace linkClient {

// The client of the network service: client name "linkClient", access point from
// the property "linkward.sap" (default "127.0.0.1:3507"). Every synchronous request
// blocks the owner's loop for at most 3000 ms and returns true when the service
// answered with an empty error text; otherwise `error` holds the service's text,
// "request timeout" (no answer in time, or not connected) or the text of the check made
// before sending. The firewall requests have an asynchronous form too, for an owner
// whose loop must not wait.
class cLinkClient : public fwk::cServiceClient {
public:
    // The error of a request that got no answer in time, or was not sent.
    static constexpr const char* kRequestTimeout = "request timeout";

    explicit cLinkClient(fwk::cService* service);
    ~cLinkClient() override;

    void SetProtocol(ILinkClientProtocol* protocol) { m_protocol = protocol; }

    // Checks that the device exists on the board; sends nothing.
    bool ValidateEthernetInterface(const std::string& physicalInterface, const std::string& mode,
                                   const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
                                   const fwk::s_socket_addr& gateway, std::string& error);
    // "NET::START-ETHINTF-REQ"; an unknown device gives "<device> does not exists".
    bool StartEthernetInterfaceSync(const std::string& logicalName,
                                    const std::string& physicalInterface, const std::string& mode,
                                    const fwk::s_socket_addr& ip4,
                                    const fwk::s_socket_addr& netmask,
                                    const fwk::s_socket_addr& gateway,
                                    const fwk::s_socket_addr& dnsServer1,
                                    const fwk::s_socket_addr& dnsServer2, std::string& error);
    // "NET::STOP-ETHINTF-REQ".
    bool StopEthernetInterfaceSync(const std::string& logicalName, std::string& error);
    // "NET::RESTART-INTF-REQ".
    bool RestartNetInterfaceSync(const fwk::s_string& logicalName, std::string& error);
    // Accepts every mobile setting; sends nothing.
    bool ValidateMobile(const std::string& mode, const std::string& apn, const std::string& pin,
                        const std::string& user, const std::string& password, std::string& error);
    // "NET::START-MOBILE-REQ".
    bool StartMobileSync(const std::string& logicalName, const std::string& mode,
                         const std::string& apn, const std::string& pin, const std::string& user,
                         const std::string& password, const std::vector<std::string>& icmpServers,
                         unsigned int icmpInterval, std::string& error);
    // "NET::STOP-MOBILE-REQ".
    bool StopMobileSync(const std::string& logicalName, std::string& error);
    // "NET::OPEN-FIREWALL-REQ"; the network service checks port and protocol word.
    bool OpenFirewallSync(const std::string& logicDev, unsigned short port,
                          const std::string& protocol, std::string& error);
    // "NET::CLOSE-FIREWALL-REQ".
    bool CloseFirewallSync(const std::string& logicDev, unsigned short port,
                           const std::string& protocol, std::string& error);
    // The same requests under `tid`, without waiting: the answer reaches the owner as
    // OnFirewallAnswer with that id; one that never comes is never reported. False,
    // nothing sent, while not connected.
    bool OpenFirewallAsync(const fwk::s_uuid& tid, const std::string& logicDev, unsigned short port,
                           const std::string& protocol);
    bool CloseFirewallAsync(const fwk::s_uuid& tid, const std::string& logicDev,
                            unsigned short port, const std::string& protocol);

    void InitMessageMap() override;
    void OnConnect() override;
    void OnClose() override;
    bool DispatchMessage(fwk::cMsg& msg) override;
    void OnInterfaceIsUp(fwk::cMsg& msg);
    void OnInterfaceIsDown(fwk::cMsg& msg);
    void OnFirewallResponse(fwk::cMsg& msg);

private:
    // Sends "<action>-REQ" with the payload (the message takes it) and waits for
    // "<action>-RES".
    bool Request(const std::string& action, fwk::ISerialize* payload, std::string& error);
    // Sends "<action>-REQ" under `tid` with the payload (the message takes it).
    bool Post(const std::string& action, const fwk::s_uuid& tid, fwk::ISerialize* payload);

    ILinkClientProtocol* m_protocol = nullptr;
};

} // namespace linkClient
