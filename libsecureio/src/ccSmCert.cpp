/*
 * Holds three certificates, for WAN TLS, signature and encryption, and converts them to and from
 * both a byte buffer and XML. The buffer form depends on field order, while the XML form finds its
 * values by element name. The element names appear in two tables, one for writing and one for
 * reading, which must agree.
 */
#include "secureio/ccSmCert.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"
#include "treekit/xml.h"

namespace secureIO {

fwk::RegisterObject<ccSmCert> r_ccSmCert;

bool ccSmCert::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    return m_wanTls.Serialize(buffer) && m_wanSig.Serialize(buffer) && m_wanEnc.Serialize(buffer);
}

bool ccSmCert::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccSmCert", "KMBOBJECT", "903", "ccSmGenerateGzCsr.cpp",
                       __LINE__) &&
           m_wanTls.Deserialize(buffer) && m_wanSig.Deserialize(buffer) &&
           m_wanEnc.Deserialize(buffer);
}

bool ccSmCert::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    // A null or empty name falls back to "sm-cert".
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : "sm-cert");
    SerializeVersion(node);
    const std::pair<const char*, const fwk::s_data*> children[] = {
        {"wan-tls", &m_wanTls}, {"wan-sig", &m_wanSig}, {"wan-enc", &m_wanEnc}};
    for (const auto& child : children) {
        xmlNode* element =
            xml::xmlNodeAddChild(node, child.first, child.second->GetData().ToBase64());
        // The attribute is required on the way back: Deserialize ignores an element that does not
        // carry "b64" here.
        xml::xmlNodeAddAttr(element, "encoding", "b64");
    }
    return true;
}

bool ccSmCert::Deserialize(xmlNode*& node, std::string& err) {
    err.clear();
    if (node == nullptr) {
        err = "no xml node";
        return false;
    }
    const int version = DeserializeVersion(node);
    // The error text shows only the low byte of the version, so 0x0102 is reported as 2.
    if (!IsVersion(version, 1)) {
        err = "ccSmCert invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    const std::pair<const char*, fwk::s_data*> fields[] = {
        {"wan-tls", &m_wanTls}, {"wan-sig", &m_wanSig}, {"wan-enc", &m_wanEnc}};
    // Each child is tried against all three names, so the order of the elements does not matter.
    // Child nodes that match none of them are passed over.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        for (const auto& field : fields) {
            std::string text;
            std::string encoding;
            if (xml::xmlNodeGetContentByName(child, text, field.first) &&
                xml::xmlAttrGetContentByName(child, encoding, "encoding") && encoding == "b64") {
                field.second->GetData().FromBase64(text);
            }
        }
    }
    // An element that is absent leaves its field as it was and is no failure, so a caller who
    // needs all three has to check the fields.
    return true;
}

std::string ccSmCert::ToString(const std::string& format) const {
    if (format == "SI") {
        return "wanTls=" + m_wanTls.ToString(format) + "\r\nwanSig=" + m_wanSig.ToString(format) +
               "\r\nwanEnc=" + m_wanEnc.ToString(format);
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") +
           ", wanTls=" + m_wanTls.ToString(format) + ", wanSig=" + m_wanSig.ToString(format) +
           ", wanEnc=" + m_wanEnc.ToString(format);
}

} // namespace secureIO
