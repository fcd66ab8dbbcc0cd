/*
 * Keeps a time as text in a string map and moves it to and from XML. Now fills the map from the
 * clock and Deserialize from a received element; the writers read it through Value. The utc and
 * local entries are independent: neither is computed from the other, so an element with one of
 * them leaves the other untouched.
 */
#include "kmb/ccKmbSystemTime.h"

#include "fwk/cHelper.h"
#include "fwk/sCalendar.h"
#include "treekit/xml.h"

namespace kmb {

void ccKmbSystemTime::Now() {
    const fwk::sCalendar calendar = fwk::sCalendar::FromNow();
    m_map.SetAt("user", "");
    m_map.SetAt("pass", "");
    m_map.SetAt("utc", calendar.UTCString(false));
    m_map.SetAt("local", calendar.LocalString(false));
}

std::string ccKmbSystemTime::Value(const char* key) const {
    fwk::s_string value;
    m_map.TryGetValue(key, value);
    return value;
}

bool ccKmbSystemTime::GetLocalTimeAsString(std::string& out) const {
    // Turns "2024-05-01T12:30:00" into "2024-05-01 12:30:00". The result is true even if no local
    // time is held, and out is then empty.
    out = fwk::cHelper::StringReplace(Value("local"), "T", " ");
    return true;
}

bool ccKmbSystemTime::Serialize(xmlNode*& node, const char* name) const {
    if (!NameElement(node, name)) {
        return false;
    }
    adminform::AddElement(node, "utc", Value("utc"));
    adminform::AddElement(node, "local", Value("local"));
    return true;
}

bool ccKmbSystemTime::Deserialize(xmlNode*& node, std::string& error) {
    if (node == nullptr) {
        error = "no xml node";
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, 1)) {
        error = "invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    // Unknown children are skipped and the texts are not checked as dates, so 30 February is read
    // without an error.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "utc")) {
            m_map.SetAt("utc", text);
        } else if (xml::xmlNodeGetContentByName(child, text, "local")) {
            m_map.SetAt("local", text);
        }
    }
    return true;
}

std::string ccKmbSystemTime::ToString(const std::string& format) const {
    const char* end = format == "SI" ? "\r\n" : " ";
    return "type=ccKmbSystemTime" + std::string(end) + "user=" + Value("user") + end +
           "utc=" + Value("utc") + end + "local=" + Value("local") + end;
}

} // namespace kmb
