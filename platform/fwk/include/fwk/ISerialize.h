#pragma once

#include "fwk/IGarbageCollectable.h"

#include <libxml/tree.h>

#include <string>

namespace fwk {

class cSerializeBuffer;

// Base of every payload and persisted object. Every byte form starts with a version
// header holding Version(); every XML form carries a version mark. Readers accept an
// object when the low 8 bits of the version read equal the version they know
// (IsVersion). The virtual operations keep this order in every payload class.
class ISerialize : public IGarbageCollectable {
public:
    ~ISerialize() override = default;

    virtual int Version() const = 0;
    virtual std::string TypeName() const = 0;
    virtual bool Serialize(cSerializeBuffer& buffer) const = 0;
    virtual bool Deserialize(cSerializeBuffer& buffer) = 0;
    // Defaults for a class without an XML form.
    virtual bool Serialize(xmlNode*& node, const char* name) const;
    virtual bool Deserialize(xmlNode*& node, std::string& reason);
    virtual std::string ToString(const std::string& format) const = 0;

    // The version header: 2 bytes, little-endian.
    bool SerializeVersion(cSerializeBuffer& buffer) const;
    // The version read, or -1 when the buffer holds no header.
    int DeserializeVersion(cSerializeBuffer& buffer) const;
    // The XML version mark: the attribute "version" in decimal.
    bool SerializeVersion(xmlNode*& node) const;
    // The mark read; an element without one is taken to be of this object's own
    // Version() (documents from HAN peers carry none); -1 for a mark that is no number.
    int DeserializeVersion(xmlNode*& node) const;

    // True when the low 8 bits of a version read equal the expected version.
    static bool IsVersion(int read, int expected) { return read >= 0 && (read & 0xFF) == expected; }

protected:
    ISerialize() = default;
    ISerialize(const ISerialize&) = default;
    ISerialize& operator=(const ISerialize&) = default;
};

} // namespace fwk
