// The load-time registrations of the administration nodes and payloads: with the
// framework's object factory by type name (bus payloads and stored rows), and with
// the request-object factory by element name for what a HAN peer may post.
#include "kmb/ccKmbAlive.h"
#include "kmb/ccKmbCls.h"
#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbHanStatus.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbNetwork.h"
#include "kmb/ccKmbPux.h"
#include "kmb/ccKmbPuxUser.h"
#include "kmb/ccKmbSm.h"
#include "kmb/ccKmbSmCert.h"
#include "kmb/ccKmbSmGenerateGz.h"
#include "kmb/ccKmbSystem.h"
#include "kmb/ccKmbSystemConfig.h"
#include "kmb/ccKmbSystemStatus.h"
#include "kmb/ccKmbSystemTime.h"
#include "kmb/ccKmbUpdateStatus.h"
#include "kmb/ccKmbUser.h"

#include "fwk/RegisterObject.h"

namespace kmb {

// The nodes come first, folders together with the profiles they hold. Constructing these
// namespace-scope objects is what registers the types, so no other code has to name the variables.
// If the object file sits in a static archive, a linker takes it in only when something needs it,
// and otherwise none of the registrations would run.
fwk::RegisterObject<ccKmbPux> r_ccKmbPux;
fwk::RegisterObject<ccKmbKmb> r_ccKmbKmb;
fwk::RegisterObject<ccKmbSmgw> r_ccKmbSmgw;
fwk::RegisterObject<ccKmbHan> r_ccKmbHan;
fwk::RegisterObject<ccKmbHanProfile> r_ccKmbHanProfile;
fwk::RegisterObject<ccKmbLog> r_ccKmbLog;
fwk::RegisterObject<ccKmbLogProfile> r_ccKmbLogProfile;
fwk::RegisterObject<ccKmbNetwork> r_ccKmbNetwork;
fwk::RegisterObject<ccKmbNetworkProfile> r_ccKmbNetworkProfile;
fwk::RegisterObject<ccKmbUser> r_ccKmbUser;
fwk::RegisterObject<ccKmbUserProfile> r_ccKmbUserProfile;
fwk::RegisterObject<ccKmbPuxUser> r_ccKmbPuxUser;
fwk::RegisterObject<ccKmbPuxUserProfile> r_ccKmbPuxUserProfile;
fwk::RegisterObject<ccKmbPuxRole> r_ccKmbPuxRole;
fwk::RegisterObject<ccKmbPuxRoleProfile> r_ccKmbPuxRoleProfile;
fwk::RegisterObject<ccKmbCls> r_ccKmbCls;
fwk::RegisterObject<ccKmbSystem> r_ccKmbSystem;
fwk::RegisterObject<ccKmbSm> r_ccKmbSm;

fwk::RegisterObject<ccKmbAlive> r_ccKmbAlive;
// Shares the element "system-status" with ccKmbSystemStatus; the two stay apart here because this
// factory goes by type name and not by element.
fwk::RegisterObject<ccKmbClsStatus> r_ccKmbClsStatus;
fwk::RegisterObject<ccKmbHanStatus> r_ccKmbHanStatus;
fwk::RegisterObject<ccKmbSmCert> r_ccKmbSmCert;
fwk::RegisterObject<ccKmbSmChallenge> r_ccKmbSmChallenge;
fwk::RegisterObject<ccKmbSmCsr> r_ccKmbSmCsr;
fwk::RegisterObject<ccKmbSmGenerateGz> r_ccKmbSmGenerateGz;
fwk::RegisterObject<ccKmbSystemConfig> r_ccKmbSystemConfig;
fwk::RegisterObject<ccKmbSystemStatus> r_ccKmbSystemStatus;
fwk::RegisterObject<ccKmbSystemTime> r_ccKmbSystemTime;
fwk::RegisterObject<ccKmbUpdateStatus> r_ccKmbUpdateStatus;

namespace {
// The string is the element a peer posts, and it selects the class to build.
RegisterKmbObject<ccKmbHanProfile> e_hanProfile("han-profile");
RegisterKmbObject<ccKmbLogProfile> e_logProfile("log-profile");
RegisterKmbObject<ccKmbNetworkProfile> e_networkProfile("network-profile");
RegisterKmbObject<ccKmbUserProfile> e_userProfile("user-profile");
// This name and the next break the "-profile" pattern of the four entries above.
RegisterKmbObject<ccKmbPuxUserProfile> e_puxUserProfile("usermanagement");
RegisterKmbObject<ccKmbPuxRoleProfile> e_puxRoleProfile("rolemanagement");
RegisterKmbObject<ccKmbSmGenerateGz> e_smGenerateGz("sm-generate-gz");
// Repeats ccKmbSmCert::kElement as a literal, so the two have to be changed together.
RegisterKmbObject<ccKmbSmCert> e_smCert("sm-cert");
// Builds the object that ccKmbCls::MethodPostTime looks for at the front of its list.
RegisterKmbObject<ccKmbSystemTime> e_time("time");
} // namespace

} // namespace kmb
