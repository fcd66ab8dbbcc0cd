/*
 * Holds three certificate requests, for WAN TLS, signature and encryption, together with a
 * container, and moves them through a byte buffer and into text. The container comes last in the
 * buffer, after the three requests.
 */
#include "secureio/ccSmCsr.h"

#include "PayloadForms.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"

namespace secureIO {

fwk::RegisterObject<ccSmCsr> r_ccSmCsr;

bool ccSmCsr::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    // Unlike payloads that ignore the results of their fields, this one stops at the first field
    // that fails and returns false. The buffer then already holds the version and the earlier
    // fields.
    return m_wanTls.Serialize(buffer) && m_wanSig.Serialize(buffer) && m_wanEnc.Serialize(buffer) &&
           m_container.Serialize(buffer);
}

bool ccSmCsr::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(*this, buffer, "ccSmCsr", "KMBOBJECT", "903", "ccSmGenerateGzCsr.cpp",
                       __LINE__) &&
           m_wanTls.Deserialize(buffer) && m_wanSig.Deserialize(buffer) &&
           m_wanEnc.Deserialize(buffer) && m_container.Deserialize(buffer);
}

std::string ccSmCsr::ToString(const std::string& format) const {
    if (format == "SI") {
        return "wanTls=" + m_wanTls.ToString(format) + "\r\nwanSig=" + m_wanSig.ToString(format) +
               "\r\nwanEnc=" + m_wanEnc.ToString(format) +
               "\r\ncontainer=" + m_container.ToString(format);
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") +
           ", wanTls=" + m_wanTls.ToString(format) + ", wanSig=" + m_wanSig.ToString(format) +
           ", wanEnc=" + m_wanEnc.ToString(format);
}

} // namespace secureIO
