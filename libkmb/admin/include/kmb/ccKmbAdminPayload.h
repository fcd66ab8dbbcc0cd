#pragma once

#include "kmb/cKmbPayload.h"

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_string.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

// The shapes the administration payloads share. Each payload class derives from one
// of these with itself as `Derived`, which supplies sTypeName(), the default element
// kElement and the trace id kTraceId of a byte form of another version.
namespace kmb {

namespace adminform {
// A child element holding `text`, without a text child when the text is empty.
xmlNode* AddElement(xmlNode* parent, const std::string& name, const std::string& text);
// Labelled values: "a=1, b=2" (each preceded by `separator` but the first, which is
// preceded by `first`).
std::string Labelled(const std::vector<std::pair<std::string, std::string>>& values,
                     const std::string& first, const std::string& separator);
} // namespace adminform

template <typename Derived> class ccKmbAdminPayload : public cKmbPayload {
public:
    int Version() const override { return 1; }
    std::string TypeName() const override { return Derived::sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;

protected:
    bool ReadVersion(fwk::cSerializeBuffer& buffer) const {
        return cKmbPayload::ReadVersion(buffer, Derived::kTraceId);
    }
    bool NameElement(xmlNode* node, const char* name) const {
        return BeginElement(node, name, Derived::kElement);
    }
};

// A name and a value (the configuration pairs).
template <typename Derived> class ccKmbConfigPayload : public ccKmbAdminPayload<Derived> {
public:
    ccKmbConfigPayload() = default;
    ccKmbConfigPayload(const std::string& name, const std::string& value)
        : m_name(name), m_value(value) {}
    ccKmbConfigPayload(const ccKmbConfigPayload& other)
        : ccKmbAdminPayload<Derived>(other), m_name(other.m_name), m_value(other.m_value) {}
    ccKmbConfigPayload& operator=(const ccKmbConfigPayload& other) {
        m_name = other.m_name;
        m_value = other.m_value;
        return *this;
    }

    std::string GetName() const { return m_name; }
    std::string GetValue() const { return m_value; }

    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        this->SerializeVersion(buffer);
        return m_name.Serialize(buffer) && m_value.Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        return this->ReadVersion(buffer) && m_name.Deserialize(buffer) &&
               m_value.Deserialize(buffer);
    }
    bool Serialize(xmlNode*& node, const char* name) const override {
        if (!this->NameElement(node, name)) {
            return false;
        }
        xmlNode* config = adminform::AddElement(node, "config", "");
        adminform::AddElement(config, "name", m_name);
        adminform::AddElement(config, "value", m_value);
        return true;
    }
    bool Deserialize(xmlNode*& /*node*/, std::string& error) override {
        error = "not implemented";
        return false;
    }
    std::string ToString(const std::string& format) const override {
        return (format == "SI" ? "" : this->TypeInfo()) +
               adminform::Labelled({{"name", m_name}, {"value", m_value}}, ", ", ", ");
    }

private:
    fwk::s_string m_name;
    fwk::s_string m_value;
};

// One text map after the header (status maps, update status, system time).
template <typename Derived> class ccKmbMapPayload : public ccKmbAdminPayload<Derived> {
public:
    const fwk::s_map_string_string& GetMap() const { return m_map; }

    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        this->SerializeVersion(buffer);
        return m_map.Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        return this->ReadVersion(buffer) && m_map.Deserialize(buffer);
    }
    bool Deserialize(xmlNode*& /*node*/, std::string& error) override {
        error = "not implemented";
        return false;
    }

protected:
    fwk::s_map_string_string m_map;
};

// A map payload whose text form is "type=<class>", then `Derived::kMapLabel` and the
// map's text.
template <typename Derived> class ccKmbLabelledMapPayload : public ccKmbMapPayload<Derived> {
public:
    std::string ToString(const std::string& format) const override {
        const std::string head = "type=" + Derived::sTypeName();
        const std::string map = this->m_map.ToString(format);
        if (format == "SI") {
            return head + "\r\n" + Derived::kMapLabel + "=" + map + "\r\n";
        }
        return head + " " + Derived::kMapLabel + "=" + map;
    }
};

// Byte strings travelling as base64 children marked "encoding" = "b64" (the
// security-module payloads). `Derived::kChildren` names the children,
// `Derived::kLabels` the fields in the text form; `Derived::kFirstSeparator` stands
// between the description and the first field in the long text form.
template <typename Derived, std::size_t N>
class ccKmbBytesPayload : public ccKmbAdminPayload<Derived> {
public:
    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        this->SerializeVersion(buffer);
        for (const fwk::s_data& field : m_fields) {
            if (!field.Serialize(buffer)) {
                return false;
            }
        }
        return true;
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        if (!this->ReadVersion(buffer)) {
            return false;
        }
        for (fwk::s_data& field : m_fields) {
            if (!field.Deserialize(buffer)) {
                return false;
            }
        }
        return true;
    }
    bool Serialize(xmlNode*& node, const char* name) const override {
        if (!this->NameElement(node, name)) {
            return false;
        }
        for (std::size_t i = 0; i < N; ++i) {
            WriteBase64Child(node, Derived::kChildren[i], m_fields[i].GetData());
        }
        return true;
    }
    // Undecodable base64 is passed over: the field stays as it was.
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override {
        std::vector<std::pair<std::string, std::string>> values;
        for (std::size_t i = 0; i < N; ++i) {
            values.emplace_back(Derived::kLabels[i], m_fields[i].ToString(format));
        }
        if (format == "SI") {
            return adminform::Labelled(values, "", "\r\n");
        }
        return this->TypeInfo() + adminform::Labelled(values, Derived::kFirstSeparator, ", ");
    }

protected:
    std::array<fwk::s_data, N> m_fields;
};

template <typename Derived, std::size_t N>
bool ccKmbBytesPayload<Derived, N>::Deserialize(xmlNode*& node, std::string& error) {
    if (!this->BeginRead(node, error)) {
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        for (std::size_t i = 0; i < N; ++i) {
            fwk::cData bytes;
            std::string undecodable;
            if (ReadBase64Child(child, Derived::kChildren[i], bytes, undecodable)) {
                m_fields[i] = bytes;
            }
        }
    }
    return true;
}

} // namespace kmb
