#pragma once

// The relay branch of the resource tree on a host that records what it is asked.

#include "TestTree.h"
#include "accessio/accessio.h"
#include "kmb/IKmbUserReference.h"
#include "kmb/cKmbResourceNode.h"
#include "kmb/ccKmbInputs.h"
#include "kmb/ccKmbRelays.h"
#include "switchio/RelayMgrConfig.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include <string>
#include <vector>

namespace relaytest {

// A host that keeps the relay requests and notices it receives.
class RelayHost : public kmbtest::TestHost {
public:
    ~RelayHost() override;
    void SwitchRelais(const fwk::s_uuid& tid, switchIO::ccRelaisSwitchCommand* command) override;
    void QueryRelaisSwitchStatus(const fwk::s_uuid& tid,
                                 switchIO::ccRelaisSwitchStatusRequest* request) override;
    bool ValidateRelaisConfig(const std::string& id, const std::string& description,
                              const switchIO::RelayMgrConfig& config) override;
    void RelaisConfigChanged(const switchIO::RelayMgrConfig& config) override;
    void RelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                  const std::string& validTo,
                                  const fwk::s_list_swt_switchhandler& handlers) override;
    void RelaisSwitchtableDeleted(const std::string& id) override;
    void QueryMagneticSensorStatus(const fwk::s_uuid& tid) override;

    // One text per switch command entry: "<relay>/<command>/<priority>/<percent>/
    // <duration>/<delay>".
    std::vector<std::string> switched;
    std::vector<std::string> statusAsked;
    int magSensorAsked = 0;
    fwk::s_uuid lastTid;
    bool acceptConfig = true;
    std::vector<std::string> told;
};

// A stored CLS user as the switch-table login finds it.
class TestUser : public kmb::cKmbResourceNode, public kmb::IKmbUserReference {
public:
    TestUser(const std::string& name, const std::string& password);
    static std::string sTypeName() { return "TestUser"; }
    std::string TypeName() const override { return sTypeName(); }
    const accessIO::User& GetUserReference() const override { return m_user; }

protected:
    const char* DefaultElement() const override { return "user"; }
    const char* VersionTraceId() const override { return "999"; }

private:
    accessIO::User m_user;
};

// The host comes first, so that it outlives the processor.
struct RelayHostHolder {
    RelayHost relayHost;
};

// /pux/kmb/cls with the relays folder (and its switch tables) and a user folder
// holding the user "operator" with the password "secret".
class RelayFixture : public RelayHostHolder, public kmbtest::ProcessorFixture {
public:
    RelayFixture();

    kmb::ccKmbRelays* relays = nullptr;
    kmb::ccKmbInputs* inputs = nullptr;
    // The board's state files.
    fwktest::TempDir boardDir;
};

struct RelayBranch {
    kmb::ccKmbRelays* relays = nullptr;
    kmb::ccKmbInputs* inputs = nullptr;
};

// Builds /pux/kmb/cls below the processor's root with the inputs node, the relays
// folder and its switch-table folder, and a user folder holding the user "operator"
// with the password "secret"; makes the relay tables in the processor's database.
RelayBranch AddRelayBranch(kmb::cKmbProcessor& processor, bool& tablesMade);

// A relay manager configuration of the four switching relays.
switchIO::RelayMgrConfig FourRelays(int delayRange);

} // namespace relaytest
