/*
 * Ties a sink to its service and name, and matches a message's channel against a client name;
 * without a channel the answer is false.
 */
#include "fwk/cMessageSink.h"

#include "fwk/cChannel.h"

namespace fwk {

cMessageSink::cMessageSink(cService* service, const std::string& sinkName)
    : m_service(service), m_sinkName(sinkName) {}

bool cMessageSink::AuthorizedChannel(cMsg& msg, const std::string& clientName) {
    const cChannel* channel = msg.GetChannel();
    return channel != nullptr && channel->GetClientName() == clientName;
}

} // namespace fwk
