#pragma once

// Another process of the box inside the test: a service whose access point takes the
// relay manager's service-control and log connections, records what arrives on
// them and sends on them what the test asks.
#include "switchio/ISwitchClientProtocol.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include "fwk/cChannel.h"
#include "fwk/cRef.h"
#include "fwk/cService.h"
#include "fwk/s_uuid.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace switchyardtest {

class FakePeer : public fwk::cService {
public:
    FakePeer();
    ~FakePeer() override;

    void InitMessageMap() override;
    std::string Sap() const { return "127.0.0.1:" + std::to_string(GetPort()); }

    // Sends on the connection of the client of that name; false without one.
    bool SendTo(const std::string& clientName, fwk::cMsg& msg);
    bool Connected(const std::string& clientName) const;
    // Asks for a run level and for system information of a kind.
    bool RunLevel(int level);
    bool SystemInfo(const std::string& kind, const fwk::s_uuid& tid);

    // The levels confirmed so far, in order, and what else arrived: audit record
    // messages, system information answers ("RES <tid> key=value ..." and
    // "PENDING <tid>").
    std::vector<int> confirmed;
    std::vector<std::string> audits;
    std::vector<std::string> sysinfo;

private:
    void OnConnect(fwk::cMsg& msg);
    void OnAny(fwk::cMsg& msg);

    std::map<std::string, std::unique_ptr<fwk::cRef<fwk::cChannel>>> m_channels;
};

// A relay client's protocol that counts the switch answers it gets and keeps their
// entries and the last status answer.
class SwitchAnswers : public switchClient::ISwitchClientProtocol {
public:
    void OnConnect(switchClient::cSwitchClient*) override {}
    void OnClose(switchClient::cSwitchClient*) override {}
    void OnError(switchClient::cSwitchClient*, const std::string&) override {}
    void OnRelaisSwitchResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                const switchIO::ccRelaisSwitchResponse& answer) override {
        ++answers;
        for (auto it = answer.GetSwitchResponseListIterator();
             it != answer.GetSwitchResponseListEnd(); ++it) {
            entries.push_back((*it)->getSwitchResult() + " " + (*it)->getSwitchRejectReason());
        }
    }
    void OnRelaisSwitchStatusResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                      switchIO::ccRelaisSwitchStatusResponse& answer) override {
        statuses = answer.GetRelayStatusList();
    }
    void OnRelaisConfigResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                switchIO::ccRelaisConfigResponse&) override {}
    void OnMagneticSensorStatusResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                        switchIO::ccMagneticSensorStatusResponse&) override {}
    void OnCleanSwtProfileNotify(switchClient::cSwitchClient*, const std::string&) override {}

    int answers = 0;
    // "result reason" of every answer entry.
    std::vector<std::string> entries;
    // The relays of the last status answer.
    std::list<switchIO::RelayStatus> statuses;
};

} // namespace switchyardtest
