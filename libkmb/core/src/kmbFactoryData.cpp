// The factory data set of a new resource database and the certificate its user
// profiles carry.
#include "kmb/kmbFactoryData.h"

#include "fwk/cCertificate2.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbNetwork.h"
#include "kmb/ccKmbPuxUser.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbUser.h"

namespace kmb {

// The certificate authority of the box's service and consumer users.
const std::string KVR_Issuer_Cert_PEM =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDETCCAfmgAwIBAgIUKuwBGkiEDG+pjedA2tzZmzOrc9swDQYJKoZIhvcNAQEL\n"
    "BQAwGDEWMBQGA1UEAwwNS1ZSIElzc3VlciBDQTAeFw0yNjEyMTcwNDQ4NTJaFw00\n"
    "NjEyMTIwNDQ4NTJaMBgxFjAUBgNVBAMMDUtWUiBJc3N1ZXIgQ0EwggEiMA0GCSqG\n"
    "SIb3DQEBAQUAA4IBDwAwggEKAoIBAQCTG45qwxcokV6ss82nlciYAOtwlxPI9tM8\n"
    "rcVsrr5RN1+MJFZAK6T7F4a10GX/gz1ACuEQxC+pg96Au9gLU4XTb5tEvVqCX5Wn\n"
    "CrvV+zVDcKTgQb+ptR5NYuD9ersdeL8flr3xuh+nK8tfUtNe+dSGuTSYtvC4Njlg\n"
    "J4QnpwYPenhJVNHhA5d1/4ldTWDWTO+0+hDrxINoZNBI0+tyqojNkgsV+AzJvMdS\n"
    "70NppARrJGCCVglYWJVCdKi3cpB4/uwO4wrS+gTNLlTe7KTGvPEOEk0fgwVzIfdH\n"
    "QsVynH2fTzoiZbN2qLhTU8LrSz7BMXLwevU+i7SwRwPBN/zctde9AgMBAAGjUzBR\n"
    "MB0GA1UdDgQWBBRoZRtSDh4x+CVoGVePlPcsZLpbLTAfBgNVHSMEGDAWgBRoZRtS\n"
    "Dh4x+CVoGVePlPcsZLpbLTAPBgNVHRMBAf8EBTADAQH/MA0GCSqGSIb3DQEBCwUA\n"
    "A4IBAQB3F7TqDpiZhiEk8LiOnA5WCKPXLq/cgsBGvOy+P2jOwu5xqe5WRvHGrLRW\n"
    "q6RjhrVp4WV8/WqE6xAUT2BrNJHCS74D3vsHRUEy2TRb8AltzEN7aB7RSNL2/Wb9\n"
    "Qbq0XuY80SRArA5VLLqw+pVqq1PgIcHtQAElti3wFCPWcBQ4CsGTk53MrJbbxngW\n"
    "raARrsDigU8Ks/hHrPleZ4X3aswX0qU2NOOXDzsfWzo72gNb83WjAxYl+ojUbvKQ\n"
    "e6MJA/PmoQzhNhQPRrF/7oh9X+Xu7VqpVQ44s158nhMBQVRsyUtlfhnx1TmPu86w\n"
    "+yjzs7Oms42k2za+/aqQ57s/mpHc\n"
    "-----END CERTIFICATE-----\n";

bool IssuerCertDer(const std::string& pem, fwk::cData& der, std::string& error) {
    fwk::cCertificate2 certificate;
    der.Clear();
    if (!certificate.FromPEM(pem) || !certificate.ToDER(der)) {
        error = "issuer certificate does not parse";
        FWK_TRACE("KMBSQL", "040", 1, error, "");
        return false;
    }
    return true;
}

bool InitialPassword(std::string& password) {
    // Each deployment provisions its own; none is built in. Without one the system
    // users are stored without a password, a state the box is meant to run in (nobody
    // logs in as them until one is set): progress, not an error.
    password = fwk::fwkProperties().GetStringForKey("kmb.initial-password", "");
    if (password.empty()) {
        FWK_TRACE("KMBSQL", "041", 0,
                  "no kmb.initial-password: system users stored without a password", "");
        return false;
    }
    return true;
}

} // namespace kmb

