/*
 * Declares a resource node whose requests are answered by the host and not from data of its own. A
 * request method receives the transaction id and the channel; the host's result comes back later
 * through one of the Have or On methods, which carry the same kind of id. The class declares no
 * data members, so whatever is remembered about an open request has to sit in its base classes.
 */
#pragma once

#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbResourceNode.h"

namespace kmb {

// The system folder: configuration values, system status, update status and
// update, and reboot, each passed to the host. One host transaction at a time.
class ccKmbSystem : public cKmbResourceNode, public cKmbHostTransaction {
public:
    ccKmbSystem();
    static std::string sTypeName() { return "ccKmbSystem"; }
    std::string TypeName() const override { return sTypeName(); }
    bool InitWithKmbProcessor(cKmbProcessor* processor) override;

    // The six request methods share one parameter list, the same one the sibling folders register
    // through KmbHandler, so a parameter cannot be changed for one method alone.
    ResourceProcessed MethodGetConfig(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);
    ResourceProcessed MethodPostConfig(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                       secureIO::ccSecurityContext* context,
                                       unsigned int fragmentation, fwk::s_map_string_string* query,
                                       fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGetStatus(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGetUpdate(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);
    ResourceProcessed MethodPostUpdate(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                       secureIO::ccSecurityContext* context,
                                       unsigned int fragmentation, fwk::s_map_string_string* query,
                                       fwk::s_list_iserialize* objects);
    // A Get method with an effect: the reboot is passed to the host, so Get requests on this
    // folder must not be taken for plain reads that can be repeated freely.
    ResourceProcessed MethodGetReboot(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);

    // The host's answers, found by the processor through the transaction id.
    void HaveSystemConfig(const fwk::s_uuid& tid, const std::string& error, const std::string& name,
                          const std::string& value);
    void HaveSystemInfo(const fwk::s_uuid& tid, const std::string& error,
                        const fwk::s_map_string_string* info);
    // The map has the pointer type that the constructor of ccKmbUpdateStatus takes, and that
    // constructor treats null as a map without entries.
    void HaveSystemUpdateStatus(const fwk::s_uuid& tid, const std::string& error,
                                const fwk::s_map_string_string* status);
    // Carries success as a flag of its own and no values, whereas the three Have methods bring an
    // error text beside the data.
    void OnUpdateSystemResponse(const fwk::s_uuid& tid, bool success, const std::string& error);

protected:
    const char* DefaultElement() const override { return "system"; }
    const char* VersionTraceId() const override { return "907"; }
};

} // namespace kmb
