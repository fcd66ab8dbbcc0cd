#pragma once

#include <cstddef>
#include <string>

class cHttpBase;

// A strict incremental reader of HTTP/1.1 messages (requests, and responses to our
// own requests): CRLF line ends, no folded or malformed header fields, bodies by
// Content-Length only, and bounds on the header block and the body.
class cHttpParser {
public:
    static constexpr std::size_t kMaxHeaderBlock = 16u * 1024;
    static constexpr std::size_t kMaxHeaders = 100;
    static constexpr std::size_t kMaxBody = 1024u * 1024;

    enum class Result {
        NeedMore, // no whole message yet
        Continue, // a request's header block asks "Expect: 100-continue" before its body
        Message,  // TakeMessage() holds a whole message
        Error,    // ErrorCode() and ErrorText(); the parser takes no more input
    };

    cHttpParser() = default;
    ~cHttpParser();
    cHttpParser(const cHttpParser&) = delete;
    cHttpParser& operator=(const cHttpParser&) = delete;

    void Append(const char* data, std::size_t size);
    // The next step over the bytes appended so far.
    Result Next();
    // The whole message with the caller's reference, or null.
    cHttpBase* TakeMessage();
    // True while part of a message has arrived.
    bool InMessage() const;

    int ErrorCode() const { return m_errorCode; }
    const std::string& ErrorText() const { return m_errorText; }

    // Percent-decodes a query component ('+' is a blank); false for a bad escape.
    static bool DecodeComponent(const std::string& text, std::string& out);

private:
    Result Fail(int code, const std::string& text);
    // Reads one header block into m_message; Error or Message (the head is whole).
    Result ParseHead(const std::string& block);

    std::string m_buffer;
    std::size_t m_start = 0;
    cHttpBase* m_message = nullptr; // its header block read, waiting for its body
    cHttpBase* m_done = nullptr;
    std::size_t m_bodyLength = 0;
    bool m_expectContinue = false;
    int m_errorCode = 0;
    std::string m_errorText;
};
