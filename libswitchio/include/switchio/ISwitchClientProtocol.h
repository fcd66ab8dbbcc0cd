#pragma once

#include "fwk/s_uuid.h"

#include <string>

namespace switchIO {
class ccMagneticSensorStatusResponse;
class ccRelaisConfigResponse;
class ccRelaisSwitchResponse;
class ccRelaisSwitchStatusResponse;
} // namespace switchIO

namespace switchClient {

class cSwitchClient;

// Implemented by the owner of a relay client. Every call names the client that
// makes it. The answers' payloads are borrowed: they live only during the call.
class ISwitchClientProtocol {
public:
    // "SWITCHYARD::ON-CONNECT": the client has (re)connected to the relay manager.
    virtual void OnConnect(cSwitchClient* client) = 0;
    // "SWITCHYARD::ON-CLOSE": the connection was lost; the client tries again.
    virtual void OnClose(cSwitchClient* client) = 0;
    // An answer without its payload: the request failed. The text is the answer's
    // name, its transaction id, ": " and why ("payload cannot be written" when the
    // relay manager could not write it, else "invalid response object").
    virtual void OnError(cSwitchClient* client, const std::string& text) = 0;
    // "SWITCHYARD::ON-REL-SWITCH-RES" under the transaction id of the request.
    virtual void OnRelaisSwitchResponse(cSwitchClient* client, const fwk::s_uuid& tid,
                                        const switchIO::ccRelaisSwitchResponse& response) = 0;
    // "SWITCHYARD::ON-REL-SWITCH-STATUS-RES".
    virtual void OnRelaisSwitchStatusResponse(cSwitchClient* client, const fwk::s_uuid& tid,
                                              switchIO::ccRelaisSwitchStatusResponse& response) = 0;
    // "SWITCHYARD::ON-REL-CONFIG-RES".
    virtual void OnRelaisConfigResponse(cSwitchClient* client, const fwk::s_uuid& tid,
                                        switchIO::ccRelaisConfigResponse& response) = 0;
    // "SWITCHYARD::ON-MAG-SENSOR-RES".
    virtual void
    OnMagneticSensorStatusResponse(cSwitchClient* client, const fwk::s_uuid& tid,
                                   switchIO::ccMagneticSensorStatusResponse& response) = 0;
    // "SWITCHYARD::CLEAN-SWTROFILE-NOTIFY": the relay manager let the switch-table
    // profile expire.
    virtual void OnCleanSwtProfileNotify(cSwitchClient* client, const std::string& profileId) = 0;

protected:
    // Not deleted through the interface.
    ~ISwitchClientProtocol() = default;
};

} // namespace switchClient
