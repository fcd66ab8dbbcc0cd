#pragma once

#include "switchio/RelayTypes.h"

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <list>
#include <string>

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-SWITCH-REQ": relay commands, in order.
class ccRelaisSwitchCommand : public fwk::ISerialize {
public:
    // One command for one relay or power-step group; owned by its message.
    class SwitchCommand {
    public:
        SwitchCommand() = default;

        board::_RelaisNameEnum getRelaisName() const { return m_relaisName; }
        void setRelaisName(board::_RelaisNameEnum name) { m_relaisName = name; }
        RelaisCommandEnum getRelaisCommand() const { return m_relaisCommand; }
        void setRelaisCommand(RelaisCommandEnum command) { m_relaisCommand = command; }
        unsigned char getPriority() const { return m_priority; }
        void setPriority(unsigned char priority) { m_priority = priority; }
        // "inf", or a relative time text.
        std::string getDuration() const { return m_duration; }
        void setDuration(std::string duration) { m_duration = duration; }
        // A relative time text; empty for at once.
        std::string getActivationDelay() const { return m_activationDelay; }
        void setActivationDelay(std::string delay) { m_activationDelay = delay; }
        // The switch-table profile whose schedule issued the command, or empty.
        std::string getSwtProfileId() const { return m_swtProfileId; }
        void setSwtProfileId(std::string id) { m_swtProfileId = id; }
        unsigned int getPowerPercent() const { return m_powerPercent; }
        std::string getPowerPercentString() const { return m_powerPercent.ToString(""); }
        void setPowerPercent(unsigned int percent) { m_powerPercent = percent; }
        // 0, or the number the activation delay is derived from, so that the relays
        // of one power-step command share one delay.
        unsigned long long getForceRandom() const { return m_forceRandom; }
        void setForceRandom(unsigned long long random) { m_forceRandom = random; }

        bool Serialize(fwk::cSerializeBuffer& buffer) const;
        // Fails on another version and on a record cut short.
        bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
        std::string ToString(const std::string& format) const;

    private:
        board::_RelaisNameEnum m_relaisName = board::relay_s1;
        RelaisCommandEnum m_relaisCommand = command_none;
        fwk::s_basic_int<unsigned char> m_priority;
        fwk::s_string m_duration;
        fwk::s_string m_activationDelay;
        fwk::s_string m_swtProfileId;
        fwk::s_basic_int<unsigned int> m_powerPercent;
        fwk::s_basic_int<unsigned long long> m_forceRandom;
    };

    using const_iterator = std::list<SwitchCommand*>::const_iterator;

    // The count travels as a signed byte.
    static constexpr int MaxSwitchCommands = 127;

    ccRelaisSwitchCommand() = default;
    // A deep copy.
    ccRelaisSwitchCommand(const ccRelaisSwitchCommand& other);
    ccRelaisSwitchCommand& operator=(const ccRelaisSwitchCommand&) = delete;
    ~ccRelaisSwitchCommand() override;

    static std::string sTypeName() { return "ccRelaisSwitchCommand"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Refuses, writing nothing, more commands than the count can carry.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Appends the commands read. A message of another version reads as one without
    // commands.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    int GetSwitchCommandCount() const { return static_cast<int>(m_commands.size()); }
    const_iterator GetSwitchCommandListIterator() const { return m_commands.begin(); }
    const_iterator GetSwitchCommandListEnd() const { return m_commands.end(); }
    // Takes the command. A message that holds MaxSwitchCommands already refuses it:
    // the command is deleted and the result is false.
    bool AddSwitchCommand(SwitchCommand* command);

private:
    std::list<SwitchCommand*> m_commands;
};

extern fwk::RegisterObject<ccRelaisSwitchCommand> r_ccRelaisSwitchCommand;

} // namespace switchIO
