#pragma once

#include <string>

namespace fwk {
class s_list_iserialize;
class s_uuid;
} // namespace fwk

namespace kmb {

class cKmbClient;

// What the owner of a cKmbClient hears. Object lists belong to the message that
// carried them and are valid during the call only.
class IKmbClientProtocol {
public:
    // "KMB::ON-CONNECT": the connection to the processor is up.
    virtual void OnKmbClientConnected(cKmbClient* client) = 0;
    // "KMB::ON-CLOSE": the connection closed.
    virtual void OnKmbClientClosed(cKmbClient* client) = 0;
    virtual void OnKmbClientError(cKmbClient* client, const std::string& text) = 0;
    // An answer or remote request without its object: "ccProcessResponse no data",
    // "ccProcessRequest no data".
    virtual void OnCommunicationError(cKmbClient* client, const fwk::s_uuid& tid,
                                      const std::string& error) = 0;
    // "KMB::PROCESS-RESOURCE-RES" for the request `tid`.
    virtual void OnProcessResourceResponse(cKmbClient* client, const fwk::s_uuid& tid, bool success,
                                           bool moreDataAvailable, const std::string& reason,
                                           fwk::s_list_iserialize* objects) = 0;
    // "KMB::PROCESS-RESOURCE-CANCEL-RES".
    virtual void OnProcessResourceCancelResponse(cKmbClient* client, const fwk::s_uuid& tid);
    // "KMB::PROCESS-REMOTERESOURCE-REQ": call `resource` on the HAN peer of the profile.
    virtual void OnProcessRemoteRecource(cKmbClient* client, const fwk::s_uuid& tid,
                                         const std::string& profileId, const std::string& verb,
                                         const std::string& resource,
                                         fwk::s_list_iserialize* objects) = 0;

protected:
    ~IKmbClientProtocol() = default;
};

} // namespace kmb
