/*
 * Runs the relay manager's service: it takes switch, status and configuration requests, audits
 * switch commands and leaves the switching to the interlock. Run loads the blacklist and makes the
 * switch-table scheduler, then works off messages until the loop ends. Run levels start the parts
 * step by step; level 20 starts the scheduler and, at once or after a random delay, a 250 ms
 * cycle. That cycle drives the interlock, an LED, the test button and the magnetic watch. The
 * scheduler holds pointers to the service's interlock, switch server and blacklist, so it is
 * released before they go.
 */
#include "switchyard.h"
#include "switchtableFiles.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include "board/board.h"
#include "fwk/cTracepoint.h"

#include <algorithm>

namespace switchYard {

namespace {
constexpr unsigned kCycleMs = 250;
constexpr char kMsgCycle[] = "SWITCHYARD::CYCLICUPDATECHECK";
constexpr char kMsgStartupDelayElapsed[] = "SWITCHYARD::STARTUPDELAYELAPSED";

// Cycles of a pressed test button: 2 (about 0.5 s) is a short press, 40 (about
// 10 s) a long one.
constexpr int kTestButtonShortCycles = 2;
constexpr int kTestButtonLongCycles = 40;
// A magnetic reading above this on an axis, ten cycles in a row, is a manipulation.
constexpr int kMagneticThreshold = 2000;
constexpr int kMagneticCycles = 10;

// The German texts are ISO-8859-1: "ö" is the byte 0xF6.
constexpr char kTestButtonShort[] = "Testtaste kurz ausgel\xF6st.";
constexpr char kTestButtonLong[] = "Testtaste lang ausgel\xF6st.";
constexpr char kMagneticRegistered[] = "Magnetische Manipulation eingetragen";
constexpr char kMagneticDetected[] = "Magnetische Manipulation erkannt";
constexpr char kMagneticGone[] = "Magnetische Manipulation wird nicht mehr erkannt";

void AuditRelAction(const std::string& message) {
    logClient::CreateAuditRecordWithUser(journalIO::kLogClassSystem, journalIO::kLevelInfo,
                                         journalIO::kEventRelAction, "", message);
}

// The audit text of one switch command.
std::string SwitchText(const SwitchCommand& command) {
    const board::_RelaisNameEnum name = command.getRelaisName();
    std::string text = std::string("Schalte ") + board::RelaisNameText(name) + " --> ";
    if (name >= board::power_4 && name <= board::power_w) {
        text += command.getRelaisCommand() == switchIO::command_discard
                    ? std::string("discard")
                    : "Power (%): " + command.getPowerPercentString();
    } else {
        text += TextOrNumber(switchIO::_RelaisCommandStrings, command.getRelaisCommand());
    }
    text += " Verzoegerung: " + command.getActivationDelay() + " Dauer: " + command.getDuration() +
            " Prioritaet: " + TextOrNumber(switchIO::_SwitchPriorityStrings, command.getPriority());
    if (!command.getSwtProfileId().empty()) {
        text += " Swt-ProfileID: " + command.getSwtProfileId();
    }
    return text;
}
} // namespace

// Judges one reading of the three axes. Detection begins when an axis reaches ten high readings in
// a row and ends with a single valid reading in which no axis is above the threshold. With an axis
// at 1 to 9 the state stays as it is: when x drops back while y stands at 3, the manipulation
// still counts as detected.
void cMagneticWatch::CheckMagneticManipulation() {
    int bx = 0, by = 0, bz = 0, temperature = 0, valid = 0;
    board::GetMagSensorValues(bx, by, bz, temperature, valid);
    // An invalid reading leaves the counters alone, so it neither ends a row of high readings nor
    // adds to it.
    if (valid == 0) {
        return;
    }
    // All three axes are counted before the results are combined; calls inside the || would stop
    // at the first true one and leave the other axes uncounted.
    const bool x = CountMagneticAxis(bx, m_countX);
    const bool y = CountMagneticAxis(by, m_countY);
    const bool z = CountMagneticAxis(bz, m_countZ);
    if (x || y || z) {
        if (!m_bDetected) {
            m_bDetected = true;
            AuditRelAction(kMagneticDetected);
        }
    } else if (m_countX == 0 && m_countY == 0 && m_countZ == 0 && m_bFuseTripped && m_bDetected) {
        m_bDetected = false;
        AuditRelAction(kMagneticGone);
    }
}

// Gives false for the first nine readings above the threshold and true from the tenth on. A
// reading of exactly 2000 is not above it and starts the count again.
bool cMagneticWatch::CountMagneticAxis(int value, int& counter) {
    if (value <= kMagneticThreshold) {
        counter = 0;
        return false;
    }
    // Bounded, so a field that stays for years never wraps the counter.
    counter = std::min(counter + 1, kMagneticCycles);
    if (counter < kMagneticCycles) {
        return false;
    }
    // The end of a detection does not take this flag back, so the entry is audited once, while
    // detected and gone may alternate after it.
    if (!m_bFuseTripped) {
        AuditRelAction(kMagneticRegistered);
        m_bFuseTripped = true;
    }
    return true;
}

// The log client is registered by its address, which the destructor takes back before the member
// goes. The clock handler may run while there is no scheduler, since SystemTimeChanged checks for
// one.
cSwitchYardService::cSwitchYardService()
    : m_switchServer(this), m_cycleTimer(this, true), m_startupDelayTimer(this, false),
      m_logClient(this), m_pInterlock(std::make_unique<cRelaisInterlock>()),
      m_pMagneticWatch(std::make_unique<cMagneticWatch>()) {
    m_switchServer.SetProtocol(this);
    m_logClient.SetProtocol(this);
    logClient::RegisterLogClient(&m_logClient);
    // A step of the clock reaches the switch tables whatever changed the clock.
    m_pInterlock->SetClockStepHandler([this](std::int64_t /*stepMs*/) { SystemTimeChanged(); });
}

cSwitchYardService::~cSwitchYardService() {
    // Null after a finished Run, which has released it already. The parts it points to still exist
    // here, as members are destroyed after this body.
    if (m_pSwitchtable != nullptr) {
        m_pSwitchtable->Release();
    }
    logClient::RegisterLogClient(nullptr);
}

// The blacklist is read before the scheduler gets its address, so the scheduler starts with the
// ids kept from the last run. A second call changes nothing.
void cSwitchYardService::CreateSwitchtable() {
    if (m_pSwitchtable == nullptr) {
        m_swtProfileBlacklist.Load(switchtable::BlacklistFile());
        m_pSwitchtable = new cSwitchtable(this);
        m_pSwitchtable->SetServiceParts(m_pInterlock.get(), &m_switchServer,
                                        &m_swtProfileBlacklist);
    }
}

void cSwitchYardService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cSwitchYardService::OnUndefined, nullptr);
    AddEntry("SOCKET::ACCEPT", &cSwitchYardService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CLOSE", &cSwitchYardService::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::CONNECT", &cSwitchYardService::OnMsgIgnore, nullptr);
    AddEntry("SYSTEM::REBOOT", &cSwitchYardService::OnExit, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cSwitchYardService::OnExit, nullptr);
    AddEntry(kMsgCycle, &cSwitchYardService::OnCyclicCheckStatus, nullptr);
    AddEntry(kMsgStartupDelayElapsed, &cSwitchYardService::OnStartupDelayElapsed, nullptr);
    AddEntry(switchIO::kMsgSystemTimeChanged, &cSwitchYardService::OnSystemTimeChanged, nullptr);
}

