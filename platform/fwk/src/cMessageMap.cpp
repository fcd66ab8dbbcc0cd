/*
 * Routes a message to the handler registered under its type, or else to the "_DEFAULT_" entry.
 */
#include "fwk/cMessageMap.h"

#include "fwk/cMsg.h"

namespace fwk {

void cMessageMap::AddEntry(const std::string& name, Handler handler, cChannel* channel) {
    m_entries[name] = Entry{std::move(handler), channel};
}

// An entry bound to a different channel than the message's counts as no match and falls to the
// default.
bool cMessageMap::Dispatch(cMsg& msg) const {
    auto it = m_entries.find(msg.GetType());
    if (it != m_entries.end() && (it->second.channel == nullptr || it->second.channel == msg.GetChannel())) {
        it->second.handler(msg);
        return true;
    }
    it = m_entries.find("_DEFAULT_");
    if (it == m_entries.end()) {
        return false;
    }
    it->second.handler(msg);
    return true;
}

} // namespace fwk
