/*
 * Holds the switching defaults of one relay and converts them to and from a byte form, an XML form
 * and a readable text. The byte and XML forms carry the same eight settings behind a version; the
 * byte form depends on their order, while the XML form finds them by element name. Both readers
 * write into the object as they go, so after a failure it may hold a mix of new and old values. A
 * caller that needs all or nothing reads into a fresh object and takes it over only on success.
 */
#include "switchio/RelayConfig.h"

#include "FormText.h"

#include "fwk/cHelper.h"
#include "treekit/xml.h"

#include <iterator>

namespace switchIO {

fwk::RegisterObject<RelayConfig> r_RelayConfig;

// Delegates to the assignment, so which settings a copy takes over is decided in one place.
RelayConfig::RelayConfig(const RelayConfig& other) : fwk::ISerialize(other) {
    *this = other;
}

RelayConfig& RelayConfig::operator=(const RelayConfig& other) {
    if (this != &other) {
        fwk::ISerialize::operator=(other);
        m_relayName = other.m_relayName;
        m_defaultStartupSwitchState = other.m_defaultStartupSwitchState;
        m_defaultShutdownSwitchState = other.m_defaultShutdownSwitchState;
        m_activationDelayRandomRangeSecondsDefault =
            other.m_activationDelayRandomRangeSecondsDefault;
        m_useDefaultStartupSwitchState = other.m_useDefaultStartupSwitchState;
        m_useDefaultShutdownSwitchState = other.m_useDefaultShutdownSwitchState;
        m_saveSwitchStatesDuringPowerOff = other.m_saveSwitchStatesDuringPowerOff;
        m_waitForSwitchCommandAfterPowerOn = other.m_waitForSwitchCommandAfterPowerOn;
    }
    return *this;
}

// The index runs from 0 to 3. Another one, such as 4 or -1, is ignored without a report, so the
// caller gets no sign that nothing was stored.
void RelayConfig::SetSoftstartWaittime(int index, unsigned short waittime) {
    if (index >= 0 && index < 4) {
        m_softstartWaittime[index] = waittime;
    }
}

bool RelayConfig::Serialize(fwk::cSerializeBuffer& buffer) const {
    // The order is part of the byte form and has to match Deserialize field by field. The chain
    // stops at the first field that cannot be written, which leaves the earlier ones in the
    // buffer.
    return SerializeVersion(buffer) && m_relayName.Serialize(buffer) &&
           m_defaultStartupSwitchState.Serialize(buffer) &&
           m_defaultShutdownSwitchState.Serialize(buffer) &&
           m_activationDelayRandomRangeSecondsDefault.Serialize(buffer) &&
           m_useDefaultStartupSwitchState.Serialize(buffer) &&
           m_useDefaultShutdownSwitchState.Serialize(buffer) &&
           m_saveSwitchStatesDuringPowerOff.Serialize(buffer) &&
           m_waitForSwitchCommandAfterPowerOn.Serialize(buffer);
}

bool RelayConfig::Deserialize(fwk::cSerializeBuffer& buffer) {
    // The version is taken off the buffer first, since the settings start right behind it. On a
    // mismatch the settings stay untouched, but the buffer has already moved on.
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        form::TraceInvalidVersion("RelayConfig", version);
        return false;
    }
    // Reads straight into the members: if the fourth field is cut short, the first three already
    // have their new values.
    return m_relayName.Deserialize(buffer) && m_defaultStartupSwitchState.Deserialize(buffer) &&
           m_defaultShutdownSwitchState.Deserialize(buffer) &&
           m_activationDelayRandomRangeSecondsDefault.Deserialize(buffer) &&
           m_useDefaultStartupSwitchState.Deserialize(buffer) &&
           m_useDefaultShutdownSwitchState.Deserialize(buffer) &&
           m_saveSwitchStatesDuringPowerOff.Deserialize(buffer) &&
           m_waitForSwitchCommandAfterPowerOn.Deserialize(buffer);
}

// Fills a node the caller has already created; a null one is refused rather than allocated here.
bool RelayConfig::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    // A null or empty name selects the default element name, which is what RelayMgrConfig uses by
    // passing "".
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "relay-config");
    SerializeVersion(node);
    xml::xmlNodeAddChild(node, "relayName", board::RelaisNameText(m_relayName));
    xml::xmlNodeAddChild(node, "defaultStartupSwitchState",
                         RelaisCommandText(m_defaultStartupSwitchState));
    xml::xmlNodeAddChild(node, "defaultShutdownSwitchState",
                         RelaisCommandText(m_defaultShutdownSwitchState));
    xml::xmlNodeAddChild(node, "activationDelayRandomRangeSecondsDefault",
                         m_activationDelayRandomRangeSecondsDefault.ToString(""));
    xml::xmlNodeAddChild(node, "useDefaultStartupSwitchState",
                         form::FlagText(m_useDefaultStartupSwitchState));
    xml::xmlNodeAddChild(node, "useDefaultShutdownSwitchState",
                         form::FlagText(m_useDefaultShutdownSwitchState));
    xml::xmlNodeAddChild(node, "saveSwitchStatesDuringPowerOff",
                         form::FlagText(m_saveSwitchStatesDuringPowerOff));
    xml::xmlNodeAddChild(node, "waitForSwitchCommandAfterPowerOn",
                         form::FlagText(m_waitForSwitchCommandAfterPowerOn));
    return true;
}

