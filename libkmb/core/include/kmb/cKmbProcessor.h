#pragma once

#include "fwk/cMap.h"
#include "fwk/s_uuid.h"
#include "kmb/cKmbObject.h"
#include "kmb/ccProcessRequest.h"
#include "kmb/ccProcessResponse.h"
#include "meterflow/cMeterflow.h"
#include "storekit/cSqlStorage.h"

#include <string>
#include <vector>

struct _xmlNode;

namespace fwk {
class ISerialize;
class s_list_iserialize;
class s_map_string_string;
} // namespace fwk

namespace kmb {

class cKmbHostTransaction;
class ccKmbNode;
class ccKmbSm;

// The resource processor, run by its host service: the message sink "kmb-processor"
// for resource clients, the resource tree below its root, and the resource database.
// Every request is checked against its security context by the host
// (secureIO::IVerifyContextProtocol) before it reaches the tree; every answer
// leaves through SendProcessResponse, on the requester's channel or, for the
// processor's own internal requests, into a table read back by the caller.
class cKmbProcessor : public dataprocessor::cMeterflow, public sql::cSqlStorage {
public:
    explicit cKmbProcessor(fwk::cService* service);
    ~cKmbProcessor() override;

    void InitMessageMap() override;

    // Asks the host for the database key, builds the tree and opens the database;
    // a database made by this start gets the factory data set and the profiles of
    // `defaultsFile` (none when it is empty) in one transaction: a failure, or an
    // end of the process before it commits, leaves no database behind.
    bool Start(const std::string& defaultsFile, std::string& error);
    // Cancels the open host transactions, releases the tree and closes the database
    // (deleting it with `factoryDefault`).
    void Stop(bool factoryDefault);
    // The root of the tree, null before Start; the tree is built below it.
    ccKmbNode* GetRoot() const { return m_root; }

    // The one way an answer leaves; takes over `objects` in every case. Without a
    // channel the answer is kept for the internal request of the id.
    bool SendProcessResponse(const fwk::s_uuid& tid, fwk::cChannel* channel, bool success,
                             const std::string& reason, fwk::s_list_iserialize* objects,
                             bool moreDataAvailable);
    // "KMB::PROCESS-RESOURCE-CANCEL-RES" on the channel, if the host allows it.
    bool SendProcessResponseCancel(const fwk::s_uuid& tid, fwk::cChannel* channel);
    // "KMB::PROCESS-REMOTERESOURCE-REQ" to the client of the channel; takes over
    // `objects`.
    bool SendProcessRemoteRequest(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                  const std::string& profileId, const std::string& verb,
                                  const std::string& resource, fwk::s_list_iserialize* objects);
    // Hands one request to the tree.
    ResourceProcessed ProcessResource(fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      ccProcessRequest* request);

    // The queue of a node from its first waiting request until it is empty again: a
    // cancel or a closed peer reaches the requests waiting there.
    void AddQueue(cKmbHostTransaction* queue);
    void RemoveQueue(cKmbHostTransaction* queue);
    // The requests waiting for `channel` (null: every one) leave every queue
    // unanswered before the open transactions answering there are cancelled: nothing
    // runs for a peer that is gone.
    void CloseTransaction(fwk::cChannel* channel) override;

    void AddInternalProcess(const fwk::s_uuid& tid);
    void RemoveInternalProcess(const fwk::s_uuid& tid);
    ccProcessResponse* GetInternalResponse(const fwk::s_uuid& tid) const;

    // Internal GET of one object of class T; the caller receives one reference.
    template <typename T> T* GetKmbObject(const std::string& path, std::string& error);
    // Internal POST of one object; takes over the caller's reference.
    template <typename T> bool PutKmbObject(T* object, const std::string& path, std::string& error);
    // Internal GET of a folder listing ("…/") and of every object listed; the caller
    // receives the list, or null with the reason.
    fwk::s_list_iserialize* GetKmbObjects(const std::string& folderPath,
                                          fwk::s_map_string_string* query, std::string& error);

