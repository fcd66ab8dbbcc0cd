/*
 * Keeps a user's profile, password text and password digest, and converts them to and from bytes
 * and XML. SetPassword is where text and digest are renewed together; ValidatePassword then works
 * from the digest alone. Changes to the password text run through ReplacePassword, which wipes the
 * old text first, and local copies are wiped before their function returns. The byte form carries
 * text and digest, whereas the XML form carries neither. GetEffectiveRigths combines the user with
 * the attached role in a copy.
 */
#include "accessio/accessio.h"

#include "AccessForms.h"

#include "fwk/cPasswordHash.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "treekit/xml.h"

namespace accessIO {

User::User(const std::string& userName) : m_userName(userName) {}

// The members start from their defaults and the assignment fills them, so a new member has to be
// added in operator= alone to be copied both ways.
User::User(const User& other) : fwk::ISerialize(other) {
    *this = other;
}

User& User::operator=(const User& other) {
    // Without this test a self-assignment would lose the password: ReplacePassword wipes
    // m_password before it reads its argument, which would be the same string.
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
    // The body runs before the members are destroyed, so the text is overwritten while its memory
    // still belongs to the string.
    form::Wipe(m_password);
}

// The old text is wiped first because the assignment may move to a larger block and release the
// old one as it stands. `password` must not refer to m_password itself.
void User::ReplacePassword(const std::string& password) {
    form::Wipe(m_password);
    m_password = password;
}

// Takes its own copy so that it can wipe it at the end; the caller's string remains the caller's
// to clear. The iteration count comes from the property "access.hash-iterations".
void User::SetPassword(std::string password) {
    fwk::cPasswordHash hash;
    const bool made = fwk::cPasswordHash::Make(
        password, fwk::cPasswordHash::IterationsFromProperty("access.hash-iterations"), hash);
    ReplacePassword(password);
    // If no hash could be made, the digest is replaced by a default one, so the digest of the
    // previous password does not outlive the change.
    m_digest = made ? hash.ToBytes() : fwk::cData();
    form::Wipe(password);
}

// Accepts two digest forms. One that parses as a cPasswordHash is verified with the iteration
// count stored in it, so a later change of the property leaves existing digests usable. Otherwise
// a digest of SHA-256 length is compared with the plain hash of the candidate. Any other digest
// gives false. The single exit lets the candidate be wiped on each of these paths.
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
    // Length is the whole test: a SHA-256 hash has 32 bytes. ValidatePassword therefore tries the
    // cPasswordHash form first.
    return m_digest.Size() == fwk::cSHA_256().Size();
}

// The role's priority replaces the user's own even when it is lower: user 7 with role 1 gives 1.
// Without a role the result is a plain copy. This object stays unchanged, and the copy carries the
// password text and digest too.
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
    // Deserialize reads the fields in this same order, so both must change together. The result is
    // held in a variable because the local password copy must be wiped after a failed write as
    // well.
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
            form::TraceInvalidVersion("User", version);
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
    // Apart from the rights, which are read in place, no field changes unless the whole chain
    // succeeded. The digest is taken as received and not recomputed from the password text.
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

// Fields are set as their children are met, so a false return can leave earlier ones changed. A
// password child of "*****", as Serialize writes it, becomes the password text, but the digest
// stays and ValidatePassword accepts the same password as before.
bool User::Deserialize(xmlNode*& node, std::string& reason) {
    if (!form::BeginProfileRead(*this, node, "User", reason)) {
        return false;
    }
    // The two arrays are paired by index and the loop below runs to 4, so a new text field needs
    // an entry in both and a higher bound.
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
        if (form::ReadSystemDefined(child, m_systemDefined, read, reason)) {
            if (!read) {
                return false;
            }
        } else if (xml::xmlNodeGetContentByName(child, text, "password")) {
            // The text alone: the digest changes only through SetPassword.
            ReplacePassword(text);
            form::Wipe(text);
        } else if (form::IsElementNamed(child, "user-right-set")) {
            if (!m_rights.Deserialize(child, reason)) {
                return false;
            }
        } else {
            // Stricter than Role::Deserialize, which passes over a child it does not know.
            reason = "unknown xml node";
            return false;
        }
    }
    return true;
}

// Leaves out the password text, the digest and the priority.
std::string User::ToString(const std::string& format) const {
    return form::TypeInfoPrefix(this, format, " ") + "user-name=" + m_userName +
           " full-user-name=" + m_fullUserName + " company-name=" + m_companyName +
           " system-defined=" + form::FlagText(m_systemDefined) + " role-name=" + m_roleName + " " +
           m_rights.ToString(format);
}

} // namespace accessIO
