#pragma once

#include "fwk/cData.h"

#include <string>

class cHttpTier;

// What the HTTP tier asks of its owner. Every call comes from inside the tier's
// RawIn, SendHttpResponse or one of its timers, on the loop's thread.
class IHttpTierProtocol {
public:
    // A whole request of the peer: cHttpTier::GetCurrentMessage; answer it with
    // SendHttpResponse under its request id, now or later.
    virtual void OnHttpRequest(cHttpTier* tier) = 0;
    // The peer's response to one of our requests: cHttpTier::GetCurrentMessage.
    virtual void OnHttpResponse(cHttpTier* tier) = 0;
    // The peer's bytes are no HTTP the tier accepts (or a limit or a time ran out).
    // The owner may answer now with SendHttpResponse and an empty request id;
    // otherwise the tier answers with the error's own status. Either way the tier
    // then takes no more input and asks for the close.
    virtual void OnHttpError(cHttpTier* tier, const std::string& text) = 0;
    // Bytes for the peer; the count written.
    virtual int OnRawOut(const fwk::cData& bytes) = 0;
    // The connection is to be closed: the last answer is out, or the peer idled.
    virtual void OnHttpClose(cHttpTier* tier) = 0;

protected:
    ~IHttpTierProtocol() = default;
};