// The scheduler is made before the first message is worked off, so the handlers for run levels and
// tables find it. Clearing the pointer after the release keeps the destructor from releasing it
// again.
int cSwitchYardService::Run() {
    logClient::CreateAuditRecord(journalIO::kLogClassSystem, journalIO::kLevelInfo,
                                 journalIO::kEventModulStart, "");
    CreateSwitchtable();
    ProcessMessages();
    m_pSwitchtable->Release();
    m_pSwitchtable = nullptr;
    return 0;
}

void cSwitchYardService::OnServiceRegistered() {
    FWK_TRACE("SERVICE", "004", 0, "OnServiceRegistered", "");
}

void cSwitchYardService::OnAliveRequest() {
    SetServiceAlive();
}

// Confirms a level with true at the end, or refuses level 20 with false and the reason before the
// scheduler or the cycle is started. A level without a branch here is just confirmed.
void cSwitchYardService::OnRunLevel(int level, bool preStatus, const std::string& /*argument*/) {
    FWK_TRACE("SERVICE", "005", 0,
              "runLevel=" + std::to_string(level) + ", preStatus=" + (preStatus ? "TRUE" : "FALSE"),
              "");
    if (level == 6) {
        m_logClient.Start();
    } else if (level == 19) {
        m_pInterlock->Startup();
    } else if (level == 20) {
        // The switch tables' rows run as this user and write where it keeps their
        // files: in a folder others may write, they could be made to wait or to write
        // elsewhere, and the box does not start.
        std::string reason;
        if (!cSwitchtable::CheckPlaces(reason)) {
            FWK_TRACE("SERVICE", "006", 1, "run level 20 refused: " + reason, "");
            SetRunLevel(level, false, reason);
            return;
        }
        if (m_pSwitchtable != nullptr) {
            m_pSwitchtable->Start();
        }
        const int rangeSeconds = m_relayMgrConfig.GetStartupSwitchDelayRandomRangeSeconds();
        // Without a range there is nothing to draw from: the cycle starts at once.
        if (m_relayMgrConfig.GetUseStartupSwitchDelay() && rangeSeconds > 0) {
            // Widened before the multiplication: as a 32-bit int, a range above 2147483 s would
            // overflow in milliseconds.
            const std::uint64_t rangeMs = static_cast<std::uint64_t>(rangeSeconds) * 1000;
            // A range of 30 s draws 0 to 29999 ms, cut to 0 to 29 whole seconds; the full 30 s
            // never come up.
            const auto delaySeconds = static_cast<unsigned>((CreateRandom64() % rangeMs) / 1000);
            m_startupDelayTimer.StartSec(delaySeconds, kMsgStartupDelayElapsed);
        } else {
            StartCycle();
        }
    }
    SetRunLevel(level, true, "");
}

