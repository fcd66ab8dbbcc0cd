/*
 * Keeps one UserRight per right id in an array indexed by that id, and combines, stores and prints
 * the whole set. The work on a single right is left to UserRight; the code here guards the index
 * and walks the slots. Both readers update the set right by right, so slots not named in the input
 * keep their values and a failure partway leaves the earlier ones already changed.
 */
#include "accessio/accessio.h"

#include "AccessForms.h"

#include "fwk/s_basic_int.h"
#include "treekit/xml.h"

namespace accessIO {

namespace {

// Takes a wide integer so that an id of any enum value is compared before it is used as an index.
bool IsSlot(long long id) {
    return id >= 0 && id < kRightSlots;
}

} // namespace

UserRightSet::UserRightSet(bool exclusive) {
    for (int id = 0; id < kRightSlots; ++id) {
        // Each slot is given its own index as id. The operators and the writers rely on this match
        // between slot and id.
        m_rights[id] = UserRight(static_cast<RightIdEnum>(id), NotGranted,
                                 exclusive ? Exclusive : NotExclusive);
    }
}

UserRight UserRightSet::GetUserRight(RightIdEnum id) const {
    // An id outside the array gives a default UserRight instead of an error.
    return IsSlot(id) ? m_rights[id] : UserRight();
}

void UserRightSet::SetUserRight(RightIdEnum id, UserRightRightEnum granted,
                                UserRightExclusiveEnum exclusive) {
    // An id outside the array is dropped silently; the caller gets no sign of it.
    if (IsSlot(id)) {
        m_rights[id] = UserRight(id, granted, exclusive);
    }
}

void UserRightSet::SetUserRight(const UserRight& right) {
    if (IsSlot(right.GetRightId())) {
        m_rights[right.GetRightId()] = right;
    }
}

UserRightSet UserRightSet::operator+(const UserRightSet& other) const {
    UserRightSet result(false);
    for (int i = 0; i < kRightSlots; ++i) {
        // The sum keeps the left right's id, which equals i, so SetUserRight files it back in slot
        // i.
        result.SetUserRight(m_rights[i] + other.m_rights[i]);
    }
    return result;
}

UserRightSet UserRightSet::operator-(const UserRightSet& other) const {
    UserRightSet result(false);
    for (int i = 0; i < kRightSlots; ++i) {
        result.SetUserRight(m_rights[i] - other.m_rights[i]);
    }
    return result;
}

bool UserRightSet::Serialize(fwk::cSerializeBuffer& buffer) const {
    // The count goes first because Deserialize uses it to know how many rights follow.
    if (!fwk::s_basic_int<int, 1>(kRightSlots).Serialize(buffer)) {
        return false;
    }
    for (const UserRight& right : m_rights) {
        if (!right.Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

bool UserRightSet::Deserialize(int version, fwk::cSerializeBuffer& buffer) {
    fwk::s_basic_int<int, 1> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    // Each right takes bytes of its own, so a count beyond the bytes present ends
    // at the first right that cannot be read.
    for (int i = 0; i < count; ++i) {
        UserRight right;
        // The id comes straight from the buffer, so it is checked before it becomes an index. If
        // an id occurs twice, the later right wins, and a count of 0 succeeds without touching a
        // slot.
        if (!right.Deserialize(version, buffer) || !IsSlot(right.GetRightId())) {
            return false;
        }
        m_rights[right.GetRightId()] = right;
    }
    return true;
}

bool UserRightSet::Serialize(xmlNode*& node, const char* name) const {
    if (!form::NameElement(node, name, "user-right-set")) {
        return false;
    }
    for (const UserRight& right : m_rights) {
        xmlNode* child = form::AddElement(node, "user-right");
        if (!right.Serialize(child, nullptr)) {
            return false;
        }
    }
    return true;
}

bool UserRightSet::Deserialize(xmlNode*& node, std::string& reason) {
    reason.clear();
    if (node == nullptr) {
        reason = "no xml node";
        return false;
    }
    if (!form::IsElementNamed(node, "user-right-set")) {
        reason = "wrong xml node: " + xml::xmlNodeGetName(node);
        return false;
    }
    // An element without children is an error here, unlike a zero count in the binary form.
    if (node->children == nullptr) {
        reason = "no child elements in xml node";
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        UserRight right;
        // Every child is parsed as a right, so the first one that is not a valid user-right ends
        // the read and its reason is passed on.
        if (!right.Deserialize(child, reason)) {
            return false;
        }
        // No range check is needed: UserRight's XML reader only yields ids from its search below
        // kRightSlots.
        m_rights[right.GetRightId()] = right;
    }
    return true;
}

std::string UserRightSet::ToString(const std::string& format) const {
    std::string text = "UserRightSet:";
    for (const UserRight& right : m_rights) {
        text += " " + right.ToString(format);
    }
    return text;
}

} // namespace accessIO
