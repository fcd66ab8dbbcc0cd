/*
 * Packs one right's granted and exclusive state into a flag byte beside its id, combines two
 * rights, and converts a right to and from a binary buffer, an XML element and text. Both
 * combining operators work out the plain outcome and leave the precedence of exclusive rights to
 * Combined. The XML form stores the right by name, the binary form by id, so each reader depends
 * on its own writer's layout.
 */
#include "accessio/accessio.h"

#include "AccessForms.h"

#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "treekit/xml.h"

namespace accessIO {

// Bit 0 holds granted and bit 1 holds exclusive: 1 and 1 give 1 | 2 = 3, while 0 and 1 give 2.
UserRight::UserRight(RightIdEnum id, UserRightRightEnum granted, UserRightExclusiveEnum exclusive)
    : m_id(id), m_flags(static_cast<std::uint8_t>((granted & 1) | ((exclusive & 1) << 1))) {}

void UserRight::SetGranted(UserRightRightEnum granted) {
    // Only bit 0 is replaced, so exclusiveness survives: flags 3 with a granted value of 0 become
    // 2.
    m_flags = static_cast<std::uint8_t>((m_flags & ~1u) | (granted & 1));
}

// An exclusive right decides the outcome alone, and other is asked before this one; plainGranted
// counts only when neither is exclusive. The result keeps this right's id, without comparing it
// with other's, and is exclusive if either side was. A plain granted right combined with an
// exclusive refusal gives flags 2: exclusive, not granted.
UserRight UserRight::Combined(const UserRight& other, bool plainGranted) const {
    bool granted = plainGranted;
    if (other.IsExclusive()) {
        granted = other.GetGranted() == Granted;
    } else if (IsExclusive()) {
        granted = GetGranted() == Granted;
    }
    UserRight result;
    result.m_id = m_id;
    result.m_flags = static_cast<std::uint8_t>((granted ? 1 : 0) |
                                               (IsExclusive() || other.IsExclusive() ? 2 : 0));
    return result;
}

UserRight UserRight::operator+(const UserRight& other) const {
    return Combined(other, GetGranted() == Granted || other.GetGranted() == Granted);
}

UserRight UserRight::operator-(const UserRight& other) const {
    return Combined(other, GetGranted() == Granted && other.GetGranted() != Granted);
}

bool UserRight::Serialize(fwk::cSerializeBuffer& buffer) const {
    return s_RightId(m_id).Serialize(buffer) &&
           fwk::s_basic_int<unsigned char, 1>(m_flags).Serialize(buffer);
}

bool UserRight::Deserialize(int /*version*/, fwk::cSerializeBuffer& buffer) {
    s_RightId id;
    fwk::s_basic_int<unsigned char, 1> flags;
    // Both values go into locals first, so a short buffer leaves the right unchanged. The id's
    // range is not checked here; UserRightSet does that before using it as an index.
    if (!id.Deserialize(buffer) || !flags.Deserialize(buffer)) {
        return false;
    }
    m_id = id;
    m_flags = flags;
    return true;
}

bool UserRight::Serialize(xmlNode*& node, const char* name) const {
    if (!form::NameElement(node, name, "user-right")) {
        return false;
    }
    xmlNodeAddContent(node, BAD_CAST RightName(m_id));
    xml::xmlNodeAddAttr(node, "granted", form::FlagText(GetGranted() == Granted));
    xml::xmlNodeAddAttr(node, "exclusive", form::FlagText(IsExclusive()));
    return true;
}

bool UserRight::Deserialize(xmlNode*& node, std::string& reason) {
    reason.clear();
    if (node == nullptr) {
        reason = "no xml node";
        return false;
    }
    std::string text;
    if (!xml::xmlNodeGetContentByName(node, text, "user-right")) {
        reason = "wrong xml node: " + xml::xmlNodeGetName(node);
        return false;
    }
    // The name must match an entry of _UserRightStrings exactly, and its index becomes the id.
    // m_id is set at this point, before the attributes are read, so a failure further down leaves
    // the new id with the old flags.
    bool found = false;
    for (int id = 0; id < kRightSlots && !found; ++id) {
        if (text == _UserRightStrings[id]) {
            m_id = static_cast<RightIdEnum>(id);
            found = true;
        }
    }
    if (!found) {
        reason = "right-name not found";
        return false;
    }
    std::string granted;
    if (!xml::xmlAttrGetContentByName(node, granted, "granted")) {
        reason = "granted not found";
        return false;
    }
    std::string exclusive;
    // The exclusive attribute is optional and counts as false when absent, whereas a missing
    // granted attribute is an error. For both, only the exact text "true" sets the bit.
    const bool isExclusive =
        xml::xmlAttrGetContentByName(node, exclusive, "exclusive") && exclusive == "true";
    m_flags = static_cast<std::uint8_t>((granted == "true" ? 1 : 0) | (isExclusive ? 2 : 0));
    return true;
}

std::string UserRight::ToString(const std::string& format) const {
    return std::string("rightName='") + RightName(m_id) +
           "' rightGranted=" + fwk::s_bool(GetGranted() == Granted).ToString(format) +
           " rightExclusive=" + fwk::s_bool(IsExclusive()).ToString(format);
}

} // namespace accessIO
