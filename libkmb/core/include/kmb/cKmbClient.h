#pragma once

#include "fwk/cServiceClient.h"
#include "kmb/IKmbClientProtocol.h"
#include "treekit/cXmlSchemaValidate.h"

#include <libxml/tree.h>
#include <string>

namespace fwk {
class s_list_iserialize;
class s_map_string_string;
class s_uuid;
} // namespace fwk
namespace secureIO {
class ccSecurityContext;
}

namespace kmb {

// The bus client of the resource processor: client name "kmbClient", access point
// from the property "kmbprocessor.sap" (default "127.0.0.1:3501"). It also holds the
// XML schema that request bodies are checked against. Query maps and object lists
// handed to a request operation are taken over in every case: they travel in the
// request, or are released once when it cannot go.
class cKmbClient : public fwk::cServiceClient {
public:
    explicit cKmbClient(fwk::cService* service);
    ~cKmbClient() override;

    void SetProtocol(IKmbClientProtocol* protocol) { m_protocol = protocol; }
    // Loads the schema named by "kmb.xsd-file" (default "smgw-kmb-2-0.xsd") when the
    // file exists, then connects.
    bool Start() override;

    // "KMB::PROCESS-RESOURCE-REQ" under `tid`; false, nothing sent, when not connected.
    // `source` is the address of the HAN peer the request comes from, for a request
    // made on a peer's behalf.
    bool ProcessResource(const fwk::s_uuid& tid, const std::string& verb,
                         const std::string& resource, fwk::s_map_string_string* queryParams,
                         fwk::s_list_iserialize* objects, secureIO::ccSecurityContext* context,
                         unsigned int fragmentation, const std::string& source = "");
    // The same under a fresh id.
    bool ProcessResource(const std::string& verb, const std::string& resource,
                         fwk::s_map_string_string* queryParams, fwk::s_list_iserialize* objects,
                         secureIO::ccSecurityContext* context, unsigned int fragmentation);
    // "KMB::PROCESS-RESOURCE-NEXT" and "KMB::PROCESS-RESOURCE-CANCEL", id only.
    bool ProcessResourceNext(const fwk::s_uuid& tid);
    bool ProcessResourceCancel(const fwk::s_uuid& tid);
    // One request without a context, waiting up to 3000 ms for its answer. The
    // answer's objects come back in `*responseObjects` (the caller's reference).
    // Failures: "no connection", "timeout", "no data", "no room for response
    // objects", or the answer's reason.
    bool ProcessResourceSync(const std::string& verb, const std::string& resource,
                             fwk::s_map_string_string* queryParams, fwk::s_list_iserialize* objects,
                             fwk::s_list_iserialize** responseObjects, std::string& error);
    // "KMB::PROCESS-REMOTERESOURCE-RES"; takes over `objects`.
    bool RemoteResourceResponse(const fwk::s_uuid& tid, bool success, const std::string& reason,
                                fwk::s_list_iserialize* objects);
    // True when the document satisfies the loaded schema, or when none is loaded.
    bool ValidateXsd(xmlDoc* doc, std::string& error);
    // The schema file that was loaded, or "".
    const std::string& GetXsdFileName() const { return m_schema.GetFileName(); }

    void InitMessageMap() override;
    void OnConnect() override;
    void OnClose() override;
    bool DispatchMessage(fwk::cMsg& msg) override;

private:
    void OnProcessResourceResponse(fwk::cMsg& msg);
    void OnProcessResourceCancelResponse(fwk::cMsg& msg);
    void OnProcessRemoteRequest(fwk::cMsg& msg);

    IKmbClientProtocol* m_protocol = nullptr;
    xml::cXmlSchemaValidate m_schema;
};

} // namespace kmb
