#pragma once

#include <string>

namespace fwk {

class cData;

// The box's bus key: 32 random bytes in a file that only the box's user may read (as
// 64 hex digits and a line break).
// Every bus peer proves with it at its hello that it belongs to this box, and every
// service proves it back, without the key ever crossing the bus.
//
// The file is the property "bus.key-file", by default ".loadcontrol/bus.key" in the
// home folder of the user the process runs as, so that the box's services and its
// tools (and the crontab rows that run them) find the same key without being told.
// The first process that needs it makes it (mode 0600 in a folder of mode 0700); a
// file that is not the user's own, or that others may read or write, is refused.
class cBusKey {
public:
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr std::size_t kNonceBytes = 32;
    static constexpr std::size_t kProofBytes = 32;

    // The key file's path as the properties give it.
    static std::string Path();
    // The key, made when its file does not exist yet; false (traced) when it cannot be
    // read or made, or the file is not the user's alone.
    static bool Get(cData& key);
    // The same, with why not in `error` (and the path it concerns) instead of a trace:
    // for a start that fails at once with one line.
    static bool Get(cData& key, std::string& error);
    // The key as its file holds it, never made: for a process that joins a box already
    // running (a tool), whose key exists; one made now could not be the box's. False
    // with why not in `error` (and the path it concerns). Once read, the proofs of this
    // process use it.
    static bool Read(cData& key, std::string& error);

    // What a client proves at its hello and what the service proves back: HMAC-SHA256
    // with the key over the role ("hello" or "welcome"), both nonces, the service's
    // port and the client's name, so that no proof serves another connection, another
    // service or the other direction. Empty when the key cannot be had.
    static cData Proof(const std::string& role, const cData& serviceNonce, const cData& clientNonce,
                       unsigned short port, const std::string& clientName);
    // Fresh random bytes for a nonce.
    static cData Nonce();
    // Compares in time that does not depend on where the bytes differ.
    static bool Same(const cData& a, const cData& b);
};

} // namespace fwk
