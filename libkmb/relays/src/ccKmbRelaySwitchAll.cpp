/*
 * Holds an ordered list of relay commands and converts it between binary, XML and text. The list
 * owns its commands: they are created on the heap while reading or handed in through
 * AddRelaySwitchCommand, and deleted by clearRelaySwitchCommandList, which the destructor and both
 * readers call. The two readers differ in strictness: the binary one stops at the first bad
 * command, while the XML one traces it, leaves it out and goes on.
 */
#include "kmb/ccKmbRelaySwitchAll.h"

#include "board/board.h"
#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"
#include "switchio/RelayTypes.h"
#include "treekit/xml.h"

#include <cstdlib>

namespace kmb {

namespace {
const char* const kCommand = "ccKmbRelaySwitchAll::RelaySwitchCommand::Deserialize";

// Traces why a command element is refused; `id` tells the reasons apart. The caller must still
// return false itself.
void Drop(const char* id, const std::string& text) {
    FWK_TRACE("KMBOBJECT", id, 1, std::string(kCommand) + text, "");
}

// The text must match an entry exactly, letter case included.
bool IsCommandText(const std::string& state) {
    for (const char* text : switchIO::_RelaisCommandStrings) {
        if (state == text) {
            return true;
        }
    }
    return false;
}

// The relay's number by its name, or -1; the table's entry 4 names no relay.
int RelayIndex(const std::string& name) {
    for (int index = 0; index < 8; ++index) {
        if (index != board::relay_none && name == board::_RelaisNameStrings[index]) {
            return index;
        }
    }
    return -1;
}
} // namespace

// An empty text counts as no priority given.
void ccKmbRelaySwitchAll::RelaySwitchCommand::SetPriority(const std::string& priority) {
    m_priority = priority;
    m_priorityAvailable = !priority.empty();
}

// Takes the leading number of the text: "75" gives 75, and a text without one gives 0.
void ccKmbRelaySwitchAll::RelaySwitchCommand::SetPowerPercent(const std::string& text) {
    m_powerPercent = static_cast<unsigned int>(std::strtol(text.c_str(), nullptr, 10));
}

// The six fields have no names or lengths of their own here, so their order must stay the same as
// in the binary reader below. Whether a priority was given is not written.
bool ccKmbRelaySwitchAll::RelaySwitchCommand::Serialize(fwk::cSerializeBuffer& buffer) const {
    return m_relay.Serialize(buffer) && m_state.Serialize(buffer) && m_priority.Serialize(buffer) &&
           m_duration.Serialize(buffer) && m_activationDelay.Serialize(buffer) &&
           m_powerPercent.Serialize(buffer);
}

// `version` is the one read at the head of the whole list; the commands carry none of their own in
// the buffer.
bool ccKmbRelaySwitchAll::RelaySwitchCommand::Deserialize(int version,
                                                          fwk::cSerializeBuffer& buffer) {
    if (!IsVersion(version, 1)) {
        TraceInvalidVersion("903", "ccKmbRelaySwitchAll::RelaySwitchCommand", version);
        return false;
    }
    // The binary form does not carry this flag, so it is reset, whatever priority text follows.
    m_priorityAvailable = false;
    return m_relay.Deserialize(buffer) && m_state.Deserialize(buffer) &&
           m_priority.Deserialize(buffer) && m_duration.Deserialize(buffer) &&
           m_activationDelay.Deserialize(buffer) && m_powerPercent.Deserialize(buffer);
}

// The relay's name becomes the element's name, which is what the XML reader looks up again. The
// power percentage gets no attribute: for a command read from XML, `state` still holds its digits.
bool ccKmbRelaySwitchAll::RelaySwitchCommand::Serialize(xmlNode* node, const char* /*name*/) const {
    xmlNode* child = xml::xmlNodeAddChild(node, m_relay, "");
    xml::xmlNodeAddAttr(child, "state", m_state);
    xml::xmlNodeAddAttr(child, "priority", m_priority);
    xml::xmlNodeAddAttr(child, "duration", m_duration);
    xml::xmlNodeAddAttr(child, "activationDelay", m_activationDelay);
    return true;
}

bool ccKmbRelaySwitchAll::RelaySwitchCommand::Deserialize(xmlNode* node, std::string& /*error*/) {
    const std::string name = xml::xmlNodeGetName(node);
    // Text and comment nodes between the elements get -1 too, so they are dropped like an unknown
    // name.
    const int relay = node != nullptr && node->type == XML_ELEMENT_NODE ? RelayIndex(name) : -1;
    if (relay < 0) {
        Drop("904", " invalid node name " + name);
        return false;
    }
    m_relay = name;
    std::string state;
    if (!xml::xmlAttrGetContentByName(node, state, "state")) {
        Drop("905", " state value not found");
        return false;
    }
    m_state = state;
    int percent = 0;
    // Devices from board::power_4 on are power steps; only they may have a number as their state.
    const bool powerStep = relay >= board::power_4;
    // A command text is fine for any device. Otherwise "75" on a power step sets the percentage to
    // 75, while "1000" fails by its length, "-5" by its sign, and "75" on a plain relay fails
    // because that is no power step.
    if (!IsCommandText(state)) {
        // Power values are at most three digits: a percentage, never a wrapped number.
        if (!powerStep || state.empty() || state.size() > 3 ||
            state.find_first_not_of("0123456789") != std::string::npos ||
            !fwk::cHelper::StringToNum(state, percent)) {
            Drop("906", " state value not valid");
            return false;
        }
        m_powerPercent = static_cast<unsigned int>(percent);
    }
    std::string priority;
    // The priority is optional: when the attribute is not found, the flag records that and the
    // command still stands.
    m_priorityAvailable = xml::xmlAttrGetContentByName(node, priority, "priority");
    m_priority = priority;
    std::string duration;
    // Duration and activation delay must both be present, but their texts are stored as they
    // stand, without a check of their content.
    if (!xml::xmlAttrGetContentByName(node, duration, "duration")) {
        Drop("907", " duration value not found");
        return false;
    }
    m_duration = duration;
    std::string delay;
    if (!xml::xmlAttrGetContentByName(node, delay, "activationDelay")) {
        Drop("908", " activationDelay value not found");
        return false;
    }
    m_activationDelay = delay;
    return true;
}

std::string ccKmbRelaySwitchAll::RelaySwitchCommand::ToString() const {
    return "relay[name=" + m_relay.str() + ", state=" + m_state.str() +
           ", priority=" + m_priority.str() + ", delay=" + m_duration.str() +
           ", powerpercent =" + std::to_string(static_cast<unsigned int>(m_powerPercent)) + "]";
}

ccKmbRelaySwitchAll::~ccKmbRelaySwitchAll() {
    clearRelaySwitchCommandList();
}

// The list takes over the command, which must come from new and must not be deleted by the caller.
// The limit MaxCommands is not checked here but when the list is written in binary form.
void ccKmbRelaySwitchAll::AddRelaySwitchCommand(RelaySwitchCommand* command) {
    m_commands.push_back(command);
}

void ccKmbRelaySwitchAll::clearRelaySwitchCommandList() {
    for (RelaySwitchCommand* command : m_commands) {
        delete command;
    }
    // The pointers must go along with the objects, since this also runs on records that stay in
    // use and are filled again.
    m_commands.clear();
}

bool ccKmbRelaySwitchAll::Serialize(fwk::cSerializeBuffer& buffer) const {
    if (!SerializeVersion(buffer) || m_commands.size() > static_cast<size_t>(MaxCommands)) {
        return false;
    }
    if (!fwk::s_basic_int<signed char>(static_cast<signed char>(m_commands.size()))
             .Serialize(buffer)) {
        return false;
    }
    for (const RelaySwitchCommand* command : m_commands) {
        if (!command->Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

bool ccKmbRelaySwitchAll::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        TraceInvalidVersion("903", TypeName(), version);
        return false;
    }
    // The old commands go before the new ones are read, so the two never mix; they are lost even
    // if the reading then fails.
    clearRelaySwitchCommandList();
    fwk::s_basic_int<signed char> count;
    // At least one command is required: a count of 0, or a byte that reads as negative, is
    // refused.
    if (!count.Deserialize(buffer) || count < 1) {
        return false;
    }
    for (int index = 0; index < count; ++index) {
        auto* command = new RelaySwitchCommand;
        if (!command->Deserialize(version, buffer)) {
            // This command is not in the list yet, so nothing else would delete it. Those read
            // before it stay in the list, which still owns them.
            delete command;
            return false;
        }
        m_commands.push_back(command);
    }
    return true;
}

bool ccKmbRelaySwitchAll::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "relay-switch-all")) {
        return false;
    }
    for (const RelaySwitchCommand* command : m_commands) {
        command->Serialize(node, nullptr);
    }
    return true;
}

