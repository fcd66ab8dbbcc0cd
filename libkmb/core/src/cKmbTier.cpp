/*
 * Turns incoming HTTP requests into jobs, queues those that belong to a transaction, and passes
 * answers on to the tier protocol of the sink. OnHttpRequest runs a job at once or puts it in
 * m_pending, depending on the "Transaction" header. SendHttpResponse then drives the queue: a
 * finished success starts the next job, and a failure discards the waiting ones. Outgoing requests
 * get a job as well, which OnHttpResponse finds again by its id. The tier remembers its jobs by
 * id, not by pointer, because a job can end and vanish before the tier does.
 */
#include "kmb/cKmbTier.h"

#include "fwk/cMessageSink.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_uuid.h"
#include "kmb/IKmbJobProtocol.h"
#include "kmb/IKmbTierProtocol.h"
#include "kmb/cKmbJob.h"
#include "wirekit/cHttpBase.h"

#include <algorithm>

cKmbTier::cKmbTier(fwk::cMessageSink* sink)
    : m_service(sink != nullptr ? sink->GetService() : nullptr),
      m_tierProtocol(dynamic_cast<IKmbTierProtocol*>(sink)),
      m_jobProtocol(dynamic_cast<IKmbJobProtocol*>(sink)) {
    // One sink must implement both protocols. A null sink ends here as well, since dynamic_cast of
    // null gives null.
    if (m_jobProtocol == nullptr) {
        fwk::FatalErrorDo("IKmbObjectProtocol not implemented", __FILE__, __LINE__);
    }
    if (m_tierProtocol == nullptr) {
        fwk::FatalErrorDo("IKmbTierProtocol not implemented", __FILE__, __LINE__);
    }
}

cKmbTier::~cKmbTier() {
    Stop();
}

bool cKmbTier::Start() {
    Stop();
    FWK_TRACE("KMB-TIER", "001", 0, "Started...", "");
    return true;
}

bool cKmbTier::Stop() {
    FWK_TRACE("KMB-TIER", "002", 0, "Stopped...", "");
    // False means that nobody is answered any more: the waiting jobs are just released. This comes
    // before the loop below, so that loop no longer deals with queued jobs that ended here.
    ClearPending(false);
    // A running job calls its owner until it ends; the owner is going away.
    const std::vector<std::string> ids = std::move(m_jobIds);
    // A moved-from vector has an unspecified content, so it is emptied explicitly.
    m_jobIds.clear();
    for (const std::string& id : ids) {
        // Ids of jobs that have already ended find nothing and are skipped.
        if (cKmbJob* job = cKmbJob::GetKmbJobById(id)) {
            job->Abandon();
        }
    }
    return true;
}

cKmbJob* cKmbTier::NewJob(const fwk::s_uuid& id) {
    // Forget the jobs that have ended, so a long keep-alive session keeps a short list.
    m_jobIds.erase(std::remove_if(m_jobIds.begin(), m_jobIds.end(),
                                  [](const std::string& known) {
                                      return cKmbJob::GetKmbJobById(known) == nullptr;
                                  }),
                   m_jobIds.end());
    auto* job = new cKmbJob(m_service, id, m_jobProtocol, m_envelopeIn, m_envelopeOut);
    m_jobIds.push_back(job->GetId().ToString(""));
    return job;
}

void cKmbTier::ClearPending(bool answerOwed) {
    std::list<cKmbJob*> pending;
    // The list is emptied before the first job is touched. Refusing a job can come back here
    // through SendHttpResponse, and that inner call must find nothing to refuse a second time.
    pending.swap(m_pending);
    for (cKmbJob* job : pending) {
        // A job answered 202 owes its peer nothing more; the "commit" request that
        // waits for the jobs before it has had no answer yet and gets one.
        if (answerOwed && !job->IsAccepted()) {
            job->Refuse("Transaction aborted: an earlier request of it failed");
        } else {
            job->Release();
        }
    }
}

void cKmbTier::Refuse(cKmbJob* job, const std::string& text, bool clearPending) {
    if (clearPending) {
        // The job being refused is not in m_pending yet, so it gets its own text below and not the
        // one about the aborted transaction.
        ClearPending(true);
    }
    // A failure answer: SendHttpResponse discards what is pending as well.
    job->Refuse(text);
}

