// The import of a defaults file into a new resource database: each profile element
// is created, or updated when it exists, through the processor's own tree.
#include "kmb/cKmbProcessor.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbNetwork.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbUser.h"
#include "treekit/xml.h"

#include <fcntl.h>

namespace kmb {

namespace {
// A defaults file holds a handful of profiles; anything larger is not one.
constexpr std::size_t kMaxDefaultsFileBytes = 1024 * 1024;

// Used for the error text only: value starts out empty, so the result of the lookup is not needed
// and a missing attribute shows as nothing.
std::string Attribute(const xmlNode* node, const char* name) {
    std::string value;
    xml::xmlAttrGetContentByName(node, value, name);
    return value;
}
} // namespace

// Works for one profile class T. The id attribute completes the path: the prefix "/pux/kmb/han/"
// and the id "service" give "/pux/kmb/han/service".
template <typename T>
bool cKmbProcessor::CreateDefaultObjektFromXml(xmlNode* element, const std::string& prefix,
                                               std::string& error) {
    std::string id;
    if (!xml::xmlAttrGetContentByName(element, id, "id")) {
        error = "invalid xml node, no id found";
        return false;
    }
    const std::string path = prefix + id;
    // An existing profile is loaded first and the XML is read over it; only an unknown path gets a
    // new object.
    T* profile = GetKmbObject<T>(path, error);
    if (profile == nullptr) {
        profile = new T(id);
    }
    // Deserialize takes the pointer by reference, so it gets a copy it may change.
    xmlNode* node = element;
    if (!profile->Deserialize(node, error)) {
        profile->Release();
        return false;
    }
    return PutKmbObject<T>(profile, path, error);
}

bool cKmbProcessor::CreateDefaults(const std::string& file, std::string& error) {
    error.clear();
    // The defaults are optional: no file means nothing to import, which is a success.
    if (!fwk::cFile::Exists(file)) {
        return true;
    }
    // The same parser as for every document from outside: no network, no DTD, no
    // entities.
    fwk::cFile reader;
    fwk::cData bytes;
    xmlDoc* doc = nullptr;
    // One byte more than allowed is asked for, so that a file of 1048577 bytes shows up as too
    // large instead of being cut to 1048576 and parsed. It is then reported as a parsing error,
    // since doc stays null.
    if (reader.Open(file, O_RDONLY) && reader.Read(bytes, kMaxDefaultsFileBytes + 1) &&
        bytes.Size() <= kMaxDefaultsFileBytes) {
        doc = xml::xmlParseSafe(
            std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
    }
    if (doc == nullptr) {
        error = "error parsing XML file '" + file + "'";
        return false;
    }
    xmlNode* root = xmlDocGetRootElement(doc);
    if (root == nullptr) {
        error = "error get root element '" + file + "'";
        xmlFreeDoc(doc);
        return false;
    }
    using Create = bool (cKmbProcessor::*)(xmlNode*, const std::string&, std::string&);
    struct Kind {
        const char* element;
        Create create;
        const char* prefix;
    };
    // A new kind of default needs one row here: its element name, its class and the path it is
    // stored under.
    const Kind kinds[] = {
        {"han-profile", &cKmbProcessor::CreateDefaultObjektFromXml<ccKmbHanProfile>,
         "/pux/kmb/han/"},
        {"network-profile", &cKmbProcessor::CreateDefaultObjektFromXml<ccKmbNetworkProfile>,
         "/pux/kmb/network/"},
        {"user-profile", &cKmbProcessor::CreateDefaultObjektFromXml<ccKmbUserProfile>,
         "/pux/kmb/user/"},
        {"log-profile", &cKmbProcessor::CreateDefaultObjektFromXml<ccKmbLogProfile>,
         "/pux/kmb/log/"},
        {"cls-profile", &cKmbProcessor::CreateDefaultObjektFromXml<ccKmbRelayProfile>,
         "/pux/kmb/cls/relays/"},
    };
    // The loop goes by the error text and not by the result of the create step, so a step must set
    // error to stop the import. Profiles stored before that point are not taken back here.
    for (xmlNode* child = root->children; child != nullptr && error.empty(); child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        const std::string name = xml::xmlNodeGetName(child);
        // An element that matches no row is passed over without an error.
        for (const Kind& kind : kinds) {
            if (name == kind.element) {
                (this->*kind.create)(child, kind.prefix, error);
            }
        }
        if (!error.empty()) {
            // A user profile without an id gives "<user-profile id=> :invalid xml node, no id
            // found".
            error = "<" + name + " id=" + Attribute(child, "id") + "> :" + error;
        }
    }
    // The child pointers belong to the document, so it is freed only after the loop.
    xmlFreeDoc(doc);
    return error.empty();
}

} // namespace kmb
