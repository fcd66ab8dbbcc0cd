/*
 * Talks to the processor for an owner that implements IKmbClientProtocol: requests go out as
 * messages, and what comes back is unpacked and passed to the owner's callbacks. The tid ties an
 * exchange together, from the request through its responses to a next or cancel message. The
 * processor can also ask for a remote resource, which the owner answers with
 * RemoteResourceResponse. Lists and maps given to a sending method pass to the object built inside
 * it, so the caller must not release them, even when sending fails.
 */
#include "kmb/cKmbClient.h"

#include "fwk/cFile.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "kmb/ccProcessRequest.h"
#include "kmb/ccProcessResponse.h"
#include "secureio/ccSecurityContext.h"

namespace kmb {

namespace {
const char* const kDefaultSap = "127.0.0.1:3501";
// How long a synchronous request may block the owner's loop.
constexpr unsigned kSyncTimeoutMs = 3000;

// The message takes over the caller's reference on the request, which is then no longer the
// caller's to release.
fwk::cMsg RequestMessage(const fwk::s_uuid& tid, ccProcessRequest* request) {
    fwk::cMsg msg("KMB::PROCESS-RESOURCE-REQ");
    msg.SetTid(tid);
    msg.AssignObject(request);
    return msg;
}
} // namespace

void IKmbClientProtocol::OnProcessResourceCancelResponse(cKmbClient* /*client*/,
                                                         const fwk::s_uuid& /*tid*/) {}

cKmbClient::cKmbClient(fwk::cService* service)
    : cServiceClient(service, "kmbClient", kDefaultSap, "KMB::ON-CONNECT", "KMB::ON-CLOSE") {
    SetSap(fwk::fwkProperties().GetStringForKey("kmbprocessor.sap", kDefaultSap));
    service->RegisterMessageSink(this);
}

cKmbClient::~cKmbClient() {
    GetService()->UnRegisterMessageSink(this);
}

void cKmbClient::InitMessageMap() {
    AddEntry("KMB::PROCESS-RESOURCE-RES", &cKmbClient::OnProcessResourceResponse, nullptr);
    AddEntry("KMB::PROCESS-RESOURCE-CANCEL-RES", &cKmbClient::OnProcessResourceCancelResponse,
             nullptr);
    AddEntry("KMB::PROCESS-REMOTERESOURCE-REQ", &cKmbClient::OnProcessRemoteRequest, nullptr);
}

// The schema file is optional: when it does not exist nothing is loaded, and a failed load is
// traced at level 1 but does not keep the client from starting.
bool cKmbClient::Start() {
    const std::string path =
        fwk::fwkProperties().GetStringForKey("kmb.xsd-file", "smgw-kmb-2-0.xsd");
    if (fwk::cFile::Exists(path)) {
        const bool loaded = m_schema.Init(path);
        FWK_TRACE("KMB", "000", loaded ? 2 : 1, "Loading KMB XSD-Schema file '" + path + "'", "");
    }
    return cServiceClient::Start();
}

void cKmbClient::OnConnect() {
    FWK_TRACE("KMB", "090", 0, "kmbClient connected", "");
}

void cKmbClient::OnClose() {
    FWK_TRACE("KMB", "092", 0, "kmbClient closed", "");
}

// The handlers call m_protocol without testing it, so this test has to stay ahead of them. The
// connection events are served here and return before the message map is consulted.
bool cKmbClient::DispatchMessage(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("FARIO", "092", 1, "IKmbClientProtocol not implemented", msg.GetType());
        return false;
    }
    if (msg == "KMB::ON-CONNECT") {
        m_protocol->OnKmbClientConnected(this);
        return true;
    }
    if (msg == "KMB::ON-CLOSE") {
        m_protocol->OnKmbClientClosed(this);
        return true;
    }
    return ProcessMessageHandlers(msg);
}

void cKmbClient::OnProcessResourceResponse(fwk::cMsg& msg) {
    auto* response = msg.GetObject<ccProcessResponse>();
    if (response == nullptr) {
        m_protocol->OnCommunicationError(this, msg.GetTid(), "ccProcessResponse no data");
        return;
    }
    // The objects are borrowed from the response; an owner that wants them after this call needs
    // its own reference. When more data is available, the next fragment is asked for with
    // ProcessResourceNext and the same tid.
    m_protocol->OnProcessResourceResponse(this, msg.GetTid(), response->HasSuccess(),
                                          response->MoreDataAvailable(), response->GetReason(),
                                          response->GetResponseObjects());
}

void cKmbClient::OnProcessResourceCancelResponse(fwk::cMsg& msg) {
    m_protocol->OnProcessResourceCancelResponse(this, msg.GetTid());
}

