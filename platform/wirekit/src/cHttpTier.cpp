/*
 * Runs one connection's HTTP exchange over the parser. Incoming bytes go through the parser to the
 * owner's callbacks; an accepted request takes a slot in a queue, and its answer is stored there
 * until all earlier ones have gone out. Our own requests wait in a second queue that responses
 * empty from the front. An error takes a slot too, so its answer keeps its turn before the close.
 * One timer serves the request, answer and idle limits. Start must come before bytes or requests,
 * and a close ends the tier's work until the next Start.
 */
#include "wirekit/cHttpTier.h"

#include "fwk/cClock.h"
#include "fwk/cMessageSink.h"
#include "fwk/cTimer.h"
#include "fwk/cTracepoint.h"
#include "wirekit/IHttpTierProtocol.h"
#include "wirekit/cHttpBase.h"

#include <strings.h>

namespace {
const char kTimeout[] = "HTTP-TIER::TIMEOUT";

// Keeps CR and LF out of header lines that are built from the caller's text, which could otherwise
// add lines of their own.
bool IsPlainText(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}
} // namespace

// The tier's timer delivers to this sink, which the tier owns.
class cHttpTier::cTimerSink : public fwk::cMessageSink {
public:
    cTimerSink(fwk::cService* service, cHttpTier* tier)
        : fwk::cMessageSink(service, "httpTier"), timer(service, false, this), m_tier(tier) {}
    bool ProcessMsg(fwk::cMsg& msg) override {
        if (msg == kTimeout) {
            m_tier->OnTimeout();
            return true;
        }
        return false;
    }
    fwk::cTimer timer;

private:
    cHttpTier* m_tier;
};

cHttpTier::cHttpTier(fwk::cMessageSink* sink)
    : m_protocol(dynamic_cast<IHttpTierProtocol*>(sink)), m_parser(new cHttpParser) {
    if (m_protocol == nullptr) {
        fwk::FatalErrorDo("IHttpTierProtocol not implemented", __FILE__, __LINE__);
    }
    m_timerSink.reset(new cTimerSink(sink->GetService(), this));
}

cHttpTier::~cHttpTier() { Stop(); }

bool cHttpTier::Start(bool, bool clientRole) {
    Stop();
    m_started = true;
    m_clientRole = clientRole;
    RestartTimer();
    return true;
}

// m_nextId runs on over Stop and Start, so a late answer to a request of an earlier connection
// finds no slot instead of hitting a new one.
bool cHttpTier::Stop() {
    m_timerSink->timer.Stop();
    m_timingRequest = false;
    m_parser.reset(new cHttpParser);
    m_slots.clear();
    m_outgoing.clear();
    m_started = false;
    m_failed = false;
    m_closing = false;
    return true;
}

