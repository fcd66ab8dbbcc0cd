/*
 * Holds the start-up delay settings and a map of relay configurations keyed by relay name, and
 * converts them to and from bytes, XML and text. Each entry is written and read by RelayConfig
 * itself; this code adds the settings around the entries and checks their number. Both readers
 * gather the entries in a local map and swap it in only when it holds exactly four different
 * relays, so a failed read never leaves a half-filled map. The delay settings have no such
 * protection and are overwritten as soon as they are read.
 */
#include "switchio/RelayMgrConfig.h"

#include "FormText.h"

#include "fwk/cHelper.h"
#include "treekit/xml.h"

namespace switchIO {

fwk::RegisterObject<RelayMgrConfig> r_RelayMgrConfig;

namespace {
// The byte form carries the four switching relays, no more and no fewer.
constexpr int kRelayConfigCount = 4;
// Shared by the traces of the byte form and the error text of the XML reader, so both report a
// wrong count in the same words.
constexpr const char* kCountOutOfRange = "count of relay configs out of range";

// Adds a configuration read from a form under its own name; a second one for the
// same relay is dropped.
void AddRead(RelayMgrConfig::ConfigMap& configs, const RelayConfig& config) {
    // The map's size therefore counts different relays, not entries read, and the readers' checks
    // build on that.
    configs.emplace(config.GetRelayName(), config);
}
} // namespace

RelayMgrConfig::RelayMgrConfig(const RelayMgrConfig& other) : fwk::ISerialize(other) {
    *this = other;
}

RelayMgrConfig& RelayMgrConfig::operator=(const RelayMgrConfig& other) {
    // Needed for more than speed: on self-assignment the clear below would empty the very map the
    // loop is about to copy from.
    if (this != &other) {
        fwk::ISerialize::operator=(other);
        m_startupSwitchDelayRandomRangeSeconds = other.m_startupSwitchDelayRandomRangeSeconds;
        m_useStartupSwitchDelay = other.m_useStartupSwitchDelay;
        m_relayConfigs.clear();
        for (const auto& entry : other.m_relayConfigs) {
            // Files each copy under the name inside the configuration, which need not be the key
            // it had in the other map.
            AddRead(m_relayConfigs, entry.second);
        }
    }
    return *this;
}

void RelayMgrConfig::SetRelayConfig(board::_RelaisNameEnum name, const RelayConfig& config) {
    // The key is the name passed in, not the one inside the configuration. emplace inserts only
    // for a new key, so a configuration already held under that name stays.
    m_relayConfigs.emplace(name, config);
}

bool RelayMgrConfig::Serialize(fwk::cSerializeBuffer& buffer) const {
    if (!SerializeVersion(buffer) || !m_startupSwitchDelayRandomRangeSeconds.Serialize(buffer) ||
        !m_useStartupSwitchDelay.Serialize(buffer) ||
        !fwk::s_basic_int<int>(GetRelayConfigCount()).Serialize(buffer)) {
        return false;
    }
    // By now the version, both settings and the count are in the buffer, so its content is usable
    // only when the method returns true.
    if (GetRelayConfigCount() != kRelayConfigCount) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "610", 1,
                       std::string("RelayMgrConfig::Serialize: ") + kCountOutOfRange);
        return false;
    }
    for (const auto& entry : m_relayConfigs) {
        if (!entry.second.Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

bool RelayMgrConfig::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), Version()) ||
        !m_startupSwitchDelayRandomRangeSeconds.Deserialize(buffer) ||
        !m_useStartupSwitchDelay.Deserialize(buffer)) {
        return false;
    }
    fwk::s_basic_int<int> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    // Checked before the first entry is read, so a count of 3 or 5 is refused without interpreting
    // the bytes behind it.
    if (count != kRelayConfigCount) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "600", 1,
                       std::string("RelayMgrConfig::Deserialize: ") + kCountOutOfRange);
        return false;
    }
    ConfigMap read;
    for (int i = 0; i < kRelayConfigCount; ++i) {
        // A fresh object for each entry keeps values of the previous one from carrying over.
        RelayConfig config;
        if (!config.Deserialize(buffer)) {
            return false;
        }
        AddRead(read, config);
    }
    // Four entries were read, but not necessarily four relays: if two of them name the same relay,
    // the map holds three and the form is refused.
    if (read.size() != static_cast<std::size_t>(kRelayConfigCount)) {
        SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "601", 1,
                       std::string("RelayMgrConfig::Deserialize: ") + kCountOutOfRange);
        return false;
    }
    // From here on nothing can fail; the former configurations go away with the local map.
    m_relayConfigs.swap(read);
    return true;
}

