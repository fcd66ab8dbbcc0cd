/*
 * Supplies the child profiles of a folder, either from the object posted with a request or from
 * rows read out of the table. GetDynamicChilds picks the source, and both paths end in Adopt,
 * which references the profile, gives it the folder's processor and enters it in the children map
 * under its object id. Failures come back as false with a text in error.
 */
#include "kmb/cKmbProfileFolder.h"

#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"

namespace kmb {

cKmbProfileFolder::cKmbProfileFolder(const std::string& type, const std::string& id,
                                     const std::string& description, const KmbFolderTexts& texts)
    : cKmbResourceNode(type, id, description), m_texts(texts) {}

bool cKmbProfileFolder::GetDynamicChilds(const std::string& verb,
                                         std::vector<std::string>& segments, int index,
                                         fwk::s_map_string_string* /*query*/,
                                         const std::string& method, fwk::s_list_iserialize* objects,
                                         fwk::cMap<std::string, cKmbObject*>& children,
                                         std::string& error) {
    error.clear();
    // An index outside the path gives an empty segment instead of an invalid access: with two
    // segments, index 2 yields "".
    const std::string segment =
        index >= 0 && index < static_cast<int>(segments.size()) ? segments[index] : "";
    // A POST that names a method works on what is already stored, so it takes the read path like
    // the other verbs.
    if (verb == "POST" && method.empty()) {
        return TakePosted(verb, segment, objects, children, error);
    }
    return ReadStored(segment, children, error);
}

bool cKmbProfileFolder::TakePosted(const std::string& verb, const std::string& segment,
                                   fwk::s_list_iserialize* objects,
                                   fwk::cMap<std::string, cKmbObject*>& children,
                                   std::string& error) {
    if (objects == nullptr || objects->empty()) {
        error = "no request object found";
        return false;
    }
    // Only the first posted object is considered; further ones in the list are ignored.
    cKmbObject* posted = AsProfile(objects->front());
    if (posted == nullptr) {
        error = m_texts.wrongObject;
        return false;
    }
    // The path decides which profile is addressed: posting an object with id "b" to path "a" is
    // refused before anything is adopted.
    if (posted->GetObjectId() != segment) {
        FWK_TRACE("KMBOBJECT", m_texts.mismatchId, m_texts.mismatchLevel,
                  std::string(m_texts.word) + "[" + verb + "] store objectId mismatch, path=" +
                      segment + ", " + m_texts.idWord + "=" + posted->GetObjectId(),
                  "");
        error = "objectid mismatch with content";
        return false;
    }
    Adopt(posted, children);
    return true;
}

bool cKmbProfileFolder::ReadStored(const std::string& segment,
                                   fwk::cMap<std::string, cKmbObject*>& children,
                                   std::string& error) {
    auto* stored = new fwk::s_list_iserialize;
    if (!SqlQueryObjects(m_texts.table, segment, stored, error)) {
        FWK_TRACE("KMBOBJECT", "030", 0,
                  std::string(m_texts.queryWord) + "[query] failed, error=" + error, "");
    } else {
        for (fwk::ISerialize* object : *stored) {
            cKmbObject* profile = AsProfile(object);
            cKmbObject* known = nullptr;
            // Objects that are not profiles are skipped, and an id already in the map keeps its
            // present child, so a stored row never replaces it.
            if (profile != nullptr && !children.TryGetValue(profile->GetObjectId(), known)) {
                Adopt(profile, children);
            }
        }
    }
    // Released after success and failure alike, and only once the loop has adopted what it needs
    // from the list.
    stored->Release();
    return error.empty();
}

void cKmbProfileFolder::Adopt(cKmbObject* profile, fwk::cMap<std::string, cKmbObject*>& children) {
    // The reference is taken before the map receives the pointer, and in ReadStored before the
    // list that delivered the profile is released.
    AddRefNode(profile);
    profile->InitWithKmbProcessor(GetKmbProcessor());
    children.SetAt(profile->GetObjectId(), profile);
}

} // namespace kmb
