#pragma once

#include "relaisinterlock.h"
#include "switchtable.h"
#include "switchtableBlacklist.h"

#include "fwk/cScmService.h"
#include "fwk/cTimer.h"
#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "switchio/ISwitchServerProtocol.h"
#include "switchio/RelayMgrConfig.h"
#include "switchio/cSwitchServer.h"

#include <memory>
#include <string>

namespace switchYard {

// Watches the magnetic sensor for manipulation: ten consecutive readings above the
// threshold on an axis count as a detection.
class cMagneticWatch {
public:
    void CheckMagneticManipulation();
    // Counts a reading above the threshold; true from the tenth in a row on.
    bool CountMagneticAxis(int value, int& counter);
    // A manipulation was detected since the process started.
    bool IsFuseTripped() const { return m_bFuseTripped; }

private:
    int m_countX = 0;
    int m_countY = 0;
    int m_countZ = 0;
    bool m_bFuseTripped = false;
    // A detection is going on: its start and its end are each recorded once.
    bool m_bDetected = false;
};

// The relay manager: serves the relay bus protocol, runs the relays' 250 ms cycle
// and watches RM1, the test button and the magnetic sensor.
class cSwitchYardService : public fwk::cScmService,
                           public switchServer::ISwitchServerProtocol,
                           public logClient::ILogClientProtocol {
public:
    cSwitchYardService();
    ~cSwitchYardService() override;

    void InitMessageMap() override;
    int Run() override;
    void OnServiceRegistered() override;
    void OnAliveRequest() override;
    void OnRunLevel(int level, bool preStatus, const std::string& argument) override;
    void OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& type,
                             fwk::s_map_string_string& map) override;

    void OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* command,
                               switchIO::ccRelaisSwitchResponse* answer) override;
    void OnRelaisSwitchStatusRequest(switchIO::ccRelaisSwitchStatusRequest* request,
                                     switchIO::ccRelaisSwitchStatusResponse* answer) override;
    void OnRelaisConfigChanged(switchIO::ccRelaisConfigChanged* changed) override;
    // The answer always holds the four relays' configurations: those not received
    // yet are the ones the relays run with.
    void OnRelaisConfigRequest(switchIO::ccRelaisConfigResponse* answer) override;
    void OnMagneticSensorStatusRequest(switchIO::ccMagneticSensorStatusResponse* answer) override;
    void OnRelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                    const std::string& validTo,
                                    const fwk::s_list_swt_switchhandler& handlers) override;
    void OnRelaisSwitchtableDeleted(const std::string& id) override;
    void OnSystemTimeChanged(fwk::cMsg& msg) override;

    void OnConnect(logClient::cLogClient* client) override;
    void OnClose(logClient::cLogClient* client) override;
    void OnError(logClient::cLogClient* client, const std::string& text) override;

    // Creates the switch-table scheduler on this service, with the blacklist kept by the
    // last run; Run does so before its loop.
    void CreateSwitchtable();
    cSwitchtable* Switchtable() { return m_pSwitchtable; }
    const cSwtProfileBlacklist& Blacklist() const { return m_swtProfileBlacklist; }
    cRelaisInterlock& Interlock() { return *m_pInterlock; }
    const cMagneticWatch& MagneticWatch() const { return *m_pMagneticWatch; }

private:
    void OnUndefined(fwk::cMsg& msg);
    void OnExit(fwk::cMsg& msg);
    void OnCyclicCheckStatus(fwk::cMsg& msg);
    void OnStartupDelayElapsed(fwk::cMsg& msg);
    void SystemTimeChanged();
    void StartCycle();
    void CheckTestButton();
    // A command of a switch table (it names one) that this box deleted or that ended.
    bool IsBlacklisted(const std::string& profileId) const;

    switchServer::cSwitchServer m_switchServer;
    fwk::cTimer m_cycleTimer;
    fwk::cTimer m_startupDelayTimer;
    switchIO::RelayMgrConfig m_relayMgrConfig;
    logClient::cLogClient m_logClient;
    // Switch-table ids whose commands are dropped; the scheduler fills and clears it.
    cSwtProfileBlacklist m_swtProfileBlacklist;
    int m_testButtonCycles = 0;
    bool m_bTestButtonShort = false;
    bool m_bTestButtonLong = false;
    std::unique_ptr<cRelaisInterlock> m_pInterlock;
    std::unique_ptr<cMagneticWatch> m_pMagneticWatch;
    // Reference counted; this service holds the one reference.
    cSwitchtable* m_pSwitchtable = nullptr;
};

} // namespace switchYard
