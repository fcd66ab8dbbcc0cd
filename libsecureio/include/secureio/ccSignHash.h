/*
 * Carries a text and a hash as one serializable request. There are no setters: the values arrive
 * through the two-argument constructor, or through Deserialize, and are then read with the
 * getters.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::SIGN-HASH-REQ": a hash to sign and the mode the TLS session
// asked for.
class ccSignHash : public fwk::ISerialize {
public:
    // A receiver starts from this empty object, because Deserialize needs an existing one to fill.
    ccSignHash() = default;
    ccSignHash(const std::string& opmode, const fwk::cData& hash)
        : m_opmode(opmode), m_hash(hash) {}

    const std::string& GetOpmode() const { return m_opmode; }
    const fwk::cData& GetHash() const { return m_hash; }

    static std::string sTypeName() { return "ccSignHash"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_opmode;
    fwk::s_data m_hash;
};

} // namespace secureIO
