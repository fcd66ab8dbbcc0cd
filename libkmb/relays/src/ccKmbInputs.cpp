/*
 * Answers requests for the device's inputs in two ways. Frequency, RM1 and test button are read
 * from the board and answered within the request, all through AnswerRecord. The magnetic sensor's
 * values come from the host: its method opens a transaction and sends a query, and
 * HaveMagneticSensorStatus later closes that transaction with the values. The transaction id ties
 * the two halves together.
 */
#include "kmb/ccKmbInputs.h"

#include "fwk/s_list_iserialize.h"
#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbFrequency.h"
#include "kmb/ccKmbMagSensor.h"
#include "kmb/ccKmbRM.h"
#include "kmb/ccKmbTestButton.h"
#include "switchio/ccMagneticSensorStatusResponse.h"

namespace kmb {

ccKmbInputs::ccKmbInputs() : cKmbResourceNode(sTypeName(), "inputs", "inputs Folder") {}

// The base class must have taken the processor first; if that fails, no method is registered.
bool ccKmbInputs::InitWithKmbProcessor(cKmbProcessor* processor) {
    if (!cKmbObject::InitWithKmbProcessor(processor)) {
        return false;
    }
    // Only the first handler slot is filled, here and for the methods below, as they all just
    // read.
    AddMethod("frequency", "get frequency", KmbHandler(&ccKmbInputs::MethodGetFrequency), nullptr,
              nullptr);
    AddMethod("rm1", "get remote input RM1", KmbHandler(&ccKmbInputs::MethodGetRM1), nullptr,
              nullptr);
    AddMethod("testbutton", "get testbutton input", KmbHandler(&ccKmbInputs::MethodGetTestButton),
              nullptr, nullptr);
    AddMethod("magsensor", "get magsensor values",
              KmbHandler(&ccKmbInputs::MethodGetMagSensorValues), nullptr, nullptr);
    return true;
}

// The shared path of the board inputs: makes an empty record, lets `read` fill it and answers with
// a list of that one record. Record needs a default constructor, and `read` must be callable with
// a Record&. The record has to be filled before Answer is called, since the list handed over there
// is not touched again here.
template <typename Record, typename Read>
ResourceProcessed ccKmbInputs::AnswerRecord(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                            Read read) {
    auto* record = new Record;
    read(*record);
    auto* list = new fwk::s_list_iserialize;
    list->push_back(record);
    Answer(tid, channel, true, "", list);
    return Processed;
}

ResourceProcessed ccKmbInputs::MethodGetFrequency(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                  secureIO::ccSecurityContext* /*context*/,
                                                  unsigned int /*fragmentation*/,
                                                  fwk::s_map_string_string* /*query*/,
                                                  fwk::s_list_iserialize* /*objects*/) {
    // The template argument chooses the record type and the lambda the board reading, so a further
    // board input needs only such a pair and its AddMethod entry.
    return AnswerRecord<ccKmbFrequency>(tid, channel,
                                        [](ccKmbFrequency& record) { record.GetFrequency(); });
}

ResourceProcessed ccKmbInputs::MethodGetRM1(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                            secureIO::ccSecurityContext* /*context*/,
                                            unsigned int /*fragmentation*/,
                                            fwk::s_map_string_string* /*query*/,
                                            fwk::s_list_iserialize* /*objects*/) {
    return AnswerRecord<ccKmbRM>(tid, channel, [](ccKmbRM& record) { record.GetRM1(); });
}

ResourceProcessed ccKmbInputs::MethodGetTestButton(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                   secureIO::ccSecurityContext* /*context*/,
                                                   unsigned int /*fragmentation*/,
                                                   fwk::s_map_string_string* /*query*/,
                                                   fwk::s_list_iserialize* /*objects*/) {
    return AnswerRecord<ccKmbTestButton>(tid, channel,
                                         [](ccKmbTestButton& record) { record.GetTestButton(); });
}

ResourceProcessed ccKmbInputs::MethodGetMagSensorValues(const fwk::s_uuid& tid,
                                                        fwk::cChannel* channel,
                                                        secureIO::ccSecurityContext* /*context*/,
                                                        unsigned int /*fragmentation*/,
                                                        fwk::s_map_string_string* /*query*/,
                                                        fwk::s_list_iserialize* /*objects*/) {
    // The transaction must be open before the query goes out, or the host's answer would find
    // nothing to close. If it cannot be opened, the host is not asked.
    if (!OpenHostTransaction("magneticsensor", kMagSensorTransaction, tid, channel)) {
        return NotProcessed;
    }
    GetKmbProcessor()->GetProtocol()->QueryMagneticSensorStatus(tid);
    // Processed means here that the query is on its way; the requester's answer follows from
    // HaveMagneticSensorStatus.
    return Processed;
}

// The second half of "magsensor": `tid` must be the id the query was sent with, as it selects the
// transaction that receives the record.
void ccKmbInputs::HaveMagneticSensorStatus(const fwk::s_uuid& tid,
                                           switchIO::ccMagneticSensorStatusResponse& response) {
    auto* record = new ccKmbMagSensor;
    record->SetValues(response.GetValues(), response.GetFuse());
    auto* list = new fwk::s_list_iserialize;
    list->push_back(record);
    CloseHostTransaction(tid, true, "", list);
}

} // namespace kmb
