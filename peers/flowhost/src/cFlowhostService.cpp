#include "cFlowhostService.h"

#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateResponse.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTime.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"
#include "secureio/ccSmCsr.h"
#include "secureio/ccUser.h"
#include "syskit/sysk.h"

#include <fstream>

namespace flowhost {

namespace {
const char* const kNotServed = "not served by this host";
const char* const kScmNotReachable = "service control not reachable";
// Long enough for the answer to leave before the box goes down.
constexpr unsigned int kRebootDelaySeconds = 2;
// The database key: 32 random bytes.
constexpr std::size_t kKeySize = 32;
// The box's own services listen on these ports; no HAN session may take one.
constexpr unsigned short kFirstBoxPort = 3501;
constexpr unsigned short kLastBoxPort = 3522;
// The one network interface the resource tree configures.
const char* const kHanInterface = "han-cls";
// The period of every host transaction; the relay manager answers within its cycle.
constexpr unsigned kTransactionTimeoutMs = 5000;
// One request to the access service, answered within the call: the request passes
// to the client in every case (null: nothing to send).
template <typename Response, typename Request, typename Send>
bool AskAccess(Request* request, Send send, std::string& error) {
    error.clear();
    Response response;
    if (request == nullptr) {
        error = "no request";
        return false;
    }
    if (!send(request, response)) {
        error = "access service not reachable";
        return false;
    }
    if (!response.GetResponseValue()) {
        error =
            response.GetReason().empty() ? "refused by the access service" : response.GetReason();
        return false;
    }
    return true;
}
} // namespace

cFlowhostService::cFlowhostService()
    : m_crypt(this), m_switch(this), m_access(this), m_han(this), m_log(this), m_link(this),
      m_update(this), m_scm(this) {
    m_switch.SetProtocol(this);
    m_access.SetProtocol(this);
    m_log.SetProtocol(this);
    m_link.SetProtocol(this);
    m_update.SetProtocol(this);
    m_scm.SetProtocol(this);
}

cFlowhostService::~cFlowhostService() {
    if (m_processor != nullptr) {
        m_processor->Stop(false);
        m_processor->Release();
    }
}

void cFlowhostService::InitMessageMap() {
    AddEntry("_DEFAULT_", &cFlowhostService::OnMsgIgnore, nullptr);
}

bool cFlowhostService::Init(const std::string& name, unsigned short port) {
    if (!cScmService::Init(name, port)) {
        return false;
    }
    m_rights.Load(fwk::fwkProperties().GetStringForKey("flowhost.rights",
                                                       sysk::GetSystemDir(2) + "/flowhost-rights"));
    m_crypt.Start();
    m_switch.Start();
    m_access.Start();
    m_han.Start();
    m_log.Start();
    m_link.Start();
    m_update.Start();
    m_scm.Start();
    m_processor = new kmb::cKmbProcessor(this);
    std::string error;
    // A new database takes the profiles of the defaults file; a missing file adds none.
    if (!m_processor->Start(
            fwk::fwkProperties().GetStringForKey("flowhost.defaults-file",
                                                 sysk::GetSystemDir(2) + "/kmb-defaults.xml"),
            error)) {
        FWK_TRACE("FLOWHOST", "001", 1, "processor start failed, error=" + error, "");
        return false;
    }
    m_started = true;
    FWK_TRACE("FLOWHOST", "000", 2, "processor started", m_processor->GetFileName());
    // What this host keeps itself learns the stored profiles now; each service when
    // its connection comes up.
    HandOver({&kmb::cKmbProcessor::RequestUsers, &kmb::cKmbProcessor::RequestClsSessions});
    return true;
}

void cFlowhostService::HandOver(
    std::initializer_list<bool (kmb::cKmbProcessor::*)(std::string&)> requests) {
    if (!m_started) {
        return;
    }
    for (auto request : requests) {
        std::string error;
        // A kind of profile that is not stored is no failure of the host.
        if (!(m_processor->*request)(error)) {
            FWK_TRACE("FLOWHOST", "003", 0, "stored profiles not handed over, error=" + error, "");
        }
    }
}

void cFlowhostService::DeInit() {
    if (m_processor != nullptr) {
        // The operator's factory default: the database goes with this stop.
        m_processor->Stop(fwk::fwkProperties().GetStringForKey("flowhost.factory-default", "") ==
                          "true");
        m_processor->Release();
        m_processor = nullptr;
        m_started = false;
    }
    m_scm.Stop();
    m_update.Stop();
    m_link.Stop();
    m_log.Stop();
    m_han.Stop();
    m_access.Stop();
    m_switch.Stop();
    m_crypt.Stop();
    cScmService::DeInit();
}

bool cFlowhostService::VerifyContext(const std::string& what, secureIO::ccSecurityContext* context,
                                     std::string& err) {
    // "<message>@<verb>@<resource>[?method=<name>]"
    const std::size_t first = what.find('@');
    const std::size_t second = first == std::string::npos ? first : what.find('@', first + 1);
    if (second == std::string::npos) {
        err = "access denied";
        return false;
    }
    const std::string verb = what.substr(first + 1, second - first - 1);
    const std::string resource = what.substr(second + 1, what.find('?', second) - second - 1);
    if (context == nullptr) {
        err = "no security context";
        return false;
    }
    const std::string& userName = context->GetUserName();
    if (userName.empty()) {
        err = "no user in security context";
        return false;
    }
    // Only a context the crypto service signed is taken: a password or a certificate
    // in its place never is, so no request costs a password check.
    const std::string& credential = context->GetPassword();
    secureIO::cContextCredential::Signed signedFields;
    if (!secureIO::cContextCredential::ReadSigned(credential, signedFields)) {
        FWK_TRACE("FLOWHOST", "012", 1, what + " refused: security context not signed", context->ToString("SI"));
        err = "security context not signed";
        return false;
    }
    const long long now = fwk::cTime::Now().ToMilliSeconds();
    if (signedFields.expiresMs <= now) {
        err = "security context expired";
        return false;
    }
    // Each context is checked once; the crypto service's verdict is kept until the
    // context expires.
    const std::string* known = m_verdicts.Find(userName, credential, now);
    std::string role = known != nullptr ? *known : std::string();
    if (known == nullptr) {
        if (!m_crypt.IsConnected()) {
            err = "crypt service not reachable";
            return false;
        }
        std::string reason;
        secureIO::ccUser* user = m_crypt.AuthorizedUserSync("signed-context", userName, fwk::cData(credential), reason);
        if (user == nullptr) {
            FWK_TRACE("FLOWHOST", "010", 1, what + " refused: " + reason, context->ToString("SI"));
            err = "authentication failed";
            return false;
        }
        // The role is the one the crypto service keeps for the user, not the one claimed.
        role = user->GetRole();
        user->Release();
        m_verdicts.Keep(userName, credential, role, signedFields.expiresMs, now);
    }
    if (!context->GetRole().empty() &&
        fwk::cHelper::StringToUpper(context->GetRole()) != fwk::cHelper::StringToUpper(role)) {
        err = "role mismatch";
        return false;
    }
    if (!m_rights.Allows(role, verb, resource)) {
        FWK_TRACE("FLOWHOST", "011", 1, what + " refused: no right", context->ToString("SI"));
        err = "access denied";
        return false;
    }
    return true;
}

std::string cFlowhostService::GetDeviceId() {
    return sysk::GetDeviceId();
}

bool cFlowhostService::LoadOrMakeKey(fwk::cData& key, std::string& error) {
    const std::string path = fwk::fwkProperties().GetStringForKey(
        "flowhost.key-file", sysk::GetSystemDir(3) + "/flowhost.dbkey");
    if (fwk::cFile::Exists(path)) {
        if (!fwk::cFile::ReadAll(path, key) || key.Size() != kKeySize) {
            error = "database key file unreadable";
            return false;
        }
        return true;
    }
    unsigned char bytes[kKeySize];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes) ||
        !fwk::cFile::WriteAtomic(path, bytes, sizeof bytes, 0600)) {
        error = "database key cannot be made";
        return false;
    }
    key.Assign(bytes, sizeof bytes);
    return true;
}

