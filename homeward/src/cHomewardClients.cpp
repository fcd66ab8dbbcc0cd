/*
 * Passes the service's outgoing calls on to the clients it owns, to the control-manager base of
 * the service, or to the process-wide audit API. Replies don't return through here: the clients
 * call the service directly. Start, Stop and the state queries pick their client through Of; the
 * service starts each one at its own run level.
 */
#include "cHomewardClients.h"

#include "cHomewardService.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"

// The service builds this object inside its own constructor, while its m_clients is still null, so
// nothing here may lead to a call back that uses it.
cHomewardClients::cHomewardClients(cHomewardService& service)
    : m_service(service), m_crypt(&service), m_link(&service), m_kmb(&service), m_log(&service) {
    m_link.SetProtocol(&service);
    m_kmb.SetProtocol(&service);
    m_log.SetProtocol(&service);
    logClient::RegisterLogClient(&m_log);
}

// Unregisters before the members are destroyed, so the audit API never keeps a pointer to a dead
// m_log.
cHomewardClients::~cHomewardClients() {
    logClient::RegisterLogClient(nullptr);
}

fwk::cServiceClient& cHomewardClients::Of(Client client) {
    switch (client) {
    case Client::Crypt:
        return m_crypt;
    case Client::Log:
        return m_log;
    case Client::Link:
        return m_link;
    case Client::Kmb:
        break;
    }
    // Kmb breaks out of the switch to here, which gives every path a return value.
    return m_kmb;
}

const fwk::cServiceClient& cHomewardClients::Of(Client client) const {
    // The cast only reuses the switch above; the result goes back out as const.
    return const_cast<cHomewardClients*>(this)->Of(client);
}

void cHomewardClients::Start(Client client) {
    Of(client).Start();
}
void cHomewardClients::Stop(Client client) {
    Of(client).Stop();
}
bool cHomewardClients::IsConnected(Client client) const {
    return Of(client).IsConnected();
}
bool cHomewardClients::IsReConnected(Client client) const {
    return Of(client).IsReConnected();
}

void cHomewardClients::SetRunLevel(int level, bool success, const std::string& text) {
    // The qualified name calls the base's version directly, bypassing virtual dispatch.
    m_service.fwk::cScmService::SetRunLevel(level, success, text);
}
void cHomewardClients::SetSystemInfoPending(const fwk::s_uuid& tid) {
    m_service.fwk::cScmService::SetSystemInfoPending(tid);
}
void cHomewardClients::SetSystemInfo(const fwk::s_uuid& tid, const fwk::s_map_string_string& info,
                                     const std::string& text) {
    m_service.fwk::cScmService::SetSystemInfo(tid, info, text);
}

bool cHomewardClients::OpenFirewallAsync(const fwk::s_uuid& tid, const std::string& logicalName,
                                         unsigned short port, const std::string& protocol) {
    // The outcome comes later to OnFirewallAnswer under the same tid, so on exit the link client
    // must outlast the closes still waiting for an answer.
    return m_link.OpenFirewallAsync(tid, logicalName, port, protocol);
}
bool cHomewardClients::CloseFirewallAsync(const fwk::s_uuid& tid, const std::string& logicalName,
                                          unsigned short port, const std::string& protocol) {
    return m_link.CloseFirewallAsync(tid, logicalName, port, protocol);
}

bool cHomewardClients::ProcessResource(const fwk::s_uuid& tid, const std::string& verb,
                                       const std::string& resource, fwk::s_map_string_string* query,
                                       fwk::s_list_iserialize* objects,
                                       secureIO::ccSecurityContext* context,
                                       unsigned int fragmentation, const std::string& source) {
    // The service has already added the reference to `query` that the request message takes over;
    // another one here would never be released.
    return m_kmb.ProcessResource(tid, verb, resource, query, objects, context, fragmentation,
                                 source);
}
bool cHomewardClients::ProcessResourceNext(const fwk::s_uuid& tid) {
    return m_kmb.ProcessResourceNext(tid);
}
bool cHomewardClients::ProcessResourceCancel(const fwk::s_uuid& tid) {
    return m_kmb.ProcessResourceCancel(tid);
}
bool cHomewardClients::RemoteResourceResponse(const fwk::s_uuid& tid, bool success,
                                              const std::string& reason,
                                              fwk::s_list_iserialize* objects) {
    return m_kmb.RemoteResourceResponse(tid, success, reason, objects);
}
bool cHomewardClients::ValidateXsd(xmlDoc* doc, std::string& error) {
    return m_kmb.ValidateXsd(doc, error);
}
std::string cHomewardClients::GetXsdFileName() const {
    return m_kmb.GetXsdFileName();
}

void cHomewardClients::Audit(const std::string& level, const std::string& event,
                             const std::string& text) {
    // Goes through the registered client, so it depends on the constructor's registration.
    logClient::CreateAuditRecord(journalIO::kLogClassSystem, level, event, text);
}
