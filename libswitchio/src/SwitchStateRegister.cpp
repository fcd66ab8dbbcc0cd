/*
 * Keeps relay states in a map keyed by priority, at most one for each, and owns them through raw
 * pointers. Setting a state hands it over to the register, and replacing, removing or clearing
 * deletes it. Copies are deep, so two registers never share a state. States that are read go in by
 * a different rule than states that are set: a set one replaces the holder of its priority, a read
 * one yields to it.
 */
#include "switchio/SwitchStateRegister.h"

#include "FormText.h"

namespace switchIO {

SwitchStateRegister::SwitchStateRegister(const SwitchStateRegister& other) {
    CopyFrom(other);
}

SwitchStateRegister& SwitchStateRegister::operator=(const SwitchStateRegister& other) {
    // Without this check, Clear would delete the very states that are about to be copied.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

SwitchStateRegister::~SwitchStateRegister() {
    Clear();
}

void SwitchStateRegister::CopyFrom(const SwitchStateRegister& other) {
    for (const auto& entry : other.m_states) {
        m_states.emplace(entry.first, new RelaySwitchState(*entry.second));
    }
}

// The cast brings a signed argument back to the unsigned key: priority 200 arrives as -56 and is
// looked up as 200 again. The pointer returned stays the register's property.
RelaySwitchState* SwitchStateRegister::GetSwitchState(signed char priority) const {
    auto it = m_states.find(static_cast<unsigned char>(priority));
    return it != m_states.end() ? it->second : nullptr;
}

bool SwitchStateRegister::HasElement(signed char priority) const {
    return m_states.count(static_cast<unsigned char>(priority)) != 0;
}

void SwitchStateRegister::SetSwitchState(RelaySwitchState* state) {
    if (state == nullptr) {
        return;
    }
    // A priority not yet held gets a null slot, and deleting null does nothing. Setting the
    // pointer already held must not delete it, hence the comparison.
    RelaySwitchState*& slot = m_states[state->GetPriority()];
    if (slot != state) {
        delete slot;
        slot = state;
    }
}

void SwitchStateRegister::RemoveSwitchState(signed char priority) {
    auto it = m_states.find(static_cast<unsigned char>(priority));
    if (it != m_states.end()) {
        RemoveSwitchState(it);
    }
}

void SwitchStateRegister::RemoveSwitchState(RelaySwitchState* state) {
    if (state != nullptr) {
        RemoveSwitchState(static_cast<signed char>(state->GetPriority()));
    }
}

// The iterator is moved on to the following entry, so a loop that removes must not increment it as
// well.
SwitchStateRegister::iterator SwitchStateRegister::RemoveSwitchState(iterator& it) {
    delete it->second;
    return RemoveSwitchState_without_delete(it);
}

// Drops the entry but leaves the state alive for a new owner. RelayStatus::performCyclicCheck uses
// this to move a due state from the delayed to the active register, where a deleting removal would
// leave a dangling pointer.
SwitchStateRegister::iterator SwitchStateRegister::RemoveSwitchState_without_delete(iterator& it) {
    it = m_states.erase(it);
    return it;
}

void SwitchStateRegister::Clear() {
    for (auto& entry : m_states) {
        delete entry.second;
    }
    m_states.clear();
}

// Takes ownership either way: if priority 3 is already held, a read state of priority 3 is deleted
// and the held one stays. RelayStatus::Load counts on this when it excludes priorities held before
// the load from the clock record.
void SwitchStateRegister::AddRead(RelaySwitchState* state) {
    if (!m_states.emplace(state->GetPriority(), state).second) {
        delete state;
    }
}

// The count goes first because the reader has no end mark to stop at.
bool SwitchStateRegister::Serialize(fwk::cSerializeBuffer& buffer) const {
    if (!fwk::s_basic_int<int>(GetSwitchStateCount()).Serialize(buffer)) {
        return false;
    }
    for (const auto& entry : m_states) {
        if (!entry.second->Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

// States read before a failure stay in the register; RelayStatus::Read reports that case as
// Loaded::commands rather than whole.
bool SwitchStateRegister::Deserialize(int version, fwk::cSerializeBuffer& buffer) {
    fwk::s_basic_int<int> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    // One state at a time: a count larger than the bytes present ends at the first
    // state that cannot be read.
    for (int i = 0; i < count; ++i) {
        auto* state = new RelaySwitchState();
        if (!state->Deserialize(version, buffer)) {
            delete state;
            return false;
        }
        AddRead(state);
    }
    return true;
}

bool SwitchStateRegister::Serialize(xmlNode*& node, const char* /*name*/) const {
    if (node == nullptr) {
        return false;
    }
    for (const auto& entry : m_states) {
        xmlNode* child = form::AddElement(node, "relay-switchstate");
        entry.second->Serialize(child, "");
    }
    return true;
}

// As in the binary form, a failing child ends the read but keeps the states added before it.
bool SwitchStateRegister::Deserialize(int version, xmlNode*& node, std::string& error) {
    // A register without states is written as an element without children.
    if (node != nullptr && node->children == nullptr && fwk::ISerialize::IsVersion(version, 1)) {
        return true;
    }
    if (!form::BeginXmlRead(node, version, "SwitchStateRegister", error)) {
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        auto* state = new RelaySwitchState();
        if (!state->Deserialize(version, child, error)) {
            delete state;
            return false;
        }
        AddRead(state);
    }
    return true;
}

std::string SwitchStateRegister::ToString(const std::string& format) const {
    std::string text;
    for (const auto& entry : m_states) {
        text += entry.second->ToString(format) + "; ";
    }
    return text;
}

} // namespace switchIO
