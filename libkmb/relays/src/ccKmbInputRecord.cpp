/*
 * Reads an input record from XML: the version is checked before any child is looked at, then every
 * child goes to the derived record's ReadChild, which may pass over it.
 */
#include "kmb/ccKmbInputRecord.h"

namespace kmb {

bool ccKmbInputRecord::Deserialize(xmlNode*& node, std::string& error) {
    const int version = node != nullptr ? DeserializeVersion(node) : -1;
    if (!IsVersion(version, Version())) {
        error = node == nullptr ? "no xml node"
                                : "invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        ReadChild(child);
    }
    return true;
}

} // namespace kmb
