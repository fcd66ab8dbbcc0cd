#pragma once

#include <libxml/tree.h>

#include <string>

class cHttpRequest;
class cKmbJob;

namespace fwk {
class s_list_iserialize;
class s_uuid;
} // namespace fwk

// What an HTTP resource job asks of its owner, the HAN session. Every call comes on
// the owner's loop thread; the owner must outlive its jobs (its tier abandons them
// when it stops).
class IKmbJobProtocol {
public:
    // Forward the request to the resource processor ("KMB::PROCESS-RESOURCE-REQ")
    // under the job's id; `requestObjects` passes on (may be null). True when sent.
    virtual bool OnKmbObjectRequest(cKmbJob* job, cHttpRequest* request,
                                    fwk::s_list_iserialize* requestObjects,
                                    unsigned char fragmentation) = 0;
    // "KMB::PROCESS-RESOURCE-NEXT" under the job's id.
    virtual bool OnKmbObjectRequestNext(cKmbJob* job) = 0;
    // "KMB::PROCESS-RESOURCE-CANCEL" under the job's id.
    virtual bool OnKmbObjectRequestCancel(cKmbJob* job) = 0;
    // The job's HTTP response; the owner passes it to its tier's SendHttpResponse.
    virtual bool OnKmbObjectResponse(cKmbJob* job, bool success, unsigned short httpCode,
                                     const std::string& content,
                                     const std::string& contentType) = 0;
    // Checks a request body against the protocol schema; false with a reason.
    virtual bool OnKmbObjectValidate(cKmbJob* job, xmlDoc* doc, std::string& error) = 0;
    // Sends an HTTP request to the peer under the request id `id`.
    virtual bool OnKmbSendHttpRequest(cKmbJob* job, const fwk::s_uuid& id,
                                      const std::string& method, const std::string& resource,
                                      const std::string& content, std::string& error,
                                      const std::string& contentType) = 0;
    // The outcome of an outgoing request.
    virtual void OnKmbHttpRequestResult(cKmbJob* job, const fwk::s_uuid& id, bool success,
                                        const std::string& reason) = 0;

protected:
    ~IKmbJobProtocol() = default;
};