bool cFlowhostService::GetDatabaseKey(cMeterflow* /*processor*/, fwk::cData& key,
                                      std::string& error) {
    return LoadOrMakeKey(key, error);
}

unsigned cFlowhostService::GetTransactionTimeout(const std::string& /*key*/) {
    return kTransactionTimeoutMs;
}

void cFlowhostService::SwitchRelais(const fwk::s_uuid& tid,
                                    switchIO::ccRelaisSwitchCommand* command) {
    m_switch.SendRelaisSwitchCommandAsync(tid, command);
}

void cFlowhostService::QueryRelaisSwitchStatus(const fwk::s_uuid& tid,
                                               switchIO::ccRelaisSwitchStatusRequest* request) {
    m_switch.GetRelaisSwitchStatusAsync(tid, request);
}

bool cFlowhostService::ValidateRelaisConfig(const std::string& id, const std::string& description,
                                            const switchIO::RelayMgrConfig& config) {
    return m_switch.ValidateRelaisConfig(id, description, config);
}

void cFlowhostService::RelaisConfigChanged(const switchIO::RelayMgrConfig& config) {
    m_switch.RelaisConfigChanged(config);
}

void cFlowhostService::QueryMagneticSensorStatus(const fwk::s_uuid& tid) {
    m_switch.GetMagneticSensorStatusAsync(tid);
}

