#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cMap.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_map_string_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::CERTIFICATE-GENERATE-REQ": the subject of the certificate
// to make (attribute name to value) and its validity in days.
class ccCertificateGenerateReq : public fwk::ISerialize {
public:
    ccCertificateGenerateReq() = default;

    // Replaces the whole subject with a copy of the map.
    void SetSubject(const fwk::cMap<std::string, std::string>& subject) { m_subject = subject; }
    void SetValidDays(unsigned int validDays) { m_validDays = validDays; }

    const fwk::s_map_string_string& GetSubject() const { return m_subject; }
    unsigned int GetValidDays() const { return m_validDays; }

    static std::string sTypeName() { return "ccCertificateGenerateReq"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_map_string_string m_subject;
    fwk::s_basic_int<unsigned int> m_validDays = 365;
};

} // namespace secureIO
