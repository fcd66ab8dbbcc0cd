#pragma once

#include "fwk/cData.h"

#include <libxml/tree.h>

#include <string>

class cHanSession;
class cHttpRequest;

namespace cryptClient {
class ICryptClient;
}
namespace fwk {
class s_list_iserialize;
class s_uuid;
} // namespace fwk
namespace secureIO {
class ccSecurityContext;
}

// How a HAN session reaches the service that owns it.
class IHanSessionProtocol {
public:
    // A connection came up; it is closed (or lost) once the session says so: once for
    // each connection that came up or was admitted.
    virtual void OnSessionConnected(cHanSession* session) = 0;
    virtual void OnSessionClosed(cHanSession* session) = 0;
    // Whether an accepted connection, whose handshake has shown it is `user` of `role`
    // from the address `source`, may hold its slot; false with the reason.
    virtual bool AdmitSession(cHanSession* session, const std::string& user,
                              const std::string& role, const std::string& source,
                              std::string& refusal) = 0;
    // Forwards a resource request to the processor under `tid`; `objects` passes on.
    virtual bool OnObjectRequest(cHanSession* session, const fwk::s_uuid& tid,
                                 cHttpRequest* request, fwk::s_list_iserialize* objects,
                                 secureIO::ccSecurityContext* context,
                                 unsigned char fragmentation) = 0;
    virtual bool OnObjectRequestNext(cHanSession* session, const fwk::s_uuid& tid) = 0;
    virtual bool OnObjectRequestCancel(cHanSession* session, const fwk::s_uuid& tid) = 0;
    virtual bool OnRemoteResourceResponse(cHanSession* session, const fwk::s_uuid& tid,
                                          bool success, const std::string& reason) = 0;
    virtual void OnProxyData(cHanSession* session, const std::string& wanId,
                             const fwk::cData& bytes) = 0;
    // Whether a peer of `role` may make the request (verb, resource and query method),
    // asked before its body is read; the processor's host checks it again.
    virtual bool MayRequest(cHanSession* session, const std::string& role, const std::string& verb,
                            const std::string& resource, const std::string& method) = 0;
    // Checks a request body against the protocol schema.
    virtual bool ValidateXsd(cHanSession* session, xmlDoc* doc, std::string& error) = 0;
    virtual cryptClient::ICryptClient* GetCryptClient(cHanSession* session) = 0;
    // A connection ended before its peer was known (audit event "Tls.Connect"), its
    // certificate was refused ("Tls.Authenticate") or its user (once known) may hold no
    // further session ("Tls.Connect"): counted, not written one by one.
    virtual void OnConnectionRefused(cHanSession* session, const std::string& event,
                                     const std::string& user, const std::string& source,
                                     const std::string& reason) = 0;
    // An accepted connection of `user` of `role` ended (`reason`) without a request:
    // counted, not written one by one.
    virtual void OnConnectionUnused(cHanSession* session, const std::string& user,
                                    const std::string& role, const std::string& reason) = 0;
    // A record of a connection that is the session's own (Tls.Connect, Tls.Close,
    // Tls.Authenticate) for `user` of `role`: an administrator's is written; those of
    // another user are written up to a few per interval and counted past them.
    virtual void OnConnectionRecord(cHanSession* session, const std::string& level,
                                    const std::string& event, const std::string& user,
                                    const std::string& role, const std::string& text) = 0;

protected:
    ~IHanSessionProtocol() = default;
};
