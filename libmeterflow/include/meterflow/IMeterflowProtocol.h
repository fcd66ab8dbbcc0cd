#pragma once

#include <string>

namespace fwk {
class cData;
class cMsg;
class s_data;
class s_list_swt_switchhandler;
class s_map_string_string;
class s_socket_addr;
class s_uuid;
class sCalendar;
} // namespace fwk
namespace secureIO {
class ccSecurityContext;
}
namespace switchIO {
class RelayMgrConfig;
class ccRelaisSwitchCommand;
class ccRelaisSwitchStatusRequest;
} // namespace switchIO
namespace accessIO {
class ccRoleAddChangeRequest;
class ccRoleDeleteRequest;
class ccRoleValidateRequest;
class ccUserAddChangeRequest;
class ccUserDeleteRequest;
class ccUserValidateRequest;
} // namespace accessIO

namespace dataprocessor {

class cMeterflow;

// What the service that hosts the resource processor does for it. The host's
// service class derives from fwk::cService and this interface; the processor finds
// it by a cast of the service. Everything is called on the host's loop thread.
//
// Host transactions: an operation that takes a transaction id is answered later by
// the matching answer operation of the processor with that same id (see
// cMeterflow). Request objects handed over by pointer pass to the host, which owns
// them from then on whatever it answers. Maps handed over are valid only during
// the call.
class IMeterflowProtocol {
public:
    // Every message the processor sends to a resource client; false drops it unsent.
    virtual bool WillSendMessageToClient(fwk::cMsg& message);
    // Asked by the time GET before it reads the device clock; the result is not used.
    virtual void GetTimeConfig(fwk::sCalendar& calendar) = 0;
    virtual std::string GetDeviceId() = 0;
    // The key bytes of the resource database; false stops the processor's start.
    virtual bool GetDatabaseKey(cMeterflow* processor, fwk::cData& key, std::string& error) = 0;
    // Progress of the conversion of old database rows (phase "convert").
    virtual void ReportProgress(cMeterflow* processor, const std::string& phase,
                                unsigned percent) = 0;

    // Gates before a profile is stored (false: not stored, the peer gets `error`) and
    // notices after it was stored or removed.
    virtual bool ValidateHanSession(const std::string& id, const std::string& description,
                                    const std::string& protocol, bool enable, unsigned short port,
                                    const fwk::s_socket_addr& address, const std::string& wanId,
                                    std::string& error) = 0;
    virtual void SetHanSession(const std::string& id, const std::string& description,
                               const std::string& protocol, bool enable, unsigned short port,
                               const fwk::s_socket_addr& address, const std::string& wanId) = 0;
    virtual void RemoveHanSession(const std::string& id) = 0;
    virtual bool ValidateUser(const std::string& id, const std::string& role,
                              const std::string& password, const std::string& hashAlgo,
                              const fwk::cData& certAuth, std::string& error) = 0;
    virtual void SetUser(const std::string& id, const std::string& role,
                         const std::string& password, const std::string& hashAlgo,
                         const fwk::cData& certAuth) = 0;
    virtual void RemoveUser(const std::string& id) = 0;

    // Users and roles of the access service, answered within the call.
    virtual bool SendPuxUserAddChangeRequest(const fwk::s_uuid& tid,
                                             accessIO::ccUserAddChangeRequest* request,
                                             std::string& error) = 0;
    virtual bool SendPuxUserDeleteRequest(const fwk::s_uuid& tid,
                                          accessIO::ccUserDeleteRequest* request,
                                          std::string& error) = 0;
    virtual bool SendPuxUserValidateRequest(const fwk::s_uuid& tid,
                                            accessIO::ccUserValidateRequest* request,
                                            std::string& error) = 0;
    virtual bool SendPuxRoleAddChangeRequest(const fwk::s_uuid& tid,
                                             accessIO::ccRoleAddChangeRequest* request,
                                             std::string& error) = 0;
    virtual bool SendPuxRoleDeleteRequest(const fwk::s_uuid& tid,
                                          accessIO::ccRoleDeleteRequest* request,
                                          std::string& error) = 0;
    virtual bool SendPuxRoleValidateRequest(const fwk::s_uuid& tid,
                                            accessIO::ccRoleValidateRequest* request,
                                            std::string& error) = 0;

