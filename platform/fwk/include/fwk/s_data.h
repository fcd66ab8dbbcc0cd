/*
 * Lets raw bytes travel as a payload by wrapping a cData and adding the version, type name and
 * serialising calls of ISerialize.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"

namespace fwk {

// Serialisable bytes. Byte form: version header, the length as 4 bytes, the bytes.
// Text form: the cData's text form.
class s_data : public ISerialize {
public:
    s_data() = default;
    s_data(const cData& data) : m_data(data) {}
    s_data(const s_data&) = default;
    s_data& operator=(const s_data&) = default;
    // Takes a plain cData straight into m_data; without this overload the converting constructor
    // would first build a temporary s_data.
    s_data& operator=(const cData& data) {
        m_data.Assign(data.Data(), data.Size());
        return *this;
    }

    // Hands out the held object itself, so a caller can change the bytes in place.
    cData& GetData() { return m_data; }
    const cData& GetData() const { return m_data; }
    operator const cData&() const { return m_data; }

    static std::string sTypeName() { return "s_data"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    cData m_data;
};

} // namespace fwk
