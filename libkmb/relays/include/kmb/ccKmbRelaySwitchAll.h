#pragma once

#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"
#include "kmb/cKmbPayload.h"

#include <list>
#include <string>

namespace kmb {

// Relay switch commands: the body of a POST of the relays folder's method
// "relay-switch-all" and the answer of its GET. Owns its commands.
class ccKmbRelaySwitchAll : public cKmbPayload {
public:
    // One command as the HAN peer wrote it; the relays folder turns it into a relay
    // manager command.
    class RelaySwitchCommand {
    public:
        std::string GetRelay() const { return m_relay; }
        std::string GetState() const { return m_state; }
        std::string GetPriority() const { return m_priority; }
        std::string GetDuration() const { return m_duration; }
        std::string GetActivationDelay() const { return m_activationDelay; }
        unsigned int GetPowerPercent() const { return m_powerPercent; }
        bool GetPriorityAvailable() const { return m_priorityAvailable; }
        void SetRelay(const std::string& relay) { m_relay = relay; }
        void SetState(const std::string& state) { m_state = state; }
        // Also records whether a priority was given (a non-empty text).
        void SetPriority(const std::string& priority);
        void SetDuration(const std::string& duration) { m_duration = duration; }
        void SetActivationDelay(const std::string& delay) { m_activationDelay = delay; }
        // The leading decimal number of the text (0 without one).
        void SetPowerPercent(const std::string& text);

        bool Serialize(fwk::cSerializeBuffer& buffer) const;
        bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
        // One child element named by the relay, with the four attributes.
        bool Serialize(xmlNode* node, const char* name) const;
        // Traces and refuses an unknown relay, a missing or invalid state, a missing
        // duration or activation delay.
        bool Deserialize(xmlNode* node, std::string& error);
        std::string ToString() const;

    private:
        fwk::s_string m_relay;
        fwk::s_string m_state;
        fwk::s_string m_priority;
        fwk::s_string m_duration;
        fwk::s_string m_activationDelay;
        fwk::s_basic_int<unsigned int> m_powerPercent;
        bool m_priorityAvailable = false;
    };

    using const_iterator = std::list<RelaySwitchCommand*>::const_iterator;

    // The count travels as one signed byte.
    static constexpr int MaxCommands = 127;

    ccKmbRelaySwitchAll() = default;
    ccKmbRelaySwitchAll(const ccKmbRelaySwitchAll&) = delete;
    ccKmbRelaySwitchAll& operator=(const ccKmbRelaySwitchAll&) = delete;
    ~ccKmbRelaySwitchAll() override;

    static std::string sTypeName() { return "ccKmbRelaySwitchAll"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    // Refuses, writing nothing but the header, more commands than the count carries.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    // Keeps the valid commands and drops the others; more than MaxCommands valid
    // commands are refused.
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    int GetRelaySwitchCommandCount() const { return static_cast<int>(m_commands.size()); }
    const_iterator GetRelaySwitchCommandListIterator() const { return m_commands.begin(); }
    const_iterator GetRelaySwitchCommandListEnd() const { return m_commands.end(); }
    // Takes the command.
    void AddRelaySwitchCommand(RelaySwitchCommand* command);
    void clearRelaySwitchCommandList();

private:
    std::list<RelaySwitchCommand*> m_commands;
};

} // namespace kmb