void cSwitchYardService::OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& type,
                                             fwk::s_map_string_string& map) {
    if (type == "full" || type == "system" || type == "process") {
        map.SetAt(std::string("active"), std::string("true"));
        SetSystemInfo(tid, map, "");
    } else if (type == "selftest-startup") {
        map.SetAt(std::string("selftest"), std::string("ok"));
        SetSystemInfoPending(tid);
        SetSystemInfo(tid, map, "");
    } else if (type == "selftest-runtime") {
        map.SetAt(std::string("selftest"), std::string("ok"));
        SetSystemInfo(tid, map, "");
    }
}

void cSwitchYardService::StartCycle() {
    m_cycleTimer.Start(kCycleMs, kMsgCycle);
}

// Runs the first check at once instead of one cycle later. Until then the delay holds back all
// cyclic work: the interlock's check, the LED, the test button and the magnetic watch.
void cSwitchYardService::OnStartupDelayElapsed(fwk::cMsg& msg) {
    if (msg.GetChannel() != nullptr) {
        OnUndefined(msg);
        return;
    }
    OnCyclicCheckStatus(msg);
    StartCycle();
}

void cSwitchYardService::OnCyclicCheckStatus(fwk::cMsg& msg) {
    // The cycle is the service's own timer; a peer naming it runs nothing.
    if (msg.GetChannel() != nullptr) {
        OnUndefined(msg);
        return;
    }
    m_pInterlock->CyclicCheck();
    bool rm1 = false;
    board::GetInputPinRM1(rm1);
    board::SwitchLed(2, rm1);
    CheckTestButton();
    m_pMagneticWatch->CheckMagneticManipulation();
}

// Audits when a press reaches a mark, not when it ends: 3 cycles give the short text, 50 cycles
// the short one at cycle 2 and the long one at cycle 40. A button seen pressed in a single cycle
// leaves no record. A release resets the count and both flags for the next press.
void cSwitchYardService::CheckTestButton() {
    bool pressed = false;
    board::GetTestButtonState(pressed);
    if (!pressed) {
        m_testButtonCycles = 0;
        m_bTestButtonShort = false;
        m_bTestButtonLong = false;
        return;
    }
    // Held beyond the long press, the count stays put instead of growing for ever.
    m_testButtonCycles = std::min(m_testButtonCycles + 1, kTestButtonLongCycles + 1);
    if (m_testButtonCycles == kTestButtonShortCycles && !m_bTestButtonShort) {
        m_bTestButtonShort = true;
        AuditRelAction(kTestButtonShort);
    }
    if (m_testButtonCycles == kTestButtonLongCycles && !m_bTestButtonLong) {
        m_bTestButtonLong = true;
        AuditRelAction(kTestButtonLong);
    }
}

// An empty id stands for a command that names no table, so it is not looked up.
bool cSwitchYardService::IsBlacklisted(const std::string& profileId) const {
    return !profileId.empty() && m_swtProfileBlacklist.Contains(profileId);
}

