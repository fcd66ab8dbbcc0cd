/*
 * Manages user and role profiles that live in two places: a database row and an external access
 * service. The shared base class handles XML, GET, POST and DELETE and fixes the order of the
 * steps, while the derived classes supply the record and build the matching service requests. A
 * POST prepares the record, informs the service if notices are enabled, and then writes the row; a
 * DELETE also turns to the service before the row. For users, the preparation decides whether the
 * posted password is new or the stored one is kept.
 */
#include "kmb/ccKmbPuxUser.h"

#include "kmb/cKmbProcessor.h"

#include "accessio/RoleAddChangeRequest.h"
#include "accessio/RoleDeleteRequest.h"
#include "accessio/RoleValidateRequest.h"
#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserDeleteRequest.h"
#include "accessio/UserValidateRequest.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "secureio/ccSecurityContext.h"
#include "treekit/xml.h"

namespace kmb {

namespace {
const char* const kUserTable = "puxuserprofiles";
const char* const kRoleTable = "puxroleprofiles";
// What a GET shows for a password, and what a peer posts back to keep it.
const char* const kHidden = "*****";
} // namespace

cKmbAccessProfile::cKmbAccessProfile(const std::string& type, const std::string& id,
                                     const std::string& description, const char* table,
                                     const char* word, const KmbAccessTexts& texts)
    : cKmbProfile(type, id, description, table, word), m_texts(texts) {}

bool cKmbAccessProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    // The buffer holds the record alone; id and description are not part of it and have to be kept
    // elsewhere.
    return Record().Serialize(buffer);
}

bool cKmbAccessProfile::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    return Record().Deserialize(buffer);
}

bool cKmbAccessProfile::SerializeXmlFields(xmlNode* node) const {
    // The record names its element itself.
    xmlNode* child = xmlNewChild(node, nullptr, BAD_CAST m_texts.recordElement, nullptr);
    return Record().Serialize(child, nullptr);
}

bool cKmbAccessProfile::Deserialize(xmlNode*& node, std::string& error) {
    error.clear();
    if (node == nullptr) {
        error = m_texts.noNode;
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, 1)) {
        error = TypeName() + " invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    std::string id;
    if (!xml::xmlAttrGetContentByName(node, id, "id")) {
        error = "object Id not found";
        return false;
    }
    SetObjectId(id);
    // Cleared first, so that a document without a description does not keep the earlier one.
    SetDescription("");
    if (node->children == nullptr) {
        error = m_texts.noChildren;
        return false;
    }
    // With libxml2, whitespace between elements appears as text nodes among the children, hence
    // the check for an element before the name is compared. Children with other names are ignored.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "description")) {
            SetDescription(text);
        } else if (child->type == XML_ELEMENT_NODE &&
                   xml::xmlNodeGetName(child) == m_texts.recordElement) {
            // The record gets a copy of the pointer, so the loop keeps its place even if parsing
            // moves it.
            xmlNode* record = child;
            if (!Record().Deserialize(record, error)) {
                return false;
            }
        }
    }
    // Reading ends without a call to Validate, which for these profiles sends a request to the
    // access service.
    return true;
}

std::string cKmbAccessProfile::ToString(const std::string& format) const {
    if (format == "SI") {
        return "id=" + GetObjectId() + "\r\ndescription=" + GetDescription() + "\r\n" +
               Record().ToString(format);
    }
    return TypeInfo() + ", id=" + GetObjectId() + ", description=" + GetDescription() +
           Record().ToString(format);
}

ResourceProcessed cKmbAccessProfile::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                     secureIO::ccSecurityContext* context,
                                                     unsigned int /*fragmentation*/,
                                                     const std::string& verb,
                                                     fwk::s_map_string_string* /*query*/,
                                                     fwk::s_list_iserialize* /*objects*/) {
    if (verb == "GET") {
        AnswerSelf(tid, channel);
    } else if (verb == "POST") {
        Post(tid, channel, context);
    } else if (verb == "DELETE") {
        Delete(tid, channel);
    } else {
        AnswerVerbNotSupported(tid, channel, verb);
    }
    return Processed;
}

