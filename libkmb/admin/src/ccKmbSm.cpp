/*
 * Offers the operations of a security module to a peer and carries them out through the host
 * protocol. Each method opens a host transaction, checks its input and starts the operation; the
 * matching HaveSm callback later closes that transaction under the same tid, with the result or an
 * error text. Input errors close it straight away, and TransactionTimeout does so if the host does
 * not answer. Throughout the callbacks an empty error text means success.
 */
#include "kmb/ccKmbSm.h"

#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbSmCert.h"
#include "kmb/ccKmbSmGenerateGz.h"

#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"

namespace kmb {

namespace {
// Looks at the first object only and ignores further ones. A missing list, an empty list and an
// object of another type all give null, so callers need a single check. The test for empty has to
// precede front(), which is undefined on an empty list.
template <typename T> T* FirstObject(fwk::s_list_iserialize* objects) {
    return objects != nullptr && !objects->empty() ? dynamic_cast<T*>(objects->front()) : nullptr;
}

// Wraps a single result, because CloseHostTransaction takes its objects as a list. The list is
// created on the heap, as it has to outlive this call.
fwk::s_list_iserialize* ListOf(fwk::ISerialize* object) {
    auto* list = new fwk::s_list_iserialize;
    list->push_back(object);
    return list;
}
} // namespace

ccKmbSm::ccKmbSm() : cKmbResourceNode(sTypeName(), "sm", "Security Module Node") {}

bool ccKmbSm::InitWithKmbProcessor(cKmbProcessor* processor) {
    if (!cKmbResourceNode::InitWithKmbProcessor(processor)) {
        return false;
    }
    // A handler's position among the last three arguments matters. The methods that take an
    // object, and import-iconfig, use the second; getchallenge and generate-bz-csr use the first,
    // as they need at most query values.
    AddMethod("generate-gz-csr", "generate GZ CSR", nullptr,
              KmbHandler(&ccKmbSm::MethodGenerateGzCsr), nullptr);
    AddMethod("import-gz-cert", "import GZ certificates", nullptr,
              KmbHandler(&ccKmbSm::MethodImportGzCert), nullptr);
    AddMethod("import-iconfig", "import inital configuration", nullptr,
              KmbHandler(&ccKmbSm::MethodImportConfig), nullptr);
    AddMethod("getchallenge", "create sm-challange", KmbHandler(&ccKmbSm::MethodGetChallenge),
              nullptr, nullptr);
    AddMethod("generate-bz-csr", "generate BZ CSR", KmbHandler(&ccKmbSm::MethodGenerateBzCsr),
              nullptr, nullptr);
    AddMethod("import-bz-cert", "import BZ certificates", nullptr,
              KmbHandler(&ccKmbSm::MethodImportBzCert), nullptr);
    return true;
}

ResourceProcessed ccKmbSm::MethodGenerateGzCsr(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext*, unsigned int,
                                               fwk::s_map_string_string*,
                                               fwk::s_list_iserialize* objects) {
    // The transaction is opened before the input is checked, because the errors below are reported
    // by closing it. If it can't be opened, nothing is started and the request counts as not
    // processed.
    if (!OpenHostTransaction("sm-generate-gz-csr", "generate-gz-csr", tid, channel)) {
        return NotProcessed;
    }
    auto* request = FirstObject<ccKmbSmGenerateGz>(objects);
    if (request == nullptr) {
        // The peer gets its answer through this call, which is why the method then returns
        // Processed although the operation never started.
        CloseHostTransaction(tid, false, "no sm-generate-gz found", nullptr);
        return Processed;
    }
    // Only starts the work. The transaction stays open until HaveSmGzCsr is called with the same
    // tid, so nothing may be answered here.
    GetKmbProcessor()->GetProtocol()->GenerateGzCsr(tid, request->GetPacePin(),
                                                    request->GetRootCa(), request->GetPlatformKey(),
                                                    request->GetIssuer());
    return Processed;
}

ResourceProcessed ccKmbSm::MethodImportGzCert(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext*, unsigned int,
                                              fwk::s_map_string_string*,
                                              fwk::s_list_iserialize* objects) {
    if (!OpenHostTransaction("sm-import-gz-cert", "import-gz-cert", tid, channel)) {
        return NotProcessed;
    }
    // GZ and BZ imports take the same object type, so the object does not show which kind it
    // holds; the method that was called decides.
    auto* cert = FirstObject<ccKmbSmCert>(objects);
    if (cert == nullptr) {
        CloseHostTransaction(tid, false, "no sm-cert found", nullptr);
        return Processed;
    }
    GetKmbProcessor()->GetProtocol()->ImportGzCert(tid, cert->GetWanTls(), cert->GetWanSig(),
                                                   cert->GetWanEnc());
    return Processed;
}

ResourceProcessed ccKmbSm::MethodImportBzCert(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext*, unsigned int,
                                              fwk::s_map_string_string*,
                                              fwk::s_list_iserialize* objects) {
    if (!OpenHostTransaction("sm-import-bz-cert", "import-bz-cert", tid, channel)) {
        return NotProcessed;
    }
    auto* cert = FirstObject<ccKmbSmCert>(objects);
    if (cert == nullptr) {
        CloseHostTransaction(tid, false, "no sm-cert found", nullptr);
        return Processed;
    }
    // HaveSmBzCertImported ends this transaction, while the GZ import has its own callback.
    GetKmbProcessor()->GetProtocol()->ImportBzCert(tid, cert->GetWanTls(), cert->GetWanSig(),
                                                   cert->GetWanEnc());
    return Processed;
}

ResourceProcessed ccKmbSm::MethodImportConfig(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext*, unsigned int,
                                              fwk::s_map_string_string* query,
                                              fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("sm-import-config", "import-config", tid, channel)) {
        return NotProcessed;
    }
    // The complete query is handed on and its values are interpreted behind the protocol
    // interface; HaveSmImportedConfig reports the outcome.
    GetKmbProcessor()->GetProtocol()->ImportConfig(tid, query);
    return Processed;
}

