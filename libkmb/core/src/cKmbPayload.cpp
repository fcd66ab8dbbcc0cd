/*
 * Gives payload classes a common version check for their binary and XML forms, reads and writes
 * base64 child nodes, and keeps the registry of creators by element name. KmbObjectFactory can
 * create an object only after Register has entered a creator for its name.
 */
#include "kmb/cKmbPayload.h"

#include "fwk/cData.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "kmb/kmb.h"
#include "treekit/xml.h"

#include <map>

namespace kmb {

namespace {
// Function-local, so registrations from any library's static objects find it built.
std::map<std::string, IRegisterKmbObject*>& Elements() {
    static std::map<std::string, IRegisterKmbObject*> elements;
    return elements;
}
} // namespace

// Only the low byte is shown, so a version of -1 appears as 255.
void TraceInvalidVersion(const std::string& traceId, const std::string& who, int version) {
    FWK_TRACE("KMBOBJECT", traceId, 1,
              who + "::Deserialize invalid version " + std::to_string(version & 0xFF), "");
}

bool cKmbPayload::ReadVersion(fwk::cSerializeBuffer& buffer, const std::string& traceId) const {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        TraceInvalidVersion(traceId, TypeName(), version);
        return false;
    }
    return true;
}

// A null or empty name falls back to defaultName. False means that there was no node and nothing
// was written.
bool cKmbPayload::BeginElement(xmlNode* node, const char* name, const char* defaultName) const {
    if (node == nullptr) {
        return false;
    }
    node->type = XML_ELEMENT_NODE;
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : defaultName);
    SerializeVersion(node);
    return true;
}

bool cKmbPayload::BeginRead(xmlNode* node, std::string& error) const {
    error.clear();
    if (node == nullptr) {
        error = "no xml node";
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, Version())) {
        error = TypeName() + " invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    return true;
}

std::string cKmbPayload::TypeInfo() const {
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "");
}

// False has two meanings: with `error` untouched the child is not the named base64 element, while
// with `error` set it is, but its text could not be decoded.
bool ReadBase64Child(const xmlNode* child, const std::string& name, fwk::cData& data,
                     std::string& error) {
    std::string text;
    std::string encoding;
    if (!xml::xmlNodeGetContentByName(child, text, name) ||
        !xml::xmlAttrGetContentByName(child, encoding, "encoding") || encoding != "b64") {
        return false;
    }
    if (!data.FromBase64(text)) {
        error = name + " base64 failed";
        return false;
    }
    return true;
}

// Writes the encoding attribute that ReadBase64Child insists on.
void WriteBase64Child(xmlNode* node, const std::string& name, const fwk::cData& data) {
    xml::xmlNodeAddAttr(xml::xmlNodeAddChild(node, name, data.ToBase64()), "encoding", "b64");
}

// The first registration of a name stays and a second one returns false. Only the pointer is kept,
// so the creator must live as long as objects may be created.
bool IRegisterKmbObject::Register(const std::string& elementName, IRegisterKmbObject* creator) {
    return Elements().emplace(elementName, creator).second;
}

fwk::ISerialize* KmbObjectFactory(const std::string& elementName) {
    const auto found = Elements().find(elementName);
    return found != Elements().end() ? found->second->CreateObject() : nullptr;
}

} // namespace kmb
