#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::USER-AUTHORIZE-REQ": who asks to be let in, how, and the
// credential that proves it.
class ccUserAuthorization : public fwk::ISerialize {
public:
    ccUserAuthorization() = default;

    void SetOpmode(const std::string& opmode) { m_opmode = opmode; }
    void SetName(const std::string& name) { m_name = name; }
    void SetIdentification(const fwk::cData& identification) { m_identification = identification; }

    const std::string& GetOpmode() const { return m_opmode; }
    const std::string& GetName() const { return m_name; }
    const fwk::cData& GetIdentification() const { return m_identification; }

    static std::string sTypeName() { return "ccUserAuthorization"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // The identification is a credential: it shows as a mask only.
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_opmode;
    fwk::s_string m_name;
    fwk::s_data m_identification;
};

} // namespace secureIO
