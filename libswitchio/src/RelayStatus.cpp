#include "switchio/RelayStatus.h"

#include "FormText.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cSerializeBuffer.h"
#include "syskit/sysk.h"
#include "treekit/xml.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace switchIO {

fwk::RegisterObject<RelayStatus> r_RelayStatus;

namespace {
// A status file holds at most two registers of 256 states, about 17 KB; what lies beyond
// this is read by no load.
constexpr std::size_t kMaxStatusBytes = 64 * 1024;

// The priorities a register holds, or only those of its states whose times are of this
// process's clock.
std::vector<unsigned char> Priorities(const SwitchStateRegister& states, bool ofThisClockOnly) {
    std::vector<unsigned char> priorities;
    for (auto it = states.GetSwitchStateMapIterator(); it != states.GetSwitchStateMapEnd(); ++it) {
        if (!ofThisClockOnly || it->second->TimesOfThisClock()) {
            priorities.push_back(it->first);
        }
    }
    return priorities;
}

// Takes the register's states of the listed priorities into the clock, but for those it
// held before the load.
void TakeClock(SwitchStateRegister& states, const std::vector<unsigned char>& ofTheClock,
               const std::vector<unsigned char>& heldBefore, const ClockShift& clock) {
    for (const unsigned char priority : ofTheClock) {
        RelaySwitchState* state = states.GetSwitchState(static_cast<signed char>(priority));
        if (state != nullptr &&
            std::find(heldBefore.begin(), heldBefore.end(), priority) == heldBefore.end()) {
            state->TakeClock(clock);
        }
    }
}
} // namespace

RelayStatus::RelayStatus() = default;

RelayStatus::RelayStatus(board::_RelaisNameEnum name)
    : m_relayName(name), m_actualState(command_off) {}

RelayStatus::RelayStatus(const RelayStatus& other)
    : fwk::ISerialize(other), m_relayName(other.m_relayName), m_actualState(other.m_actualState),
      m_delayedStates(other.m_delayedStates), m_activeStates(other.m_activeStates),
      m_saveTables(other.m_saveTables), m_clockOffsetMs(other.m_clockOffsetMs) {}

RelayStatus& RelayStatus::operator=(const RelayStatus& other) {
    if (this != &other) {
        fwk::ISerialize::operator=(other);
        m_relayName = other.m_relayName;
        m_actualState = other.m_actualState;
        m_delayedStates = other.m_delayedStates;
        m_activeStates = other.m_activeStates;
        m_saveTables = other.m_saveTables;
        m_clockOffsetMs = other.m_clockOffsetMs;
    }
    return *this;
}

void RelayStatus::SetRelayName(board::_RelaisNameEnum name) {
    m_relayName = name;
    Load();
}

void RelayStatus::SetActualState(const RelaySwitchState* state) {
    if (state != nullptr) {
        m_actualState = *state;
    }
}

RelaySwitchState* RelayStatus::GetActualActiveState() const {
    auto first = m_activeStates.GetSwitchStateMapIterator();
    return first != m_activeStates.GetSwitchStateMapEnd() ? first->second : nullptr;
}

void RelayStatus::SetRelaySwitchState(RelaySwitchState* state) {
    if (state == nullptr) {
        return;
    }
    if (state->GetActivationDelay() != 0) {
        m_delayedStates.SetSwitchState(state);
    } else {
        m_activeStates.SetSwitchState(state);
    }
}

void RelayStatus::RemoveSwitchState(signed char priority) {
    m_delayedStates.RemoveSwitchState(priority);
    m_activeStates.RemoveSwitchState(priority);
}

void RelayStatus::RemoveSwitchState(RelaySwitchState* state) {
    if (state != nullptr) {
        RemoveSwitchState(static_cast<signed char>(state->GetPriority()));
    }
}

void RelayStatus::performCyclicCheck() {
    auto nowMs = [] { return static_cast<std::uint64_t>(fwk::cTime::Now(true).ToMilliSeconds()); };
    for (auto it = m_delayedStates.GetSwitchStateMapIterator();
         it != m_delayedStates.GetSwitchStateMapEnd();) {
        RelaySwitchState* state = it->second;
        if (nowMs() < static_cast<std::uint64_t>(state->GetActivationTime().ToMilliSeconds())) {
            ++it;
            continue;
        }
        m_activeStates.SetSwitchState(state);
        m_delayedStates.RemoveSwitchState_without_delete(it);
    }
    for (auto it = m_activeStates.GetSwitchStateMapIterator();
         it != m_activeStates.GetSwitchStateMapEnd();) {
        const RelaySwitchState* state = it->second;
        if (!state->IsInfinite() &&
            nowMs() >= static_cast<std::uint64_t>(state->GetEndTime().ToMilliSeconds())) {
            m_activeStates.RemoveSwitchState(it);
        } else {
            ++it;
        }
    }
}

