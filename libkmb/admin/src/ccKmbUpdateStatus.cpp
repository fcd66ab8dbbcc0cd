/*
 * Holds its own copy of a string map, empty if the given pointer is null, and writes each entry as
 * a child element named by its key.
 */
#include "kmb/ccKmbUpdateStatus.h"

namespace kmb {

ccKmbUpdateStatus::ccKmbUpdateStatus(const fwk::s_map_string_string* map) {
    if (map != nullptr) {
        m_map = *map;
    }
}

bool ccKmbUpdateStatus::Serialize(xmlNode*& node, const char* name) const {
    if (!NameElement(node, name)) {
        return false;
    }
    for (const auto& entry : m_map) {
        adminform::AddElement(node, entry.first, entry.second);
    }
    return true;
}

} // namespace kmb
