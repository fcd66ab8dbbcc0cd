#pragma once

// A host and a small resource tree for the processor's tests.

#include "fwk/ISerialize.h"
#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/cTraceSubject.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_string.h"
#include "fwktest/TempDir.h"
#include "kmb/IKmbClientProtocol.h"
#include "kmb/cKmbObject.h"
#include "kmb/cKmbProcessor.h"
#include "meterflow/IMeterflowProtocol.h"
#include "secureio/IVerifyContextProtocol.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kmbtest {

// A host that keeps everything it is told and answers every gate with yes.
class TestHost : public fwk::cService,
                 public dataprocessor::IMeterflowProtocol,
                 public secureIO::IVerifyContextProtocol {
public:
    using cMeterflow = dataprocessor::cMeterflow;
    bool WillSendMessageToClient(fwk::cMsg& /*message*/) override { return allowSend; }
    bool GetDatabaseKey(cMeterflow* /*processor*/, fwk::cData& key, std::string& error) override {
        key.Assign("\x01\xab", 2);
        error = keyError;
        return keyError.empty();
    }
    unsigned GetTransactionTimeout(const std::string& /*key*/) override { return timeoutMs; }
    bool VerifyContext(const std::string& what, secureIO::ccSecurityContext* /*context*/,
                       std::string& err) override {
        checked.push_back(what);
        checkedAs = fwk::cTraceSubject::Current();
        err = refusal;
        return refusal.empty();
    }
    void GetTimeConfig(fwk::sCalendar& /*calendar*/) override {}
    std::string GetDeviceId() override { return ""; }
    void ReportProgress(cMeterflow* /*processor*/, const std::string& /*phase*/,
                        unsigned /*percent*/) override {}
    bool ValidateHanSession(const std::string& /*id*/, const std::string& /*description*/,
                            const std::string& /*protocol*/, bool /*enable*/,
                            unsigned short /*port*/, const fwk::s_socket_addr& /*address*/,
                            const std::string& /*wanId*/, std::string& /*error*/) override {
        return true;
    }
    void SetHanSession(const std::string& /*id*/, const std::string& /*description*/,
                       const std::string& /*protocol*/, bool /*enable*/, unsigned short /*port*/,
                       const fwk::s_socket_addr& /*address*/,
                       const std::string& /*wanId*/) override {}
    void RemoveHanSession(const std::string& /*id*/) override {}
    bool ValidateUser(const std::string& /*id*/, const std::string& /*role*/,
                      const std::string& /*password*/, const std::string& /*hashAlgo*/,
                      const fwk::cData& /*certAuth*/, std::string& /*error*/) override {
        return true;
    }
    void SetUser(const std::string& /*id*/, const std::string& /*role*/,
                 const std::string& /*password*/, const std::string& /*hashAlgo*/,
                 const fwk::cData& /*certAuth*/) override {}
    void RemoveUser(const std::string& /*id*/) override {}
    bool SendPuxUserAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                     accessIO::ccUserAddChangeRequest* /*request*/,
                                     std::string& /*error*/) override {
        return true;
    }
    bool SendPuxUserDeleteRequest(const fwk::s_uuid& /*tid*/,
                                  accessIO::ccUserDeleteRequest* /*request*/,
                                  std::string& /*error*/) override {
        return true;
    }
    bool SendPuxUserValidateRequest(const fwk::s_uuid& /*tid*/,
                                    accessIO::ccUserValidateRequest* /*request*/,
                                    std::string& /*error*/) override {
        return true;
    }
    bool SendPuxRoleAddChangeRequest(const fwk::s_uuid& /*tid*/,
                                     accessIO::ccRoleAddChangeRequest* /*request*/,
                                     std::string& /*error*/) override {
        return true;
    }
    bool SendPuxRoleDeleteRequest(const fwk::s_uuid& /*tid*/,
                                  accessIO::ccRoleDeleteRequest* /*request*/,
                                  std::string& /*error*/) override {
        return true;
    }
    bool SendPuxRoleValidateRequest(const fwk::s_uuid& /*tid*/,
                                    accessIO::ccRoleValidateRequest* /*request*/,
                                    std::string& /*error*/) override {
        return true;
    }
    bool ValidateNetworkInterface(const std::string& /*id*/, bool /*enable*/,
                                  const std::string& /*mode*/, const fwk::s_socket_addr& /*ip4*/,
                                  const fwk::s_socket_addr& /*netmask*/,
                                  const fwk::s_socket_addr& /*gateway*/,
                                  const fwk::s_socket_addr& /*dns1*/,
                                  const fwk::s_socket_addr& /*dns2*/,
                                  std::string& /*error*/) override {
        return true;
    }
    void SetNetworkInterface(const std::string& /*id*/, bool /*enable*/,
                             const std::string& /*mode*/, const fwk::s_socket_addr& /*ip4*/,
                             const fwk::s_socket_addr& /*netmask*/,
                             const fwk::s_socket_addr& /*gateway*/,
                             const fwk::s_socket_addr& /*dns1*/,
                             const fwk::s_socket_addr& /*dns2*/) override {}
    bool ValidateLogProfile(const std::string& /*id*/, int /*maxCount*/,
                            std::string& /*error*/) override {
        return true;
    }
    void SetLogProfile(const std::string& /*id*/, int /*maxCount*/) override {}
    bool ClearLog(const fwk::s_uuid& /*tid*/, secureIO::ccSecurityContext* /*context*/,
                  const std::string& /*id*/, std::string& /*error*/) override {
        return true;
    }
    void QueryLog(const fwk::s_uuid& /*tid*/, secureIO::ccSecurityContext* /*context*/,
                  const std::string& /*id*/, fwk::s_map_string_string* /*query*/) override {}
    void QuerySystemStatus(const fwk::s_uuid& /*tid*/, const std::string& /*scope*/) override {}
    void QueryUpdateStatus(const fwk::s_uuid& /*tid*/,
                           fwk::s_map_string_string* /*query*/) override {}
    void UpdateSystem(const fwk::s_uuid& /*tid*/, fwk::s_map_string_string* /*query*/) override {}
    bool RebootSystem(const fwk::s_uuid& /*tid*/, fwk::s_map_string_string* /*query*/,
                      std::string& /*error*/) override {
        return true;
    }
    void QuerySystemConfig(const fwk::s_uuid& /*tid*/, const std::string& /*name*/) override {}
    void ChangeSystemConfig(const fwk::s_uuid& /*tid*/, const std::string& /*name*/,
                            const std::string& /*value*/) override {}
    void GenerateGzCsr(const fwk::s_uuid& /*tid*/, const fwk::s_data& /*pacePin*/,
                       const fwk::s_data& /*rootCa*/, const fwk::s_data& /*platformKey*/,
                       const fwk::s_data& /*issuer*/) override {}
    void ImportGzCert(const fwk::s_uuid& /*tid*/, const fwk::s_data& /*wanTls*/,
                      const fwk::s_data& /*wanSig*/, const fwk::s_data& /*wanEnc*/) override {}
    void ImportConfig(const fwk::s_uuid& /*tid*/, fwk::s_map_string_string* /*query*/) override {}
    void GetChallenge(const fwk::s_uuid& /*tid*/) override {}
    void GenerateBzCsr(const fwk::s_uuid& /*tid*/, const fwk::cData& /*authData*/) override {}
    void ImportBzCert(const fwk::s_uuid& /*tid*/, const fwk::s_data& /*wanTls*/,
                      const fwk::s_data& /*wanSig*/, const fwk::s_data& /*wanEnc*/) override {}
    bool ConvertStoredContent(const std::string& /*tag*/, fwk::cData& /*content*/,
                              fwk::cData& /*signature*/, fwk::cData& /*newContent*/,
                              std::string& /*error*/) override {
        return true;
    }
    void SwitchRelais(const fwk::s_uuid& /*tid*/,
                      switchIO::ccRelaisSwitchCommand* /*command*/) override {}
    void QueryRelaisSwitchStatus(const fwk::s_uuid& /*tid*/,
                                 switchIO::ccRelaisSwitchStatusRequest* /*request*/) override {}
    bool ValidateRelaisConfig(const std::string& /*id*/, const std::string& /*description*/,
                              const switchIO::RelayMgrConfig& /*config*/) override {
        return true;
    }
    void RelaisConfigChanged(const switchIO::RelayMgrConfig& /*config*/) override {}
    void QueryMagneticSensorStatus(const fwk::s_uuid& /*tid*/) override {}
    void RelaisSwitchtableChanged(const std::string& /*id*/, const std::string& /*validFrom*/,
                                  const std::string& /*validTo*/,
                                  const fwk::s_list_swt_switchhandler& /*handlers*/) override {}
    void RelaisSwitchtableDeleted(const std::string& /*id*/) override {}
    void SystemTimeChanged(const std::string& /*localTime*/) override {}

    bool allowSend = true;
    std::string keyError;
    unsigned timeoutMs = 0;
    std::string refusal;
    std::vector<std::string> checked;
    // Whom the traces made during the last check concerned.
    fwk::cTracePeer checkedAs;
};