ResourceProcessed ccKmbSm::MethodGetChallenge(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext*, unsigned int,
                                              fwk::s_map_string_string*, fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("sm-getchallenge", "get-challenge", tid, channel)) {
        return NotProcessed;
    }
    GetKmbProcessor()->GetProtocol()->GetChallenge(tid);
    return Processed;
}

ResourceProcessed ccKmbSm::MethodGenerateBzCsr(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext*, unsigned int,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("sm-generate-bz-csr", "generate-bz-csr", tid, channel)) {
        return NotProcessed;
    }
    fwk::s_string auth;
    // The null test has to come first, as a request without a query has nothing to search. Both
    // cases give the peer the same message.
    if (query == nullptr || !query->TryGetValue(fwk::s_string("auth"), auth)) {
        CloseHostTransaction(tid, false, "missing parameter auth", nullptr);
        return Processed;
    }
    fwk::cData bytes;
    // The protocol expects raw bytes, so the text is decoded here: "AQID" becomes the three bytes
    // 1, 2 and 3. Text that can't be decoded ends the transaction before the host is involved.
    if (!bytes.FromBase64(auth.str())) {
        CloseHostTransaction(tid, false, "syntax error in auth", nullptr);
        return Processed;
    }
    GetKmbProcessor()->GetProtocol()->GenerateBzCsr(tid, bytes);
    return Processed;
}

// Shared by the GZ and BZ callbacks, whose answers have the same four parts. The answer object is
// built on success only; on failure the list stays null and the peer gets just the error text.
void ccKmbSm::AnswerCsr(const fwk::s_uuid& tid, const std::string& error, const fwk::s_data& wanTls,
                        const fwk::s_data& wanSig, const fwk::s_data& wanEnc,
                        const fwk::s_data& container) {
    fwk::s_list_iserialize* objects = nullptr;
    if (error.empty()) {
        auto* csr = new ccKmbSmCsr;
        csr->SetWanTls(wanTls);
        csr->SetWanSig(wanSig);
        csr->SetWanEnc(wanEnc);
        csr->SetContainer(container);
        objects = ListOf(csr);
    }
    CloseHostTransaction(tid, error.empty(), error, objects);
}

void ccKmbSm::HaveSmGzCsr(const fwk::s_uuid& tid, const std::string& error,
                          const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                          const fwk::s_data& wanEnc, const fwk::s_data& container) {
    AnswerCsr(tid, error, wanTls, wanSig, wanEnc, container);
}

void ccKmbSm::HaveSmBzCsr(const fwk::s_uuid& tid, const std::string& error,
                          const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                          const fwk::s_data& wanEnc, const fwk::s_data& container) {
    AnswerCsr(tid, error, wanTls, wanSig, wanEnc, container);
}

void ccKmbSm::HaveSmGzCertImported(const fwk::s_uuid& tid, const std::string& error) {
    // The success flag is derived from the text, so a host that reports a failure has to supply a
    // non-empty error. An import has no result object to return.
    CloseHostTransaction(tid, error.empty(), error, nullptr);
}

void ccKmbSm::HaveSmBzCertImported(const fwk::s_uuid& tid, const std::string& error) {
    CloseHostTransaction(tid, error.empty(), error, nullptr);
}

void ccKmbSm::HaveSmImportedConfig(const fwk::s_uuid& tid, const std::string& error) {
    CloseHostTransaction(tid, error.empty(), error, nullptr);
}

void ccKmbSm::HaveSmChallenge(const fwk::s_uuid& tid, const std::string& error,
                              const fwk::s_data& challenge) {
    fwk::s_list_iserialize* objects = nullptr;
    // As in AnswerCsr, the data is looked at only without an error, so a failed call may pass an
    // empty challenge.
    if (error.empty()) {
        auto* answer = new ccKmbSmChallenge;
        answer->SetChallenge(challenge);
        objects = ListOf(answer);
    }
    CloseHostTransaction(tid, error.empty(), error, objects);
}

void ccKmbSm::TransactionTimeout(const fwk::s_uuid& tid) {
    // The name is read while the transaction is still open, since arguments are evaluated before
    // the call that closes it.
    CloseHostTransaction(tid, false, GetTransactionName() + " timeout", nullptr);
}

} // namespace kmb
