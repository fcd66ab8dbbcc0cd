#pragma once

#include "switchio/RelaySwitchState.h"

#include <functional>
#include <map>
#include <string>

namespace switchIO {

// The switch states of a relay by priority, at most one per priority, walked from the
// highest priority down. The register owns its states: replacing, removing, clearing
// and destroying delete them.
class SwitchStateRegister {
public:
    using StateMap = std::map<unsigned char, RelaySwitchState*, std::greater<unsigned char>>;
    using iterator = StateMap::iterator;
    using const_iterator = StateMap::const_iterator;
    using reverse_iterator = StateMap::reverse_iterator;
    using const_reverse_iterator = StateMap::const_reverse_iterator;

    SwitchStateRegister() = default;
    SwitchStateRegister(const SwitchStateRegister& other);
    SwitchStateRegister& operator=(const SwitchStateRegister& other);
    ~SwitchStateRegister();

    int GetSwitchStateCount() const { return static_cast<int>(m_states.size()); }
    iterator GetSwitchStateMapIterator() { return m_states.begin(); }
    iterator GetSwitchStateMapEnd() { return m_states.end(); }
    const_iterator GetSwitchStateMapIterator() const { return m_states.begin(); }
    const_iterator GetSwitchStateMapEnd() const { return m_states.end(); }
    reverse_iterator GetSwitchStateMapReverseIterator() { return m_states.rbegin(); }
    reverse_iterator GetSwitchStateMapReverseEnd() { return m_states.rend(); }
    const_reverse_iterator GetSwitchStateMapReverseIterator() const { return m_states.rbegin(); }
    const_reverse_iterator GetSwitchStateMapReverseEnd() const { return m_states.rend(); }

    // The state held under the priority, or null; the register keeps it.
    RelaySwitchState* GetSwitchState(signed char priority) const;
    bool HasElement(signed char priority) const;
    // Takes the state; the state held under its priority, if any, is deleted.
    void SetSwitchState(RelaySwitchState* state);
    void RemoveSwitchState(signed char priority);
    // Deletes whatever is held under the state's priority.
    void RemoveSwitchState(RelaySwitchState* state);
    // Deletes the state at `it` and advances `it` to the following entry.
    iterator RemoveSwitchState(iterator& it);
    // As above without deleting the state, for a caller that has taken it over.
    iterator RemoveSwitchState_without_delete(iterator& it);
    void Clear();

    // Byte form: the count as s_basic_int<int>, then each state, highest priority
    // first. The readers add what they read to the states held; a state whose
    // priority is taken already is dropped.
    bool Serialize(fwk::cSerializeBuffer& buffer) const;
    bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
    // XML form: one "relay-switchstate" child of `node` per state.
    bool Serialize(xmlNode*& node, const char* name) const;
    bool Deserialize(int version, xmlNode*& node, std::string& error);
    std::string ToString(const std::string& format) const;

private:
    void CopyFrom(const SwitchStateRegister& other);
    // Keeps a state read from a form unless its priority is taken; else deletes it.
    void AddRead(RelaySwitchState* state);

    StateMap m_states;
};

} // namespace switchIO
