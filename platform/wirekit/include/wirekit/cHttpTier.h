#pragma once

#include "fwk/cData.h"
#include "fwk/s_uuid.h"
#include "wirekit/cHttpParser.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class cHttpBase;
class IHttpTierProtocol;

namespace fwk {
class cMessageSink;
}

// The HTTP/1.1 layer of one connection: turns the peer's bytes into requests (and
// responses to our own requests) and our answers into bytes. Keep-alive, pipelined
// requests answered in the order they came whatever order the answers are given
// in, Content-Length bodies and "Expect: 100-continue". Bounded: the parser's
// limits, requests in flight, a whole request within kRequestTimeoutMs, every
// answer within kAnswerTimeoutMs of its request (else the connection closes) and an
// idle connection closed after kIdleTimeoutMs. A malformed request is answered
// (400, 413, 431, ... unless the owner answers) and the connection then closes. The
// answer to a HEAD request carries the headers of its body, not the body.
class cHttpTier {
public:
    static constexpr std::size_t kMaxInFlight = 32;
    static constexpr unsigned kRequestTimeoutMs = 30000;
    static constexpr unsigned kIdleTimeoutMs = 120000;
    // Longer than the resource layer's own bound on an answer (90 s), which thus
    // answers first; this one holds when an owner never answers.
    static constexpr unsigned kAnswerTimeoutMs = 100000;

    // The sink must implement IHttpTierProtocol; its service runs the timers.
    explicit cHttpTier(fwk::cMessageSink* sink);
    ~cHttpTier();
    cHttpTier(const cHttpTier&) = delete;
    cHttpTier& operator=(const cHttpTier&) = delete;

    // A fresh connection. Bodies go out uncompressed whatever `compression` asks: the
    // peers read identity bodies. With `clientRole` the peer may send responses only.
    bool Start(bool compression, bool clientRole);
    // Drops what is buffered and pending; no more callbacks until the next Start.
    bool Stop();

    void RawIn(const fwk::cData& bytes);

    // The answer to the request `requestId`; the content type word "xml" or "txt"
    // (or a media type). False for an unknown id or a malformed content type.
    bool SendHttpResponse(const std::string& requestId, unsigned short code, const std::string& content,
                          const std::string& contentType);
    // A request to the peer; its response comes to OnHttpResponse with the request
    // id `id` as text. False when not started, too many are in flight or the method
    // or resource is malformed.
    bool SendHttpRequest(const fwk::s_uuid& id, const std::string& method, const std::string& resource,
                         const std::string& content, const std::string& contentType);

    // The message of the callback under way, or null.
    cHttpBase* GetCurrentMessage() const { return m_current; }
    // Started, with no request under way (not a byte of one), no answer owed and none
    // of our own requests waiting for its response.
    bool IsIdle() const;

    // Status line reason phrases of the codes the box sends.
    static std::string ReasonPhrase(unsigned short code);

private:
    struct Slot {
        std::string id;
        bool answered = false;
        bool close = false;
        bool head = false;
        std::int64_t dueMs = 0; // the answer's deadline on the framework clock
        std::string bytes;
    };
    class cTimerSink;

    void Fail(int code, const std::string& text);
    void Dispatch(cHttpBase* message);
    void FlushAnswers();
    void Write(const std::string& bytes);
    void RestartTimer();
    void OnTimeout();
    static std::string MediaType(const std::string& contentType);

    IHttpTierProtocol* m_protocol;
    std::unique_ptr<cTimerSink> m_timerSink;
    std::unique_ptr<cHttpParser> m_parser;
    std::deque<Slot> m_slots;
    std::deque<std::string> m_outgoing;
    cHttpBase* m_current = nullptr;
    unsigned long m_nextId = 0;
    bool m_started = false;
    bool m_clientRole = false;
    bool m_failed = false;
    bool m_closing = false;
    bool m_timingRequest = false; // the timer bounds a request under way
    std::int64_t m_requestDueMs = 0;
};