void RelayStatus::FollowClock(std::int64_t stepMs, std::int64_t offsetMs) {
    if (stepMs != 0) {
        for (SwitchStateRegister* states : {&m_delayedStates, &m_activeStates}) {
            for (auto it = states->GetSwitchStateMapIterator();
                 it != states->GetSwitchStateMapEnd(); ++it) {
                it->second->ShiftTimes(stepMs);
            }
        }
        m_actualState.ShiftTimes(stepMs);
    }
    m_clockOffsetMs = offsetMs;
}

std::string RelayStatus::RelayText() const {
    return board::RelaisNameText(m_relayName);
}

bool RelayStatus::StatusFileName(std::string& name, const char* refusalId) const {
    const int relay = static_cast<board::_RelaisNameEnum>(m_relayName);
    // A name outside the relay table has no file of its own; all of them would
    // share the table's text for an unknown name.
    if (relay < 0 || relay >= static_cast<int>(std::size(board::_RelaisNameStrings))) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", refusalId, 1,
                       "no status file for relay name " + std::to_string(relay));
        return false;
    }
    name = "/" + RelayText() + ".dat";
    return true;
}

RelayStatus::Loaded RelayStatus::Load() {
    SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "520", 0, "RelayStatus::load called");
    std::string name;
    if (!StatusFileName(name, "522")) {
        return Loaded::none;
    }
    // Reading makes no folder: a missing one holds no file.
    const std::string path = sysk::SystemDirPath(1) + name;
    SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "521", 0, "filename=" + path);
    if (!fwk::cFile::Exists(path) || fwk::cFile::GetSize(path) == 0) {
        return Loaded::none;
    }
    fwk::cFile file;
    fwk::cData data;
    if (!file.Open(path, O_RDONLY) || !file.Read(data, kMaxStatusBytes + 1)) {
        return Loaded::none;
    }
    file.Close();
    // The registers keep what they hold; only the states the load adds are the file's.
    const std::vector<unsigned char> heldActive = Priorities(m_activeStates, false);
    const std::vector<unsigned char> heldDelayed = Priorities(m_delayedStates, false);
    fwk::cSerializeBuffer buffer = fwk::cSerializeBuffer::View(data.Data(), data.Size());
    const Loaded loaded = Read(buffer);
    if (loaded != Loaded::whole) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "513", 1,
                       "Deserialization of " + RelayText() + " Status failed");
        return loaded;
    }
    StatusClock record;
    if (record.Read(StatusClock::PathBeside(path), data.Data(), data.Size())) {
        TakeClock(record, heldActive, heldDelayed);
    }
    return Loaded::whole;
}

void RelayStatus::TakeClock(const StatusClock& record, const std::vector<unsigned char>& heldActive,
                            const std::vector<unsigned char>& heldDelayed) {
    const ClockShift clock = ClockShift::Since(record.bootId, record.offsetMs);
    // Times of another boot are taken as they are, as the load read them.
    if (!clock.sameBoot) {
        return;
    }
    if (record.actual) {
        m_actualState.TakeClock(clock);
    }
    switchIO::TakeClock(m_activeStates, record.active, heldActive, clock);
    switchIO::TakeClock(m_delayedStates, record.delayed, heldDelayed, clock);
    // Times that no step moved still belong to the offset they were saved with: keeping
    // it lets small drifts add up to a step, and a record saved again is the record read.
    m_clockOffsetMs = clock.stepMs == 0 ? record.offsetMs : WallClockOffsetMs();
    if (clock.stepMs != 0) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "523", 0,
                       RelayText() + ": wall clock stepped by " + std::to_string(clock.stepMs) +
                           " ms since the status was saved; its times move with it");
    }
}

StatusClock RelayStatus::ClockRecord(bool withRegisters) const {
    StatusClock record;
    record.bootId = BootId();
    record.offsetMs = m_clockOffsetMs;
    record.actual = m_actualState.TimesOfThisClock();
    if (withRegisters) {
        record.active = Priorities(m_activeStates, true);
        record.delayed = Priorities(m_delayedStates, true);
    }
    return record;
}

