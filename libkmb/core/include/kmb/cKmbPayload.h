#pragma once

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"

#include <string>

namespace fwk {
class cData;
}

namespace kmb {

// One trace record for a byte form of a version a reader does not take: module
// "KMBOBJECT", level 1, "<who>::Deserialize invalid version <low 8 bits>".
void TraceInvalidVersion(const std::string& traceId, const std::string& who, int version);

// The shared shape of every object that travels in a resource request or answer and
// of every resource node: helpers for the version header, the XML element and its
// version mark, base64 children and the long text form. Derived classes keep the
// slot order of fwk::ISerialize and add only their fields.
class cKmbPayload : public fwk::ISerialize {
protected:
    cKmbPayload() = default;
    cKmbPayload(const cKmbPayload&) = default;
    cKmbPayload& operator=(const cKmbPayload&) = default;

    // Reads the version header; a version other than Version() (low 8 bits) is traced
    // under `traceId` with the type name and refused.
    bool ReadVersion(fwk::cSerializeBuffer& buffer, const std::string& traceId) const;
    // Names the element (`name`, or `defaultName` when it is null or empty) and writes
    // the version mark; false for a null node.
    bool BeginElement(xmlNode* node, const char* name, const char* defaultName) const;
    // The start of every XML reader: empties `error`; "no xml node" for a null node,
    // "<type name> invalid xml version <v>" for a mark other than Version().
    bool BeginRead(xmlNode* node, std::string& error) const;
    // "typeinfo=" and the framework's text of the object: the start of the long form.
    std::string TypeInfo() const;
};

// Reads a base64 child: true when `child` is named `name`, carries "encoding" =
// "b64" and decodes into `data`; `error` is "<name> base64 failed" when it does not
// decode. Children without the attribute are passed over (false, no error).
bool ReadBase64Child(const xmlNode* child, const std::string& name, fwk::cData& data,
                     std::string& error);
// Appends a base64 child with "encoding" = "b64".
void WriteBase64Child(xmlNode* node, const std::string& name, const fwk::cData& data);

// Makes one postable class known to KmbObjectFactory (kmb.h) by its element name; a
// library defines one static object per class beside its fwk::RegisterObject.
class IRegisterKmbObject {
public:
    virtual ~IRegisterKmbObject() = default;
    virtual fwk::ISerialize* CreateObject() = 0;

protected:
    // False (the first registration stays) when the name is taken.
    static bool Register(const std::string& elementName, IRegisterKmbObject* creator);
};

template <typename T> class RegisterKmbObject : public IRegisterKmbObject {
public:
    explicit RegisterKmbObject(const std::string& elementName) { Register(elementName, this); }
    fwk::ISerialize* CreateObject() override { return new T(); }
};

} // namespace kmb
