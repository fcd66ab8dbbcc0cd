#pragma once

#include "cContextVerdicts.h"
#include "cRefusalTraces.h"

#include "accessio/IUserClientProtocol.h"
#include "accessio/userClient.h"
#include "fwk/IScmAdminProtocol.h"
#include "fwk/cScmAdmin.h"
#include "fwk/cScmService.h"
#include "homeio/IHanClientProtocol.h"
#include "homeio/cHanClient.h"
#include "journalio/ILogClientProtocol.h"
#include "journalio/cLogClient.h"
#include "kmb/cKmbProcessor.h"
#include "kmb/cKmbRights.h"
#include "linkio/ILinkClientProtocol.h"
#include "linkio/cLinkClient.h"
#include "meterflow/IMeterflowProtocol.h"
#include "secureio/ICryptClientProtocol.h"
#include "secureio/IVerifyContextProtocol.h"
#include "secureio/cCryptClient.h"
#include "switchio/ISwitchClientProtocol.h"
#include "switchio/cSwitchClient.h"
#include "upgradeio/IUpdateClientProtocol.h"
#include "upgradeio/cUpdateClient.h"

#include <initializer_list>
#include <string>

namespace flowhost {

// The processor host stand-in: runs the resource processor on its access point and
// does for it what the box's services do. Every request must carry a security context
// the crypto service signed (the context's own flag counts for nothing); each one is
// checked with the crypto service once and its verdict kept until it expires, and
// the role the crypto service knows for that user needs a rule of the rights file
// (property "flowhost.rights", default "flowhost-rights" in system directory 2) for
// the verb and the path. Relay operations go to the relay manager. The database key
// is random bytes kept in a file only the owner reads (property "flowhost.key-file",
// default "flowhost.dbkey" in system directory 3), made on the first start.
// Users and roles go to the access service, HAN sessions to the HAN service, logs to
// the log service, the HAN-side network interface (property "flowhost.han-device",
// default "eth0") to the network service, update queries and updates to the update
// service, security-module requests to the crypto service. Host operations whose services are not
// reached from here yet refuse. A new database takes the profiles of the defaults
// file (property "flowhost.defaults-file", default "kmb-defaults.xml" in system
// directory 2); the stop deletes the database when "flowhost.factory-default" is
// "true".
// Each concern has a file of its own: the start and hand-over (flowhostStart.cpp), the
// context check (flowhostContext.cpp, with the rights of kmb::cKmbRights), relay operations
// (flowhostRelay.cpp), users and roles (flowhostAccess.cpp), HAN sessions, logs, the
// network interface, updates and the service control (flowhostAdmin.cpp), and the
// security module (flowhostSecurityModule.cpp).
class cFlowhostService : public fwk::cScmService,
                         public dataprocessor::IMeterflowProtocol,
                         public secureIO::IVerifyContextProtocol,
                         public cryptClient::ICryptClientProtocol,
                         public switchClient::ISwitchClientProtocol,
                         public userClient::IUserClientProtocol,
                         public homeIO::IHanClientProtocol,
                         public logClient::ILogClientProtocol,
                         public linkClient::ILinkClientProtocol,
                         public updateClient::IUpdateClientProtocol,
                         public fwk::IScmAdminProtocol {
public:
    using cMeterflow = dataprocessor::cMeterflow;

    cFlowhostService();
    ~cFlowhostService() override;

    // The processor this host runs, null before Init; tests hang nodes below its root.
    kmb::cKmbProcessor* GetProcessor() const { return m_processor; }

    bool Init(const std::string& name, unsigned short port) override;
    void DeInit() override;
    void InitMessageMap() override;

    // IVerifyContextProtocol
    bool VerifyContext(const std::string& what, secureIO::ccSecurityContext* context,
                       std::string& err) override;

    // IMeterflowProtocol: what the host does itself.
    std::string GetDeviceId() override;
    bool GetDatabaseKey(cMeterflow* processor, fwk::cData& key, std::string& error) override;
    unsigned GetTransactionTimeout(const std::string& key) override;
    void SwitchRelais(const fwk::s_uuid& tid, switchIO::ccRelaisSwitchCommand* command) override;
    void QueryRelaisSwitchStatus(const fwk::s_uuid& tid,
                                 switchIO::ccRelaisSwitchStatusRequest* request) override;
    bool ValidateRelaisConfig(const std::string& id, const std::string& description,
                              const switchIO::RelayMgrConfig& config) override;
    void RelaisConfigChanged(const switchIO::RelayMgrConfig& config) override;
    void QueryMagneticSensorStatus(const fwk::s_uuid& tid) override;
    void RelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                  const std::string& validTo,
                                  const fwk::s_list_swt_switchhandler& handlers) override;
    void RelaisSwitchtableDeleted(const std::string& id) override;
    void SystemTimeChanged(const std::string& localTime) override;

