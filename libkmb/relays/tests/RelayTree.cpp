/*
 * Supplies the relay tests with a recording host, a small resource tree and a ready configuration.
 * The host turns the relay calls it gets into texts or a count and sends no answer itself, so a
 * transaction stays open until the test supplies one. The fixture starts the processor on that
 * host first, then hangs the relay branch below the root and makes the profile tables; a failure
 * there clears started, which the tests assert before they go on.
 */
#include "RelayTree.h"

#include "fwk/cPropertyList.h"
#include "fwk/s_swt_switchhandler.h"
#include "kmb/ccKmbNode.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelaysSwt.h"
#include "kmb/ccKmbRelaysSwtProfile.h"
#include "switchio/RelayConfig.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"

namespace relaytest {

RelayHost::~RelayHost() = default;

void RelayHost::SwitchRelais(const fwk::s_uuid& tid, switchIO::ccRelaisSwitchCommand* command) {
    lastTid = tid;
    for (auto it = command->GetSwitchCommandListIterator();
         it != command->GetSwitchCommandListEnd(); ++it) {
        const auto& entry = **it;
        // Enumerators are written as numbers. "0/2/1/0/inf/5s" is relay_s1, switched on, priority
        // 1, no percentage, duration inf, delay 5s.
        switched.push_back(std::to_string(entry.getRelaisName()) + "/" +
                           std::to_string(entry.getRelaisCommand()) + "/" +
                           std::to_string(entry.getPriority()) + "/" +
                           std::to_string(entry.getPowerPercent()) + "/" + entry.getDuration() +
                           "/" + entry.getActivationDelay());
    }
    // The call hands the command over, so the host gives it up, after its strings have been
    // copied.
    command->Release();
}

void RelayHost::QueryRelaisSwitchStatus(const fwk::s_uuid& tid,
                                        switchIO::ccRelaisSwitchStatusRequest* request) {
    lastTid = tid;
    statusAsked.push_back(request->ToString(""));
    request->Release();
}

bool RelayHost::ValidateRelaisConfig(const std::string& id, const std::string& description,
                                     const switchIO::RelayMgrConfig& /*config*/) {
    // Noted before the verdict, so a refused configuration leaves its line too.
    told.push_back("validate " + id + " '" + description + "'");
    return acceptConfig;
}

void RelayHost::RelaisConfigChanged(const switchIO::RelayMgrConfig& config) {
    told.push_back("config " + std::to_string(config.GetStartupSwitchDelayRandomRangeSeconds()));
}

void RelayHost::RelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                         const std::string& validTo,
                                         const fwk::s_list_swt_switchhandler& handlers) {
    told.push_back("table " + id + " " + validFrom + "-" + validTo + " " +
                   std::to_string(handlers.size()));
}

void RelayHost::RelaisSwitchtableDeleted(const std::string& id) {
    told.push_back("deleted " + id);
}

void RelayHost::QueryMagneticSensorStatus(const fwk::s_uuid& tid) {
    lastTid = tid;
    ++magSensorAsked;
}

// The type name comes from a static method because the base is constructed before this object can
// be asked.
TestUser::TestUser(const std::string& name, const std::string& password)
    : cKmbResourceNode(sTypeName(), name, "test user"), m_user(name) {
    m_user.SetPassword(password);
}

RelayBranch AddRelayBranch(kmb::cKmbProcessor& processor, bool& tablesMade) {
    auto bound = [&processor](kmb::cKmbObject* parent, kmb::cKmbObject* child) {
        // The child gets its processor before its parent gets the child.
        child->InitWithKmbProcessor(&processor);
        parent->AddChild(child);
        return child;
    };
    RelayBranch branch;
    kmb::cKmbObject* pux = bound(processor.GetRoot(), new kmb::ccKmbNode("pux", "pux"));
    kmb::cKmbObject* kmbNode = bound(pux, new kmb::ccKmbNode("kmb", "kmb"));
    kmb::cKmbObject* cls = bound(kmbNode, new kmb::ccKmbNode("cls", "cls"));
    branch.relays = new kmb::ccKmbRelays;
    bound(cls, branch.relays);
    bound(branch.relays, new kmb::ccKmbRelaysSwt);
    branch.inputs = new kmb::ccKmbInputs;
    bound(cls, branch.inputs);
    kmb::cKmbObject* users = bound(cls, new kmb::ccKmbNode("puxuser", "users"));
    bound(users, new TestUser("operator", "secret"));
    // The second table is not tried when the first fails; the branch is returned either way.
    tablesMade = kmbtest::CreateProfileTable(processor, kmb::ccKmbRelayProfile::kTable) &&
                 kmbtest::CreateProfileTable(processor, kmb::ccKmbRelaysSwtProfile::kTable);
    return branch;
}

// The host is already built here, since its holder is the first base.
RelayFixture::RelayFixture() : ProcessorFixture(&relayHost) {
    bool tablesMade = false;
    const RelayBranch branch = AddRelayBranch(*processor, tablesMade);
    relays = branch.relays;
    inputs = branch.inputs;
    started = started && tablesMade;
    fwk::fwkProperties().SetStringForKey("board.dir", boardDir.Path());
}

switchIO::RelayMgrConfig FourRelays(int delayRange) {
    switchIO::RelayMgrConfig config;
    config.SetStartupSwitchDelayRandomRangeSeconds(delayRange);
    // Needs the enumerators relay_s1 to relay_w2 to run without gaps from 0 to 3, both included,
    // which makes four entries.
    for (int relay = board::relay_s1; relay <= board::relay_w2; ++relay) {
        switchIO::RelayConfig one;
        one.SetRelayName(static_cast<board::_RelaisNameEnum>(relay));
        config.SetRelayConfig(static_cast<board::_RelaisNameEnum>(relay), one);
    }
    return config;
}

} // namespace relaytest
