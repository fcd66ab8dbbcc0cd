/*
 * Holds the list of switch commands that make up one switch request and moves it to and from
 * bytes. The list owns its entries: AddSwitchCommand and Deserialize put heap objects in, and the
 * destructor deletes them. On the wire, a version and a one-byte count come first, then the
 * commands one after another without names or lengths, so reader and writer must agree on each
 * field and its order.
 */
#include "switchio/ccRelaisSwitchCommand.h"

#include "FormText.h"

#include "fwk/cObjectFactory.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisSwitchCommand> r_ccRelaisSwitchCommand;

namespace {
constexpr const char* kUnit = "RelaisSwitchCommand.cpp";

void TraceProgress(const std::string& text) {
    SWITCHIO_TRACE(kUnit, "SERVICE", "030", 0, "ccRelaisSwitchCommand::Deserialize -> " + text);
}
} // namespace

// Relay and command are narrowed to one signed byte each, so their enum values must stay within
// -128 to 127; 200 would come back as -56. Any change to the order of fields must be made in
// Deserialize as well.
bool ccRelaisSwitchCommand::SwitchCommand::Serialize(fwk::cSerializeBuffer& buffer) const {
    fwk::s_basic_int<signed char>(static_cast<signed char>(m_relaisName)).Serialize(buffer);
    fwk::s_basic_int<signed char>(static_cast<signed char>(m_relaisCommand)).Serialize(buffer);
    m_priority.Serialize(buffer);
    m_duration.Serialize(buffer);
    m_activationDelay.Serialize(buffer);
    m_swtProfileId.Serialize(buffer);
    m_powerPercent.Serialize(buffer);
    m_forceRandom.Serialize(buffer);
    return true;
}

bool ccRelaisSwitchCommand::SwitchCommand::Deserialize(int version, fwk::cSerializeBuffer& buffer) {
    if (!fwk::ISerialize::IsVersion(version, 1)) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "103", 1,
                       "ccRelaisSwitchCommand::SwitchCommand::Deserialize invalid version " +
                           std::to_string(version & 0xFF));
        return false;
    }
    fwk::s_basic_int<signed char> name;
    fwk::s_basic_int<signed char> command;
    // Reads in the order Serialize writes and stops at the first field that fails. Relay and
    // command go through local variables and are set only after all eight reads have succeeded;
    // the other members may by then have been overwritten.
    if (!name.Deserialize(buffer) || !command.Deserialize(buffer) ||
        !m_priority.Deserialize(buffer) || !m_duration.Deserialize(buffer) ||
        !m_activationDelay.Deserialize(buffer) || !m_swtProfileId.Deserialize(buffer) ||
        !m_powerPercent.Deserialize(buffer) || !m_forceRandom.Deserialize(buffer)) {
        return false;
    }
    m_relaisName = static_cast<board::_RelaisNameEnum>(static_cast<signed char>(name));
    m_relaisCommand = static_cast<RelaisCommandEnum>(static_cast<signed char>(command));
    return true;
}

std::string ccRelaisSwitchCommand::SwitchCommand::ToString(const std::string& format) const {
    std::string text = std::string("relay=") + board::RelaisNameText(m_relaisName) +
                       " command=" + RelaisCommandText(m_relaisCommand) +
                       " priority=" + m_priority.ToString("") +
                       " duration=" + m_duration.ToString(format) +
                       " activationDelay=" + m_activationDelay.ToString(format);
    if (!m_swtProfileId.empty()) {
        text += " swtProfileId=" + m_swtProfileId.ToString(format);
    }
    // The power value is sent with each command but printed only for these three relays.
    if (m_relaisName == board::power_4 || m_relaisName == board::power_s ||
        m_relaisName == board::power_w) {
        text += " powerPercent=" + m_powerPercent.ToString("");
    }
    return text;
}

// Clones each entry. Copying the pointers would leave two lists owning the same commands, and the
// second destructor would delete them again.
ccRelaisSwitchCommand::ccRelaisSwitchCommand(const ccRelaisSwitchCommand& other)
    : fwk::ISerialize(other) {
    for (const SwitchCommand* command : other.m_commands) {
        m_commands.push_back(new SwitchCommand(*command));
    }
}

ccRelaisSwitchCommand::~ccRelaisSwitchCommand() {
    for (SwitchCommand* command : m_commands) {
        delete command;
    }
    m_commands.clear();
}

// Takes ownership of a non-null command in both outcomes: it is stored, or deleted when the list
// is full. After a false result the caller must not use or delete the pointer.
bool ccRelaisSwitchCommand::AddSwitchCommand(SwitchCommand* command) {
    if (command == nullptr) {
        return false;
    }
    if (GetSwitchCommandCount() >= MaxSwitchCommands) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "110", 1,
                       "ccRelaisSwitchCommand::AddSwitchCommand: more than " +
                           std::to_string(MaxSwitchCommands) + " commands");
        delete command;
        return false;
    }
    m_commands.push_back(command);
    return true;
}

bool ccRelaisSwitchCommand::Serialize(fwk::cSerializeBuffer& buffer) const {
    // Checked before anything is written, so a refused request leaves the buffer unchanged.
    if (GetSwitchCommandCount() > MaxSwitchCommands) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "111", 1,
                       "ccRelaisSwitchCommand::Serialize: more than " +
                           std::to_string(MaxSwitchCommands) + " commands");
        return false;
    }
    SerializeVersion(buffer);
    fwk::s_basic_int<signed char>(static_cast<signed char>(GetSwitchCommandCount()))
        .Serialize(buffer);
    for (const SwitchCommand* command : m_commands) {
        command->Serialize(buffer);
    }
    return true;
}

bool ccRelaisSwitchCommand::Deserialize(fwk::cSerializeBuffer& buffer) {
    TraceProgress("version");
    const int read = DeserializeVersion(buffer);
    // The sign must be tested before the mask below, because -1 & 0xFF is 255 and would pass for a
    // version that had been read.
    if (read < 0) {
        return false;
    }
    const int version = read & 0xFF;
    if (!IsVersion(version, Version())) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "103", 1,
                       "ccRelaisSwitchCommand::Deserialize invalid version " +
                           std::to_string(version));
        return true;
    }
    TraceProgress("count");
    fwk::s_basic_int<signed char> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    TraceProgress("count = " + count.ToString(""));
    // A count of zero or less runs no round and gives a request without commands. Entries are
    // appended, so the object should be a fresh one.
    for (int i = 0; i < count; ++i) {
        auto* command = new SwitchCommand();
        TraceProgress("ptrSwitchCommand");
        // A command that fails to read is not in the list yet and has to be deleted here; those
        // read before it belong to m_commands and go with the destructor.
        if (!command->Deserialize(version, buffer)) {
            delete command;
            return false;
        }
        m_commands.push_back(command);
    }
    return true;
}

std::string ccRelaisSwitchCommand::ToString(const std::string& format) const {
    std::string text = format == "SI"
                           ? "ccRelaisSwitchCommand: [ "
                           : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " [ ";
    for (const SwitchCommand* command : m_commands) {
        text += command->ToString(format) + "; ";
    }
    return text + " ]";
}

} // namespace switchIO