    // The host-facing operations.
    bool RequestHanSessions(std::string& error) override;
    bool RequestNetworkInterfaces(std::string& error) override;
    bool RequestUsers(std::string& error) override;
    bool RequestLogs(std::string& error) override;
    bool RequestClsSessions(std::string& error) override;
    bool RequestRelayConfigs(std::string& error) override;
    bool RequestPuxUsers(std::string& error) override;
    bool RequestPuxRoles(std::string& error) override;
    bool RequestRelaysSwt(std::string& error) override;
    bool UpdateObjects(fwk::s_list_iserialize* objects, std::string& error) override;
    void HaveSystemInfo(const fwk::s_uuid& tid, const std::string& error,
                        fwk::s_map_string_string* info) override;
    void HaveSystemConfig(const fwk::s_uuid& tid, const std::string& error, const std::string& name,
                          const std::string& value) override;
    void HaveSystemUpdateStatus(const fwk::s_uuid& tid, const std::string& error,
                                fwk::s_map_string_string* status) override;
    void OnUpdateSystemResponse(const fwk::s_uuid& tid, bool success,
                                const std::string& text) override;
    void HaveSmGzCsr(const fwk::s_uuid& tid, const std::string& error, const fwk::s_data& wanTls,
                     const fwk::s_data& wanSig, const fwk::s_data& wanEnc,
                     const fwk::s_data& container) override;
    void HaveSmGzCertImported(const fwk::s_uuid& tid, const std::string& error) override;
    void HaveSmImportedConfig(const fwk::s_uuid& tid, const std::string& error) override;
    void HaveSmChallenge(const fwk::s_uuid& tid, const std::string& error,
                         const fwk::s_data& challenge) override;
    void HaveSmBzCsr(const fwk::s_uuid& tid, const std::string& error, const fwk::s_data& wanTls,
                     const fwk::s_data& wanSig, const fwk::s_data& wanEnc,
                     const fwk::s_data& container) override;
    void HaveSmBzCertImported(const fwk::s_uuid& tid, const std::string& error) override;
    bool CleanupSwtProfile(const std::string& id, std::string& error) override;
    void HaveRelaisSwitchResponse(const fwk::s_uuid& tid,
                                  const switchIO::ccRelaisSwitchResponse& response) override;
    void HaveRelaisSwitchStatus(const fwk::s_uuid& tid,
                                const switchIO::ccRelaisSwitchStatusResponse& status) override;
    void HaveRelaisConfig(const fwk::s_uuid& tid,
                          const switchIO::ccRelaisConfigResponse& config) override;
    void HaveMagneticSensorStatus(const fwk::s_uuid& tid,
                                  switchIO::ccMagneticSensorStatusResponse& status) override;
    void HavePuxRoleAddChangeResponse(const fwk::s_uuid&,
                                      const accessIO::ccRoleAddChangeResponse&) override {}
    void HavePuxRoleDeleteResponse(const fwk::s_uuid&,
                                   const accessIO::ccRoleDeleteResponse&) override {}
    void HavePuxRoleValidateResponse(const fwk::s_uuid&,
                                     const accessIO::ccRoleValidateResponse&) override {}
    void HavePuxUserAddChangeResponse(const fwk::s_uuid&,
                                      const accessIO::ccUserAddChangeResponse&) override {}
    void HavePuxUserDeleteResponse(const fwk::s_uuid&,
                                   const accessIO::ccUserDeleteResponse&) override {}
    void HavePuxUserInfoResponse(const fwk::s_uuid&, const accessIO::ccUserInfoResponse&) override {
    }
    void HavePuxUserValidateResponse(const fwk::s_uuid&,
                                     const accessIO::ccUserValidateResponse&) override {}
    void
    HavePuxUserValidatePasswordResponse(const fwk::s_uuid&,
                                        const accessIO::ccUserValidatePasswordResponse&) override {}

    // Brings the schema from the stored version to 9, one step at a time; called by
    // SqlStart. `created` is true when this run made the tables.
    bool SqlCheckStructure(std::string& error, bool& created) override;

    // The answer of the host's QueryLog for the log profile that waits for it.
    virtual void OnQueryLogResponse(const fwk::s_uuid& tid, const std::string& id, bool success,
                                    const std::string& reason, fwk::s_list_iserialize* entries);

    // Re-encodes the version-0 rows of one table through the host, 3 rows per
    // transaction, reporting progress after each batch.
    bool SqlConvertTableToV3(const std::string& table, std::string& error);
    // The read-only step from version 6 to 7.
    bool SqlConvertTableToV7(std::string& error);
    // Writes the factory data set into a new database.
    bool CreateMandandoryObjects(std::string& error);
    // Imports the profiles of a defaults file through the tree; true when the file
    // does not exist.
    bool CreateDefaults(const std::string& file, std::string& error);

    // The text the host's context check receives for one request.
    static std::string CheckText(const std::string& msgName, const ccProcessRequest& request);

private:
    void OnProcessResource(fwk::cMsg& msg);
    void OnProcessResourceNext(fwk::cMsg& msg);
    void OnProcessResourceCancel(fwk::cMsg& msg);
    void OnProcessRemoteRecourceResponse(fwk::cMsg& msg);
    // Takes the requests waiting for `channel` (null: every one) out of every queue,
    // unanswered.
    void WithdrawWaiting(const fwk::cChannel* channel);
    // The open transaction of the id when it answers on `channel`.
    dataprocessor::cMeterflowTransaction* TransactionOfChannel(const fwk::cMsg& msg) const;
    // Runs one internal request and hands its dispatch result and kept response
    // (borrowed, may be null) to `judge` before the request is forgotten.
    template <typename Judge>
    void Internal(const std::string& verb, const std::string& path, fwk::s_map_string_string* query,
                  fwk::s_list_iserialize* objects, Judge judge);
    // The fixed tree: root, "pux", "kmb", the folders below it and those below cls.
    ccKmbNode* BuildTree();
    // The security-module node when the id's transaction of that name is open.
    ccKmbSm* SmWaitingFor(const fwk::s_uuid& tid, const char* name) const;
    // Creates, or updates when it exists, the profile of class T that one element of
    // the defaults file describes, at `prefix` followed by its id.
    template <typename T>
    bool CreateDefaultObjektFromXml(_xmlNode* element, const std::string& prefix,
                                    std::string& error);
    // The two default profiles that old databases gain in their migration and new
    // ones in the factory data set.
    bool StoreConsumerUserProfile(std::string& error);
    bool StoreHanClsNetworkProfile(std::string& error);
    // Deletes the database file with its journal files.
    void DeleteDatabaseFile();

    ccKmbNode* m_root = nullptr;
    fwk::cMap<fwk::s_uuid, ccProcessResponse*> m_internalResponses;
    std::vector<cKmbHostTransaction*> m_queues;
};

} // namespace kmb

#include "kmb/cKmbProcessor.inl"
