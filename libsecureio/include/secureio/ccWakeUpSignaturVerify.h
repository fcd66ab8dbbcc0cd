#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::WAKEUP-SIGNATUR-VERIFY-REQ": data and the signature over it
// to check, with the method to check it by.
class ccWakeUpSignaturVerify : public fwk::ISerialize {
public:
    ccWakeUpSignaturVerify() = default;

    // Sets the three fields. Always true.
    bool Init(const std::string& methode, const fwk::cData& data, const fwk::cData& signatur);

    const std::string& GetMethode() const { return m_methode; }
    const fwk::cData& GetData() const { return m_data; }
    const fwk::cData& GetSignatur() const { return m_signatur; }

    static std::string sTypeName() { return "ccWakeUpSignaturVerify"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_methode;
    fwk::s_data m_data;
    fwk::s_data m_signatur;
};

} // namespace secureIO
