#pragma once

// The XML pieces the input records share: a flag child reads "true" as set and
// anything else as not set.

#include "fwk/s_bool.h"
#include "treekit/xml.h"

#include <string>

namespace kmb {

inline void WriteFlagChild(xmlNode* node, const std::string& name, bool flag) {
    xml::xmlNodeAddChild(node, name, flag ? "true" : "false");
}

inline bool ReadFlagChild(const xmlNode* child, const std::string& name, fwk::s_bool& flag) {
    std::string text;
    if (!xml::xmlNodeGetContentByName(child, text, name)) {
        return false;
    }
    flag = text == "true";
    return true;
}

} // namespace kmb
