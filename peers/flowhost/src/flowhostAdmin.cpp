// The box's administration: HAN sessions, logs, the HAN-side interface, updates and the
// service control.
#include "cFlowhostService.h"

#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

namespace flowhost {

namespace {
const char* const kNotServed = "not served by this host";
const char* const kScmNotReachable = "service control not reachable";
// Long enough for the answer to leave before the box goes down.
constexpr unsigned int kRebootDelaySeconds = 2;
// The box's own processes listen on these ports unless moved; no HAN session may take
// one, nor a port they were moved to.
constexpr unsigned short kFirstBoxPort = 3500;
constexpr unsigned short kLastBoxPort = 3522;

// Whether a port is one of the box's own: the default ones, and those of the access
// points this host was given (every "<name>.sap" property, as the box is configured).
bool IsBoxPort(unsigned short port) {
    if (port >= kFirstBoxPort && port <= kLastBoxPort) {
        return true;
    }
    const std::string suffix = ".sap";
    for (const auto& [key, value] : fwk::fwkProperties().Entries()) {
        if (key.size() > suffix.size() &&
            key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::size_t colon = value.rfind(':');
            if (colon != std::string::npos && value.substr(colon + 1) == std::to_string(port)) {
                return true;
            }
        }
    }
    return false;
}
// The one network interface the resource tree configures.
const char* const kHanInterface = "han-cls";

// A profile's notice that its service did not take. One that found the service not yet
// reached (the defaults import at a first start) is no loss: the service is handed
// every stored profile when its connection comes up.
void TraceNotSet(const char* id, const std::string& profile, bool reached,
                 const std::string& error) {
    FWK_TRACE("FLOWHOST", id, reached ? 1 : 0,
              profile + (reached ? " not set, error=" + error
                                 : " handed over once its service is reached"),
              "");
}
} // namespace

void cFlowhostService::QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                                const std::string& id, fwk::s_map_string_string* query) {
    if (!m_log.QueryLog(tid, context, id, query)) {
        m_processor->OnQueryLogResponse(tid, id, false, "log service not reachable", nullptr);
    }
}

void cFlowhostService::OnQueryLogResponse(logClient::cLogClient* /*client*/, const fwk::s_uuid& tid,
                                          const std::string& domain, bool success,
                                          const std::string& error,
                                          fwk::s_list_iserialize* entries) {
    if (m_processor != nullptr) {
        m_processor->OnQueryLogResponse(tid, domain, success, error, entries);
    }
}

bool cFlowhostService::ValidateLogProfile(const std::string& /*id*/, int maxCount,
                                          std::string& error) {
    error.clear();
    if (maxCount <= 0) {
        error = "invalid maximum count";
        return false;
    }
    return true;
}

void cFlowhostService::SetLogProfile(const std::string& id, int maxCount) {
    std::string error;
    if (!m_log.SetLogSync(fwk::s_uuid::Create(), id, static_cast<unsigned>(maxCount), error)) {
        TraceNotSet("040", "log[" + id + "]", m_log.IsConnected(), error);
    }
}

bool cFlowhostService::ClearLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                                const std::string& id, std::string& error) {
    error = "log service not reachable";
    return m_log.ClearLogSync(tid, context, id, error);
}

bool cFlowhostService::ValidateHanSession(const std::string& id, const std::string& description,
                                          const std::string& protocol, bool enable,
                                          unsigned short port, const fwk::s_socket_addr& address,
                                          const std::string& wanId, std::string& error) {
    error.clear();
    // A session may not take a system port nor one of the box's own services (port 0:
    // the box connects out).
    if (port != 0 && (port < 1024 || IsBoxPort(port))) {
        error = "port " + std::to_string(port) + " not allowed";
        return false;
    }
    return m_han.ValidateSession(id, description, protocol, enable, port, address, wanId, error);
}

void cFlowhostService::SetHanSession(const std::string& id, const std::string& description,
                                     const std::string& protocol, bool enable, unsigned short port,
                                     const fwk::s_socket_addr& address, const std::string& wanId) {
    std::string error;
    if (!m_han.SetSessionSync(id, description, protocol, enable, port, address, wanId, error)) {
        TraceNotSet("041", "han[" + id + "]", m_han.IsConnected(), error);
    }
}

void cFlowhostService::RemoveHanSession(const std::string& id) {
    std::string error;
    if (!m_han.RemoveSessionSync(id, error)) {
        FWK_TRACE("FLOWHOST", "042", 1, "han[" + id + "] not removed, error=" + error, "");
    }
}

std::string cFlowhostService::HanDevice() const {
    return fwk::fwkProperties().GetStringForKey("flowhost.han-device", "eth0");
}

bool cFlowhostService::ValidateNetworkInterface(
    const std::string& id, bool /*enable*/, const std::string& mode, const fwk::s_socket_addr& ip4,
    const fwk::s_socket_addr& netmask, const fwk::s_socket_addr& gateway,
    const fwk::s_socket_addr& /*dns1*/, const fwk::s_socket_addr& /*dns2*/, std::string& error) {
    error.clear();
    if (id != kHanInterface) {
        error = "unknown interface '" + id + "'";
        return false;
    }
    return m_link.ValidateEthernetInterface(HanDevice(), mode, ip4, netmask, gateway, error);
}

void cFlowhostService::SetNetworkInterface(const std::string& id, bool enable,
                                           const std::string& mode, const fwk::s_socket_addr& ip4,
                                           const fwk::s_socket_addr& netmask,
                                           const fwk::s_socket_addr& gateway,
                                           const fwk::s_socket_addr& dns1,
                                           const fwk::s_socket_addr& dns2) {
    std::string error;
    const bool done = enable ? m_link.StartEthernetInterfaceSync(
                                   id, HanDevice(), mode, ip4, netmask, gateway, dns1, dns2, error)
                             : m_link.StopEthernetInterfaceSync(id, error);
    if (!done) {
        TraceNotSet("043", "network[" + id + "]", m_link.IsConnected(), error);
    }
}