    virtual bool ValidateNetworkInterface(const std::string& id, bool enable,
                                          const std::string& mode, const fwk::s_socket_addr& ip4,
                                          const fwk::s_socket_addr& netmask,
                                          const fwk::s_socket_addr& gateway,
                                          const fwk::s_socket_addr& dns1,
                                          const fwk::s_socket_addr& dns2, std::string& error) = 0;
    virtual void SetNetworkInterface(const std::string& id, bool enable, const std::string& mode,
                                     const fwk::s_socket_addr& ip4,
                                     const fwk::s_socket_addr& netmask,
                                     const fwk::s_socket_addr& gateway,
                                     const fwk::s_socket_addr& dns1,
                                     const fwk::s_socket_addr& dns2) = 0;
    virtual bool ValidateLogProfile(const std::string& id, int maxCount, std::string& error) = 0;
    virtual void SetLogProfile(const std::string& id, int maxCount) = 0;

    // Logs: "clear" answered at once; "read" later through OnQueryLogResponse.
    virtual bool ClearLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                          const std::string& id, std::string& error) = 0;
    virtual void QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext* context,
                          const std::string& id, fwk::s_map_string_string* query) = 0;

    // System: answered later through HaveSystemInfo, HaveSystemUpdateStatus,
    // OnUpdateSystemResponse and HaveSystemConfig; the reboot at once.
    virtual void QuerySystemStatus(const fwk::s_uuid& tid, const std::string& scope) = 0;
    virtual void QueryUpdateStatus(const fwk::s_uuid& tid, fwk::s_map_string_string* query) = 0;
    virtual void UpdateSystem(const fwk::s_uuid& tid, fwk::s_map_string_string* query) = 0;
    virtual bool RebootSystem(const fwk::s_uuid& tid, fwk::s_map_string_string* query,
                              std::string& error) = 0;
    virtual void QuerySystemConfig(const fwk::s_uuid& tid, const std::string& name) = 0;
    virtual void ChangeSystemConfig(const fwk::s_uuid& tid, const std::string& name,
                                    const std::string& value) = 0;

    // Security module: answered later through the processor's HaveSm... operations.
    virtual void GenerateGzCsr(const fwk::s_uuid& tid, const fwk::s_data& pacePin,
                               const fwk::s_data& rootCa, const fwk::s_data& platformKey,
                               const fwk::s_data& issuer) = 0;
    virtual void ImportGzCert(const fwk::s_uuid& tid, const fwk::s_data& wanTls,
                              const fwk::s_data& wanSig, const fwk::s_data& wanEnc) = 0;
    virtual void ImportConfig(const fwk::s_uuid& tid, fwk::s_map_string_string* query) = 0;
    virtual void GetChallenge(const fwk::s_uuid& tid) = 0;
    virtual void GenerateBzCsr(const fwk::s_uuid& tid, const fwk::cData& authData) = 0;
    virtual void ImportBzCert(const fwk::s_uuid& tid, const fwk::s_data& wanTls,
                              const fwk::s_data& wanSig, const fwk::s_data& wanEnc) = 0;

    // Re-encodes one old database row ("KMBOBJECT"); false fails the conversion.
    virtual bool ConvertStoredContent(const std::string& tag, fwk::cData& content,
                                      fwk::cData& signature, fwk::cData& newContent,
                                      std::string& error) = 0;

    // Relays: answered later through HaveRelaisSwitchResponse, HaveRelaisSwitchStatus
    // and HaveMagneticSensorStatus.
    virtual void SwitchRelais(const fwk::s_uuid& tid, switchIO::ccRelaisSwitchCommand* command) = 0;
    virtual void QueryRelaisSwitchStatus(const fwk::s_uuid& tid,
                                         switchIO::ccRelaisSwitchStatusRequest* request) = 0;
    virtual bool ValidateRelaisConfig(const std::string& id, const std::string& description,
                                      const switchIO::RelayMgrConfig& config) = 0;
    virtual void RelaisConfigChanged(const switchIO::RelayMgrConfig& config) = 0;
    virtual void QueryMagneticSensorStatus(const fwk::s_uuid& tid) = 0;
    virtual void RelaisSwitchtableChanged(const std::string& id, const std::string& validFrom,
                                          const std::string& validTo,
                                          const fwk::s_list_swt_switchhandler& handlers) = 0;
    virtual void RelaisSwitchtableDeleted(const std::string& id) = 0;

    // The clock was set; `localTime` is "YYYY-MM-DD HH:MM:SS".
    virtual void SystemTimeChanged(const std::string& localTime) = 0;
    // The period of a host transaction in ms for its key; below 2000 counts as 2000.
    virtual unsigned GetTransactionTimeout(const std::string& key) = 0;

protected:
    ~IMeterflowProtocol() = default;
};

} // namespace dataprocessor