void cFlowhostService::RelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                                const std::string& validTo,
                                                const fwk::s_list_swt_switchhandler& handlers) {
    m_switch.RelaisSwitchtableChanged(id, validFrom, validTo, handlers);
}

void cFlowhostService::RelaisSwitchtableDeleted(const std::string& id) {
    m_switch.RelaisSwitchtableDeleted(id);
}

void cFlowhostService::SystemTimeChanged(const std::string& /*localTime*/) {
    m_switch.SystemTimeChanged();
}

bool cFlowhostService::SendPuxUserAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                                   accessIO::ccUserAddChangeRequest* request,
                                                   std::string& error) {
    return AskAccess<accessIO::ccUserAddChangeResponse>(
        request, [this](auto* r, auto& a) { return m_access.SendUserAddChangeRequestSync(r, a); },
        error);
}

bool cFlowhostService::SendPuxUserDeleteRequest(const fwk::s_uuid& /*tid*/,
                                                accessIO::ccUserDeleteRequest* request,
                                                std::string& error) {
    return AskAccess<accessIO::ccUserDeleteResponse>(
        request, [this](auto* r, auto& a) { return m_access.SendUserDeleteRequestSync(r, a); },
        error);
}

bool cFlowhostService::SendPuxUserValidateRequest(const fwk::s_uuid& /*tid*/,
                                                  accessIO::ccUserValidateRequest* request,
                                                  std::string& error) {
    return AskAccess<accessIO::ccUserValidateResponse>(
        request, [this](auto* r, auto& a) { return m_access.SendUserValidateRequestSync(r, a); },
        error);
}

bool cFlowhostService::SendPuxRoleAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                                   accessIO::ccRoleAddChangeRequest* request,
                                                   std::string& error) {
    return AskAccess<accessIO::ccRoleAddChangeResponse>(
        request, [this](auto* r, auto& a) { return m_access.SendRoleAddChangeRequestSync(r, a); },
        error);
}

bool cFlowhostService::SendPuxRoleDeleteRequest(const fwk::s_uuid& /*tid*/,
                                                accessIO::ccRoleDeleteRequest* request,
                                                std::string& error) {
    return AskAccess<accessIO::ccRoleDeleteResponse>(
        request, [this](auto* r, auto& a) { return m_access.SendRoleDeleteRequestSync(r, a); },
        error);
}

bool cFlowhostService::SendPuxRoleValidateRequest(const fwk::s_uuid& /*tid*/,
                                                  accessIO::ccRoleValidateRequest* request,
                                                  std::string& error) {
    return AskAccess<accessIO::ccRoleValidateResponse>(
        request, [this](auto* r, auto& a) { return m_access.SendRoleValidateRequestSync(r, a); },
        error);
}

