#pragma once

#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbProfileFolder.h"

#include <string>

namespace switchIO {
class ccRelaisSwitchResponse;
class ccRelaisSwitchStatusResponse;
} // namespace switchIO

namespace kmb {

// The relays folder, /pux/kmb/cls/relays: the methods "relay-switch-all" (POST
// switches through the host, GET answers a fixed sample) and "relay-status-all"
// (the four switching relays' status through the host), the folder of the relay
// profiles, and the parent of the switch-table folder.
class ccKmbRelays : public cKmbProfileFolder, public cKmbHostTransaction {
public:
    // The names under which the host's answers find the open transaction.
    static constexpr const char* kSwitchTransaction = "relays-postswitch";
    static constexpr const char* kStatusTransaction = "relais-status";

    ccKmbRelays();

    static std::string sTypeName() { return "ccKmbRelays"; }
    std::string TypeName() const override { return sTypeName(); }
    bool InitWithKmbProcessor(cKmbProcessor* processor) override;

    ResourceProcessed MethodGetSwitch(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);
    // Either every command reaches the host in one message, or none does.
    ResourceProcessed MethodPostSwitch(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                       secureIO::ccSecurityContext* context,
                                       unsigned int fragmentation, fwk::s_map_string_string* query,
                                       fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGetStatus(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);

    // The host's answers, handed on by the processor.
    void HaveRelaisSwitchResponse(const fwk::s_uuid& tid,
                                  const switchIO::ccRelaisSwitchResponse& response);
    void HaveRelaisSwitchStatus(const fwk::s_uuid& tid,
                                const switchIO::ccRelaisSwitchStatusResponse& response);

protected:
    const char* DefaultElement() const override { return "relays"; }
    const char* VersionTraceId() const override { return "907"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