namespace kmb {

namespace {
// The log classes of the audit log, each with room for 20000 records.
const char* const kLogClasses[] = {"system", "calibration", "consumer", "manufactor"};
constexpr unsigned short kLogRecords = 20000;
constexpr int kStartupDelayRangeSeconds = 10;

// The five system roles by priority, and the display name of each role's user.
struct SystemRole {
    const char* role;
    const char* user;
    const char* fullName;
};
const SystemRole kSystemRoles[] = {
    {"Kunde", "KU", "Kunde"},
    {"EMT", "EM", "Externer Marktteilnehmer"},
    {"Netzbetreiber", "NE", "Netzbetreiber"},
    {"Update", "UP", "Update"},
    {"Notbetreiber", "NO", "Notbetreiber"},
};
const accessIO::RightIdEnum kRelayRights[] = {accessIO::Relay_Switch_Allowed,
                                              accessIO::Relay_GetStatus_Allowed,
                                              accessIO::Relay_SetConfig_Allowed};

// A system user of the factory data set. Its row keeps the password's digest only,
// as the row of every posted user does.
class FactoryPuxUser : public ccKmbPuxUserProfile {
public:
    using ccKmbPuxUserProfile::ccKmbPuxUserProfile;
    void KeepDigestOnly() { PrepareRow(); }
};

// Binds a new profile, stores it as one row and releases it.
template <typename T> bool StoreNew(cKmbProcessor* processor, T* profile, std::string& error) {
    profile->InitWithKmbProcessor(processor);
    const bool stored = profile->SqlStore(error);
    profile->Release();
    return stored;
}

bool StoreUserProfile(cKmbProcessor* processor, const char* id, const char* description,
                      const char* role, const fwk::cData& issuer, std::string& error) {
    auto* user = new ccKmbUserProfile(id);
    user->SetDescription(description);
    user->SetRole(role);
    user->SetCertAuth(issuer);
    return StoreNew(processor, user, error);
}
} // namespace

bool cKmbProcessor::CreateMandandoryObjects(std::string& error) {
    error.clear();
    fwk::cData issuer;
    if (!IssuerCertDer(KVR_Issuer_Cert_PEM, issuer, error)) {
        return false;
    }
    for (const char* id : kLogClasses) {
        auto* log = new ccKmbLogProfile(id);
        log->SetMaxCount(kLogRecords);
        if (!StoreNew(this, log, error)) {
            return false;
        }
    }
    if (!StoreHanClsNetworkProfile(error)) {
        return false;
    }
    // The relay manager's configuration: a start-up delay range of 10 s, not used
    // until it is switched on, and the four relays with their defaults.
    switchIO::RelayMgrConfig relayManager;
    relayManager.SetStartupSwitchDelayRandomRangeSeconds(kStartupDelayRangeSeconds);
    for (board::_RelaisNameEnum name :
         {board::relay_s1, board::relay_s2, board::relay_w1, board::relay_w2}) {
        switchIO::RelayConfig relay;
        relay.SetRelayName(name);
        relayManager.SetRelayConfig(name, relay);
    }
    auto* relays = new ccKmbRelayProfile("relays_profile");
    relays->SetDescription("config for relays");
    relays->SetRelaisConfig(relayManager);
    if (!StoreNew(this, relays, error)) {
        return false;
    }
    unsigned char priority = 0;
    for (const SystemRole& system : kSystemRoles) {
        auto* role = new ccKmbPuxRoleProfile(system.role);
        role->SetRoleName(system.role);
        role->SetSystemDefined(true);
        role->SetPriority(priority++);
        for (accessIO::RightIdEnum right : kRelayRights) {
            role->SetUserRight(right, accessIO::Granted, accessIO::Exclusive);
        }
        if (!StoreNew(this, role, error)) {
            return false;
        }
    }
    std::string password;
    const bool withPassword = InitialPassword(password);
    for (const SystemRole& system : kSystemRoles) {
        auto* user = new FactoryPuxUser(system.user);
        user->SetUserName(system.user);
        user->SetFullUserName(system.fullName);
        user->SetCompanyName("");
        user->SetRoleName(system.role);
        // Without a provisioned password the digest stays empty: nobody logs in as
        // a system user until one is set.
        if (withPassword) {
            user->SetPassword(password);
            user->KeepDigestOnly();
        }
        user->SetSystemDefined(true);
        for (accessIO::RightIdEnum right : kRelayRights) {
            user->SetUserRight(right, accessIO::Granted);
        }
        if (!StoreNew(this, user, error)) {
            return false;
        }
    }
    auto* han = new ccKmbHanProfile("service");
    han->SetDescription("Service default HAN profile");
    han->SetEnable(true);
    han->SetPort(5555);
    return StoreNew(this, han, error) &&
           StoreUserProfile(this, "kvr-service", "KVR Service user profile", "SERVICE", issuer,
                            error) &&
           StoreConsumerUserProfile(error);
}

bool cKmbProcessor::StoreConsumerUserProfile(std::string& error) {
    error.clear();
    fwk::cData issuer;
    if (!IssuerCertDer(KVR_Issuer_Cert_PEM, issuer, error)) {
        return false;
    }
    return StoreUserProfile(this, "kvr-consumer", "KVR Consumer user profile", "CONSUMER", issuer,
                            error);
}

bool cKmbProcessor::StoreHanClsNetworkProfile(std::string& error) {
    auto* network = new ccKmbNetworkProfile("han-cls");
    network->SetDescription("Network HAN-CLS default profile");
    network->SetEnable(true);
    network->SetMode("BONJOUR");
    return StoreNew(this, network, error);
}

} // namespace kmb