void cFlowhostService::QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                                const std::string& id, fwk::s_map_string_string* query) {
    if (!m_log.QueryLog(tid, context, id, query)) {
        m_processor->OnQueryLogResponse(tid, id, false, "log service not reachable", nullptr);
    }
}

void cFlowhostService::OnQueryLogResponse(logClient::cLogClient* /*client*/, const fwk::s_uuid& tid,
                                          const std::string& domain, bool success,
                                          const std::string& error,
                                          fwk::s_list_iserialize* entries) {
    if (m_processor != nullptr) {
        m_processor->OnQueryLogResponse(tid, domain, success, error, entries);
    }
}

bool cFlowhostService::ValidateLogProfile(const std::string& /*id*/, int maxCount,
                                          std::string& error) {
    error.clear();
    if (maxCount <= 0) {
        error = "invalid maximum count";
        return false;
    }
    return true;
}

void cFlowhostService::SetLogProfile(const std::string& id, int maxCount) {
    std::string error;
    if (!m_log.SetLogSync(fwk::s_uuid::Create(), id, static_cast<unsigned>(maxCount), error)) {
        FWK_TRACE("FLOWHOST", "040", 1, "log[" + id + "] not set, error=" + error, "");
    }
}

bool cFlowhostService::ClearLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                                const std::string& id, std::string& error) {
    error = "log service not reachable";
    return m_log.ClearLogSync(tid, context, id, error);
}

bool cFlowhostService::ValidateHanSession(const std::string& id, const std::string& description,
                                          const std::string& protocol, bool enable,
                                          unsigned short port, const fwk::s_socket_addr& address,
                                          const std::string& wanId, std::string& error) {
    error.clear();
    // A session may not take a system port nor one of the box's own services (port 0:
    // the box connects out).
    if (port != 0 && (port < 1024 || (port >= kFirstBoxPort && port <= kLastBoxPort))) {
        error = "port " + std::to_string(port) + " not allowed";
        return false;
    }
    return m_han.ValidateSession(id, description, protocol, enable, port, address, wanId, error);
}

void cFlowhostService::SetHanSession(const std::string& id, const std::string& description,
                                     const std::string& protocol, bool enable, unsigned short port,
                                     const fwk::s_socket_addr& address, const std::string& wanId) {
    std::string error;
    if (!m_han.SetSessionSync(id, description, protocol, enable, port, address, wanId, error)) {
        FWK_TRACE("FLOWHOST", "041", 1, "han[" + id + "] not set, error=" + error, "");
    }
}

void cFlowhostService::RemoveHanSession(const std::string& id) {
    std::string error;
    if (!m_han.RemoveSessionSync(id, error)) {
        FWK_TRACE("FLOWHOST", "042", 1, "han[" + id + "] not removed, error=" + error, "");
    }
}

std::string cFlowhostService::HanDevice() const {
    return fwk::fwkProperties().GetStringForKey("flowhost.han-device", "eth0");
}

bool cFlowhostService::ValidateNetworkInterface(
    const std::string& id, bool /*enable*/, const std::string& mode, const fwk::s_socket_addr& ip4,
    const fwk::s_socket_addr& netmask, const fwk::s_socket_addr& gateway,
    const fwk::s_socket_addr& /*dns1*/, const fwk::s_socket_addr& /*dns2*/, std::string& error) {
    error.clear();
    if (id != kHanInterface) {
        error = "unknown interface '" + id + "'";
        return false;
    }
    return m_link.ValidateEthernetInterface(HanDevice(), mode, ip4, netmask, gateway, error);
}

void cFlowhostService::SetNetworkInterface(const std::string& id, bool enable,
                                           const std::string& mode, const fwk::s_socket_addr& ip4,
                                           const fwk::s_socket_addr& netmask,
                                           const fwk::s_socket_addr& gateway,
                                           const fwk::s_socket_addr& dns1,
                                           const fwk::s_socket_addr& dns2) {
    std::string error;
    const bool done = enable ? m_link.StartEthernetInterfaceSync(
                                   id, HanDevice(), mode, ip4, netmask, gateway, dns1, dns2, error)
                             : m_link.StopEthernetInterfaceSync(id, error);
    if (!done) {
        FWK_TRACE("FLOWHOST", "043", 1, "network[" + id + "] not set, error=" + error, "");
    }
}

