#pragma once

#include "kmb/cKmbResourceNode.h"

#include <string>

namespace kmb {

// What tells one profile folder from another: its table and the words of its traces
// and refusals.
struct KmbFolderTexts {
    const char* table;       // the profiles' table (a code constant)
    const char* mismatchId;  // trace id of a posted profile under another id
    int mismatchLevel;       // and its level
    const char* word;        // "relays" in "relays[POST] store objectId mismatch, ..."
    const char* idWord;      // "relayProfileId" in "..., relayProfileId=<id>"
    const char* wrongObject; // refusal of a first request object of another class
    const char* queryWord;   // "relays" in "relays[query] failed, error=..."
};

// A folder of stored profiles. A store request (POST without a method) reaches the
// posted profile, which must carry the id of its path; every other request reaches
// the stored profile of that id (an empty id: all of them), read anew each time.
class cKmbProfileFolder : public cKmbResourceNode {
public:
    cKmbProfileFolder(const std::string& type, const std::string& id,
                      const std::string& description, const KmbFolderTexts& texts);

    bool GetDynamicChilds(const std::string& verb, std::vector<std::string>& segments, int index,
                          fwk::s_map_string_string* query, const std::string& method,
                          fwk::s_list_iserialize* objects,
                          fwk::cMap<std::string, cKmbObject*>& children,
                          std::string& error) override;

protected:
    // The object as a profile of the folder's class, or null for any other object.
    virtual cKmbObject* AsProfile(fwk::ISerialize* object) const = 0;

private:
    bool TakePosted(const std::string& verb, const std::string& segment,
                    fwk::s_list_iserialize* objects, fwk::cMap<std::string, cKmbObject*>& children,
                    std::string& error);
    bool ReadStored(const std::string& segment, fwk::cMap<std::string, cKmbObject*>& children,
                    std::string& error);
    // Binds the profile and hands it to the dispatch with one reference.
    void Adopt(cKmbObject* profile, fwk::cMap<std::string, cKmbObject*>& children);

    KmbFolderTexts m_texts;
};

} // namespace kmb