    // IMeterflowProtocol: users and roles go to the access service; each is answered
    // within the call.
    bool SendPuxUserAddChangeRequest(const fwk::s_uuid& tid,
                                     accessIO::ccUserAddChangeRequest* request,
                                     std::string& error) override;
    bool SendPuxUserDeleteRequest(const fwk::s_uuid& tid, accessIO::ccUserDeleteRequest* request,
                                  std::string& error) override;
    bool SendPuxUserValidateRequest(const fwk::s_uuid& tid,
                                    accessIO::ccUserValidateRequest* request,
                                    std::string& error) override;
    bool SendPuxRoleAddChangeRequest(const fwk::s_uuid& tid,
                                     accessIO::ccRoleAddChangeRequest* request,
                                     std::string& error) override;
    bool SendPuxRoleDeleteRequest(const fwk::s_uuid& tid, accessIO::ccRoleDeleteRequest* request,
                                  std::string& error) override;
    bool SendPuxRoleValidateRequest(const fwk::s_uuid& tid,
                                    accessIO::ccRoleValidateRequest* request,
                                    std::string& error) override;

    // IMeterflowProtocol: HAN sessions go to the HAN service. The gate refuses ports
    // below 1024 and the box's own service ports.
    bool ValidateHanSession(const std::string& id, const std::string& description,
                            const std::string& protocol, bool enable, unsigned short port,
                            const fwk::s_socket_addr& address, const std::string& wanId,
                            std::string& error) override;
    void SetHanSession(const std::string& id, const std::string& description,
                       const std::string& protocol, bool enable, unsigned short port,
                       const fwk::s_socket_addr& address, const std::string& wanId) override;
    void RemoveHanSession(const std::string& id) override;