void cKmbAccessProfile::Post(const fwk::s_uuid& tid, fwk::cChannel* channel,
                             secureIO::ccSecurityContext* context) {
    const std::string id = GetObjectId();
    std::string error;
    // This has to come first: both the service request and the row are built from the record, and
    // for a user the password in it is settled here. A failure ends the POST before either side
    // has changed.
    if (!PrepareStore(error)) {
        StoreFailed(tid, channel, error);
        return;
    }
    // The setting is read once, so the failure branch further down knows for certain whether the
    // service was informed in this run.
    const bool notices = NoticesEnabled();
    if (notices) {
        // The one who asks is the verified user of the request, never a query value.
        const std::string requestUser = context != nullptr ? context->GetUserName() : "";
        // The service decides before the row is written. If it refuses, the database still holds
        // the earlier state and the peer gets the service's error text.
        if (!HostAddChange(tid, requestUser, error)) {
            FWK_TRACE("KMBOBJECT", "711", 1,
                      std::string(Word()) + "[" + id + "] AddChangeRequest failed, error=" + error,
                      "");
            Answer(tid, channel, false, error, nullptr);
            return;
        }
    }
    // The row is prepared after the service has agreed and right before the store, so it reflects
    // the record as PrepareStore left it.
    PrepareRow();
    if (!SqlStore(error)) {
        if (notices) {
            // The access service holds the change, the row does not: the two differ
            // until the next store.
            FWK_TRACE("KMBOBJECT", "716", 1,
                      std::string(Word()) + "[" + id +
                          "] accepted by the access service but not stored, error=" + error,
                      "");
        }
        StoreFailed(tid, channel, error);
        return;
    }
    FWK_TRACE("KMBOBJECT", "710", 0, std::string(Word()) + "[" + id + "] stored", "");
    Answer(tid, channel, true, "", nullptr);
}

void cKmbAccessProfile::Delete(const fwk::s_uuid& tid, fwk::cChannel* channel) {
    const std::string id = GetObjectId();
    FWK_TRACE("KMBOBJECT", "711", 0, std::string(Word()) + "[" + id + "]: remove", "");
    std::string error;
    // As in Post, the service goes first, and its refusal keeps the row. With notices disabled the
    // condition stops at its first half, and only the row is removed.
    if (NoticesEnabled() && !HostDelete(tid, error)) {
        FWK_TRACE("KMBOBJECT", "714", 1,
                  std::string(Word()) + "[" + id + "] DeleteRequest failed error=" + error, "");
        Answer(tid, channel, false, error, nullptr);
        return;
    }
    if (!SqlRemove(error)) {
        FWK_TRACE("KMBOBJECT", "713", 1,
                  std::string(Word()) + "[" + id + "] remove failed error=" + error, "");
        Answer(tid, channel, false, error, nullptr);
        return;
    }
    FWK_TRACE("KMBOBJECT", "712", 0, std::string(Word()) + "[" + id + "] removed", "");
    Answer(tid, channel, true, "", nullptr);
}

ccKmbPuxUserProfile::ccKmbPuxUserProfile() : ccKmbPuxUserProfile("generic-puxuserProfile") {}

ccKmbPuxUserProfile::ccKmbPuxUserProfile(const std::string& id)
    : cKmbAccessProfile(sTypeName(), id, "generic PUX USER Profile", kUserTable, "puxuserProfile",
                        {"usermanagement", "no xml node for puxuser-profile",
                         "no child nodes in puxuser-profile", "user-profile"}) {}

bool ccKmbPuxUserProfile::PrepareStore(std::string& error) {
    // Three inputs are possible: a real password, an empty one, or the placeholder that a GET
    // showed. The last two mean that the password is unchanged, so a user who is read and posted
    // back keeps the old one. A consequence is that the placeholder itself can't be chosen as a
    // password.
    const std::string posted = m_user.GetPassword();
    if (!posted.empty() && posted != kHidden) {
        // The text is set again through SetPassword, the same call RenewDigest uses to replace a
        // digest.
        m_user.SetPassword(posted);
        return true;
    }
    // Unchanged: the stored digest stays, and the access service, given no password,
    // keeps its own.
    fwk::s_list_iserialize stored;
    // A failed query has to stop the store; otherwise the row would be overwritten without the
    // digest it held.
    if (!SqlQueryObjects(Table(), GetObjectId(), &stored, error)) {
        return false;
    }
    // For an id without a row the list is empty, and nothing is taken over.
    for (fwk::ISerialize* object : stored) {
        if (auto* earlier = dynamic_cast<ccKmbPuxUserProfile*>(object)) {
            m_user.TakePasswordOf(earlier->m_user);
        }
    }
    // Comes after the digest has been taken over and removes the posted text, so that the
    // placeholder never reaches the access service as if it were a password.
    m_user.ForgetPassword();
    return true;
}

