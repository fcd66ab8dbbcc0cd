#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_string.h"

#include <string>

namespace secureIO {

// The payload of "CRYPT::UPDATE-SIGNATUR-VERIFY-REQ": an update file and the file of
// its signature.
class ccUpdateSignaturVerify : public fwk::ISerialize {
public:
    ccUpdateSignaturVerify() = default;
    ccUpdateSignaturVerify(const std::string& updateFile, const std::string& signaturFile)
        : m_updateFile(updateFile), m_signaturFile(signaturFile) {}

    const std::string& GetUpdateFile() const { return m_updateFile; }
    const std::string& GetSignaturFile() const { return m_signaturFile; }

    static std::string sTypeName() { return "ccUpdateSignaturVerify"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // False at the first field that cannot be written.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_updateFile;
    fwk::s_string m_signaturFile;
};

} // namespace secureIO
