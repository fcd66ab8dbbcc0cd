/*
 * Holds one request as four independent serializable fields: two texts, the content bytes and the
 * certificate bytes. A sender fills them through the setters, in any order, and writes them with
 * Serialize; a receiver restores them with Deserialize and reads them through the getters. The
 * setters accept any value, empty ones included.
 */
#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cData.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::DECRYPT-CMS-CONTENT-REQ": content to decrypt, and the
// signing certificate of the peer it came from.
class ccCmsDecrypt : public fwk::ISerialize {
public:
    ccCmsDecrypt() = default;

    void SetAlgo(const std::string& algo) { m_algo = algo; }
    void SetOpmode(const std::string& opmode) { m_opmode = opmode; }
    void SetContent(const fwk::cData& content) { m_content = content; }
    void SetCertSignPeer(const fwk::cData& certSignPeer) { m_certSignPeer = certSignPeer; }

    const std::string& GetAlgo() const { return m_algo; }
    const std::string& GetOpmode() const { return m_opmode; }
    const fwk::cData& GetContent() const { return m_content; }
    const fwk::cData& GetCertSignPeer() const { return m_certSignPeer; }

    // Static, so the name can be had without an object; TypeName returns the same text through the
    // virtual call.
    static std::string sTypeName() { return "ccCmsDecrypt"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_algo;
    fwk::s_string m_opmode;
    fwk::s_data m_content;
    fwk::s_data m_certSignPeer;
};

} // namespace secureIO
