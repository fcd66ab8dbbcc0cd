/*
 * A folder that offers the device time under the single method "time". Reading answers with a
 * payload filled from the clock; posting takes the local time from the payload, sets the board's
 * clock and then tells the host. Each path sends exactly one answer and returns Processed, also
 * when the request is refused.
 */
#include "kmb/ccKmbCls.h"

#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbSystemTime.h"

#include "board/systime.h"
#include "fwk/sCalendar.h"
#include "fwk/s_list_iserialize.h"

namespace kmb {

ccKmbCls::ccKmbCls() : cKmbResourceNode(sTypeName(), "cls", "Cls Folder") {}

bool ccKmbCls::InitWithKmbProcessor(cKmbProcessor* processor) {
    if (!cKmbResourceNode::InitWithKmbProcessor(processor)) {
        return false;
    }
    // One name carries both the Get and the Post handler, while the third handler slot stays null.
    AddMethod("time", "time config", KmbHandler(&ccKmbCls::MethodGetTime),
              KmbHandler(&ccKmbCls::MethodPostTime), nullptr);
    return true;
}

ResourceProcessed ccKmbCls::MethodGetTime(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                          secureIO::ccSecurityContext* /*context*/,
                                          unsigned int /*fragmentation*/,
                                          fwk::s_map_string_string* /*query*/,
                                          fwk::s_list_iserialize* /*objects*/) {
    fwk::sCalendar calendar;
    GetKmbProcessor()->GetProtocol()->GetTimeConfig(calendar);
    auto* time = new ccKmbSystemTime;
    time->Now();
    auto* list = new fwk::s_list_iserialize;
    list->push_back(time);
    // Neither the list nor the payload is deleted after this call, so both are handed over with
    // it.
    Answer(tid, channel, true, "", list);
    return Processed;
}

ResourceProcessed ccKmbCls::MethodPostTime(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                           secureIO::ccSecurityContext* /*context*/,
                                           unsigned int /*fragmentation*/,
                                           fwk::s_map_string_string* /*query*/,
                                           fwk::s_list_iserialize* objects) {
    // Only the first object counts. A null list, an empty list and an object of another type all
    // end up as null and get the same refusal.
    auto* time = objects != nullptr && !objects->empty()
                     ? dynamic_cast<ccKmbSystemTime*>(objects->front())
                     : nullptr;
    if (time == nullptr) {
        Answer(tid, channel, false, "no time object in request", nullptr);
        return Processed;
    }
    std::string local;
    // A value ending in "T12:30:00" comes out ending in " 12:30:00", the form the board expects.
    // Without a local time the text is empty, which the board refuses below, so the return value
    // is not needed.
    time->GetLocalTimeAsString(local);
    // The board takes only a real "YYYY-MM-DD HH:MM:SS" and leaves the clock alone
    // otherwise.
    if (!board::SetSystime(local)) {
        Answer(tid, channel, false, "set time error", nullptr);
        return Processed;
    }
    Answer(tid, channel, true, "", nullptr);
    // Reached only after the clock was really set, since both refusals return earlier; the peer
    // has its answer before the host hears of the change.
    GetKmbProcessor()->GetProtocol()->SystemTimeChanged(local);
    return Processed;
}

} // namespace kmb
