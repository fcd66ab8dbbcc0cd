#pragma once

#include <cstddef>
#include <string>

namespace fwk {

class ITlsProtocol;

// The TLS layer of one socket, as the socket drives it: non-blocking steps on the
// socket's descriptor. The implementation comes from the factory in the socket's
// parameters (the framework itself carries none).
class cTlsSession {
public:
    struct Params;
    using Factory = cTlsSession* (*)(int fd, bool server, const Params& params, std::string& error);

    // The TLS settings of a socket; a listening socket hands a copy to every socket
    // it accepts. Without a factory the socket is plain TCP.
    struct Params {
        Factory factory = nullptr;
        // The GnuTLS priority text a caller asks for. The box speaks one suite only,
        // so the session keeps its own and only traces a text that differs.
        std::string priority;
        // GnuTLS's log level; the session clamps it to levels that log no secret.
        unsigned char logLevel = 1;
        // PEM file with the box's certificate chain (its own certificate first).
        std::string credentialsFile;
        // The key name handed to ITlsProtocol::SignHash.
        std::string label;
        // The owner's key operations; null: the socket's sink when it implements them.
        ITlsProtocol* protocol = nullptr;
    };

    // Results of a step: a count of bytes, or one of these.
    static constexpr long kWouldBlock = -1;
    static constexpr long kFailed = -2;

    virtual ~cTlsSession() = default;

    // The owner's key operations for the next steps; null refuses every handshake.
    virtual void SetProtocol(ITlsProtocol* protocol) = 0;
    // One step of the handshake: 1 done, kWouldBlock (see WantsWrite), kFailed with
    // the reason in `error`.
    virtual long Handshake(std::string& error) = 0;
    // Decrypted bytes, 0 when the peer closed, kWouldBlock, or kFailed with `error`.
    virtual long Read(void* buffer, std::size_t size, std::string& error) = 0;
    // Bytes taken for sending, kWouldBlock (call again with the same bytes once the
    // socket is writable), or kFailed with `error`.
    virtual long Write(const void* buffer, std::size_t size, std::string& error) = 0;
    // True when the last step that blocked waits for the socket to become writable.
    virtual bool WantsWrite() const = 0;
    // Decrypted bytes that wait in the session, which no socket event announces.
    virtual bool HasPending() const = 0;
    // Tells the peer the session ends, without waiting for its answer.
    virtual void Bye() = 0;

protected:
    cTlsSession() = default;
    cTlsSession(const cTlsSession&) = delete;
    cTlsSession& operator=(const cTlsSession&) = delete;
};

} // namespace fwk
