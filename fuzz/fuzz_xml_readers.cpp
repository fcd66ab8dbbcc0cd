// The XML reader of every registered payload: the first byte picks the type, the
// rest is the document whose root element the object reads.
#include "fwk/ISerialize.h"
#include "fwk/cObjectFactory.h"
#include "treekit/xml.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> types = fwk::cObjectFactory::RegisteredTypes();
    if (size < 1 || types.empty()) {
        return 0;
    }
    xmlDoc* doc = xml::xmlParseSafe(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (doc == nullptr) {
        return 0;
    }
    fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(types[data[0] % types.size()]);
    xmlNode* root = xmlDocGetRootElement(doc);
    std::string reason;
    if (root != nullptr && object->Deserialize(root, reason)) {
        (void)object->ToString("");
    }
    object->Release();
    xmlFreeDoc(doc);
    return 0;
}
