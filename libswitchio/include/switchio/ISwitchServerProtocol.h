#pragma once

#include <string>

namespace fwk {
class cMsg;
class s_list_swt_switchhandler;
} // namespace fwk

namespace switchIO {
class ccMagneticSensorStatusResponse;
class ccRelaisConfigChanged;
class ccRelaisConfigResponse;
class ccRelaisSwitchCommand;
class ccRelaisSwitchResponse;
class ccRelaisSwitchStatusRequest;
class ccRelaisSwitchStatusResponse;
} // namespace switchIO

namespace switchServer {

// Implemented by the relay manager. Requests and copies are borrowed for the call;
// the answer objects are the stub's, created empty, filled here and sent afterwards.
class ISwitchServerProtocol {
public:
    // "SWITCHYARD::ON-REL-SWITCH-REQ".
    virtual void OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* request,
                                       switchIO::ccRelaisSwitchResponse* response) = 0;
    // "SWITCHYARD::ON-REL-SWITCH-STATUS-REQ".
    virtual void OnRelaisSwitchStatusRequest(switchIO::ccRelaisSwitchStatusRequest* request,
                                             switchIO::ccRelaisSwitchStatusResponse* response) = 0;
    // "SWITCHYARD::ON-REL-CONFIG-CHANGED"; no answer.
    virtual void OnRelaisConfigChanged(switchIO::ccRelaisConfigChanged* request) = 0;
    // "SWITCHYARD::ON-REL-CONFIG-REQ".
    virtual void OnRelaisConfigRequest(switchIO::ccRelaisConfigResponse* response) = 0;
    // "SWITCHYARD::ON-MAG-SENSOR-REQ".
    virtual void
    OnMagneticSensorStatusRequest(switchIO::ccMagneticSensorStatusResponse* response) = 0;
    // "SWITCHYARD::ON-REL-SWITCHTABLE-CHANGED"; no answer.
    virtual void OnRelaisSwitchtableChanged(const std::string& profileId,
                                            const std::string& validFrom,
                                            const std::string& validTo,
                                            const fwk::s_list_swt_switchhandler& handlers) = 0;
    // "SWITCHYARD::ON-REL-SWITCHTABLE-DELETED"; no answer.
    virtual void OnRelaisSwitchtableDeleted(const std::string& profileId) = 0;
    // "SYSTEM::ONTIMECHANGED", which the service routes through its own message map.
    virtual void OnSystemTimeChanged(fwk::cMsg& msg) = 0;

protected:
    // Not deleted through the interface.
    ~ISwitchServerProtocol() = default;
};

} // namespace switchServer
