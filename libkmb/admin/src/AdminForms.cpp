#include "kmb/ccKmbAdminPayload.h"
#include "kmb/ccKmbSystemStatus.h"

#include "treekit/xml.h"

namespace kmb {
namespace adminform {

xmlNode* AddElement(xmlNode* parent, const std::string& name, const std::string& text) {
    if (parent == nullptr) {
        return nullptr;
    }
    // An empty text would become an empty text child, which a reader walking the
    // element's children would meet as a child of its own.
    if (text.empty()) {
        return xmlNewChild(parent, nullptr, BAD_CAST name.c_str(), nullptr);
    }
    return xml::xmlNodeAddChild(parent, name, text);
}

std::string Labelled(const std::vector<std::pair<std::string, std::string>>& values,
                     const std::string& first, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += (i == 0 ? first : separator) + values[i].first + "=" + values[i].second;
    }
    return text;
}

bool WriteSharedStatus(xmlNode* node, const fwk::s_map_string_string& map) {
    xmlNode* status = nullptr;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xml::xmlNodeGetName(child) == "status") {
            status = child;
            break;
        }
    }
    if (status == nullptr) {
        status = AddElement(node, "status", "");
    }
    return map.Serialize(status, "status");
}

} // namespace adminform
} // namespace kmb
