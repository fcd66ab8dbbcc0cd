/*
 * Turns six kinds of peer request to the security module into host transactions and takes in their
 * results. Each request method has a partner: the Generate methods are answered by HaveSmGzCsr or
 * HaveSmBzCsr, the imports by the matching Imported call, and MethodGetChallenge by
 * HaveSmChallenge. The result is not in the request's return value; it comes with the partner
 * call, which names the transaction by its id. If no answer comes, TransactionTimeout ends the
 * wait.
 */
#pragma once

#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbResourceNode.h"

#include "fwk/s_data.h"

namespace kmb {

// The security-module node: certificate requests, certificate and configuration
// imports and challenges, each passed to the host as one transaction at a time. No
// value of a request or an answer is ever traced.
class ccKmbSm : public cKmbResourceNode, public cKmbHostTransaction {
public:
    ccKmbSm();
    static std::string sTypeName() { return "ccKmbSm"; }
    std::string TypeName() const override { return sTypeName(); }
    bool InitWithKmbProcessor(cKmbProcessor* processor) override;

    // Answered by HaveSmGzCsr. All six request methods share one signature, so binding a method
    // name to the wrong one would still compile.
    ResourceProcessed MethodGenerateGzCsr(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                          secureIO::ccSecurityContext* context,
                                          unsigned int fragmentation,
                                          fwk::s_map_string_string* query,
                                          fwk::s_list_iserialize* objects);
    ResourceProcessed MethodImportGzCert(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                         secureIO::ccSecurityContext* context,
                                         unsigned int fragmentation,
                                         fwk::s_map_string_string* query,
                                         fwk::s_list_iserialize* objects);
    ResourceProcessed MethodImportConfig(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                         secureIO::ccSecurityContext* context,
                                         unsigned int fragmentation,
                                         fwk::s_map_string_string* query,
                                         fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGetChallenge(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                         secureIO::ccSecurityContext* context,
                                         unsigned int fragmentation,
                                         fwk::s_map_string_string* query,
                                         fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGenerateBzCsr(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                          secureIO::ccSecurityContext* context,
                                          unsigned int fragmentation,
                                          fwk::s_map_string_string* query,
                                          fwk::s_list_iserialize* objects);
    ResourceProcessed MethodImportBzCert(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                         secureIO::ccSecurityContext* context,
                                         unsigned int fragmentation,
                                         fwk::s_map_string_string* query,
                                         fwk::s_list_iserialize* objects);

    // The host's answers; the processor calls each only while the transaction of its
    // name is open.
    void HaveSmGzCsr(const fwk::s_uuid& tid, const std::string& error, const fwk::s_data& wanTls,
                     const fwk::s_data& wanSig, const fwk::s_data& wanEnc,
                     const fwk::s_data& container);
    // Takes the same argument types in the same order as HaveSmGzCsr. The four data blocks are of
    // one type, so a swapped pair compiles without complaint and would put one request in the
    // place of another.
    void HaveSmBzCsr(const fwk::s_uuid& tid, const std::string& error, const fwk::s_data& wanTls,
                     const fwk::s_data& wanSig, const fwk::s_data& wanEnc,
                     const fwk::s_data& container);
    // The three import answers carry neither data nor a success flag, so the error text is the
    // only argument that can tell the outcome. The log profile's OnQueryLogResponse has a separate
    // bool for this.
    void HaveSmGzCertImported(const fwk::s_uuid& tid, const std::string& error);
    void HaveSmBzCertImported(const fwk::s_uuid& tid, const std::string& error);
    void HaveSmImportedConfig(const fwk::s_uuid& tid, const std::string& error);
    // Unlike the import answers, this one brings data beside the error text, because the challenge
    // itself is what the peer asked for.
    void HaveSmChallenge(const fwk::s_uuid& tid, const std::string& error,
                         const fwk::s_data& challenge);

    // "<transaction name> timeout".
    void TransactionTimeout(const fwk::s_uuid& tid) override;

protected:
    const char* DefaultElement() const override { return "sm"; }
    const char* VersionTraceId() const override { return "909"; }

private:
    // The parameters match those of HaveSmGzCsr and HaveSmBzCsr, so both can answer in one way. A
    // further data block in the answer would have to be added to all three, in the same position.
    void AnswerCsr(const fwk::s_uuid& tid, const std::string& error, const fwk::s_data& wanTls,
                   const fwk::s_data& wanSig, const fwk::s_data& wanEnc,
                   const fwk::s_data& container);
};

} // namespace kmb