bool RelayMgrConfig::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "relayMgr-config");
    SerializeVersion(node);
    xml::xmlNodeAddChild(node, "startupSwitchDelayRandomRangeSeconds",
                         m_startupSwitchDelayRandomRangeSeconds.ToString(""));
    xml::xmlNodeAddChild(node, "useStartupSwitchDelay", form::FlagText(m_useStartupSwitchDelay));
    xmlNode* configs = form::AddElement(node, "relay-configs");
    for (const auto& entry : m_relayConfigs) {
        xmlNode* config = form::AddElement(configs, "relay-config");
        // The empty name makes RelayConfig use its default, "relay-config", the same name the
        // element was created with. Serialize returns false for a null node, which also covers an
        // element that could not be created.
        if (!entry.second.Serialize(config, "")) {
            return false;
        }
    }
    return true;
}

bool RelayMgrConfig::Deserialize(xmlNode*& node, std::string& error) {
    const int version = DeserializeVersion(node);
    if (!form::BeginXmlRead(node, version, "RelayMgrConfig", error)) {
        return false;
    }
    // The three known elements may come in any order, and one that is absent leaves its part as it
    // was. Without "relay-configs" the present map therefore stays and its size is not checked.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "startupSwitchDelayRandomRangeSeconds")) {
            int seconds = 0;
            if (!fwk::cHelper::StringToNum(text, seconds)) {
                error = "startupSwitchDelayRandomRangeSeconds invalid";
                return false;
            }
            m_startupSwitchDelayRandomRangeSeconds = seconds;
        } else if (xml::xmlNodeGetContentByName(child, text, "useStartupSwitchDelay")) {
            bool use = false;
            if (!form::FlagFromText(text, use)) {
                error = "useStartupSwitchDelay invalid";
                return false;
            }
            m_useStartupSwitchDelay = use;
        } else if (form::IsElement(child, "relay-configs")) {
            // Tells an empty list from one of the wrong length, which gets the count error further
            // down.
            if (child->children == nullptr) {
                error = "no child elements in xml node";
                return false;
            }
            ConfigMap read;
            for (xmlNode* entry = child->children; entry != nullptr; entry = entry->next) {
                RelayConfig config;
                // The entry's element name is not looked at; RelayConfig judges only its version
                // and children. Its error text is passed on unchanged.
                if (!config.Deserialize(entry, error)) {
                    return false;
                }
                AddRead(read, config);
            }
            // Counts different relays: four entries with one repeated give three and fail, while
            // five with one repeated give four and pass, the first of the pair being kept.
            if (read.size() != static_cast<std::size_t>(kRelayConfigCount)) {
                error = kCountOutOfRange;
                return false;
            }
            m_relayConfigs.swap(read);
        } else {
            error = "unknown xml node";
            return false;
        }
    }
    return true;
}

std::string RelayMgrConfig::ToString(const std::string& format) const {
    std::string text = form::TypeInfoPrefix(this, format) +
                       "startupSwitchDelayRandomRangeSeconds=" +
                       m_startupSwitchDelayRandomRangeSeconds.ToString(format) +
                       " useStartupSwitchDelay=" + m_useStartupSwitchDelay.ToString(format) + " ";
    // Each entry gets the same format, so "SI" drops the type prefix at both levels. A blank
    // follows each one, the last included.
    for (const auto& entry : m_relayConfigs) {
        text += entry.second.ToString(format) + " ";
    }
    return text;
}

} // namespace switchIO
