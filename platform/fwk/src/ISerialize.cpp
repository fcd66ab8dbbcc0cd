/*
 * Supplies what payload types inherit: XML conversion that fails unless overridden, and the
 * version mark, held as 16 bits in a buffer or as a "version" attribute in XML. Both version
 * readers answer -1 for a mark that cannot be read.
 */
#include "fwk/ISerialize.h"

#include "fwk/cHelper.h"
#include "fwk/cSerializeBuffer.h"

#include <cstdint>

namespace fwk {

bool ISerialize::Serialize(xmlNode*& /*node*/, const char* /*name*/) const { return false; }

bool ISerialize::Deserialize(xmlNode*& /*node*/, std::string& reason) {
    reason = "Deserialize(xml) not implemented";
    return false;
}

bool ISerialize::SerializeVersion(cSerializeBuffer& buffer) const {
    // The version must fit 16 bits; 65537 would go out as 1.
    return buffer.WriteInt(static_cast<std::uint16_t>(Version()));
}

int ISerialize::DeserializeVersion(cSerializeBuffer& buffer) const {
    std::uint16_t version = 0;
    return buffer.ReadInt(version) ? version : -1;
}

bool ISerialize::SerializeVersion(xmlNode*& node) const {
    if (node == nullptr) {
        return false;
    }
    const std::string text = std::to_string(Version());
    return xmlSetProp(node, BAD_CAST "version", BAD_CAST text.c_str()) != nullptr;
}

int ISerialize::DeserializeVersion(xmlNode*& node) const {
    if (node == nullptr) {
        return -1;
    }
    xmlChar* mark = xmlGetProp(node, BAD_CAST "version");
    if (mark == nullptr) {
        // A node without the attribute is taken to have the current version.
        return Version();
    }
    int version = -1;
    // Text that is no number and negative numbers such as "-2" both end as -1; the function goes
    // on to the common exit so that the mark is freed.
    if (!cHelper::StringToNum(reinterpret_cast<const char*>(mark), version) || version < 0) {
        version = -1;
    }
    xmlFree(mark);
    return version;
}

} // namespace fwk