void cFlowhostService::QueryUpdateStatus(const fwk::s_uuid& tid, fwk::s_map_string_string* query) {
    if (!m_update.IsConnected()) {
        m_processor->HaveSystemUpdateStatus(tid, "update service not reachable", nullptr);
        return;
    }
    m_update.QuerySystemRequest(tid, query != nullptr ? new fwk::s_map_string_string(*query)
                                                      : new fwk::s_map_string_string);
}

void cFlowhostService::UpdateSystem(const fwk::s_uuid& tid, fwk::s_map_string_string* query) {
    if (!m_update.IsConnected()) {
        m_processor->OnUpdateSystemResponse(tid, false, "update service not reachable");
        return;
    }
    m_update.UpdateSystemRequest(tid, query != nullptr ? new fwk::s_map_string_string(*query)
                                                       : new fwk::s_map_string_string);
}

void cFlowhostService::OnQuerySystemResponse(updateClient::cUpdateClient* /*client*/,
                                             const fwk::s_uuid& tid, bool success,
                                             const std::string& indication,
                                             fwk::s_map_string_string* result) {
    // A refusal without a reason must not read as success.
    const std::string error =
        success ? "" : (indication.empty() ? "update query failed" : indication);
    m_processor->HaveSystemUpdateStatus(tid, error, result);
}

void cFlowhostService::OnUpdateSystemResponse(updateClient::cUpdateClient* /*client*/,
                                              const fwk::s_uuid& tid, bool success,
                                              const std::string& indication) {
    m_processor->OnUpdateSystemResponse(tid, success, indication);
}

void cFlowhostService::OnConnect(linkClient::cLinkClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "036", 0, "network service connected", "");
    HandOver({&kmb::cKmbProcessor::RequestNetworkInterfaces});
}

void cFlowhostService::OnClose(linkClient::cLinkClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "037", 0, "network service closed", "");
}

void cFlowhostService::OnConnect(updateClient::cUpdateClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "038", 0, "update service connected", "");
}

void cFlowhostService::OnClose(updateClient::cUpdateClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "039", 0, "update service closed", "");
}

void cFlowhostService::OnConnect(homeIO::cHanClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "031", 0, "han service connected", "");
    HandOver({&kmb::cKmbProcessor::RequestHanSessions});
}

void cFlowhostService::OnClose(homeIO::cHanClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "032", 0, "han service closed", "");
}

void cFlowhostService::OnConnect(logClient::cLogClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "033", 0, "log service connected", "");
    HandOver({&kmb::cKmbProcessor::RequestLogs});
}

void cFlowhostService::OnClose(logClient::cLogClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "034", 0, "log service closed", "");
}

void cFlowhostService::OnError(logClient::cLogClient* /*client*/, const std::string& text) {
    FWK_TRACE("FLOWHOST", "035", 1, "log service: " + text, "");
}

void cFlowhostService::QuerySystemStatus(const fwk::s_uuid& tid, const std::string& scope) {
    // The answer carries the node's own transaction id back (OnReadSystemInfo).
    if (!m_scm.ReadSystemInfo(scope, tid)) {
        m_processor->HaveSystemInfo(tid, kScmNotReachable, nullptr);
    }
}

void cFlowhostService::OnReadSystemInfo(fwk::cScmAdmin* /*admin*/, const fwk::s_uuid& tid,
                                        bool success, const std::string& text,
                                        fwk::s_map_string_string* values) {
    // A failure without a text still fails; what the processes did answer is kept.
    m_processor->HaveSystemInfo(tid, success ? "" : (text.empty() ? "system status failed" : text),
                                values);
}

void cFlowhostService::OnConnect(fwk::cScmAdmin* /*admin*/) {
    FWK_TRACE("FLOWHOST", "060", 0, "service control connected", "");
}

void cFlowhostService::OnClose(fwk::cScmAdmin* /*admin*/) {
    FWK_TRACE("FLOWHOST", "061", 0, "service control closed", "");
}

