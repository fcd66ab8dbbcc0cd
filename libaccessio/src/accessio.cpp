#include "accessio/accessio.h"

#include "AccessForms.h"

#include "fwk/cHelper.h"
#include "fwk/cPasswordHash.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "treekit/xml.h"

namespace fwk {
template <>
const char* const s_basic_enum_TypeTrait<accessIO::RightIdEnum>::typeTrait = "s_RightId";
} // namespace fwk

namespace accessIO {

const char* const _UserRightStrings[4] = {"Relay_Switch_Allowed", "Relay_GetStatus_Allowed",
                                          "Relay_SetConfig_Allowed", "No_Right"};

const char* const msgName_RoleAddChangeRequest = "KEYWARD::ON-ROLE-INFO-REQ";
const char* const msgName_RoleAddChangeResponse = "KEYWARD::ON-ROLE-INFO-RES";
const char* const msgName_RoleDeleteRequest = "KEYWARD::ON-ROLE-DELETE-REQ";
const char* const msgName_RoleDeleteResponse = "KEYWARD::ON-ROLE-DELETE-RES";
const char* const msgName_RoleValidateRequest = "KEYWARD::ON-ROLE-VALIDATE-REQ";
const char* const msgName_RoleValidateResponse = "KEYWARD::ON-ROLE-VALIDATE-RES";
const char* const msgName_UserAddChangeRequest = "KEYWARD::ON-USER-ADD-CHANGE-REQ";
const char* const msgName_UserAddChangeResponse = "KEYWARD::ON-USER-ADD-CHANGE-RES";
const char* const msgName_UserDeleteRequest = "KEYWARD::ON-USER-DELETE-REQ";
const char* const msgName_UserDeleteResponse = "KEYWARD::ON-USER-DELETE-RES";
const char* const msgName_UserInfoRequest = "KEYWARD::ON-USER-INFO-REQ";
const char* const msgName_UserInfoResponse = "KEYWARD::ON-USER-INFO-RES";
const char* const msgName_UserValidateRequest = "KEYWARD::ON-USER-VALIDATE-REQ";
const char* const msgName_UserValidateResponse = "KEYWARD::ON-USER-VALIDATE-RES";
const char* const msgName_UserValidatePasswordRequest = "KEYWARD::ON-USER-VALIDATE-PASSWORD-REQ";
const char* const msgName_UserValidatePasswordResponse = "KEYWARD::ON-USER-VALIDATE-PASSWORD-RES";

namespace {

bool IsSlot(long long id) {
    return id >= 0 && id < kRightSlots;
}

bool IsElementNamed(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xml::xmlNodeGetName(node) == name;
}

// The version trace of the role and user readers.
void TraceInvalidVersion(const char* className, int version) {
    FWK_TRACE("SERVICE", "903", 1,
              std::string(className) + "::Deserialize invalid version " +
                  fwk::s_basic_int<unsigned char>(static_cast<unsigned char>(version & 0xFF))
                      .ToString(""),
              "");
}

// The checks both profile readers start with: a node, version 1 (the version trace,
// the reason untouched), at least one child.
bool BeginProfileRead(const fwk::ISerialize& object, xmlNode* node, const char* className,
                      std::string& reason) {
    if (node == nullptr) {
        reason = "no xml node";
        return false;
    }
    const int version = object.DeserializeVersion(node);
    if (!fwk::ISerialize::IsVersion(version, 1)) {
        TraceInvalidVersion(className, version);
        return false;
    }
    if (node->children == nullptr) {
        reason = "no child elements in xml node";
        return false;
    }
    return true;
}

// The profile children that both readers know: true when `child` was one of them
// (`read` then tells whether it was read), false for any other child.
bool ReadSystemDefined(const xmlNode* child, bool& systemDefined, bool& read, std::string& reason) {
    std::string text;
    if (!xml::xmlNodeGetContentByName(child, text, "system-defined")) {
        return false;
    }
    read = form::FlagFromText(text, systemDefined);
    if (!read) {
        reason = "system-defined invalid";
    }
    return true;
}

} // namespace

// --- UserRight ---

UserRight::UserRight(RightIdEnum id, UserRightRightEnum granted, UserRightExclusiveEnum exclusive)
    : m_id(id), m_flags(static_cast<std::uint8_t>((granted & 1) | ((exclusive & 1) << 1))) {}

void UserRight::SetGranted(UserRightRightEnum granted) {
    m_flags = static_cast<std::uint8_t>((m_flags & ~1u) | (granted & 1));
}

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

// --- UserRightSet ---

UserRightSet::UserRightSet(bool exclusive) {
    for (int id = 0; id < kRightSlots; ++id) {
        m_rights[id] = UserRight(static_cast<RightIdEnum>(id), NotGranted,
                                 exclusive ? Exclusive : NotExclusive);
    }
}

UserRight UserRightSet::GetUserRight(RightIdEnum id) const {
    return IsSlot(id) ? m_rights[id] : UserRight();
}

void UserRightSet::SetUserRight(RightIdEnum id, UserRightRightEnum granted,
                                UserRightExclusiveEnum exclusive) {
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
    if (!IsElementNamed(node, "user-right-set")) {
        reason = "wrong xml node: " + xml::xmlNodeGetName(node);
        return false;
    }
    if (node->children == nullptr) {
        reason = "no child elements in xml node";
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        UserRight right;
        if (!right.Deserialize(child, reason)) {
            return false;
        }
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

// --- Role ---

Role::Role(const std::string& roleName, bool systemDefined)
    : m_roleName(roleName), m_systemDefined(systemDefined) {}

bool Role::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return fwk::s_string(m_roleName).Serialize(buffer) &&
           fwk::s_bool(m_systemDefined).Serialize(buffer) &&
           fwk::s_basic_int<unsigned char, 1>(m_priority).Serialize(buffer) &&
           m_rights.Serialize(buffer);
}

bool Role::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        if (version >= 0) {
            TraceInvalidVersion("Role", version);
        }
        return false;
    }
    fwk::s_string roleName;
    fwk::s_bool systemDefined;
    fwk::s_basic_int<unsigned char, 1> priority;
    if (!roleName.Deserialize(buffer) || !systemDefined.Deserialize(buffer) ||
        !priority.Deserialize(buffer) || !m_rights.Deserialize(version, buffer)) {
        return false;
    }
    m_roleName = roleName;
    m_systemDefined = systemDefined;
    m_priority = priority;
    return true;
}

