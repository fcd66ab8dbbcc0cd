#pragma once

#include <string>

class cKmbTier;

// What the HTTP resource tier asks of its owner.
class IKmbTierProtocol {
public:
    // One HTTP response for the request `requestId` (the HTTP layer's id), content
    // type word "xml" or "txt"; the owner writes it through its HTTP layer.
    virtual bool OnKmbTierResponse(cKmbTier* tier, bool success, const std::string& requestId,
                                   unsigned short httpCode, const std::string& content,
                                   const std::string& contentType) = 0;

protected:
    ~IKmbTierProtocol() = default;
};
