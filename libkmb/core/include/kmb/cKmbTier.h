#pragma once

#include <list>
#include <string>
#include <vector>

class cHttpRequest;
class cHttpResponse;
class cKmbJob;
class IKmbJobProtocol;
class IKmbTierProtocol;

namespace fwk {
class cMessageSink;
class cService;
class s_list_iserialize;
class s_uuid;
} // namespace fwk

// The resource-protocol layer of one HAN session: one job per HTTP request, run at
// once or queued by the request header "Transaction" ("begin" queues, "commit"
// starts the queue, which then runs in arrival order until the first failure).
class cKmbTier {
public:
    // Pending jobs the queue holds at most.
    static constexpr std::size_t kMaxPending = 11;

    // The sink must implement IKmbJobProtocol and IKmbTierProtocol.
    explicit cKmbTier(fwk::cMessageSink* sink);
    ~cKmbTier();
    cKmbTier(const cKmbTier&) = delete;
    cKmbTier& operator=(const cKmbTier&) = delete;

    void SetEnvelopes(const std::string& envelopeIn, const std::string& envelopeOut) {
        m_envelopeIn = envelopeIn;
        m_envelopeOut = envelopeOut;
    }
    std::string GetEnvelopIn() const { return m_envelopeIn; }
    std::string GetEnvelopOut() const { return m_envelopeOut; }

    bool Start();
    // Drops the pending jobs and abandons the running ones: no job outlives the
    // session that owns the tier.
    bool Stop();

    void OnHttpRequest(cHttpRequest* request);
    void SendHttpResponse(cKmbJob* job, bool success, unsigned short httpCode,
                          const std::string& content, const std::string& contentType);
    bool SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                         const std::string& resource, fwk::s_list_iserialize* objects,
                         std::string& error);
    bool SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                         const std::string& resource, const std::string& content,
                         const std::string& contentType, std::string& error);
    void OnHttpResponse(cHttpResponse* response);

    std::size_t PendingCount() const { return m_pending.size(); }

private:
    cKmbJob* NewJob(const fwk::s_uuid& id);
    void Refuse(cKmbJob* job, const std::string& text, bool clearPending);
    // Discards the pending jobs; with `answerOwed` a job not yet answered is refused.
    void ClearPending(bool answerOwed);
    void RunNext();

    fwk::cService* m_service;
    IKmbTierProtocol* m_tierProtocol;
    IKmbJobProtocol* m_jobProtocol;
    std::list<cKmbJob*> m_pending;
    // Id texts of every job this tier made, so Stop can find those still alive.
    std::vector<std::string> m_jobIds;
    std::string m_envelopeIn;
    std::string m_envelopeOut;
};