void cFlowhostService::OnError(fwk::cScmAdmin* /*admin*/, const std::string& text) {
    FWK_TRACE("FLOWHOST", "062", 1, "service control: " + text, "");
}

void cFlowhostService::QuerySystemConfig(const fwk::s_uuid& tid, const std::string& name) {
    m_processor->HaveSystemConfig(tid, kNotServed, name, "");
}

void cFlowhostService::ChangeSystemConfig(const fwk::s_uuid& tid, const std::string& name,
                                          const std::string& /*value*/) {
    m_processor->HaveSystemConfig(tid, kNotServed, name, "");
}

void cFlowhostService::GenerateGzCsr(const fwk::s_uuid& tid, const fwk::s_data& pacePin,
                                     const fwk::s_data& rootCa, const fwk::s_data& platformKey,
                                     const fwk::s_data& issuer) {
    std::string error;
    if (!m_crypt.SmGenerateGzCsr(tid, pacePin, rootCa, platformKey, issuer, error)) {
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

void cFlowhostService::OnSmIConfigImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                           fwk::cObject*, fwk::s_list_iserialize*,
                                           const std::string& error) {
    m_processor->HaveSmImportedConfig(tid, error);
}

void cFlowhostService::OnSmChallengeGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid,
                                              fwk::cObject*, const std::string& error,
                                              fwk::s_data* challenge) {
    m_processor->HaveSmChallenge(tid, error, challenge != nullptr ? *challenge : fwk::s_data());
}

void cFlowhostService::GetTimeConfig(fwk::sCalendar& /*calendar*/) {}

void cFlowhostService::ReportProgress(cMeterflow* /*processor*/, const std::string& phase,
                                      unsigned percent) {
    FWK_TRACE("FLOWHOST", "004", 0, "database " + phase + " " + std::to_string(percent) + "%", "");
}

// The profile vouches for the role; a login needs one way to prove the user.
bool cFlowhostService::ValidateUser(const std::string& /*id*/, const std::string& /*role*/,
                                    const std::string& password, const std::string& hashAlgo,
                                    const fwk::cData& certAuth, std::string& error) {
    error.clear();
    if (password.empty() && certAuth.Size() == 0) {
        error = "user without password or certificate";
    } else if (!password.empty() && hashAlgo.empty()) {
        error = "password without hash algorithm";
    }
    return error.empty();
}

// The logins are checked by the security module; the host only notes the changes
// (never the password).
void cFlowhostService::SetUser(const std::string& id, const std::string& role,
                               const std::string& /*password*/, const std::string& /*hashAlgo*/,
                               const fwk::cData& /*certAuth*/) {
    FWK_TRACE("FLOWHOST", "044", 0, "user[" + id + "] set, role=" + role, "");
}

void cFlowhostService::RemoveUser(const std::string& id) {
    FWK_TRACE("FLOWHOST", "045", 0, "user[" + id + "] removed", "");
}

bool cFlowhostService::RebootSystem(const fwk::s_uuid& /*tid*/, fwk::s_map_string_string* /*query*/,
                                    std::string& error) {
    if (!m_scm.SendReboot(kRebootDelaySeconds)) {
        error = kScmNotReachable;
        return false;
    }
    FWK_TRACE("FLOWHOST", "063", 1, "reboot asked", "");
    return true;
}

// An old row holds an object in the factory's byte form: it is taken only when its
// digest (where it has one) matches and it decodes, and it is written anew.
bool cFlowhostService::ConvertStoredContent(const std::string& /*tag*/, fwk::cData& content,
                                            fwk::cData& signature, fwk::cData& newContent,
                                            std::string& error) {
    error.clear();
    fwk::cData digest;
    if (signature.Size() != 0 &&
        (!fwk::cSHA_256().GetHash(content, digest) || digest != signature)) {
        error = "stored content does not match its signature";
        return false;
    }
    fwk::cSerializeBuffer old(content.Data(), content.Size());
    fwk::ISerialize* object = fwk::cObjectFactory::Deserialize(old);
    if (object == nullptr) {
        error = "stored content does not decode";
        return false;
    }
    fwk::cSerializeBuffer fresh;
    if (fwk::cObjectFactory::Serialize(*object, fresh)) {
        newContent.Assign(fresh.Data(), fresh.Size());
    } else {
        error = "stored content does not encode";
    }
    object->Release();
    return error.empty();
}

