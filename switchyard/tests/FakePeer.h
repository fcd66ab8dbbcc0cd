#pragma once

// Another process of the box inside the test: a service whose access point takes the
// relay manager's service-control and log connections, records what arrives on
// them and sends on them what the test asks.
#include "fwk/cChannel.h"
#include "fwk/cRef.h"
#include "fwk/cService.h"
#include "fwk/s_uuid.h"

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

} // namespace switchyardtest
