/*
 * Reads, checks and shows user profiles and keeps the host informed of them. A posted profile
 * passes Deserialize, which ends with the role check, then HostValidate, which fills in a missing
 * or masked password from the stored profile, and HostStored hands the result to the host. A
 * DELETE first looks for an event profile that still names the user. XML and text show a mask for
 * the password, while the binary form holds the real value so that it can be restored.
 */
#include "kmb/ccKmbUser.h"

#include "kmb/cKmbProcessor.h"

#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "treekit/xml.h"

namespace kmb {

namespace {
// Used by the profile and by its folder, which therefore work on the same table.
const char* const kTable = "userprofiles";
// Written in place of a password and recognised again by HostValidate. Both sides must use the
// same text, or a mask that is posted back would be stored as a password.
const char* const kHidden = "*****";
const char* const kRoles[] = {"CONSUMER", "SERVICE", "CLS", "ADMIN", "EMT"};
} // namespace

ccKmbUserProfile::ccKmbUserProfile() : ccKmbUserProfile("generic-userProfile") {}

ccKmbUserProfile::ccKmbUserProfile(const std::string& id)
    : cKmbProfile(sTypeName(), id, "generic USER Profile", kTable, "userProfile") {}

// The order must stay equal to that of DeserializeFields, as the fields carry no names in the
// buffer.
bool ccKmbUserProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    return m_role.Serialize(buffer) && m_password.Serialize(buffer) &&
           m_hashAlgo.Serialize(buffer) && m_certAuth.Serialize(buffer);
}

bool ccKmbUserProfile::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    return m_role.Deserialize(buffer) && m_password.Deserialize(buffer) &&
           m_hashAlgo.Deserialize(buffer) && m_certAuth.Deserialize(buffer);
}

bool ccKmbUserProfile::SerializeXmlFields(xmlNode* node) const {
    xml::xmlNodeAddChild(node, "role", m_role.str());
    // A profile shows one means of login: with a password set, the masked password is written and
    // cert-auth is left out; without one, cert-auth is written.
    if (!m_password.str().empty()) {
        xml::xmlNodeAddAttr(xml::xmlNodeAddChild(node, "password", kHidden), "algo",
                            m_hashAlgo.str());
    } else {
        WriteBase64Child(node, "cert-auth", m_certAuth.GetData());
    }
    return true;
}

bool ccKmbUserProfile::Deserialize(xmlNode*& node, std::string& error) {
    error.clear();
    if (node == nullptr) {
        error = "no xml node for user-profile";
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, 1)) {
        error = "ccKmbUserProfile invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    std::string id;
    // A missing id fails while error stays empty, so callers must go by the return value and not
    // by the text.
    if (!xml::xmlAttrGetContentByName(node, id, "id")) {
        return false;
    }
    SetObjectId(id);
    // Removes the constructor's generic description, so that an element without a description
    // child ends up with an empty one.
    SetDescription("");
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        fwk::cData bytes;
        std::string undecodable;
        if (xml::xmlNodeGetContentByName(child, text, "role")) {
            m_role = text;
        } else if (xml::xmlNodeGetContentByName(child, text, "description")) {
            SetDescription(text);
        } else if (xml::xmlNodeGetContentByName(child, text, "password")) {
            // Taken as it stands, even if it is the mask; HostValidate sorts that out later.
            m_password = text;
            std::string algo;
            if (xml::xmlAttrGetContentByName(child, algo, "algo")) {
                m_hashAlgo = algo;
            }
        } else if (ReadBase64Child(child, "cert-auth", bytes, undecodable)) {
            m_certAuth = bytes;
        }
    }
    // Checked after the loop, because the role child may stand anywhere among the children.
    return Validate(error);
}

bool ccKmbUserProfile::Validate(std::string& error) {
    for (const char* role : kRoles) {
        // The comparison is exact, so "ADMIN" passes and "admin" is refused.
        if (m_role.str() == role) {
            error.clear();
            return true;
        }
    }
    error = "invalid user role '" + m_role.str() + "'";
    return false;
}

