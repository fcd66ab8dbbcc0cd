/*
 * Builds file names from a key set name such as "gz", reads signing requests from one folder and
 * writes certificates and a configuration into it. The folder name is the only state and no
 * contents are kept between calls, so a file put there later is found by the next call. A failure
 * comes back as false with a reason text for the caller.
 */
#include "cSecurityModule.h"

#include "cKeyVault.h"

#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "syskit/sysk.h"

#include <sys/stat.h>

namespace cryptd {

std::string cSecurityModule::FolderFromProperties() {
    return fwk::fwkProperties().GetStringForKey("crypt.sm-dir", sysk::GetSystemDir(3) + "/sm");
}

bool cSecurityModule::ReadCsrs(const std::string& set, Csrs& csrs, std::string& error) const {
    if (!fwk::cFile::ReadAll(File(set + "-wan-tls.csr"), csrs.wanTls) ||
        !fwk::cFile::ReadAll(File(set + "-wan-sig.csr"), csrs.wanSig) ||
        !fwk::cFile::ReadAll(File(set + "-wan-enc.csr"), csrs.wanEnc)) {
        // Peers see the error: the folder is traced only.
        error = "no " + set + " signing requests";
        FWK_TRACE("CRYPTD", "040", 1, error, m_folder);
        return false;
    }
    // The container is optional: without its file the call still succeeds, and the caller gets
    // empty bytes rather than whatever csrs held before.
    if (!fwk::cFile::ReadAll(File(set + "-container.bin"), csrs.container)) {
        csrs.container.Clear();
    }
    return true;
}

bool cSecurityModule::ImportCerts(const std::string& set, const fwk::cData& wanTls,
                                  const fwk::cData& wanSig, const fwk::cData& wanEnc,
                                  std::string& error) const {
    const struct {
        const char* name;
        const fwk::cData& cert;
    } certs[] = {{"wan-tls", wanTls}, {"wan-sig", wanSig}, {"wan-enc", wanEnc}};
    // All three are checked before the first is written, so a bad wan-enc leaves the stored
    // wan-tls and wan-sig files as they were.
    for (const auto& cert : certs) {
        if (!cKeyVault::IsCertificate(cert.cert)) {
            error = std::string("invalid certificate ") + cert.name;
            return false;
        }
    }
    ::mkdir(m_folder.c_str(), 0700);
    // The folder may exist already, so the result of mkdir is not looked at; if there is no
    // folder, the first write fails and reports it.
    for (const auto& cert : certs) {
        const std::string path = File(set + "-" + cert.name + ".crt");
        if (!fwk::cFile::WriteAtomic(path, cert.cert.Data(), cert.cert.Size(), 0644)) {
            error = std::string("cannot store certificate ") + cert.name;
            FWK_TRACE("CRYPTD", "041", 1, error, path);
            return false;
        }
    }
    return true;
}

bool cSecurityModule::ImportConfig(const std::string& config, std::string& error) const {
    ::mkdir(m_folder.c_str(), 0700);
    const std::string path = File("iconfig.xml");
    // An empty configuration is refused before the write, so one stored earlier stays.
    if (config.empty() || !fwk::cFile::WriteAtomic(path, config.data(), config.size(), 0600)) {
        error = config.empty() ? "empty configuration" : "cannot store the configuration";
        FWK_TRACE("CRYPTD", "042", 1, error, path);
        return false;
    }
    return true;
}

} // namespace cryptd