// The interlock gets the command as a whole, after the loop. An entry found to name a blacklisted
// table drops the complete request: the interlock is not asked and nothing is put into the answer
// here.
void cSwitchYardService::OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* command,
                                               switchIO::ccRelaisSwitchResponse* answer) {
    for (auto it = command->GetSwitchCommandListIterator();
         it != command->GetSwitchCommandListEnd(); ++it) {
        const SwitchCommand& entry = **it;
        const auto name = static_cast<unsigned>(entry.getRelaisName());
        if (name > board::power_w) {
            break;
        }
        if (IsBlacklisted(entry.getSwtProfileId())) {
            FWK_TRACE("SERVICE", "009", 0,
                      "Ignoring switch request, profileId is blacklisted: " +
                          entry.getSwtProfileId(),
                      "");
            return;
        }
        // Written before the interlock decides, so the record tells what was asked for, not what
        // was switched.
        AuditRelAction(SwitchText(entry));
    }
    m_pInterlock->SwitchAndCheck(command, answer);
}

void cSwitchYardService::OnRelaisSwitchStatusRequest(
    switchIO::ccRelaisSwitchStatusRequest* request,
    switchIO::ccRelaisSwitchStatusResponse* answer) {
    m_pInterlock->Status(request, answer);
}

// Replaces the kept configuration whole, then hands the interlock the relays it names; for the
// others the interlock's setting is not touched here. The start-up delay is taken from the kept
// configuration at run level 20, so a later change does not alter a delay already drawn.
void cSwitchYardService::OnRelaisConfigChanged(switchIO::ccRelaisConfigChanged* changed) {
    m_relayMgrConfig = changed->GetRelayMgrConfig();
    for (auto it = m_relayMgrConfig.GetRelayConfigIterator();
         it != m_relayMgrConfig.GetRelayConfigEnd(); ++it) {
        m_pInterlock->SetConfig(it->second.GetRelayName(), it->second);
    }
}

// Works on a copy, so filling the gaps leaves the kept configuration as it was received. The loop
// needs the names from relay_s1 to relay_w2 to be consecutive, and a control in the interlock for
// each of them.
void cSwitchYardService::OnRelaisConfigRequest(switchIO::ccRelaisConfigResponse* answer) {
    switchIO::RelayMgrConfig config(m_relayMgrConfig);
    for (int name = board::relay_s1; name <= board::relay_w2; ++name) {
        // Keeps a configuration received under that name; fills the gaps.
        config.SetRelayConfig(static_cast<board::_RelaisNameEnum>(name),
                              m_pInterlock->Control(name)->GetConfig());
    }
    answer->SetRelayMgrConfig(config);
}

// The values are read for this request, the fuse flag comes from the cyclic watch: after a field
// has gone, low values may stand beside a tripped fuse.
void cSwitchYardService::OnMagneticSensorStatusRequest(
    switchIO::ccMagneticSensorStatusResponse* answer) {
    answer->GetMagneticValuesFromSensor();
    answer->SetFuseTripped(m_pMagneticWatch->IsFuseTripped());
}

void cSwitchYardService::OnRelaisSwitchtableChanged(const std::string& id,
                                                    const std::string& validFrom,
                                                    const std::string& validTo,
                                                    const fwk::s_list_swt_switchhandler& handlers) {
    if (m_pSwitchtable != nullptr) {
        m_pSwitchtable->SetProfile(id, validFrom, validTo, handlers);
    }
}

void cSwitchYardService::OnRelaisSwitchtableDeleted(const std::string& id) {
    if (m_pSwitchtable != nullptr) {
        m_pSwitchtable->DeleteProfile(id);
    }
}

void cSwitchYardService::OnSystemTimeChanged(fwk::cMsg& /*msg*/) {
    SystemTimeChanged();
}

// Reached both by the message about a time change and by the interlock's clock-step handler.
void cSwitchYardService::SystemTimeChanged() {
    if (m_pSwitchtable != nullptr) {
        m_pSwitchtable->SystemTimeChanged();
    }
}

void cSwitchYardService::OnUndefined(fwk::cMsg& msg) {
    FWK_TRACE("SERVICE", "008", 0, "undefined " + msg.ToString(""), "");
}

// The stop record is written and the interlock shut down before the log client stops, so that what
// they audit can still go out.
void cSwitchYardService::OnExit(fwk::cMsg& /*msg*/) {
    FWK_TRACE("SERVICE", "007", 0, "OnExit", "");
    logClient::CreateAuditRecord(journalIO::kLogClassSystem, journalIO::kLevelInfo,
                                 journalIO::kEventModulStop, "");
    m_pInterlock->Shutdown();
    m_logClient.Stop();
}

} // namespace switchYard