// The mask is printed whether or not a password is set, so the text does not tell which is the
// case.
std::string ccKmbUserProfile::ToString(const std::string& format) const {
    if (format == "SI") {
        return "id=" + GetObjectId() + "\r\ndescription=" + GetDescription() +
               "\r\nrole=" + m_role.str() + "\r\npassword=" + kHidden +
               "\r\ncert-auth=" + m_certAuth.ToString(format);
    }
    return TypeInfo() + ", id=" + GetObjectId() + ", description=" + GetDescription() +
           ", role=" + m_role.str() + ", password=" + kHidden +
           ", cert-auth=" + m_certAuth.ToString(format);
}

bool ccKmbUserProfile::HostValidate(std::string& error) {
    error.clear();
    // A password posted back as a GET showed it ("*****"), or none, leaves the stored
    // one as it is.
    if (m_password.str().empty() || m_password.str() == kHidden) {
        // Cleared before the lookup, so that the mask cannot reach the host as a password if no
        // stored profile turns up.
        m_password = "";
        fwk::s_list_iserialize stored;
        if (!SqlQueryObjects(Table(), GetObjectId(), &stored, error)) {
            return false;
        }
        for (fwk::ISerialize* object : stored) {
            if (auto* earlier = dynamic_cast<ccKmbUserProfile*>(object)) {
                // The algorithm belongs to the password it was used on, so both are taken from the
                // stored profile and a posted algorithm is overwritten. If u1 has the password h1
                // and is posted with the role EMT and "*****", the host is asked about EMT with
                // h1.
                m_password = earlier->m_password;
                m_hashAlgo = earlier->m_hashAlgo;
            }
        }
    }
    return GetKmbProcessor()->GetProtocol()->ValidateUser(GetObjectId(), m_role, m_password,
                                                          m_hashAlgo, m_certAuth.GetData(), error);
}

void ccKmbUserProfile::HostStored() {
    GetKmbProcessor()->GetProtocol()->SetUser(GetObjectId(), m_role, m_password, m_hashAlgo,
                                              m_certAuth.GetData());
}

void ccKmbUserProfile::HostRemoved() {
    GetKmbProcessor()->GetProtocol()->RemoveUser(GetObjectId());
}

ResourceProcessed ccKmbUserProfile::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                    secureIO::ccSecurityContext* context,
                                                    unsigned int fragmentation,
                                                    const std::string& verb,
                                                    fwk::s_map_string_string* query,
                                                    fwk::s_list_iserialize* objects) {
    if (verb != "DELETE") {
        return cKmbProfile::ProcessInternal(tid, channel, context, fragmentation, verb, query,
                                            objects);
    }
    // A user that an event profile still names stays.
    fwk::s_map_string_string users;
    users.SetAt("userid", GetObjectId());
    std::string error;
    fwk::s_list_iserialize* listed =
        GetKmbProcessor()->GetKmbObjects("/pux/kmb/evp/", &users, error);
    if (listed != nullptr) {
        // That a list came back is enough to refuse, so its content is not looked at and it is
        // released at once.
        listed->Release();
        error = "userprofile is used by evprofile";
        FWK_TRACE("KMBOBJECT", "714", 1,
                  "userProfile[" + GetObjectId() + "] remove failed error=" + error, "");
        Answer(tid, channel, false, error, nullptr);
    } else if (error == "object not found") {
        // Removal goes ahead on this one error text. After any other lookup error it is unknown
        // whether the user is still named, so the branch below refuses.
        Remove(tid, channel);
    } else {
        FWK_TRACE("KMBOBJECT", "713", 1,
                  "userProfile[" + GetObjectId() + "] remove failed error=" + error, "");
        Answer(tid, channel, false, error, nullptr);
    }
    return Processed;
}

ccKmbUser::ccKmbUser()
    : cKmbProfileFolder(
          sTypeName(), "user", "User Profile Folder",
          {kTable, "911", 0, "user", "userProfileId", "no Object in request", "user"}) {}

// Gives null for an object of another class, so the result has to be tested before use.
cKmbObject* ccKmbUser::AsProfile(fwk::ISerialize* object) const {
    return dynamic_cast<ccKmbUserProfile*>(object);
}

} // namespace kmb