void cKmbTier::RunNext() {
    if (m_pending.empty()) {
        return;
    }
    cKmbJob* job = m_pending.front();
    // The job leaves the list before it runs, because its answer can lead back into RunNext, which
    // must then see the next job at the front.
    m_pending.pop_front();
    job->ProcessRequest();
}

void cKmbTier::OnHttpRequest(cHttpRequest* request) {
    FWK_TRACE("KMB-TIER", "003", 0, "ProcessRequest", "request=" + cKmbJob::RequestText(request));
    cKmbJob* job = NewJob(fwk::s_uuid::Create());
    if (!job->OnHttpRequest(request)) {
        return; // answered and released by the job
    }
    std::string transaction;
    request->GetHeader("Transaction", transaction);
    const bool isGet = request->GetMethod() == "GET";
    const std::size_t pending = m_pending.size();
    if (transaction.empty()) {
        // Without the header a request runs alone if nothing waits; otherwise it joins the open
        // transaction. The limit is tested before the verb, so even a GET that meets a full list
        // clears it.
        if (pending == 0) {
            job->ProcessRequest();
        } else if (pending >= kMaxPending) {
            Refuse(job, "To many transactions jobs, clear all pending jobs", true);
        } else if (isGet) {
            Refuse(job, "Transaction not allowed for methode GET", false);
        } else {
            m_pending.push_back(job);
            job->Accept();
        }
    } else if (transaction == "begin") {
        if (isGet) {
            Refuse(job, "Transaction not allowed for methode GET", false);
        } else if (pending >= kMaxPending) {
            Refuse(job, "To many transactions jobs", false);
        } else {
            m_pending.push_back(job);
            job->Accept();
        }
    } else if (transaction == "commit") {
        // A commit is not held to kMaxPending, so a full transaction can still be closed. After
        // "begin" A and a plain B, commit C makes the list A, B, C and starts A; B and C follow as
        // each one before them finishes with success. With an empty list the commit job runs at
        // once.
        m_pending.push_back(job);
        RunNext();
    } else {
        // Neither runs nor waits: answered and released, and the transaction ends.
        Refuse(job, "Transaction mode not supported", false);
    }
}

void cKmbTier::SendHttpResponse(cKmbJob* job, bool success, unsigned short httpCode,
                                const std::string& content, const std::string& contentType) {
    std::string requestId;
    // A job without an HTTP request is answered with an empty request id.
    if (job->GetHttpRequest() != nullptr) {
        job->GetHttpRequest()->GetRequestId(requestId);
    }
    m_tierProtocol->OnKmbTierResponse(this, success, requestId, httpCode, content, contentType);
    if (!success) {
        // One failure ends the whole transaction: the jobs behind it do not run.
        ClearPending(true);
    } else if (job->HasFinished()) {
        // A success from a job that has not finished leaves the queue alone, which keeps the jobs
        // strictly one after another.
        RunNext();
    }
}

bool cKmbTier::SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                               const std::string& resource, fwk::s_list_iserialize* objects,
                               std::string& error) {
    FWK_TRACE("KMB-TIER", "004", 0, "SendRequest: resource=" + resource,
              objects != nullptr ? objects->ToString("") : "");
    // The caller chooses the id under which the job is registered; a response with an unknown id
    // is only traced and dropped.
    return NewJob(id)->SendHttpRequest(id, method, resource, objects, error);
}

bool cKmbTier::SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                               const std::string& resource, const std::string& content,
                               const std::string& contentType, std::string& error) {
    FWK_TRACE("KMB-TIER", "005", 0, "SendRequest: resource=" + resource,
              "content-length=" + std::to_string(content.size()));
    return NewJob(id)->SendHttpRequest(id, method, resource, content, contentType, error);
}

void cKmbTier::OnHttpResponse(cHttpResponse* response) {
    FWK_TRACE("KMB-TIER", "006", 0, "OnHttpResponse: response=" + response->ToString(""), "");
    std::string id;
    response->GetRequestId(id);
    if (cKmbJob* job = cKmbJob::GetKmbJobById(id)) {
        job->OnHttpResponse(response);
        return;
    }
    FWK_TRACE("KMB-TIER", "007", 1, "OnHttpResponse kmb object (id=" + id + ") not exists", "");
}