bool RelayConfig::Deserialize(xmlNode*& node, std::string& error) {
    const int version = DeserializeVersion(node);
    if (!form::BeginXmlRead(node, version, "RelayConfig", error)) {
        return false;
    }
    // Pairs with flagNames by index: entry 2 is m_saveSwitchStatesDuringPowerOff here and its
    // element name there. A new flag has to go into both arrays at the same position, because the
    // loop below takes its bound from this one alone.
    fwk::s_bool* const flags[] = {&m_useDefaultStartupSwitchState, &m_useDefaultShutdownSwitchState,
                                  &m_saveSwitchStatesDuringPowerOff,
                                  &m_waitForSwitchCommandAfterPowerOn};
    const char* const flagNames[] = {
        "useDefaultStartupSwitchState", "useDefaultShutdownSwitchState",
        "saveSwitchStatesDuringPowerOff", "waitForSwitchCommandAfterPowerOn"};
    // Elements may come in any order and none is required: a setting whose element is absent keeps
    // its value, and for a repeated element the last accepted one counts. Each branch that
    // recognises its element moves on to the next child, so the flag search sees only what is left
    // over.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "relayName")) {
            board::_RelaisNameEnum relay = board::relay_none;
            // Unlike an unknown command text below, an unknown relay name ends the read, as
            // RelayMgrConfig files the configuration under that name.
            if (!form::SwitchingRelayFromText(text, relay)) {
                error = "relayName invalid";
                return false;
            }
            m_relayName = relay;
            continue;
        }
        // A command text that names no command leaves the setting as it was.
        RelaisCommandEnum command = command_none;
        if (xml::xmlNodeGetContentByName(child, text, "defaultStartupSwitchState")) {
            if (form::CommandFromText(text, command)) {
                m_defaultStartupSwitchState = command;
            }
            continue;
        }
        if (xml::xmlNodeGetContentByName(child, text, "defaultShutdownSwitchState")) {
            if (form::CommandFromText(text, command)) {
                m_defaultShutdownSwitchState = command;
            }
            continue;
        }
        if (xml::xmlNodeGetContentByName(child, text, "activationDelayRandomRangeSecondsDefault")) {
            // Parsed into a local first, so a text that is no number leaves the previous delay in
            // place.
            int seconds = 0;
            if (!fwk::cHelper::StringToNum(text, seconds)) {
                error = "activationDelayRandomRangeSecondsDefault invalid";
                return false;
            }
            m_activationDelayRandomRangeSecondsDefault = seconds;
            continue;
        }
        bool known = false;
        // Stops at the first matching name. A match with a bad text leaves the method at once, so
        // "yes" for useDefaultStartupSwitchState gives the error "useDefaultStartupSwitchState
        // invalid".
        for (std::size_t i = 0; i < std::size(flags) && !known; ++i) {
            if (xml::xmlNodeGetContentByName(child, text, flagNames[i])) {
                known = true;
                bool flag = false;
                if (!form::FlagFromText(text, flag)) {
                    error = std::string(flagNames[i]) + " invalid";
                    return false;
                }
                *flags[i] = flag;
            }
        }
        // Reading is strict: one child that matches none of the names fails the whole
        // configuration, though settings read before it stay changed.
        if (!known) {
            error = "unknown xml node";
            return false;
        }
    }
    return true;
}

// Hands the format on to every field, so "SI" both drops the type prefix and reaches the values.
std::string RelayConfig::ToString(const std::string& format) const {
    return form::TypeInfoPrefix(this, format) +
           "defaultStartupState=" + m_defaultStartupSwitchState.ToString(format) +
           " defaultShutdownState=" + m_defaultShutdownSwitchState.ToString(format) +
           " activationDelayRandomRange=" +
           m_activationDelayRandomRangeSecondsDefault.ToString(format) +
           " useDefaultStartupState=" + m_useDefaultStartupSwitchState.ToString(format) +
           " useDefaultShutdownState=" + m_useDefaultShutdownSwitchState.ToString(format) +
           " saveSwitchStatesDuringPowerOff=" + m_saveSwitchStatesDuringPowerOff.ToString(format) +
           " waitForSwitchCommandAfterPowerOn=" +
           m_waitForSwitchCommandAfterPowerOn.ToString(format);
}

} // namespace switchIO