// Returns true even if single children were dropped: of three elements with one unknown name, two
// commands remain. If none is valid the list is empty and the result still true, so a caller that
// needs a command must look at the list.
bool ccKmbRelaySwitchAll::Deserialize(xmlNode*& node, std::string& error) {
    if (node == nullptr) {
        error = "no xml node";
        return false;
    }
    clearRelaySwitchCommandList();
    if (node->children == nullptr) {
        error = "no child elements in xml node";
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        auto* command = new RelaySwitchCommand;
        if (!command->Deserialize(child, error)) {
            delete command;
            continue;
        }
        // Tested only after a child proved valid, so dropped ones do not count: exactly
        // MaxCommands commands are accepted, and the next valid one fails the whole list.
        if (m_commands.size() == static_cast<size_t>(MaxCommands)) {
            // The count travels as one signed byte: refuse rather than wrap it.
            delete command;
            // The commands read so far go as well, so that a refused request leaves no partial
            // list behind.
            clearRelaySwitchCommandList();
            error = "more than " + std::to_string(MaxCommands) + " relay commands";
            return false;
        }
        m_commands.push_back(command);
    }
    return true;
}

std::string ccKmbRelaySwitchAll::ToString(const std::string& format) const {
    // "SI" gives the bare commands one after the other; other formats start with the type
    // information and put ", " before each command.
    std::string text = format == "SI" ? "" : TypeInfo();
    for (const RelaySwitchCommand* command : m_commands) {
        text += (format == "SI" ? "" : ", ") + command->ToString();
    }
    return text;
}

} // namespace kmb