bool RelayStatus::Save(bool saveTables) const {
    std::string name;
    if (!StatusFileName(name, "512")) {
        return false;
    }
    m_saveTables = saveTables;
    fwk::cSerializeBuffer buffer;
    if (!Serialize(buffer)) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "511", 1,
                       "Serialization of " + RelayText() + " Status failed");
        return false;
    }
    // Every save writes the temporary, syncs it, renames it and syncs the folder, and no
    // more (the clock record after it is written in place): the folder is made only when
    // the write finds it missing (the first save, or after someone removed it).
    const std::string folder = sysk::SystemDirPath(1);
    bool written = fwk::cFile::WriteAtomic(folder + name, buffer.Data(), buffer.Size(), 0600);
    if (!written && !fwk::cFile::Exists(folder)) {
        written = fwk::cFile::WriteAtomic(sysk::GetSystemDir(1) + name, buffer.Data(),
                                          buffer.Size(), 0600);
    }
    if (!written) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "510", 1,
                       "open file " + RelayText() + ".dat failed");
        return false;
    }
    // After the status file: until the record follows, the one beside the file is of
    // other bytes, and a load takes the file's times as they are.
    if (!ClockRecord(saveTables)
             .Write(StatusClock::PathBeside(folder + name), buffer.Data(), buffer.Size())) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "524", 1,
                       RelayText() + ": clock record not written; a restart takes the times of " +
                           RelayText() + ".dat as they are");
    }
    return true;
}

bool RelayStatus::Serialize(fwk::cSerializeBuffer& buffer) const {
    if (!SerializeVersion(buffer) || !m_relayName.Serialize(buffer) ||
        !m_actualState.Serialize(buffer) || !fwk::s_bool(m_saveTables).Serialize(buffer)) {
        return false;
    }
    if (m_saveTables && (!m_activeStates.Serialize(buffer) || !m_delayedStates.Serialize(buffer))) {
        return false;
    }
    m_saveTables = true;
    return true;
}

bool RelayStatus::Deserialize(fwk::cSerializeBuffer& buffer) {
    return Read(buffer) == Loaded::whole;
}

RelayStatus::Loaded RelayStatus::Read(fwk::cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), Version())) {
        return Loaded::state;
    }
    // The flag only tells whether the registers follow: it is the writer's switch,
    // and keeping a false one would leave the registers out of every later form.
    fwk::s_bool withTables;
    if (!m_relayName.Deserialize(buffer) || !m_actualState.Deserialize(1, buffer) ||
        !withTables.Deserialize(buffer)) {
        return Loaded::state;
    }
    if (!withTables) {
        return Loaded::whole;
    }
    return m_activeStates.Deserialize(1, buffer) && m_delayedStates.Deserialize(1, buffer)
               ? Loaded::whole
               : Loaded::commands;
}

bool RelayStatus::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "relay-status");
    SerializeVersion(node);
    xml::xmlNodeAddChild(node, "relayName", RelayText());
    xmlNode* actual = form::AddElement(form::AddElement(node, "actualState"), "relay-switchstate");
    m_actualState.Serialize(actual, "");
    xmlNode* delayed = form::AddElement(node, "delayedStates");
    m_delayedStates.Serialize(delayed, "");
    xmlNode* active = form::AddElement(node, "activeStates");
    m_activeStates.Serialize(active, "");
    return true;
}

bool RelayStatus::Deserialize(xmlNode*& node, std::string& error) {
    const int version = DeserializeVersion(node);
    if (!form::BeginXmlRead(node, version, "RelayStatus", error)) {
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "relayName")) {
            board::_RelaisNameEnum relay = board::relay_none;
            if (!form::SwitchingRelayFromText(text, relay)) {
                error = "unknown relay name";
                return false;
            }
            m_relayName = relay;
        } else if (form::IsElement(child, "actualState")) {
            xmlNode* state = child->children;
            if (!m_actualState.Deserialize(1, state, error)) {
                return false;
            }
        } else if (form::IsElement(child, "delayedStates")) {
            if (!m_delayedStates.Deserialize(1, child, error)) {
                return false;
            }
        } else if (form::IsElement(child, "activeStates")) {
            if (!m_activeStates.Deserialize(1, child, error)) {
                return false;
            }
        } else {
            error = "unknown xml node";
            return false;
        }
    }
    return true;
}

std::string RelayStatus::ToString(const std::string& format) const {
    return form::TypeInfoPrefix(this, format) + m_relayName.ToString(format) +
           " Actual State: " + m_actualState.ToString(format) +
           " Active Switch States: " + m_activeStates.ToString(format) +
           " Delayed Switch States: " + m_delayedStates.ToString(format);
}

} // namespace switchIO
