#pragma once

#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbResourceNode.h"

namespace kmb {

// The cls folder: the inputs, relays and access-service folders below it, and the
// method "time" that reads (GET) and sets (POST) the device clock.
class ccKmbCls : public cKmbResourceNode, public cKmbHostTransaction {
public:
    ccKmbCls();
    static std::string sTypeName() { return "ccKmbCls"; }
    std::string TypeName() const override { return sTypeName(); }
    bool InitWithKmbProcessor(cKmbProcessor* processor) override;

    ResourceProcessed MethodGetTime(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                    secureIO::ccSecurityContext* context,
                                    unsigned int fragmentation, fwk::s_map_string_string* query,
                                    fwk::s_list_iserialize* objects);
    // Sets the clock from the posted local time, then tells the host.
    ResourceProcessed MethodPostTime(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                     secureIO::ccSecurityContext* context,
                                     unsigned int fragmentation, fwk::s_map_string_string* query,
                                     fwk::s_list_iserialize* objects);

protected:
    const char* DefaultElement() const override { return "cls"; }
    const char* VersionTraceId() const override { return "907"; }
};

} // namespace kmb
