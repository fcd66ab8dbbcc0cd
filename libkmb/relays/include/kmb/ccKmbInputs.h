#pragma once

#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbResourceNode.h"

#include <string>

namespace switchIO {
class ccMagneticSensorStatusResponse;
}

namespace kmb {

// The inputs node, /pux/kmb/cls/inputs: the frequency counter, RM1 and the test
// button read from the board at once; the magnetic sensor through the host, which
// asks the relay manager.
class ccKmbInputs : public cKmbResourceNode, public cKmbHostTransaction {
public:
    // The name under which the host's answer finds the open transaction.
    static constexpr const char* kMagSensorTransaction = "magneticsensor";

    ccKmbInputs();

    static std::string sTypeName() { return "ccKmbInputs"; }
    std::string TypeName() const override { return sTypeName(); }
    bool InitWithKmbProcessor(cKmbProcessor* processor) override;

    ResourceProcessed MethodGetFrequency(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                         secureIO::ccSecurityContext* context,
                                         unsigned int fragmentation,
                                         fwk::s_map_string_string* query,
                                         fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGetRM1(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                   secureIO::ccSecurityContext* context, unsigned int fragmentation,
                                   fwk::s_map_string_string* query,
                                   fwk::s_list_iserialize* objects);
    ResourceProcessed MethodGetTestButton(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                          secureIO::ccSecurityContext* context,
                                          unsigned int fragmentation,
                                          fwk::s_map_string_string* query,
                                          fwk::s_list_iserialize* objects);
    // Not taken (the lookup answers "object not found") when the query cannot start.
    ResourceProcessed MethodGetMagSensorValues(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext* context,
                                               unsigned int fragmentation,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize* objects);

    // The host's answer, handed on by the processor.
    void HaveMagneticSensorStatus(const fwk::s_uuid& tid,
                                  switchIO::ccMagneticSensorStatusResponse& response);

protected:
    const char* DefaultElement() const override { return "relays"; }
    const char* VersionTraceId() const override { return "907"; }

private:
    // Answers with one record, filled by `read`.
    template <typename Record, typename Read>
    ResourceProcessed AnswerRecord(const fwk::s_uuid& tid, fwk::cChannel* channel, Read read);
};

} // namespace kmb