// A stored profile: its id is its segment; a GET answers with a copy of itself.
class TestProfile : public fwk::ISerialize, public kmb::cKmbObject {
public:
    TestProfile() : cKmbObject(sTypeName(), "", "test profile") {}
    explicit TestProfile(const std::string& id) : cKmbObject(sTypeName(), id, "test profile") {}

    static constexpr const char* kTable = "testprofiles";
    kmb::ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                           secureIO::ccSecurityContext*, unsigned int,
                                           const std::string& verb, fwk::s_map_string_string*,
                                           fwk::s_list_iserialize*) override;
    bool GetDynamicChilds(const std::string&, std::vector<std::string>&, int,
                          fwk::s_map_string_string*, const std::string&, fwk::s_list_iserialize*,
                          fwk::cMap<std::string, kmb::cKmbObject*>&, std::string& error) override {
        error.clear();
        return true;
    }
    bool Validate(std::string& error) override {
        error.clear();
        return true;
    }

    static std::string sTypeName() { return "TestProfile"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string&) const override {
        return "TestProfile " + GetObjectId();
    }

    fwk::s_string value;
};

// A folder: its profiles live in the table "testprofiles"; a POST stores the posted
// profile; methods "status" (GET), "wait" (GET, a host transaction), "busy" (GET,
// declines). Its transaction answers "wait timeout" and, when cancelled, drops the
// reference it took.
class TestFolder : public fwk::ISerialize,
                   public kmb::cKmbObject,
                   public dataprocessor::cMeterflowTransaction {
public:
    TestFolder() : cKmbObject(sTypeName(), "test", "Test Folder") {}

    bool InitWithKmbProcessor(kmb::cKmbProcessor* processor) override;
    kmb::ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                           secureIO::ccSecurityContext*, unsigned int,
                                           const std::string& verb, fwk::s_map_string_string*,
                                           fwk::s_list_iserialize* objects) override;
    bool GetDynamicChilds(const std::string& verb, std::vector<std::string>& segments, int index,
                          fwk::s_map_string_string*, const std::string& method,
                          fwk::s_list_iserialize* objects,
                          fwk::cMap<std::string, kmb::cKmbObject*>& children,
                          std::string& error) override;
    bool Validate(std::string& error) override {
        error.clear();
        return true;
    }

    kmb::ResourceProcessed Status(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                  secureIO::ccSecurityContext*, unsigned int,
                                  fwk::s_map_string_string*, fwk::s_list_iserialize*);
    kmb::ResourceProcessed Wait(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                secureIO::ccSecurityContext*, unsigned int,
                                fwk::s_map_string_string*, fwk::s_list_iserialize*);
    // Whom the traces made during the last status request concerned.
    fwk::cTracePeer statusAs;

    kmb::ResourceProcessed Busy(const fwk::s_uuid&, fwk::cChannel*, secureIO::ccSecurityContext*,
                                unsigned int, fwk::s_map_string_string*, fwk::s_list_iserialize*) {
        return kmb::NotProcessed;
    }

    void TransactionContinue(const fwk::s_uuid&) override {}
    void TransactionTimeout(const fwk::s_uuid& tid) override;
    void TransactionCanceled(const fwk::s_uuid& tid) override;

    static std::string sTypeName() { return "TestFolder"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer&) const override { return false; }
    bool Deserialize(fwk::cSerializeBuffer&) override { return false; }
    std::string ToString(const std::string&) const override { return "TestFolder"; }

    std::vector<fwk::s_uuid> cancelled;
};