void cKmbClient::OnProcessRemoteRequest(fwk::cMsg& msg) {
    auto* request = msg.GetObject<ccProcessRequest>();
    if (request == nullptr) {
        m_protocol->OnCommunicationError(this, msg.GetTid(), "ccProcessRequest no data");
        return;
    }
    // The owner answers under this tid. The request's query parameters, fragmentation and source
    // are not passed on.
    m_protocol->OnProcessRemoteRecource(this, msg.GetTid(), request->GetProfileId(),
                                        request->GetVerb(), request->GetResource(),
                                        request->GetRequestObjects());
}

bool cKmbClient::ProcessResource(const fwk::s_uuid& tid, const std::string& verb,
                                 const std::string& resource, fwk::s_map_string_string* queryParams,
                                 fwk::s_list_iserialize* objects,
                                 secureIO::ccSecurityContext* context, unsigned int fragmentation,
                                 const std::string& source) {
    // The request owns the map and the list from here: they go with it either way.
    auto* request = new ccProcessRequest(verb, resource, queryParams, objects, fragmentation);
    request->SetSource(source);
    if (!IsConnected()) {
        request->Release();
        return false;
    }
    fwk::cMsg msg = RequestMessage(tid, request);
    // The context stays the caller's: the message takes over one reference, which is added here
    // first.
    if (context != nullptr) {
        context->AddRef();
        msg.AssignSecurityContext(context);
    }
    return Send(msg) > 0;
}

// The new tid is not handed back. Use the other form when the request may have to be cancelled
// before its first response.
bool cKmbClient::ProcessResource(const std::string& verb, const std::string& resource,
                                 fwk::s_map_string_string* queryParams,
                                 fwk::s_list_iserialize* objects,
                                 secureIO::ccSecurityContext* context, unsigned int fragmentation) {
    return ProcessResource(fwk::s_uuid::Create(), verb, resource, queryParams, objects, context,
                           fragmentation);
}

bool cKmbClient::ProcessResourceNext(const fwk::s_uuid& tid) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg msg("KMB::PROCESS-RESOURCE-NEXT");
    msg.SetTid(tid);
    return Send(msg) > 0;
}

bool cKmbClient::ProcessResourceCancel(const fwk::s_uuid& tid) {
    if (!IsConnected()) {
        return false;
    }
    fwk::cMsg msg("KMB::PROCESS-RESOURCE-CANCEL");
    msg.SetTid(tid);
    return Send(msg) > 0;
}

// On entry *responseObjects must be null or a list the caller owns, because a non-null one is
// released. It may hold a list even when the result is false, for instance when a failed response
// carries objects, so the caller has to release it in both cases.
bool cKmbClient::ProcessResourceSync(const std::string& verb, const std::string& resource,
                                     fwk::s_map_string_string* queryParams,
                                     fwk::s_list_iserialize* objects,
                                     fwk::s_list_iserialize** responseObjects, std::string& error) {
    error.clear();
    if (responseObjects != nullptr) {
        if (*responseObjects != nullptr) {
            (*responseObjects)->Release();
        }
        *responseObjects = nullptr;
    }
    auto* request = new ccProcessRequest(verb, resource, queryParams, objects, 0);
    if (!IsConnected()) {
        request->Release();
        error = "no connection";
        return false;
    }
    fwk::cMsg msg = RequestMessage(fwk::s_uuid::Create(), request);
    fwk::cMsg reply;
    if (!SendSync(msg, reply, kSyncTimeoutMs, "KMB::PROCESS-RESOURCE-RES")) {
        error = "timeout";
        return false;
    }
    auto* response = reply.GetObject<ccProcessResponse>();
    if (response == nullptr) {
        error = "no data";
        return false;
    }
    error = response->GetReason();
    if (response->GetResponseObjects() != nullptr) {
        if (responseObjects == nullptr) {
            error = "no room for response objects";
        } else {
            // The list belongs to the response inside the local reply, which goes when this
            // function returns, so the caller gets a reference of its own.
            response->GetResponseObjects()->AddRef();
            *responseObjects = response->GetResponseObjects();
        }
    }
    // A reason counts as a failure even when the response reports success: success with an empty
    // reason gives true, success with the reason "x" gives false and leaves "x" in error.
    return response->HasSuccess() && error.empty();
}

// There is no connection test here; the result rests on what Send returns. The response is marked
// as complete, with no further fragments.
bool cKmbClient::RemoteResourceResponse(const fwk::s_uuid& tid, bool success,
                                        const std::string& reason,
                                        fwk::s_list_iserialize* objects) {
    fwk::cMsg msg("KMB::PROCESS-REMOTERESOURCE-RES");
    msg.SetTid(tid);
    msg.AssignObject(new ccProcessResponse(success, reason, objects, false));
    return Send(msg) > 0;
}

// Without a valid schema a document passes unchecked and error stays as the caller set it.
bool cKmbClient::ValidateXsd(xmlDoc* doc, std::string& error) {
    if (!m_schema.IsValid()) {
        return true;
    }
    return m_schema.Validate(doc, error, true);
}

} // namespace kmb