    // IMeterflowProtocol: logs go to the log service; a query that cannot be sent is
    // answered at once.
    bool ValidateLogProfile(const std::string& id, int maxCount, std::string& error) override;
    void SetLogProfile(const std::string& id, int maxCount) override;
    bool ClearLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                  const std::string& id, std::string& error) override;
    void QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                  const std::string& id, fwk::s_map_string_string* query) override;

    // IMeterflowProtocol: the HAN-side interface "han-cls" goes to the network service.
    bool ValidateNetworkInterface(const std::string& id, bool enable, const std::string& mode,
                                  const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
                                  const fwk::s_socket_addr& gateway, const fwk::s_socket_addr& dns1,
                                  const fwk::s_socket_addr& dns2, std::string& error) override;
    void SetNetworkInterface(const std::string& id, bool enable, const std::string& mode,
                             const fwk::s_socket_addr& ip4, const fwk::s_socket_addr& netmask,
                             const fwk::s_socket_addr& gateway, const fwk::s_socket_addr& dns1,
                             const fwk::s_socket_addr& dns2) override;

    // IMeterflowProtocol: update queries and updates go to the update service; one
    // that cannot be sent is answered at once.
    void QueryUpdateStatus(const fwk::s_uuid& tid, fwk::s_map_string_string* query) override;
    void UpdateSystem(const fwk::s_uuid& tid, fwk::s_map_string_string* query) override;

    // IMeterflowProtocol: security-module requests go to the crypto service; one that
    // cannot be sent is answered at once.
    void GenerateGzCsr(const fwk::s_uuid& tid, const fwk::s_data& pacePin,
                       const fwk::s_data& rootCa, const fwk::s_data& platformKey,
                       const fwk::s_data& issuer) override;
    void ImportGzCert(const fwk::s_uuid& tid, const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                      const fwk::s_data& wanEnc) override;
    void ImportConfig(const fwk::s_uuid& tid, fwk::s_map_string_string* query) override;
    void GetChallenge(const fwk::s_uuid& tid) override;
    void GenerateBzCsr(const fwk::s_uuid& tid, const fwk::cData& authData) override;
    void ImportBzCert(const fwk::s_uuid& tid, const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                      const fwk::s_data& wanEnc) override;

    // IMeterflowProtocol: the system status is the service control's system
    // information, asked under the node's transaction id.
    void QuerySystemStatus(const fwk::s_uuid& tid, const std::string& scope) override;
    // IMeterflowProtocol: asynchronous operations of services not reached from here
    // yet are answered at once with a refusal, so no node waits for its time-out.
    void QuerySystemConfig(const fwk::s_uuid& tid, const std::string& name) override;
    void ChangeSystemConfig(const fwk::s_uuid& tid, const std::string& name,
                            const std::string& value) override;
    // IMeterflowProtocol: gates refuse and notices are dropped until their services
    // are reached from here.
    void GetTimeConfig(fwk::sCalendar& calendar) override;
    void ReportProgress(cMeterflow* processor, const std::string& phase, unsigned percent) override;
    bool ValidateUser(const std::string& id, const std::string& role, const std::string& password,
                      const std::string& hashAlgo, const fwk::cData& certAuth,
                      std::string& error) override;
    void SetUser(const std::string& id, const std::string& role, const std::string& password,
                 const std::string& hashAlgo, const fwk::cData& certAuth) override;
    void RemoveUser(const std::string& id) override;
    // The service control restarts the box after a short delay, so the answer
    // leaves first.
    bool RebootSystem(const fwk::s_uuid& tid, fwk::s_map_string_string* query,
                      std::string& error) override;
    bool ConvertStoredContent(const std::string& tag, fwk::cData& content, fwk::cData& signature,
                              fwk::cData& newContent, std::string& error) override;
    // ICryptClientProtocol: only the synchronous user check is used.
    void OnConnect(cryptClient::cCryptClient* client) override;
    void OnClose(cryptClient::cCryptClient* client) override;
    void OnError(cryptClient::cCryptClient*, const std::string&) override {}
    void OnSecurityContextError(cryptClient::cCryptClient*, secureIO::ccSecurityContext*,
                                const std::string&) override {}
    void OnSignedSecurityContext(cryptClient::cCryptClient*,
                                 secureIO::ccSecurityContext*) override {}
    void OnWakeUpSignaturVerified(cryptClient::cCryptClient*, bool, fwk::cObject*) override {}
    void OnCertificateGenerated(cryptClient::cCryptClient*, const fwk::s_uuid&, fwk::cObject*,
                                const std::string&, secureIO::ccCertificateGenerateRes*) override {}
    // The security module's answers go to the node that waits for them.
    void OnSmGzCsrGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid, fwk::cObject*,
                            const std::string& error, secureIO::ccSmCsr* csr) override;
    void OnSmGzCertImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid, fwk::cObject*,
                            const std::string& error) override;
    void OnSmIConfigImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid, fwk::cObject*,
                             fwk::s_list_iserialize*, const std::string& error) override;
    void OnSmChallengeGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid, fwk::cObject*,
                                const std::string& error, fwk::s_data* challenge) override;
    void OnSmBzCsrGenerated(cryptClient::cCryptClient*, const fwk::s_uuid& tid, fwk::cObject*,
                            const std::string& error, secureIO::ccSmCsr* csr) override;
    void OnSmBzCertImported(cryptClient::cCryptClient*, const fwk::s_uuid& tid, fwk::cObject*,
                            const std::string& error) override;

    // ISwitchClientProtocol: relay answers go to the node that waits for them.
    void OnConnect(switchClient::cSwitchClient* client) override;
    void OnClose(switchClient::cSwitchClient* client) override;
    void OnError(switchClient::cSwitchClient*, const std::string&) override {}
    void OnRelaisSwitchResponse(switchClient::cSwitchClient*, const fwk::s_uuid& tid,
                                const switchIO::ccRelaisSwitchResponse& response) override;
    void OnRelaisSwitchStatusResponse(switchClient::cSwitchClient*, const fwk::s_uuid& tid,
                                      switchIO::ccRelaisSwitchStatusResponse& response) override;
    void OnRelaisConfigResponse(switchClient::cSwitchClient*, const fwk::s_uuid& tid,
                                switchIO::ccRelaisConfigResponse& response) override;
    void
    OnMagneticSensorStatusResponse(switchClient::cSwitchClient*, const fwk::s_uuid& tid,
                                   switchIO::ccMagneticSensorStatusResponse& response) override;
    void OnCleanSwtProfileNotify(switchClient::cSwitchClient*,
                                 const std::string& profileId) override;

    // IUserClientProtocol: the host asks synchronously; late answers go to the
    // processor, which drops them.
    void OnConnect(userClient::cUserClient* client) override;
    void OnClose(userClient::cUserClient* client) override;
    void OnRoleAddChangeResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                 accessIO::ccRoleAddChangeResponse* response) override;
    void OnRoleDeleteResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                              accessIO::ccRoleDeleteResponse* response) override;
    void OnRoleValidateResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                accessIO::ccRoleValidateResponse* response) override;
    void OnUserAddChangeResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                 accessIO::ccUserAddChangeResponse* response) override;
    void OnUserDeleteResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                              accessIO::ccUserDeleteResponse* response) override;
    void OnUserInfoResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                            accessIO::ccUserInfoResponse* response) override;
    void OnUserValidateResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                accessIO::ccUserValidateResponse* response) override;
    void
    OnUserValidatePasswordResponse(userClient::cUserClient*, const fwk::s_uuid& tid,
                                   accessIO::ccUserValidatePasswordResponse* response) override;

    // IHanClientProtocol, ILogClientProtocol: the log service's answer to a query goes
    // to the log profile that waits for it.
    void OnConnect(homeIO::cHanClient* client) override;
    void OnClose(homeIO::cHanClient* client) override;
    void OnConnect(logClient::cLogClient* client) override;
    void OnClose(logClient::cLogClient* client) override;
    void OnError(logClient::cLogClient* client, const std::string& text) override;
    void OnQueryLogResponse(logClient::cLogClient* client, const fwk::s_uuid& tid,
                            const std::string& domain, bool success, const std::string& error,
                            fwk::s_list_iserialize* entries) override;

    // ILinkClientProtocol: interface notices are not the processor's.
    void OnConnect(linkClient::cLinkClient* client) override;
    void OnClose(linkClient::cLinkClient* client) override;
    void OnError(linkClient::cLinkClient*, const std::string&) override {}
    void OnInterfaceUp(linkClient::cLinkClient*, const std::string&, const fwk::s_socket_addr&,
                       const fwk::s_map_string_string&) override {}
    void OnInterfaceDown(linkClient::cLinkClient*, const std::string&) override {}

    // IUpdateClientProtocol: the answers go to the system folder.
    void OnConnect(updateClient::cUpdateClient* client) override;
    void OnClose(updateClient::cUpdateClient* client) override;
    void OnQuerySystemResponse(updateClient::cUpdateClient* client, const fwk::s_uuid& tid,
                               bool success, const std::string& indication,
                               fwk::s_map_string_string* result) override;
    void OnUpdateSystemResponse(updateClient::cUpdateClient* client, const fwk::s_uuid& tid,
                                bool success, const std::string& indication) override;

    // IScmAdminProtocol: system information goes to the system folder.
    void OnConnect(fwk::cScmAdmin* admin) override;
    void OnClose(fwk::cScmAdmin* admin) override;
    void OnError(fwk::cScmAdmin* admin, const std::string& text) override;
    void OnListProcesses(fwk::cScmAdmin*, fwk::s_list_ccScmProcess*) override {}
    void OnSnoop(fwk::cScmAdmin*, fwk::s_snoop*) override {}
    void OnReadSystemInfo(fwk::cScmAdmin* admin, const fwk::s_uuid& tid, bool success,
                          const std::string& text, fwk::s_map_string_string* values) override;

private:
    bool LoadOrMakeKey(fwk::cData& key, std::string& error);
    // Hands the stored profiles of each kind to the host's side, once the processor
    // has started.
    void HandOver(std::initializer_list<bool (kmb::cKmbProcessor::*)(std::string&)> requests);
    // The board's device of the HAN-side interface.
    std::string HanDevice() const;

    kmb::cKmbRights m_rights;
    cContextVerdicts m_verdicts;
    cRefusalTraces m_refusalTraces;
    cryptClient::cCryptClient m_crypt;
    switchClient::cSwitchClient m_switch;
    userClient::cUserClient m_access;
    homeIO::cHanClient m_han;
    logClient::cLogClient m_log;
    linkClient::cLinkClient m_link;
    updateClient::cUpdateClient m_update;
    fwk::cScmAdmin m_scm;
    kmb::cKmbProcessor* m_processor = nullptr;
    bool m_started = false;
};

} // namespace flowhost