// A service that owns a resource client and ignores what it hears.
class ClientOwner : public fwk::cService, public kmb::IKmbClientProtocol {
public:
    void OnKmbClientConnected(kmb::cKmbClient*) override {}
    void OnKmbClientClosed(kmb::cKmbClient*) override {}
    void OnKmbClientError(kmb::cKmbClient*, const std::string&) override {}
    void OnCommunicationError(kmb::cKmbClient*, const fwk::s_uuid&, const std::string&) override {}
    void OnProcessResourceResponse(kmb::cKmbClient*, const fwk::s_uuid&, bool, bool,
                                   const std::string&, fwk::s_list_iserialize*) override {}
    void OnProcessRemoteRecource(kmb::cKmbClient*, const fwk::s_uuid&, const std::string&,
                                 const std::string&, const std::string&,
                                 fwk::s_list_iserialize*) override {}
};

// A processor started on a test host (its own, or one the test keeps), with the
// folder "test" below its root.
class ProcessorFixture {
public:
    explicit ProcessorFixture(TestHost* testHost = nullptr);
    ~ProcessorFixture();
    ProcessorFixture(const ProcessorFixture&) = delete;
    ProcessorFixture& operator=(const ProcessorFixture&) = delete;

    struct Answer {
        bool taken = false;
        bool answered = false;
        bool success = false;
        std::string reason;
        // Listing entries by id, nodes as "<type>:<id>".
        std::vector<std::string> ids;
        // The answer's objects, held until the answer is gone.
        std::shared_ptr<fwk::s_list_iserialize> objects;
    };

    // A request that went into the tree; its answer is kept until Collect.
    struct Pending {
        fwk::s_uuid tid;
        bool taken = false;
    };

    // One internal request through the tree, as a remote one would go; takes over
    // `objects`.
    Answer Ask(const std::string& verb, const std::string& resource,
               const std::map<std::string, std::string>& query = {},
               fwk::s_list_iserialize* objects = nullptr);
    // The same in two steps, for answers that come later (host transactions); with a
    // user, the request carries a security context of that user.
    Pending Send(const std::string& verb, const std::string& resource,
                 const std::map<std::string, std::string>& query = {},
                 fwk::s_list_iserialize* objects = nullptr, const std::string& user = "");
    Answer Collect(const Pending& pending);
    bool Store(const std::string& id, const std::string& value);

private:
    fwktest::TempDir m_dir;
    std::unique_ptr<TestHost> m_ownHost;

public:
    TestHost& host;
    kmb::cKmbProcessor* processor = nullptr;
    TestFolder* folder = nullptr;
    bool started = false;
};

// Creates a profile table of the object store's shape in the processor's database.
bool CreateProfileTable(kmb::cKmbProcessor& processor, const std::string& table);

} // namespace kmbtest
