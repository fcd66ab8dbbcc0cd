#include "fwk/cMessageTarget.h"

namespace fwk {

void cMessageTarget::OnMsgIgnore(cMsg& /*msg*/) {}

void cMessageTarget::EnsureMessageMap() {
    // Filled on first use, when the derived object is complete.
    if (!m_mapReady) {
        m_mapReady = true;
        InitMessageMap();
    }
}

bool cMessageTarget::ProcessMessageHandlers(cMsg& msg) {
    EnsureMessageMap();
    return m_messageMap.Dispatch(msg);
}

} // namespace fwk
