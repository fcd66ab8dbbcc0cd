// Relay operations, which go to the relay manager, and its answers.
#include "cFlowhostService.h"

#include "fwk/cTracepoint.h"

namespace flowhost {

// Carries relay work both ways between the processor and the client of the relay manager. Commands
// and status queries go out through m_switch under the caller's transaction id; the answers arrive
// later in the response callbacks, which give them to m_processor under the id they came with.
// That id is the one link between a question and its answer, as nothing is stored here. The
// configuration check is different: its verdict is the return value. When the connection comes up,
// the stored relay configurations and switch tables are requested again.
void cFlowhostService::SwitchRelais(const fwk::s_uuid& tid,
                                    switchIO::ccRelaisSwitchCommand* command) {
    m_switch.SendRelaisSwitchCommandAsync(tid, command);
}

void cFlowhostService::QueryRelaisSwitchStatus(const fwk::s_uuid& tid,
                                               switchIO::ccRelaisSwitchStatusRequest* request) {
    m_switch.GetRelaisSwitchStatusAsync(tid, request);
}

bool cFlowhostService::ValidateRelaisConfig(const std::string& id, const std::string& description,
                                            const switchIO::RelayMgrConfig& config) {
    return m_switch.ValidateRelaisConfig(id, description, config);
}

void cFlowhostService::RelaisConfigChanged(const switchIO::RelayMgrConfig& config) {
    m_switch.RelaisConfigChanged(config);
}

void cFlowhostService::QueryMagneticSensorStatus(const fwk::s_uuid& tid) {
    m_switch.GetMagneticSensorStatusAsync(tid);
}

void cFlowhostService::RelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                                const std::string& validTo,
                                                const fwk::s_list_swt_switchhandler& handlers) {
    m_switch.RelaisSwitchtableChanged(id, validFrom, validTo, handlers);
}

void cFlowhostService::RelaisSwitchtableDeleted(const std::string& id) {
    m_switch.RelaisSwitchtableDeleted(id);
}

// The local time text is dropped: the relay side learns that the clock changed, not what it
// changed to.
void cFlowhostService::SystemTimeChanged(const std::string& /*localTime*/) {
    m_switch.SystemTimeChanged();
}

void cFlowhostService::OnConnect(switchClient::cSwitchClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "022", 0, "switchyard connected", "");
    // HandOver returns at once until Init has set m_started, so a connection that comes up earlier
    // cannot reach a processor that is not there yet. The two requests run in this order, and a
    // failure of the first is traced without holding back the second.
    HandOver({&kmb::cKmbProcessor::RequestRelayConfigs, &kmb::cKmbProcessor::RequestRelaysSwt});
}

void cFlowhostService::OnClose(switchClient::cSwitchClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "023", 0, "switchyard closed", "");
}

void cFlowhostService::OnRelaisSwitchResponse(switchClient::cSwitchClient* /*client*/,
                                              const fwk::s_uuid& tid,
                                              const switchIO::ccRelaisSwitchResponse& response) {
    m_processor->HaveRelaisSwitchResponse(tid, response);
}

void cFlowhostService::OnRelaisSwitchStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& tid,
    switchIO::ccRelaisSwitchStatusResponse& response) {
    m_processor->HaveRelaisSwitchStatus(tid, response);
}

void cFlowhostService::OnRelaisConfigResponse(switchClient::cSwitchClient* /*client*/,
                                              const fwk::s_uuid& tid,
                                              switchIO::ccRelaisConfigResponse& response) {
    m_processor->HaveRelaisConfig(tid, response);
}

void cFlowhostService::OnMagneticSensorStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& tid,
    switchIO::ccMagneticSensorStatusResponse& response) {
    m_processor->HaveMagneticSensorStatus(tid, response);
}

void cFlowhostService::OnCleanSwtProfileNotify(switchClient::cSwitchClient* /*client*/,
                                               const std::string& profileId) {
    std::string error;
    // The notification carries no transaction id and this callback returns nothing, so a failed
    // clean-up shows in the trace alone, with the profile id beside it.
    if (!m_processor->CleanupSwtProfile(profileId, error)) {
        FWK_TRACE("FLOWHOST", "030", 1, "clean-up of switch table failed, error=" + error,
                  profileId);
    }
}

} // namespace flowhost