void cFlowhostService::OnConnect(cryptClient::cCryptClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "020", 0, "crypt connected", "");
}

void cFlowhostService::OnClose(cryptClient::cCryptClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "021", 0, "crypt closed", "");
}

void cFlowhostService::OnConnect(switchClient::cSwitchClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "022", 0, "switchyard connected", "");
    HandOver({&kmb::cKmbProcessor::RequestRelayConfigs, &kmb::cKmbProcessor::RequestRelaysSwt});
}

void cFlowhostService::OnClose(switchClient::cSwitchClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "023", 0, "switchyard closed", "");
}

void cFlowhostService::OnRelaisSwitchResponse(switchClient::cSwitchClient* /*client*/,
                                              const fwk::s_uuid& tid,
                                              const switchIO::ccRelaisSwitchResponse& response) {
    m_processor->HaveRelaisSwitchResponse(tid, response);
}

void cFlowhostService::OnRelaisSwitchStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& tid,
    switchIO::ccRelaisSwitchStatusResponse& response) {
    m_processor->HaveRelaisSwitchStatus(tid, response);
}

void cFlowhostService::OnRelaisConfigResponse(switchClient::cSwitchClient* /*client*/,
                                              const fwk::s_uuid& tid,
                                              switchIO::ccRelaisConfigResponse& response) {
    m_processor->HaveRelaisConfig(tid, response);
}

void cFlowhostService::OnMagneticSensorStatusResponse(
    switchClient::cSwitchClient* /*client*/, const fwk::s_uuid& tid,
    switchIO::ccMagneticSensorStatusResponse& response) {
    m_processor->HaveMagneticSensorStatus(tid, response);
}

void cFlowhostService::OnCleanSwtProfileNotify(switchClient::cSwitchClient* /*client*/,
                                               const std::string& profileId) {
    std::string error;
    if (!m_processor->CleanupSwtProfile(profileId, error)) {
        FWK_TRACE("FLOWHOST", "030", 1, "clean-up of switch table failed, error=" + error,
                  profileId);
    }
}

void cFlowhostService::OnConnect(userClient::cUserClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "024", 0, "keyward connected", "");
    // Roles first: a user names its role.
    HandOver({&kmb::cKmbProcessor::RequestPuxRoles, &kmb::cKmbProcessor::RequestPuxUsers});
}

void cFlowhostService::OnClose(userClient::cUserClient* /*client*/) {
    FWK_TRACE("FLOWHOST", "025", 0, "keyward closed", "");
}

void cFlowhostService::OnRoleAddChangeResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                               accessIO::ccRoleAddChangeResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxRoleAddChangeResponse(tid, *response);
    }
}

void cFlowhostService::OnRoleDeleteResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                            accessIO::ccRoleDeleteResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxRoleDeleteResponse(tid, *response);
    }
}

void cFlowhostService::OnRoleValidateResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                              accessIO::ccRoleValidateResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxRoleValidateResponse(tid, *response);
    }
}

void cFlowhostService::OnUserAddChangeResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                               accessIO::ccUserAddChangeResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserAddChangeResponse(tid, *response);
    }
}

void cFlowhostService::OnUserDeleteResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                            accessIO::ccUserDeleteResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserDeleteResponse(tid, *response);
    }
}

void cFlowhostService::OnUserInfoResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                          accessIO::ccUserInfoResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserInfoResponse(tid, *response);
    }
}

void cFlowhostService::OnUserValidateResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                              accessIO::ccUserValidateResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserValidateResponse(tid, *response);
    }
}

void cFlowhostService::OnUserValidatePasswordResponse(
    userClient::cUserClient*, const fwk::s_uuid& tid,
    accessIO::ccUserValidatePasswordResponse* response) {
    if (response != nullptr) {
        m_processor->HavePuxUserValidatePasswordResponse(tid, *response);
    }
}

} // namespace flowhost
