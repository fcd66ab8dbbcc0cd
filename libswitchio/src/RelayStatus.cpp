#include "switchio/RelayStatus.h"

#include "FormText.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"
#include "syskit/sysk.h"
#include "treekit/xml.h"

#include <cstdint>
#include <iterator>

namespace switchIO {

fwk::RegisterObject<RelayStatus> r_RelayStatus;

namespace {
// The XML form holds ISO 8601 times, absolute: it has no clock to carry, and HAN peers
// read it as it was.
constexpr int kXmlVersion = 1;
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

void RelayStatus::Load() {
    SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "520", 0, "RelayStatus::load called");
    std::string name;
    if (!StatusFileName(name, "522")) {
        return;
    }
    // Reading makes no folder: a missing one holds no file.
    const std::string path = sysk::SystemDirPath(1) + name;
    SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "521", 0, "filename=" + path);
    if (!fwk::cFile::Exists(path) || fwk::cFile::GetSize(path) == 0) {
        return;
    }
    fwk::cData data;
    if (!fwk::cFile::ReadAll(path, data)) {
        return;
    }
    fwk::cSerializeBuffer buffer(data.Data(), data.Size());
    if (!Deserialize(buffer)) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "513", 1,
                       "Deserialization of " + RelayText() + " Status failed");
    }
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
    // more: the folder is made only when the write finds it missing (the first save, or
    // after someone removed it).
    const std::string folder = sysk::SystemDirPath(1);
    bool written = fwk::cFile::WriteAtomic(folder + name, buffer.Data(), buffer.Size());
    if (!written && !fwk::cFile::Exists(folder)) {
        written =
            fwk::cFile::WriteAtomic(sysk::GetSystemDir(1) + name, buffer.Data(), buffer.Size());
    }
    if (!written) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "510", 1,
                       "open file " + RelayText() + ".dat failed");
        return false;
    }
    return true;
}

bool RelayStatus::Serialize(fwk::cSerializeBuffer& buffer) const {
    if (!SerializeVersion(buffer) || !m_relayName.Serialize(buffer) ||
        !m_actualState.Serialize(buffer) || !fwk::s_bool(m_saveTables).Serialize(buffer) ||
        !fwk::s_string(BootId()).Serialize(buffer) ||
        !fwk::s_basic_int<long long>(m_clockOffsetMs).Serialize(buffer)) {
        return false;
    }
    if (m_saveTables && (!m_activeStates.Serialize(buffer) || !m_delayedStates.Serialize(buffer))) {
        return false;
    }
    m_saveTables = true;
    return true;
}

bool RelayStatus::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int header = DeserializeVersion(buffer);
    const bool withClock = IsVersion(header, 2);
    if (!withClock && !IsVersion(header, 1)) {
        return false;
    }
    const int version = withClock ? 2 : 1;
    // The flag only tells whether the registers follow: it is the writer's switch,
    // and keeping a false one would leave the registers out of every later form.
    fwk::s_bool withTables;
    fwk::s_string bootId;
    fwk::s_basic_int<long long> offsetMs;
    const bool read = m_relayName.Deserialize(buffer) &&
                      m_actualState.Deserialize(version, buffer) &&
                      withTables.Deserialize(buffer) &&
                      (!withClock || (bootId.Deserialize(buffer) && offsetMs.Deserialize(buffer)));
    // Without its clock a form's times are taken as they are.
    const ClockShift clock = read ? ClockShift::Since(bootId, offsetMs) : ClockShift{};
    m_actualState.TakeClock(clock);
    // Times of this boot that no step moved still belong to the offset they were written
    // with: keeping it lets small drifts add up to a step, and a form read back is the
    // form written.
    m_clockOffsetMs = clock.sameBoot && clock.stepMs == 0 ? static_cast<std::int64_t>(offsetMs)
                                                          : WallClockOffsetMs();
    if (clock.stepMs != 0) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "523", 0,
                       RelayText() + ": wall clock stepped by " + std::to_string(clock.stepMs) +
                           " ms since the status was written; its times move with it");
    }
    if (!read || !withTables) {
        return read;
    }
    return m_activeStates.Deserialize(version, buffer, clock) &&
           m_delayedStates.Deserialize(version, buffer, clock);
}

bool RelayStatus::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "relay-status");
    xmlSetProp(node, BAD_CAST "version", BAD_CAST std::to_string(kXmlVersion).c_str());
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
    // An element without a version mark is of the XML form's own version.
    const int version = node != nullptr && xmlHasProp(node, BAD_CAST "version") != nullptr
                            ? DeserializeVersion(node)
                            : kXmlVersion;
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
