#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMap.h"
#include "fwk/cMessageSink.h"
#include "fwk/s_uuid.h"
#include "meterflow/IMeterflowProtocol.h"
#include "meterflow/cMeterflowTransaction.h"

#include <string>

namespace fwk {
class cChannel;
class s_list_iserialize;
} // namespace fwk
namespace switchIO {
class ccMagneticSensorStatusResponse;
class ccRelaisConfigResponse;
class ccRelaisSwitchResponse;
class ccRelaisSwitchStatusResponse;
} // namespace switchIO
namespace accessIO {
class ccRoleAddChangeResponse;
class ccRoleDeleteResponse;
class ccRoleValidateResponse;
class ccUserAddChangeResponse;
class ccUserDeleteResponse;
class ccUserInfoResponse;
class ccUserValidatePasswordResponse;
class ccUserValidateResponse;
} // namespace accessIO

namespace dataprocessor {

// One connected resource client ("kmbClient"); it only marks the channel.
class cMeterflowConnection : public fwk::IGarbageCollectable {};

// The base of the resource processor: a message sink of its host service that
// keeps a record of every connected resource client, the open host transactions by
// id, and turns a transaction's timer into a call on that transaction. A client's
// close cancels exactly the transactions whose answer would go to it.
class cMeterflow : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    // The host service must implement IMeterflowProtocol: without it the process
    // stops with "IMeterflowProtocol not implemented".
    cMeterflow(fwk::cService* service, const std::string& sinkName);
    ~cMeterflow() override;

    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;

    // Cancels the transactions of every client and forgets the clients.
    void DisableConnections();
    // False for a null transaction; otherwise enters or replaces the id's entry.
    bool AddTransaction(const fwk::s_uuid& tid, cMeterflowTransaction* transaction);
    void RemoveTransaction(const fwk::s_uuid& tid);
    // Cancels every open transaction answering on `channel`; null cancels them all.
    virtual void CloseTransaction(fwk::cChannel* channel);
    // The transaction open under the id as T, or null.
    template <typename T> T* GetTransaction(const fwk::s_uuid& tid) const {
        cMeterflowTransaction* transaction = nullptr;
        return m_transactions.TryGetValue(tid, transaction) ? dynamic_cast<T*>(transaction)
                                                            : nullptr;
    }

    IMeterflowProtocol* GetProtocol() const { return m_protocol; }
    void EnableChangedNotifies() { m_changeNotifies = true; }
    void DisableChangedNotifies() { m_changeNotifies = false; }
    bool ChangedNotifiesEnabled() const { return m_changeNotifies; }

    // The operations the host calls; see the processor.
    virtual bool RequestHanSessions(std::string& error) = 0;
    virtual bool RequestNetworkInterfaces(std::string& error) = 0;
    virtual bool RequestUsers(std::string& error) = 0;
    virtual bool RequestLogs(std::string& error) = 0;
    virtual bool RequestClsSessions(std::string& error) = 0;
    virtual bool RequestRelayConfigs(std::string& error) = 0;
    virtual bool RequestPuxUsers(std::string& error) = 0;
    virtual bool RequestPuxRoles(std::string& error) = 0;
    virtual bool RequestRelaysSwt(std::string& error) = 0;
    virtual bool UpdateObjects(fwk::s_list_iserialize* objects, std::string& error) = 0;
    virtual void HaveSystemInfo(const fwk::s_uuid& tid, const std::string& error,
                                fwk::s_map_string_string* info) = 0;
    virtual void HaveSystemConfig(const fwk::s_uuid& tid, const std::string& error,
                                  const std::string& name, const std::string& value) = 0;
    virtual void HaveSystemUpdateStatus(const fwk::s_uuid& tid, const std::string& error,
                                        fwk::s_map_string_string* status) = 0;
    virtual void OnUpdateSystemResponse(const fwk::s_uuid& tid, bool success,
                                        const std::string& text) = 0;
    virtual void HaveSmGzCsr(const fwk::s_uuid& tid, const std::string& error,
                             const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                             const fwk::s_data& wanEnc, const fwk::s_data& container) = 0;
    virtual void HaveSmGzCertImported(const fwk::s_uuid& tid, const std::string& error) = 0;
    virtual void HaveSmImportedConfig(const fwk::s_uuid& tid, const std::string& error) = 0;
    virtual void HaveSmChallenge(const fwk::s_uuid& tid, const std::string& error,
                                 const fwk::s_data& challenge) = 0;
    virtual void HaveSmBzCsr(const fwk::s_uuid& tid, const std::string& error,
                             const fwk::s_data& wanTls, const fwk::s_data& wanSig,
                             const fwk::s_data& wanEnc, const fwk::s_data& container) = 0;
    virtual void HaveSmBzCertImported(const fwk::s_uuid& tid, const std::string& error) = 0;
    virtual bool CleanupSwtProfile(const std::string& id, std::string& error) = 0;
    virtual void HaveRelaisSwitchResponse(const fwk::s_uuid& tid,
                                          const switchIO::ccRelaisSwitchResponse& response) = 0;
    virtual void HaveRelaisSwitchStatus(const fwk::s_uuid& tid,
                                        const switchIO::ccRelaisSwitchStatusResponse& status) = 0;
    virtual void HaveRelaisConfig(const fwk::s_uuid& tid,
                                  const switchIO::ccRelaisConfigResponse& config) = 0;
    virtual void HaveMagneticSensorStatus(const fwk::s_uuid& tid,
                                          switchIO::ccMagneticSensorStatusResponse& status) = 0;
    virtual void HavePuxRoleAddChangeResponse(const fwk::s_uuid& tid,
                                              const accessIO::ccRoleAddChangeResponse&) = 0;
    virtual void HavePuxRoleDeleteResponse(const fwk::s_uuid& tid,
                                           const accessIO::ccRoleDeleteResponse&) = 0;
    virtual void HavePuxRoleValidateResponse(const fwk::s_uuid& tid,
                                             const accessIO::ccRoleValidateResponse&) = 0;
    virtual void HavePuxUserAddChangeResponse(const fwk::s_uuid& tid,
                                              const accessIO::ccUserAddChangeResponse&) = 0;
    virtual void HavePuxUserDeleteResponse(const fwk::s_uuid& tid,
                                           const accessIO::ccUserDeleteResponse&) = 0;
    virtual void HavePuxUserInfoResponse(const fwk::s_uuid& tid,
                                         const accessIO::ccUserInfoResponse&) = 0;
    virtual void HavePuxUserValidateResponse(const fwk::s_uuid& tid,
                                             const accessIO::ccUserValidateResponse&) = 0;
    virtual void
    HavePuxUserValidatePasswordResponse(const fwk::s_uuid& tid,
                                        const accessIO::ccUserValidatePasswordResponse&) = 0;

protected:
    // "SMGWDATA::TRANSACTION-TIMEOUT": only the processor's own timers deliver it
    // (they come without a channel); one that arrives from a peer is ignored.
    void OnTransactionTimeout(fwk::cMsg& msg);

private:
    bool m_changeNotifies = false;
    IMeterflowProtocol* m_protocol = nullptr;
    fwk::cMap<fwk::s_uuid, cMeterflowTransaction*> m_transactions;
    fwk::cMap<fwk::cChannel*, cMeterflowConnection*> m_connections;
};

} // namespace dataprocessor
