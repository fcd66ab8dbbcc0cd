#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_uuid.h"

#include <cstddef>
#include <string>

class cHttpRequest;
class cHttpResponse;
class IKmbJobProtocol;

namespace fwk {
class cService;
}

// One HTTP exchange of a HAN session through the resource protocol: an incoming
// request checked, forwarded under the job's id and answered with the XML envelope
// (or the XML error document), or an outgoing request to the peer. Registered by
// the text of its id while it lives; it releases itself exactly once when its
// exchange is over, or when its tier abandons it.
class cKmbJob : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    // Seconds each step of an exchange may take.
    static constexpr unsigned kTimeoutSec = 90;
    // Objects one answer may collect over all its fragments.
    static constexpr std::size_t kMaxResponseObjects = 2048;
    // Longest request body read; the HTTP layer has its own, larger bound.
    static constexpr std::size_t kMaxBodyBytes = 256 * 1024;

    cKmbJob(fwk::cService* service, const fwk::s_uuid& id, IKmbJobProtocol* protocol,
            const std::string& envelopeIn, const std::string& envelopeOut);
    ~cKmbJob() override;

    // The live job of that id text, or null.
    static cKmbJob* GetKmbJobById(const std::string& id);

    const fwk::s_uuid& GetId() const { return m_id; }
    // The owner of the exchange (a HAN session).
    IKmbJobProtocol* GetProtocol() const { return m_protocol; }
    cHttpRequest* GetHttpRequest() const { return m_httpRequest; }
    bool HasFinished() const { return m_finished; }
    bool IsRunning() const { return m_timer.IsRunning(); }

    // Checks an incoming request (header "Device-ID", a POST body). False: answered
    // 500 and released.
    bool OnHttpRequest(cHttpRequest* request);
    // Forwards the request. False: answered 500 and released.
    bool ProcessRequest();
    // One answer or fragment of the processor; `objects` stays the caller's.
    void OnCoreResponse(bool success, bool moreDataAvailable, const std::string& reason,
                        fwk::s_list_iserialize* objects);
    void SendKmbObjectResponse(bool success, unsigned short httpCode, const std::string& content,
                               const std::string& contentType);
    // Answers 500 with `text` and ends the job (a refusal by its tier).
    void Refuse(const std::string& text);
    // Answers 202: the job waits in its tier's queue and owes the peer nothing more.
    void Accept();
    bool IsAccepted() const { return m_accepted; }
    // Ends the job without an answer: a running request is cancelled at the
    // processor first. Its owner is going away.
    void Abandon();

    // A request to the peer under the job's id; its answer, or the time-out, comes to
    // OnKmbHttpRequestResult. False with `error`, the job ended, when it cannot go out.
    bool SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                         const std::string& resource, fwk::s_list_iserialize* objects,
                         std::string& error);
    bool SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                         const std::string& resource, const std::string& content,
                         const std::string& contentType, std::string& error);
    void OnHttpResponse(cHttpResponse* response);

    static std::string KmbObjectsToXmlContent(fwk::s_list_iserialize& objects,
                                              const std::string& envelope);
    // The error document, in UTF-8 like the envelopes.
    static std::string CreateXmlReason(const std::string& reason, const std::string& envelope);
    // The request's text form for traces, every query value masked but the harmless ones.
    static std::string RequestText(const cHttpRequest* request);

    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;
    virtual void OnProcessHttpRequestTimeout(fwk::cMsg& msg);
    virtual void OnSendHttpRequestTimeout(fwk::cMsg& msg);

private:
    bool ReadRequestObjects(const std::string& body, std::string& error);
    void Finish(bool success, const std::string& reason);
    void End(bool success, unsigned short httpCode, const std::string& content,
             const std::string& contentType);

    IKmbJobProtocol* m_protocol;
    fwk::s_uuid m_id;
    fwk::cTimer m_timer;
    unsigned short m_timeout = kTimeoutSec;
    unsigned short m_httpCode = 0;
    fwk::s_list_iserialize m_responseObjects;
    cHttpRequest* m_httpRequest = nullptr;
    cHttpResponse* m_httpResponse = nullptr;
    fwk::s_list_iserialize* m_requestObjects = nullptr;
    bool m_finished = false;
    bool m_accepted = false;
    bool m_ending = false;
    std::string m_envelopeIn;
    std::string m_envelopeOut;
};