void cFlowhostService::QueryUpdateStatus(const fwk::s_uuid& tid, fwk::s_map_string_string* query) {
    if (!m_update.IsConnected()) {
        m_processor->HaveSystemUpdateStatus(tid, "update service not reachable", nullptr);
        return;
    }
    m_update.QuerySystemRequest(tid, query != nullptr ? new fwk::s_map_string_string(*query)
                                                      : new fwk::s_map_string_string);
}

void cFlowhostService::UpdateSystem(const fwk::s_uuid& tid, fwk::s_map_string_string* query) {
    if (!m_update.IsConnected()) {
        m_processor->OnUpdateSystemResponse(tid, false, "update service not reachable");
        return;
    }
    m_update.UpdateSystemRequest(tid, query != nullptr ? new fwk::s_map_string_string(*query)
                                                       : new fwk::s_map_string_string);
}

void cFlowhostService::OnQuerySystemResponse(updateClient::cUpdateClient* /*client*/,
                                             const fwk::s_uuid& tid, bool success,
                                             const std::string& indication,
                                             fwk::s_map_string_string* result) {
    // A refusal without a reason must not read as success.
    const std::string error =
        success ? "" : (indication.empty() ? "update query failed" : indication);
    m_processor->HaveSystemUpdateStatus(tid, error, result);
}

void cFlowhostService::OnUpdateSystemResponse(updateClient::cUpdateClient* /*client*/,
                                              const fwk::s_uuid& tid, bool success,
                                              const std::string& indication) {
    m_processor->OnUpdateSystemResponse(tid, success, indication);
}

void cFlowhostService::OnConnect(linkClient::cLinkClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "036", 0, "network service connected", "");
    HandOver({&kmb::cKmbProcessor::RequestNetworkInterfaces});
}

void cFlowhostService::OnClose(linkClient::cLinkClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "037", 0, "network service closed", "");
}

void cFlowhostService::OnConnect(updateClient::cUpdateClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "038", 0, "update service connected", "");
}

void cFlowhostService::OnClose(updateClient::cUpdateClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "039", 0, "update service closed", "");
}

void cFlowhostService::OnConnect(homeIO::cHanClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "031", 0, "han service connected", "");
    if (!m_started) {
        return;
    }
    HandOver({&kmb::cKmbProcessor::RequestHanSessions});
    // Only now does the HAN service know every server it is to run: the box is up once
    // they listen.
    std::string error;
    if (!m_han.SessionsHandedOverSync(error)) {
        FWK_TRACE("FLOWHOST", "046", 1, "han profiles handed over, but not told so, error=" + error,
                  "");
    }
}

void cFlowhostService::OnClose(homeIO::cHanClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "032", 0, "han service closed", "");
}

void cFlowhostService::OnConnect(logClient::cLogClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "033", 0, "log service connected", "");
    HandOver({&kmb::cKmbProcessor::RequestLogs});
}

void cFlowhostService::OnClose(logClient::cLogClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "034", 0, "log service closed", "");
}

void cFlowhostService::OnError(logClient::cLogClient* /*client*/, const std::string& text) {
    FWK_TRACE("FLOWHOST", "035", 1, "log service: " + text, "");
}

void cFlowhostService::QuerySystemStatus(const fwk::s_uuid& tid, const std::string& scope) {
    // The answer carries the node's own transaction id back (OnReadSystemInfo).
    if (!m_scm.ReadSystemInfo(scope, tid)) {
        m_processor->HaveSystemInfo(tid, kScmNotReachable, nullptr);
    }
}

void cFlowhostService::OnReadSystemInfo(fwk::cScmAdmin* /*admin*/, const fwk::s_uuid& tid,
                                        bool success, const std::string& text,
                                        fwk::s_map_string_string* values) {
    // A failure without a text still fails; what the processes did answer is kept.
    m_processor->HaveSystemInfo(tid, success ? "" : (text.empty() ? "system status failed" : text),
                                values);
}

void cFlowhostService::OnConnect(fwk::cScmAdmin* /*admin*/) {
    FWK_TRACE("FLOWHOST", "060", 0, "service control connected", "");
}

void cFlowhostService::OnClose(fwk::cScmAdmin* /*admin*/) {
    FWK_TRACE("FLOWHOST", "061", 0, "service control closed", "");
}

void cFlowhostService::OnError(fwk::cScmAdmin* /*admin*/, const std::string& text) {
    FWK_TRACE("FLOWHOST", "062", 1, "service control: " + text, "");
}

void cFlowhostService::QuerySystemConfig(const fwk::s_uuid& tid, const std::string& name) {
    m_processor->HaveSystemConfig(tid, kNotServed, name, "");
}

void cFlowhostService::ChangeSystemConfig(const fwk::s_uuid& tid, const std::string& name,
                                          const std::string& /*value*/) {
    m_processor->HaveSystemConfig(tid, kNotServed, name, "");
}

bool cFlowhostService::RebootSystem(const fwk::s_uuid& /*tid*/, fwk::s_map_string_string* /*query*/,
                                    std::string& error) {
    if (!m_scm.SendReboot(kRebootDelaySeconds)) {
        error = kScmNotReachable;
        return false;
    }
    FWK_TRACE("FLOWHOST", "063", 1, "reboot asked", "");
    return true;
}

} // namespace flowhost
