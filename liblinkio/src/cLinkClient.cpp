/*
 * Turns the owner's calls into request messages for the network service and carries answers and
 * notices back. A synchronous call fills a heap payload and hands it to Request, which waits for
 * the matching reply and reduces it to an error text. An asynchronous firewall call goes through
 * Post instead, and its answer arrives later through the message map, like the interface notices.
 * Incoming messages pass DispatchMessage, which needs a protocol object, so the owner has to call
 * SetProtocol before it can hear of anything.
 */
#include "linkio/cLinkClient.h"

#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "linkio/ccNetEthernetInterface.h"
#include "linkio/ccNetFirewallPort.h"
#include "linkio/ccNetInterfaceStatus.h"
#include "linkio/ccNetMobileInterface.h"

namespace linkClient {

namespace {
// Serves twice: as the base class's access point and as the fallback when the property is not set.
const char* const kDefaultSap = "127.0.0.1:3507";
// How long a request may block the owner's loop.
constexpr unsigned kRequestTimeoutMs = 3000;
} // namespace

cLinkClient::cLinkClient(fwk::cService* service)
    : cServiceClient(service, "linkClient", kDefaultSap, "LINKWARD::ON-CONNECT",
                     "LINKWARD::ON-CLOSE") {
    SetSap(fwk::fwkProperties().GetStringForKey("linkward.sap", kDefaultSap));
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

// Takes back the constructor's registration, so that the service does not keep a pointer to a
// destroyed sink.
cLinkClient::~cLinkClient() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

void cLinkClient::InitMessageMap() {
    AddEntry("NET::INTERFACE-UP-NOTIFY", &cLinkClient::OnInterfaceIsUp, nullptr);
    AddEntry("NET::INTERFACE-DOWN-NOTIFY", &cLinkClient::OnInterfaceIsDown, nullptr);
    // Both firewall answers share one handler, which does not pass on the message name. The owner
    // can tell an open from a close only by the id, so requests in flight need distinct ids.
    AddEntry("NET::OPEN-FIREWALL-RES", &cLinkClient::OnFirewallResponse, nullptr);
    AddEntry("NET::CLOSE-FIREWALL-RES", &cLinkClient::OnFirewallResponse, nullptr);
}

// Only traces; the owner learns of the connection from the event message that DispatchMessage
// forwards.
void cLinkClient::OnConnect() {
    FWK_TRACE("SYSK", "104", 0, "netctrlClient connected", "");
}

void cLinkClient::OnClose() {
    FWK_TRACE("SYSK", "105", 0, "netctrlClient closed", "");
}

// Without a protocol object every message is refused here, connection events included, and nothing
// is kept for later. The two connection events go straight to the owner and return before the
// message map is consulted.
bool cLinkClient::DispatchMessage(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("SYSK", "106", 1, "ILinkClientProtocol not implemented", "");
        return false;
    }
    if (msg == "LINKWARD::ON-CONNECT") {
        m_protocol->OnConnect(this);
        return true;
    }
    if (msg == "LINKWARD::ON-CLOSE") {
        m_protocol->OnClose(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

void cLinkClient::OnInterfaceIsUp(fwk::cMsg& msg) {
    // The message name tells up from down; the payload's flag is not looked at.
    auto* status = msg.GetObject<linkIO::ccNetInterfaceStatus>();
    // A notice that yields no status object is dropped without telling the owner.
    if (m_protocol != nullptr && status != nullptr) {
        m_protocol->OnInterfaceUp(this, status->GetLogicalName(), status->GetIp4(),
                                  status->GetStats());
    }
}

void cLinkClient::OnInterfaceIsDown(fwk::cMsg& msg) {
    auto* status = msg.GetObject<linkIO::ccNetInterfaceStatus>();
    if (m_protocol != nullptr && status != nullptr) {
        m_protocol->OnInterfaceDown(this, status->GetLogicalName());
    }
}

void cLinkClient::OnFirewallResponse(fwk::cMsg& msg) {
    // An answer that a synchronous request waited for never comes here; a late one does,
    // under an id its owner no longer knows.
    if (m_protocol != nullptr) {
        // An empty text tells the owner that the request succeeded.
        m_protocol->OnFirewallAnswer(this, msg.GetTid(), msg.GetErrorText());
    }
}

// The id has to be set before sending, since the answer is recognised by it alone. The message
// owns the payload from AssignObject on, so a failed send needs no Release here.
bool cLinkClient::Post(const std::string& action, const fwk::s_uuid& tid,
                       fwk::ISerialize* payload) {
    fwk::cMsg request(action + "-REQ");
    request.SetTid(tid);
    request.AssignObject(payload);
    return Send(request) > 0;
}

// The action is the common stem of both names: "NET::STOP-ETHINTF" sends "NET::STOP-ETHINTF-REQ"
// and waits for "NET::STOP-ETHINTF-RES". Either branch overwrites `error`, so text left from an
// earlier call cannot affect the result. A timeout does not prove that the service did nothing, as
// the answer may merely be late.
bool cLinkClient::Request(const std::string& action, fwk::ISerialize* payload, std::string& error) {
    fwk::cMsg request(action + "-REQ");
    request.AssignObject(payload);
    fwk::cMsg reply;
    if (SendSync(request, reply, kRequestTimeoutMs, action + "-RES")) {
        error = reply.GetErrorText();
    } else {
        error = kRequestTimeout;
    }
    return error.empty();
}

bool cLinkClient::ValidateEthernetInterface(const std::string& physicalInterface,
                                            const std::string& mode, const fwk::s_socket_addr& ip4,
                                            const fwk::s_socket_addr& netmask,
                                            const fwk::s_socket_addr& gateway, std::string& error) {
    // The probe can live on the stack because it is never handed to a message. Its IsValid looks
    // at the physical interface alone, so the mode and addresses do not influence the result.
    linkIO::ccNetEthernetInterface probe;
    probe.SetLogicalName("validator");
    probe.SetPhysicalInterface(physicalInterface);
    probe.SetMode(mode);
    probe.SetIp4(ip4);
    probe.SetNetmask(netmask);
    probe.SetGateway(gateway);
    return probe.IsValid(error);
}

bool cLinkClient::StartEthernetInterfaceSync(
    const std::string& logicalName, const std::string& physicalInterface, const std::string& mode,
    const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
    const fwk::s_socket_addr& gateway, const fwk::s_socket_addr& dnsServer1,
    const fwk::s_socket_addr& dnsServer2, std::string& error) {
    auto* eth = new linkIO::ccNetEthernetInterface;
    eth->SetLogicalName(logicalName);
    eth->SetPhysicalInterface(physicalInterface);
    eth->SetMode(mode);
    eth->SetIp4(ip4);
    eth->SetNetmask(netmask);
    eth->SetGateway(gateway);
    eth->SetDNSServer1(dnsServer1);
    eth->SetDNSServer2(dnsServer2);
    // `error` should be empty on entry, because older text makes this check fail even for an
    // existing device. The payload still belongs to this method at this point, hence the Release;
    // after Request it must not be touched.
    if (!eth->IsValid(error)) {
        eth->Release();
        return false;
    }
    return Request("NET::START-ETHINTF", eth, error);
}

bool cLinkClient::StopEthernetInterfaceSync(const std::string& logicalName, std::string& error) {
    // A stop is identified by the logical name; the other fields travel with their constructor
    // values.
    auto* eth = new linkIO::ccNetEthernetInterface;
    eth->SetLogicalName(logicalName);
    return Request("NET::STOP-ETHINTF", eth, error);
}

bool cLinkClient::RestartNetInterfaceSync(const fwk::s_string& logicalName, std::string& error) {
    // The message takes ownership of its payload, so the caller's string is copied to the heap.
    return Request("NET::RESTART-INTF", new fwk::s_string(logicalName), error);
}

bool cLinkClient::ValidateMobile(const std::string& mode, const std::string& apn,
                                 const std::string& pin, const std::string& user,
                                 const std::string& password, std::string& error) {
    linkIO::ccNetMobileInterface probe;
    probe.SetMode(mode);
    probe.SetApn(apn);
    probe.SetPin(pin);
    probe.SetUser(user);
    probe.SetPassword(password);
    return probe.IsValid(error);
}

bool cLinkClient::StartMobileSync(const std::string& logicalName, const std::string& mode,
                                  const std::string& apn, const std::string& pin,
                                  const std::string& user, const std::string& password,
                                  const std::vector<std::string>& icmpServers,
                                  unsigned int icmpInterval, std::string& error) {
    auto* mobile = new linkIO::ccNetMobileInterface;
    mobile->SetLogicalName(logicalName);
    mobile->SetMode(mode);
    mobile->SetApn(apn);
    mobile->SetPin(pin);
    mobile->SetUser(user);
    mobile->SetPassword(password);
    mobile->SetIcmpServers(icmpServers);
    // The setter takes an int and casts it back, so large intervals survive the round trip: with
    // 32-bit ints, 3000000000 passes as -1294967296 and is stored as 3000000000.
    mobile->SetIcmpInterval(static_cast<int>(icmpInterval));
    if (!mobile->IsValid(error)) {
        mobile->Release();
        return false;
    }
    return Request("NET::START-MOBILE", mobile, error);
}

bool cLinkClient::StopMobileSync(const std::string& logicalName, std::string& error) {
    // Only the name is filled in, so the mode goes out as its default "3G".
    auto* mobile = new linkIO::ccNetMobileInterface;
    mobile->SetLogicalName(logicalName);
    return Request("NET::STOP-MOBILE", mobile, error);
}

namespace {
// The caller owns the result and must either give it to Request or Post or release it.
linkIO::ccNetFirewallPort* NewFirewallPort(const std::string& logicDev, unsigned short port,
                                           const std::string& protocol) {
    auto* firewall = new linkIO::ccNetFirewallPort;
    firewall->SetLogicDev(logicDev);
    firewall->SetIpPort(port);
    firewall->SetProtokoll(protocol);
    return firewall;
}
} // namespace

bool cLinkClient::OpenFirewallSync(const std::string& logicDev, unsigned short port,
                                   const std::string& protocol, std::string& error) {
    linkIO::ccNetFirewallPort* firewall = NewFirewallPort(logicDev, port, protocol);
    if (!firewall->IsValid(error)) {
        firewall->Release();
        return false;
    }
    return Request("NET::OPEN-FIREWALL", firewall, error);
}

bool cLinkClient::CloseFirewallSync(const std::string& logicDev, unsigned short port,
                                    const std::string& protocol, std::string& error) {
    // No local check is made before closing, so whatever `error` held on entry is simply replaced
    // by the outcome.
    return Request("NET::CLOSE-FIREWALL", NewFirewallPort(logicDev, port, protocol), error);
}

bool cLinkClient::OpenFirewallAsync(const fwk::s_uuid& tid, const std::string& logicDev,
                                    unsigned short port, const std::string& protocol) {
    return Post("NET::OPEN-FIREWALL", tid, NewFirewallPort(logicDev, port, protocol));
}

bool cLinkClient::CloseFirewallAsync(const fwk::s_uuid& tid, const std::string& logicDev,
                                     unsigned short port, const std::string& protocol) {
    return Post("NET::CLOSE-FIREWALL", tid, NewFirewallPort(logicDev, port, protocol));
}

} // namespace linkClient
