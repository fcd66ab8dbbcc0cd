// Security-module requests, which go to the crypto service, and their answers.
#include "cFlowhostService.h"

#include "fwk/s_data.h"
#include "secureio/ccSmCsr.h"

namespace flowhost {

// Passes security-module requests to the crypto client and gives their results to the processor. A
// request can end in two ways: if the client refuses it at once, the matching processor method is
// called from inside the request with the client's error; otherwise the answer is left to the
// callback of the same operation, under the same transaction id. Both ways lead to the same
// processor method, so the processor need not tell them apart.
void cFlowhostService::GenerateGzCsr(const fwk::s_uuid& tid, const fwk::s_data& pacePin,
                                     const fwk::s_data& rootCa, const fwk::s_data& platformKey,
                                     const fwk::s_data& issuer) {
    std::string error;
    // A false return is answered here, before this method returns; after a true one the answer is
    // left to OnSmGzCsrGenerated.
    if (!m_crypt.SmGenerateGzCsr(tid, pacePin, rootCa, platformKey, issuer, error)) {
        // One empty value fills all four places, the shape CsrParts gives when a callback brings
        // no set.
        const fwk::s_data none;
        m_processor->HaveSmGzCsr(tid, error, none, none, none, none);
    }
}

void cFlowhostService::ImportGzCert(const fwk::s_uuid& tid, const fwk::s_data& wanTls,
                                    const fwk::s_data& wanSig, const fwk::s_data& wanEnc) {
    std::string error;
    if (!m_crypt.SmImportGzCert(tid, wanTls, wanSig, wanEnc, error)) {
        m_processor->HaveSmGzCertImported(tid, error);
    }
}

void cFlowhostService::ImportConfig(const fwk::s_uuid& tid, fwk::s_map_string_string* query) {
    // The configuration document travels as the query parameter "config".
    fwk::s_string config;
    // A null query is not refused here: config stays empty and the import is still tried, so a
    // refusal of it comes back as that call's error.
    if (query != nullptr) {
        query->TryGetValue(fwk::s_string("config"), config);
    }
    std::string error;
    if (!m_crypt.SmImportIConfig(tid, config.str(), error)) {
        m_processor->HaveSmImportedConfig(tid, error);
    }
}

void cFlowhostService::GetChallenge(const fwk::s_uuid& tid) {
    std::string error;
    if (!m_crypt.SmGenerateChallenge(tid, error)) {
        // An empty challenge goes with the error, as in OnSmChallengeGenerated when it is given a
        // null one.
        m_processor->HaveSmChallenge(tid, error, fwk::s_data());
    }
}

void cFlowhostService::GenerateBzCsr(const fwk::s_uuid& tid, const fwk::cData& authData) {
    std::string error;
    if (!m_crypt.SmGenerateBzCsr(tid, authData, error)) {
        const fwk::s_data none;
        m_processor->HaveSmBzCsr(tid, error, none, none, none, none);
    }
}

void cFlowhostService::ImportBzCert(const fwk::s_uuid& tid, const fwk::s_data& wanTls,
                                    const fwk::s_data& wanSig, const fwk::s_data& wanEnc) {
    std::string error;
    if (!m_crypt.SmImportBzCert(tid, wanTls, wanSig, wanEnc, error)) {
        m_processor->HaveSmBzCertImported(tid, error);
    }
}

namespace {
// The four byte strings of a certificate request set; empty ones without a set.
struct CsrParts {
    explicit CsrParts(const secureIO::ccSmCsr* csr) {
        // Without a set the members keep their default, empty state, so the callbacks can pass
        // them on without a null check of their own.
        if (csr != nullptr) {
            tls = csr->GetWanTls();
            sig = csr->GetWanSig();
            enc = csr->GetWanEnc();
            container = csr->GetContainer();
        }
    }
    fwk::s_data tls, sig, enc, container;
};
} // namespace

void cFlowhostService::OnSmGzCsrGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                          fwk::cObject*, const std::string& error,
                                          secureIO::ccSmCsr* csr) {
    const CsrParts parts(csr);
    // The error goes on unchanged beside the parts: a failure without a set reaches the processor
    // as its text and four empty values.
    m_processor->HaveSmGzCsr(tid, error, parts.tls, parts.sig, parts.enc, parts.container);
}

void cFlowhostService::OnSmBzCsrGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                          fwk::cObject*, const std::string& error,
                                          secureIO::ccSmCsr* csr) {
    const CsrParts parts(csr);
    m_processor->HaveSmBzCsr(tid, error, parts.tls, parts.sig, parts.enc, parts.container);
}

void cFlowhostService::OnSmGzCertImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                          fwk::cObject*, const std::string& error) {
    m_processor->HaveSmGzCertImported(tid, error);
}

void cFlowhostService::OnSmBzCertImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                          fwk::cObject*, const std::string& error) {
    m_processor->HaveSmBzCertImported(tid, error);
}

// The list of objects that comes with the answer is not used; the processor gets the transaction
// id and the error text.
void cFlowhostService::OnSmIConfigImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                           fwk::cObject*, fwk::s_list_iserialize*,
                                           const std::string& error) {
    m_processor->HaveSmImportedConfig(tid, error);
}

void cFlowhostService::OnSmChallengeGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                              fwk::cObject*, const std::string& error,
                                              fwk::s_data* challenge) {
    // The pointer may be null, for which an empty value is passed in its place.
    m_processor->HaveSmChallenge(tid, error, challenge != nullptr ? *challenge : fwk::s_data());
}

} // namespace flowhost
