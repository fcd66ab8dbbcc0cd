#pragma once

#include "IHomewardClients.h"

#include "journalio/cLogClient.h"
#include "kmb/cKmbClient.h"
#include "linkio/cLinkClient.h"
#include "secureio/cCryptClient.h"

class cHomewardService;

// The HAN manager's clients as the process runs them: the crypto, log, network and
// resource clients on the bus, the service's own link to the service control manager,
// and the audit API through the log client.
class cHomewardClients : public IHomewardClients {
public:
    // The clients report to `service`; the log client becomes the process's audit client.
    explicit cHomewardClients(cHomewardService& service);
    ~cHomewardClients() override;

    void Start(Client client) override;
    void Stop(Client client) override;
    bool IsConnected(Client client) const override;
    bool IsReConnected(Client client) const override;

    void SetRunLevel(int level, bool success, const std::string& text) override;
    void SetSystemInfoPending(const fwk::s_uuid& tid) override;
    void SetSystemInfo(const fwk::s_uuid& tid, const fwk::s_map_string_string& info,
                       const std::string& text) override;

    bool OpenFirewallAsync(const fwk::s_uuid& tid, const std::string& logicalName,
                           unsigned short port, const std::string& protocol) override;
    bool CloseFirewallAsync(const fwk::s_uuid& tid, const std::string& logicalName,
                            unsigned short port, const std::string& protocol) override;

    bool ProcessResource(const fwk::s_uuid& tid, const std::string& verb,
                         const std::string& resource, fwk::s_map_string_string* query,
                         fwk::s_list_iserialize* objects, secureIO::ccSecurityContext* context,
                         unsigned int fragmentation, const std::string& source) override;
    bool ProcessResourceNext(const fwk::s_uuid& tid) override;
    bool ProcessResourceCancel(const fwk::s_uuid& tid) override;
    bool RemoteResourceResponse(const fwk::s_uuid& tid, bool success, const std::string& reason,
                                fwk::s_list_iserialize* objects) override;
    bool ValidateXsd(xmlDoc* doc, std::string& error) override;
    std::string GetXsdFileName() const override;

    cryptClient::ICryptClient* GetCryptClient() override { return &m_crypt; }

    void Audit(const std::string& level, const std::string& event,
               const std::string& text) override;

private:
    fwk::cServiceClient& Of(Client client);
    const fwk::cServiceClient& Of(Client client) const;

    cHomewardService& m_service;
    cryptClient::cCryptClient m_crypt;
    linkClient::cLinkClient m_link;
    kmb::cKmbClient m_kmb;
    logClient::cLogClient m_log;
};
