/*
 * Writes the status map into a status element below the node that NameElement prepares, and stops
 * early if that preparation fails.
 */
#include "kmb/ccKmbHanStatus.h"

namespace kmb {

bool ccKmbHanStatus::Serialize(xmlNode*& node, const char* name) const {
    if (!NameElement(node, name)) {
        return false;
    }
    xmlNode* status = adminform::AddElement(node, "status", "");
    return m_map.Serialize(status, "status");
}

bool ccKmbHanStatus::Deserialize(xmlNode*& /*node*/, std::string& error) {
    error = "not imlemented";
    return false;
}

} // namespace kmb