bool Role::Serialize(xmlNode*& node, const char* name) const {
    if (!form::NameElement(node, name, "role-profile")) {
        return false;
    }
    SerializeVersion(node);
    xml::xmlNodeAddChild(node, "role-name", m_roleName);
    xml::xmlNodeAddChild(node, "system-defined", form::FlagText(m_systemDefined));
    xml::xmlNodeAddChild(node, "priority", fwk::FormatString("%i", m_priority));
    xmlNode* rights = form::AddElement(node, "user-right-set");
    return m_rights.Serialize(rights, nullptr);
}

bool Role::Deserialize(xmlNode*& node, std::string& reason) {
    if (!BeginProfileRead(*this, node, "Role", reason)) {
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        bool read = false;
        if (xml::xmlNodeGetContentByName(child, text, "role-name")) {
            m_roleName = text;
        } else if (ReadSystemDefined(child, m_systemDefined, read, reason)) {
            if (!read) {
                return false;
            }
        } else if (xml::xmlNodeGetContentByName(child, text, "priority")) {
            unsigned int priority = 0;
            if (!fwk::cHelper::StringToNum(text, priority)) {
                reason = "priority invalid";
                return false;
            }
            m_priority = static_cast<unsigned char>(priority & 0xFF);
        } else if (IsElementNamed(child, "user-right-set")) {
            if (!m_rights.Deserialize(child, reason)) {
                return false;
            }
        }
    }
    return true;
}

std::string Role::ToString(const std::string& format) const {
    return form::TypeInfoPrefix(this, format, " ") + "role-name=" + m_roleName +
           " system-defined=" + form::FlagText(m_systemDefined) +
           " priority=" + fwk::FormatString("%i", m_priority) + " " + m_rights.ToString(format);
}

// --- User ---

User::User(const std::string& userName) : m_userName(userName) {}

User::User(const User& other) : fwk::ISerialize(other) {
    *this = other;
}

User& User::operator=(const User& other) {
    if (this != &other) {
        m_rights = other.m_rights;
        m_role = other.m_role;
        m_roleName = other.m_roleName;
        m_userName = other.m_userName;
        m_fullUserName = other.m_fullUserName;
        m_companyName = other.m_companyName;
        m_systemDefined = other.m_systemDefined;
        ReplacePassword(other.m_password);
        m_digest = other.m_digest;
        m_priority = other.m_priority;
    }
    return *this;
}

User::~User() {
    form::Wipe(m_password);
}

void User::ReplacePassword(const std::string& password) {
    form::Wipe(m_password);
    m_password = password;
}

void User::SetPassword(std::string password) {
    fwk::cPasswordHash hash;
    const bool made = fwk::cPasswordHash::Make(
        password, fwk::cPasswordHash::IterationsFromProperty("access.hash-iterations"), hash);
    ReplacePassword(password);
    m_digest = made ? hash.ToBytes() : fwk::cData();
    form::Wipe(password);
}

bool User::ValidatePassword(std::string candidate) const {
    bool valid = false;
    fwk::cPasswordHash hash;
    if (fwk::cPasswordHash::FromBytes(m_digest, hash)) {
        valid = fwk::cPasswordHash::Verify(&hash, candidate, hash.iterations);
    } else if (HasUnsaltedDigest()) {
        fwk::cData digest;
        valid = fwk::cSHA_256().GetHash(candidate, digest) && fwk::SameBytes(digest, m_digest);
    }
    form::Wipe(candidate);
    return valid;
}

