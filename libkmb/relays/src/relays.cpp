// The relay and input classes, known by type name to the framework's object factory
// and, where a HAN peer may post them, by element name to KmbObjectFactory.

#include "fwk/RegisterObject.h"
#include "kmb/cKmbPayload.h"
#include "kmb/ccKmbFrequency.h"
#include "kmb/ccKmbInputs.h"
#include "kmb/ccKmbMagSensor.h"
#include "kmb/ccKmbRM.h"
#include "kmb/ccKmbRelayConfig.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelayStatusAll.h"
#include "kmb/ccKmbRelaySwitchAll.h"
#include "kmb/ccKmbRelays.h"
#include "kmb/ccKmbRelaysSwt.h"
#include "kmb/ccKmbRelaysSwtProfile.h"
#include "kmb/ccKmbTestButton.h"

namespace kmb {

fwk::RegisterObject<ccKmbInputs> r_ccKmbInputs;
fwk::RegisterObject<ccKmbRelays> r_ccKmbRelays;
fwk::RegisterObject<ccKmbRelaysSwt> r_ccKmbRelaysSwt;
fwk::RegisterObject<ccKmbRelaysSwtProfile> r_ccKmbRelaysSwtProfile;
fwk::RegisterObject<ccKmbRelayProfile> r_ccKmbRelayProfile;
fwk::RegisterObject<ccKmbRelaySwitchAll> r_ccKmbRelaySwitchAll;
fwk::RegisterObject<ccKmbRelayStatusAll> r_ccKmbRelayStatusAll;
fwk::RegisterObject<ccKmbRelayConfig> r_ccKmbRelayConfig;
fwk::RegisterObject<ccKmbFrequency> r_ccKmbFrequency;
fwk::RegisterObject<ccKmbRM> r_ccKmbRM;
fwk::RegisterObject<ccKmbTestButton> r_ccKmbTestButton;
fwk::RegisterObject<ccKmbMagSensor> r_ccKmbMagSensor;

RegisterKmbObject<ccKmbRelayProfile> e_ccKmbRelayProfile("relay-profile");
RegisterKmbObject<ccKmbRelaySwitchAll> e_ccKmbRelaySwitchAll("relay-switch-all");
RegisterKmbObject<ccKmbRelayStatusAll> e_ccKmbRelayStatusAll("relay-status-all");
RegisterKmbObject<ccKmbRelaysSwtProfile> e_ccKmbRelaysSwtProfile("switchtable");

} // namespace kmb