// Replaces an unsalted digest, which takes the plain password because a digest can't be converted
// into another. Records without such a digest return at once, so repeated calls cost no further
// store. The access service is not informed, as the password itself stays the same. A failed store
// is only traced; the caller gets no result.
void ccKmbPuxUserProfile::RenewDigest(const std::string& password) {
    if (!m_user.HasUnsaltedDigest()) {
        return;
    }
    m_user.SetPassword(password);
    PrepareRow();
    std::string error;
    const bool stored = SqlStore(error);
    FWK_TRACE("KMBOBJECT", "718", stored ? 0 : 1,
              "puxuserProfile[" + GetObjectId() + "] digest " +
                  (stored ? "renewed" : "not renewed: " + error),
              "");
}

bool ccKmbPuxUserProfile::HostAddChange(const fwk::s_uuid& tid, const std::string& requestUser,
                                        std::string& error) {
    auto* request = new accessIO::ccUserAddChangeRequest;
    // PrepareStore has run by now, so the record carries either a new password or none at all.
    request->SetUser(m_user);
    request->SetRequestUser(requestUser);
    return GetKmbProcessor()->GetProtocol()->SendPuxUserAddChangeRequest(tid, request, error);
}

bool ccKmbPuxUserProfile::HostDelete(const fwk::s_uuid& tid, std::string& error) {
    auto* request = new accessIO::ccUserDeleteRequest;
    // The service knows the user by the name in the record, which is a separate value from the
    // object id that identifies the row.
    request->SetUserName(m_user.GetUserName());
    return GetKmbProcessor()->GetProtocol()->SendPuxUserDeleteRequest(tid, request, error);
}

bool ccKmbPuxUserProfile::Validate(std::string& error) {
    auto* request = new accessIO::ccUserValidateRequest;
    request->SetUser(m_user);
    // Without a processor there is no service to ask, and the profile counts as not valid. The
    // request goes out under a default tid, because Validate is not given one.
    return GetKmbProcessor() != nullptr &&
           GetKmbProcessor()->GetProtocol()->SendPuxUserValidateRequest(fwk::s_uuid(), request,
                                                                        error);
}

ccKmbPuxRoleProfile::ccKmbPuxRoleProfile() : ccKmbPuxRoleProfile("generic-puxRoleProfile") {}

ccKmbPuxRoleProfile::ccKmbPuxRoleProfile(const std::string& id)
    : cKmbAccessProfile(sTypeName(), id, "generic PUX ROLE Profile", kRoleTable, "puxroleProfile",
                        {"rolemanagement", "no xml node for puxrole-profile",
                         "no child nodes in puxrole-profile", "role-profile"}) {}

bool ccKmbPuxRoleProfile::HostAddChange(const fwk::s_uuid& tid, const std::string& requestUser,
                                        std::string& error) {
    auto* request = new accessIO::ccRoleAddChangeRequest;
    request->SetRole(m_role);
    // The requesting user comes from Post, which takes it from the security context; it is empty
    // if the request had no context.
    request->SetRequestUser(requestUser);
    return GetKmbProcessor()->GetProtocol()->SendPuxRoleAddChangeRequest(tid, request, error);
}

bool ccKmbPuxRoleProfile::HostDelete(const fwk::s_uuid& tid, std::string& error) {
    auto* request = new accessIO::ccRoleDeleteRequest;
    // As with users, the name in the record identifies the role to the service, not the object id.
    request->SetRoleName(m_role.GetRoleName());
    return GetKmbProcessor()->GetProtocol()->SendPuxRoleDeleteRequest(tid, request, error);
}

bool ccKmbPuxRoleProfile::Validate(std::string& error) {
    auto* request = new accessIO::ccRoleValidateRequest;
    request->SetRole(m_role);
    return GetKmbProcessor() != nullptr &&
           GetKmbProcessor()->GetProtocol()->SendPuxRoleValidateRequest(fwk::s_uuid(), request,
                                                                        error);
}

ccKmbPuxUser::ccKmbPuxUser()
    : cKmbProfileFolder(
          sTypeName(), "puxuser", "Pux User Profile Folder",
          {kUserTable, "911", 0, "user", "puxuserProfileId", "no Object in request", "user"}) {}

cKmbObject* ccKmbPuxUser::AsProfile(fwk::ISerialize* object) const {
    // Null for any other type, role profiles included, so the two folders do not accept each
    // other's profiles.
    return dynamic_cast<ccKmbPuxUserProfile*>(object);
}

ccKmbPuxRole::ccKmbPuxRole()
    : cKmbProfileFolder(
          sTypeName(), "puxrole", "Pux Role Profile Folder",
          {kRoleTable, "911", 0, "role", "puxroleProfileId", "no Object in request", "role"}) {}

cKmbObject* ccKmbPuxRole::AsProfile(fwk::ISerialize* object) const {
    return dynamic_cast<ccKmbPuxRoleProfile*>(object);
}

} // namespace kmb