bool User::HasUnsaltedDigest() const {
    return m_digest.Size() == fwk::cSHA_256().Size();
}

User User::GetEffectiveRigths() const {
    User effective(*this);
    if (m_role != nullptr) {
        effective.m_rights = m_rights + m_role->GetUserRightSet();
        effective.m_priority = m_role->GetPriority();
    }
    return effective;
}

bool User::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    fwk::s_string password(m_password);
    const bool written = fwk::s_string(m_userName).Serialize(buffer) &&
                         fwk::s_string(m_fullUserName).Serialize(buffer) &&
                         fwk::s_string(m_companyName).Serialize(buffer) &&
                         fwk::s_bool(m_systemDefined).Serialize(buffer) &&
                         fwk::s_string(m_roleName).Serialize(buffer) &&
                         password.Serialize(buffer) && fwk::s_data(m_digest).Serialize(buffer) &&
                         fwk::s_basic_int<unsigned char, 1>(m_priority).Serialize(buffer) &&
                         m_rights.Serialize(buffer);
    form::Wipe(password);
    return written;
}

bool User::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        if (version >= 0) {
            TraceInvalidVersion("User", version);
        }
        return false;
    }
    fwk::s_string userName;
    fwk::s_string fullUserName;
    fwk::s_string companyName;
    fwk::s_bool systemDefined;
    fwk::s_string roleName;
    fwk::s_string password;
    fwk::s_data digest;
    fwk::s_basic_int<unsigned char, 1> priority;
    const bool read = userName.Deserialize(buffer) && fullUserName.Deserialize(buffer) &&
                      companyName.Deserialize(buffer) && systemDefined.Deserialize(buffer) &&
                      roleName.Deserialize(buffer) && password.Deserialize(buffer) &&
                      digest.Deserialize(buffer) && priority.Deserialize(buffer) &&
                      m_rights.Deserialize(version, buffer);
    if (read) {
        m_userName = userName;
        m_fullUserName = fullUserName;
        m_companyName = companyName;
        m_systemDefined = systemDefined;
        m_roleName = roleName;
        ReplacePassword(password);
        m_digest = digest.GetData();
        m_priority = priority;
    }
    form::Wipe(password);
    return read;
}

bool User::Serialize(xmlNode*& node, const char* name) const {
    if (!form::NameElement(node, name, "user-profile")) {
        return false;
    }
    SerializeVersion(node);
    xml::xmlNodeAddChild(node, "user-name", m_userName);
    xml::xmlNodeAddChild(node, "full-user-name", m_fullUserName);
    xml::xmlNodeAddChild(node, "company-name", m_companyName);
    xml::xmlNodeAddChild(node, "system-defined", form::FlagText(m_systemDefined));
    xml::xmlNodeAddChild(node, "role-name", m_roleName);
    // The password never leaves in XML.
    xml::xmlNodeAddChild(node, "password", "*****");
    xmlNode* rights = form::AddElement(node, "user-right-set");
    return m_rights.Serialize(rights, nullptr);
}

bool User::Deserialize(xmlNode*& node, std::string& reason) {
    if (!BeginProfileRead(*this, node, "User", reason)) {
        return false;
    }
    std::string* const texts[] = {&m_userName, &m_fullUserName, &m_companyName, &m_roleName};
    const char* const textNames[] = {"user-name", "full-user-name", "company-name", "role-name"};
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        bool read = false;
        bool known = false;
        for (std::size_t i = 0; i < 4 && !known; ++i) {
            if (xml::xmlNodeGetContentByName(child, text, textNames[i])) {
                *texts[i] = text;
                known = true;
            }
        }
        if (known) {
            continue;
        }
        if (ReadSystemDefined(child, m_systemDefined, read, reason)) {
            if (!read) {
                return false;
            }
        } else if (xml::xmlNodeGetContentByName(child, text, "password")) {
            // The text alone: the digest changes only through SetPassword.
            ReplacePassword(text);
            form::Wipe(text);
        } else if (IsElementNamed(child, "user-right-set")) {
            if (!m_rights.Deserialize(child, reason)) {
                return false;
            }
        } else {
            reason = "unknown xml node";
            return false;
        }
    }
    return true;
}

std::string User::ToString(const std::string& format) const {
    return form::TypeInfoPrefix(this, format, " ") + "user-name=" + m_userName +
           " full-user-name=" + m_fullUserName + " company-name=" + m_companyName +
           " system-defined=" + form::FlagText(m_systemDefined) + " role-name=" + m_roleName + " " +
           m_rights.ToString(format);
}

} // namespace accessIO