void cHttpTier::RawIn(const fwk::cData& bytes) {
    if (!m_started || m_failed || m_closing) {
        return;
    }
    m_parser->Append(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    while (m_started && !m_failed && !m_closing) {
        const cHttpParser::Result result = m_parser->Next();
        if (result == cHttpParser::Result::NeedMore) {
            break;
        }
        if (result == cHttpParser::Result::Error) {
            Fail(m_parser->ErrorCode(), m_parser->ErrorText());
            return;
        }
        if (result == cHttpParser::Result::Continue) {
            // An interim answer may not overtake the answers still owed.
            if (m_slots.empty()) {
                Write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            continue;
        }
        cHttpBase* message = m_parser->TakeMessage();
        Dispatch(message);
        // The tier's reference ends here, so an owner that answers later and still needs the
        // message must take its own.
        message->Release();
    }
    RestartTimer();
}

void cHttpTier::Dispatch(cHttpBase* message) {
    if (auto* response = dynamic_cast<cHttpResponse*>(message)) {
        // m_outgoing stays as it is, so the final answer still finds its id. The first character
        // exists because the parser takes three-digit codes only.
        if (response->GetCode()[0] == '1') {
            return; // an interim answer: the final one follows
        }
        if (m_outgoing.empty()) {
            Fail(400, "response without request");
            return;
        }
        // Responses carry no id; the peer has to answer in order, so this one belongs to the
        // oldest request waiting.
        response->SetRequestId(m_outgoing.front());
        m_outgoing.pop_front();
        m_current = response;
        m_protocol->OnHttpResponse(this);
        m_current = nullptr;
        return;
    }
    auto* request = static_cast<cHttpRequest*>(message);
    if (m_clientRole) {
        Fail(400, "request on a client connection");
        return;
    }
    // Answers that are ready but wait behind an earlier one count as well. With 32 slots held the
    // next request fails with 503 and the connection ends.
    if (m_slots.size() >= kMaxInFlight) {
        Fail(503, "too many requests in flight");
        return;
    }
    Slot slot;
    slot.id = std::to_string(++m_nextId);
    slot.head = request->GetMethod() == "HEAD";
    slot.dueMs = fwk::cClock::MonotonicMs() + kAnswerTimeoutMs;
    std::string connection;
    slot.close = request->GetVersion() == "HTTP/1.0" ||
                 (request->GetHeader("Connection", connection) && strcasecmp(connection.c_str(), "close") == 0);
    request->SetRequestId(slot.id);
    // Queued before the callback, since the owner may answer from inside it and SendHttpResponse
    // looks the slot up.
    m_slots.push_back(slot);
    if (slot.close) {
        m_closing = true; // nothing after this request is read
    }
    m_current = request;
    m_protocol->OnHttpRequest(this);
    m_current = nullptr;
}

void cHttpTier::Fail(int code, const std::string& text) {
    // A progress trace: the owner is told (OnHttpError) and reports the failure itself,
    // so one error of the peer's is one failure, not two.
    FWK_TRACE("HTTP", "001", 0, "HTTP error " + std::to_string(code) + ": " + text, "");
    m_failed = true;
    // The slot's id stays empty; real ids start at 1, so the two cannot be confused. At the back
    // of the queue it waits for the answers still owed.
    Slot slot;
    slot.close = true;
    slot.dueMs = fwk::cClock::MonotonicMs() + kAnswerTimeoutMs;
    m_slots.push_back(slot);
    m_protocol->OnHttpError(this, text);
    if (!m_started) {
        return;
    }
    if (!m_slots.empty() && m_slots.back().id.empty() && !m_slots.back().answered) {
        SendHttpResponse("", static_cast<unsigned short>(code), text, "txt");
    }
}

bool cHttpTier::SendHttpResponse(const std::string& requestId, unsigned short code, const std::string& content,
                                 const std::string& contentType) {
    const std::string media = MediaType(contentType);
    Slot* slot = nullptr;
    // Answered slots are passed over, so a second answer to the same request returns false.
    for (Slot& candidate : m_slots) {
        if (candidate.id == requestId && !candidate.answered) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr || code < 100 || code > 999 || !IsPlainText(media)) {
        return false;
    }
    const bool bodiless = code == 204 || code == 304 || code < 200;
    std::string bytes;
    bytes.reserve(128 + content.size());
    bytes += "HTTP/1.1 " + std::to_string(code) + " " + ReasonPhrase(code) + "\r\n";
    if (!bodiless) {
        bytes += "Content-Length: " + std::to_string(content.size()) + "\r\n";
        if (!content.empty() && !media.empty()) {
            bytes += "Content-Type: " + media + "\r\n";
        }
    }
    if (slot->close) {
        bytes += "Connection: close\r\n";
    }
    bytes += "\r\n";
    // Answering HEAD with hello sends Content-Length: 5 and no body; 204 and 304 carry neither.
    if (!bodiless && !slot->head) {
        bytes += content;
    }
    slot->bytes = std::move(bytes);
    slot->answered = true;
    // Example: with requests 1 and 2 open, answering 2 writes nothing yet; answering 1 then writes
    // both in order. The call may remove the slot, so the pointer must not be used after it.
    FlushAnswers();
    return true;
}

void cHttpTier::FlushAnswers() {
    while (m_started && !m_slots.empty() && m_slots.front().answered) {
        Slot slot = std::move(m_slots.front());
        m_slots.pop_front();
        Write(slot.bytes);
        if (slot.close) {
            m_slots.clear();
            m_timerSink->timer.Stop();
            m_timingRequest = false;
            m_started = false;
            m_protocol->OnHttpClose(this);
            return;
        }
    }
    RestartTimer();
}

bool cHttpTier::SendHttpRequest(const fwk::s_uuid& id, const std::string& method, const std::string& resource,
                                const std::string& content, const std::string& contentType) {
    const std::string media = MediaType(contentType);
    bool validResource = !resource.empty() && resource[0] == '/';
    for (unsigned char c : resource) {
        validResource = validResource && c > 0x20 && c < 0x7f;
    }
    bool validMethod = !method.empty() && method.size() <= 16;
    for (char c : method) {
        validMethod = validMethod && c >= 'A' && c <= 'Z';
    }
    if (!m_started || m_failed || m_closing || m_outgoing.size() >= kMaxInFlight || !validMethod || !validResource ||
        !IsPlainText(media)) {
        return false;
    }
    std::string bytes = method + " " + resource + " HTTP/1.1\r\nContent-Length: " + std::to_string(content.size()) + "\r\n";
    if (!content.empty() && !media.empty()) {
        bytes += "Content-Type: " + media + "\r\n";
    }
    bytes += "\r\n" + content;
    m_outgoing.push_back(id.ToString(""));
    Write(bytes);
    return true;
}

bool cHttpTier::IsIdle() const {
    return m_started && !m_parser->InMessage() && m_slots.empty() && m_outgoing.empty();
}

void cHttpTier::Write(const std::string& bytes) { m_protocol->OnRawOut(fwk::cData(bytes)); }

void cHttpTier::RestartTimer() {
    if (!m_started) {
        return;
    }
    // A request under way must be whole in time, and the oldest answer owed must
    // come in time; a quiet connection may wait longer. The request's time runs from
    // its first byte, an answer's from its request: a trickle buys none. While only
    // our own requests are under way, their owner's timers bound the wait.
    const std::int64_t now = fwk::cClock::MonotonicMs();
    if (m_parser->InMessage()) {
        // Set once while a request is under way: bytes first seen at 1000 ms give a deadline of
        // 31000, and more bytes at 20000 leave it there.
        if (!m_timingRequest) {
            m_requestDueMs = now + kRequestTimeoutMs;
            m_timingRequest = true;
        }
    } else {
        m_timingRequest = false;
    }
    std::int64_t due = m_timingRequest ? m_requestDueMs : 0;
    // Slots are queued in time order, so the front one is due first. With the request due at 31000
    // and the front answer at 100500, a call at 5000 starts the timer with 26000.
    if (!m_slots.empty() && (due == 0 || m_slots.front().dueMs < due)) {
        due = m_slots.front().dueMs;
    }
    if (due != 0) {
        // A deadline already past becomes 0; the negative difference cast to unsigned would be a
        // very long wait.
        m_timerSink->timer.Start(static_cast<unsigned>(due > now ? due - now : 0), kTimeout);
    } else if (m_slots.empty() && m_outgoing.empty()) {
        m_timerSink->timer.Start(kIdleTimeoutMs, kTimeout);
    } else {
        m_timerSink->timer.Stop();
    }
}

void cHttpTier::OnTimeout() {
    if (!m_started) {
        return;
    }
    const std::int64_t now = fwk::cClock::MonotonicMs();
    // A late answer goes before a late request: a 408 would have to queue behind the answer that
    // never came, so the connection just closes.
    const bool answerLate = !m_slots.empty() && m_slots.front().dueMs <= now;
    if (!answerLate && m_timingRequest && m_requestDueMs <= now && !m_failed) {
        Fail(408, "request timeout");
        return;
    }
    if (answerLate) {
        FWK_TRACE("HTTP", "002", 0, "answer not given in time, connection closed", "");
    }
    // Also reached by an idle connection. Slots stay, but an answer given later writes nothing,
    // since FlushAnswers stops on m_started.
    m_started = false;
    m_protocol->OnHttpClose(this);
}

std::string cHttpTier::MediaType(const std::string& contentType) {
    if (contentType == "xml") {
        return "application/xml";
    }
    if (contentType == "txt") {
        return "text/plain";
    }
    // Anything else passes unchanged; an empty type leaves the Content-Type line out.
    return contentType;
}

std::string cHttpTier::ReasonPhrase(unsigned short code) {
    switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Keeps the status line whole for a code not listed, such as 405.
    default: return "Status";
    }
}
