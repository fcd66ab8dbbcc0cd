#pragma once

#include "fwk/cData.h"

#include <string>

namespace cryptd {

// The security module, answered from files in its folder (property "crypt.sm-dir",
// default "sm" in the key directory). For the gateway ("gz") and the box ("bz") key
// sets alike: the signing requests of the three WAN keys are the files
// "<set>-wan-tls.csr", "<set>-wan-sig.csr" and "<set>-wan-enc.csr" (and an optional
// "<set>-container.bin"), put there beforehand; imported certificates are kept as
// "<set>-wan-tls.crt", "<set>-wan-sig.crt" and "<set>-wan-enc.crt"; an imported
// configuration as "iconfig.xml".
class cSecurityModule {
public:
    struct Csrs {
        fwk::cData wanTls;
        fwk::cData wanSig;
        fwk::cData wanEnc;
        fwk::cData container;
    };

    static std::string FolderFromProperties();

    explicit cSecurityModule(std::string folder) : m_folder(std::move(folder)) {}

    // `set` is "gz" or "bz".
    bool ReadCsrs(const std::string& set, Csrs& csrs, std::string& error) const;
    // Each of the three must be a certificate (PEM or DER); nothing is kept otherwise.
    bool ImportCerts(const std::string& set, const fwk::cData& wanTls, const fwk::cData& wanSig,
                     const fwk::cData& wanEnc, std::string& error) const;
    bool ImportConfig(const std::string& config, std::string& error) const;

private:
    std::string File(const std::string& name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

} // namespace cryptd
