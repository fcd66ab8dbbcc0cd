#pragma once

#include <libxml/tree.h>

#include <string>

namespace cryptClient {
class ICryptClient;
}
namespace fwk {
class s_list_iserialize;
class s_map_string_string;
class s_uuid;
} // namespace fwk
namespace secureIO {
class ccSecurityContext;
}

// What the HAN manager asks of the box's other processes: its four bus clients, the
// service control manager and the audit log. cHomewardClients is the one the process
// runs with; the service takes another in its place (a mock in the tests).
class IHomewardClients {
public:
    enum class Client { Crypt, Log, Link, Kmb };

    virtual ~IHomewardClients() = default;

    virtual void Start(Client client) = 0;
    virtual void Stop(Client client) = 0;
    virtual bool IsConnected(Client client) const = 0;
    // True once the client has connected more than once.
    virtual bool IsReConnected(Client client) const = 0;

    // Service control manager: confirms a run level, answers system information.
    virtual void SetRunLevel(int level, bool success, const std::string& text) = 0;
    virtual void SetSystemInfoPending(const fwk::s_uuid& tid) = 0;
    virtual void SetSystemInfo(const fwk::s_uuid& tid, const fwk::s_map_string_string& info,
                               const std::string& text) = 0;

    // Network service: "NET::OPEN-FIREWALL-REQ" and "NET::CLOSE-FIREWALL-REQ" under `tid`,
    // without waiting; the answer comes to the service as OnFirewallAnswer. False, nothing
    // sent, while not connected.
    virtual bool OpenFirewallAsync(const fwk::s_uuid& tid, const std::string& logicalName,
                                   unsigned short port, const std::string& protocol) = 0;
    virtual bool CloseFirewallAsync(const fwk::s_uuid& tid, const std::string& logicalName,
                                    unsigned short port, const std::string& protocol) = 0;

    // Resource processor; query maps and object lists are taken over in every case.
    // `source` is the address of the HAN peer that asks.
    virtual bool ProcessResource(const fwk::s_uuid& tid, const std::string& verb,
                                 const std::string& resource, fwk::s_map_string_string* query,
                                 fwk::s_list_iserialize* objects,
                                 secureIO::ccSecurityContext* context, unsigned int fragmentation,
                                 const std::string& source) = 0;
    virtual bool ProcessResourceNext(const fwk::s_uuid& tid) = 0;
    virtual bool ProcessResourceCancel(const fwk::s_uuid& tid) = 0;
    virtual bool RemoteResourceResponse(const fwk::s_uuid& tid, bool success,
                                        const std::string& reason,
                                        fwk::s_list_iserialize* objects) = 0;
    virtual bool ValidateXsd(xmlDoc* doc, std::string& error) = 0;
    virtual std::string GetXsdFileName() const = 0;

    // The crypto service's operations for the sessions' handshakes.
    virtual cryptClient::ICryptClient* GetCryptClient() = 0;

    // One audit record of the log class "system" without a user.
    virtual void Audit(const std::string& level, const std::string& event,
                       const std::string& text) = 0;
};
